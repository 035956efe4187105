// DUBundleActions.cpp — installing and removing DU packages through Windows Installer, one
// installation at a time on the machine ("Global\_MSIExecute"), silently, with a log per DU.
#include "DUBundleActions.h"

#include <zavrel/setupcore/Sketto.h>

#include "ActionFrame.h"

#include <platform/Environment.h>
#include <platform/HostPath.h>
#include <platform/MsiInstall.h>

#include <zavrel/core/util/StringUtil.h>

#include <chrono>
#include <cwctype>
#include <filesystem>
#include <thread>

namespace sketto {

namespace {

// Installs and removes DU packages through Windows Installer calls that run under one named mutex.
// An install reads its arguments, silences the installer through UiHook, builds a property line
// and hands the package to RunMsiWithMutex; a removal does much the same, either by product GUID
// or by package. Both then turn the installer's return code into an action result, and only a
// plain 0 lets the log file go. The mutex is taken and given back inside RunMsiCallWithMutex, so
// the action bodies never hold it themselves. While an install runs, a process-wide slot keeps its
// logger alive for the message handler.
const wchar_t* const kMutexName = L"Global\\_MSIExecute";
const std::uint32_t kMessageFilter = 0x7FDF;
const std::uint32_t kLogVerbose = 0x1000;

// The logger of the install action in progress, while its handler is installed.
std::shared_ptr<IActionContext>& uiHookSlot() {
    // Created on first use and shared by the whole process; empty except between UiHook's
    // constructor and destructor.
    static std::shared_ptr<IActionContext> slot;
    return slot;
}

std::wstring upper(std::wstring text) {
    for (auto& c : text) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return text;
}

// The error_code overload keeps a log that is missing or still open from throwing, so a failed
// delete cannot change the outcome of an installation that has already succeeded.
void deleteLogFile(const std::wstring& path) {
    std::error_code ignored;
    std::filesystem::remove(platform::toHostPath(path), ignored);
}

}  // namespace

// Polls instead of blocking: an error from tryLock ends the wait, while a mutex held elsewhere
// just leads to another round. On success the mutex moves into the MutexFinalizer, whose
// destructor unlocks it, so dropping the returned pointer is what releases it.
std::shared_ptr<MutexFinalizer> AcquireMsiMutex(ILogger& logger) {
    auto mutex = std::make_unique<platform::NamedMutex>("Global\\_MSIExecute");
    auto pause = std::chrono::milliseconds(1);
    while (true) {
        bool locked = false;
        const std::uint32_t error = mutex->tryLock(locked);
        if (error != 0) {
            logger.LogMessage(Severity::Error,
                              L"Failed to obtain mutex.  Return code from call to WaitForSingleObject(): " + std::to_wstring(error));
            return nullptr;
        }
        if (locked) return std::make_shared<MutexFinalizer>(std::move(mutex));
        std::this_thread::sleep_for(pause);
        // The pauses double up to a ceiling: 1, 2, 4, 8, 16, 32, then 50 ms each time. A short
        // wait ends quickly and a long one costs little processor time.
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

// A true return says only that the call was made; its outcome, good or bad, is in `result`. When
// the first wait fails `result` is untouched, and when the second fails it still holds the
// "already running" code. `call` may run twice, so it must be repeatable.
bool RunMsiCallWithMutex(const std::function<std::uint32_t()>& call, std::uint32_t& result, ILogger& logger) {
    // The mutex is held across the call, so no other installation can start in between.
    std::shared_ptr<MutexFinalizer> holder = AcquireMsiMutex(logger);
    if (!holder) {
        logger.LogMessage(Severity::Error, L"Failed to obtain MSI mutex (1).  Aborting...");
        return false;
    }
    result = call();
    // Given back before the code is examined, so that the retry below takes the mutex afresh and
    // does not wait for one this function still holds.
    holder.reset();
    if (result == platform::kMsiErrorInstallAlreadyRunning) {
        logger.LogMessage(Severity::Info, L"Installer already running.  Retry while holding mutex...");
        holder = AcquireMsiMutex(logger);
        if (!holder) {
            logger.LogMessage(Severity::Error, L"Failed to obtain MSI mutex (2).  Aborting...");
            return false;
        }
        // There is no third try: if this call also reports a running installation, that code goes
        // to the caller as an ordinary result.
        result = call();
        holder.reset();
    }
    return true;
}

bool RunMsiWithMutex(const std::wstring& package, const std::wstring& commandLine, std::uint32_t& result, ILogger& logger) {
    // Capturing by reference is enough, because the lambda runs only before RunMsiCallWithMutex
    // returns.
    return RunMsiCallWithMutex([&] { return platform::msiInstallProduct(package, commandLine); }, result, logger);
}

// Answers installer messages in place of a user. The top byte of `messageType` is the kind of
// message and the low 24 bits describe the buttons of the box it would have shown. Error messages
// are logged whatever the buttons are; the return value depends on the buttons alone.
int MsiExternalUIHandler(void* context, std::uint32_t messageType, const wchar_t* message) {
    auto* logger = static_cast<ILogger*>(context);
    const std::wstring text = message != nullptr ? message : L"";
    if ((messageType & 0xFF000000u) == platform::kMsiMessageError && logger != nullptr)
        logger->LogMessage(Severity::Error, L"Windows Installer error: " + text);
    const std::uint32_t buttons = messageType & 0x00FFFFFFu;
    // Bit 2 is tested before bit 1, so a style with both bits set (3) is answered with 5, not 6.
    if ((buttons & 2) != 0) {
        if (text.compare(0, 6, L"Module") == 0) {
            const auto start = text.find(L"Module ");
            const auto end = text.find(L" failed to register.");
            // For "Module x.dll failed to register." start is 0 and end is 12, so 5 characters
            // from position 7 give "x.dll". In "Module failed to register." both searches succeed
            // but end is 6; without the `end >= start + 7` test the unsigned length 6 - 0 - 7
            // would wrap to a huge number.
            if (start != std::wstring::npos && end != std::wstring::npos && end >= start + 7 && logger != nullptr) {
                // The name is put in as text, never read as a format.
                logger->LogMessage(Severity::Error, L"Module " + text.substr(start + 7, end - start - 7) + L" failed to register\n");
            }
        }
        return 5;
    }
    if ((buttons & 1) != 0) return 6;
    // Zero tells Windows Installer that the handler did nothing with the message.
    return 0;
}

// Walks the text as NAME=value pairs, where a value is either quoted or runs to the next blank.
// USER=bob PWD="a b" becomes USER=******** PWD=********. Names stay readable; once any part fails
// to parse, the pairs already masked are dropped too and the answer is a bare "********".
std::wstring MaskAssignments(const std::wstring& commandLine) {
    std::wstring masked;
    std::size_t at = 0;
    auto blank = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; };
    while (true) {
        while (at < commandLine.size() && blank(commandLine[at])) ++at;
        if (at >= commandLine.size()) return masked;
        const std::size_t nameStart = at;
        while (at < commandLine.size() && commandLine[at] != L'=' && !blank(commandLine[at])) ++at;
        // A word with no "=", or an "=" with no name before it, may be a piece of a value that was
        // split wrongly, so nothing of the text is shown.
        if (at >= commandLine.size() || commandLine[at] != L'=' || at == nameStart) return L"********";
        const std::wstring name = commandLine.substr(nameStart, at - nameStart);
        ++at;
        if (at < commandLine.size() && commandLine[at] == L'"') {
            ++at;
            bool closed = false;
            while (at < commandLine.size()) {
                if (commandLine[at] == L'"') {
                    // A doubled quote is a literal quote inside the value, not its end. In
                    // A="x""y" the value closes only at the last quote; stopping earlier would
                    // take the rest for a new assignment.
                    if (at + 1 < commandLine.size() && commandLine[at + 1] == L'"') {
                        at += 2;
                        continue;
                    }
                    ++at;
                    closed = true;
                    break;
                }
                ++at;
            }
            // With the closing quote missing there is no telling where the value ends.
            if (!closed) return L"********";
        } else {
            while (at < commandLine.size() && !blank(commandLine[at])) ++at;
        }
        if (!masked.empty()) masked += L' ';
        masked += name + L"=********";
    }
}

bool KeepMsiLogsRequested(ILogger& logger) {
    const std::wstring name = L"Quenex_BI_INSTALL_keepMsiLogs";
    const auto value = platform::getEnvironmentVariable(name);
    // A variable that is not set counts the same as one that is not true, and neither is logged.
    if (!value || !StringUtil::IsTrue(*value)) return false;
    logger.LogMessage(Severity::Info, L"Environment var " + name + L" is set to true - skipping MSI log deletion.");
    return true;
}

}  // namespace sketto

using namespace sketto;

namespace {

// Restores the process's Windows Installer UI settings when the install action ends.
class UiHook {
public:
    // The slot is filled before the handler is registered, so from its first message on the
    // handler's raw pointer refers to a context that is kept alive.
    UiHook(IActionContext& context, std::shared_ptr<IActionContext> keep) {
        uiHookSlot() = std::move(keep);
        // The conversion to ILogger* has to happen here: the handler casts its void* back to
        // ILogger*, and a void* made from an IActionContext* need not hold the same address.
        ILogger* logger = &context;
        previousHandler_ = platform::msiSetExternalUI(&MsiExternalUIHandler, kMessageFilter, logger);
        previousLevel_ = platform::msiSetInternalUI(platform::kMsiUiLevelNone, nullptr);
    }
    // Runs on every way out of installBundle, exceptions included. The handler is taken out before
    // the slot is emptied; the other way round, a message could reach a logger that is already
    // destroyed.
    ~UiHook() {
        platform::msiSetExternalUI(previousHandler_, 0, nullptr);
        platform::msiSetInternalUI(previousLevel_, nullptr);
        uiHookSlot().reset();
    }
    // A copy would put the old settings back a second time, and too early.
    UiHook(const UiHook&) = delete;
    UiHook& operator=(const UiHook&) = delete;

private:
    platform::MsiExternalUiHandler previousHandler_ = nullptr;
    int previousLevel_ = platform::kMsiUiLevelDefault;
};

std::int32_t installBundle(IActionContext& c, const std::shared_ptr<IActionContext>& keep) {
    // Asked together: in the action agent, one exchange with the engine instead of one each.
    // The DU's folder is every DU action's argument (its executor reads it too), asked for even
    // when the seed names the package.
    const auto arguments = ReadArguments(c, {L"Props", L"DUBundle", L"PerUser", L"$du.dir", L"$logs.folder", L"$du.id"});
    const std::wstring& props = arguments[0];
    std::wstring bundle = arguments[1];
    const std::wstring& perUser = arguments[2];
    if (bundle.empty()) {
        // The folder is joined without a separator, so it must already end in one; the same goes
        // for the log folder below.
        bundle = arguments[3] + L"content.msi";
        LogInfo(c, L"DUBundle arg is not in the seed file. Getting it from special property bank...");
    }

    UiHook hook(c, keep);
    const std::wstring logFile = arguments[4] + L"InstallDU-" + arguments[5] + L".log";
    (void)platform::msiEnableLog(kLogVerbose, logFile, 0);
    LogInfo(c, L"Log file name: " + logFile);

    std::wstring pieces = L" REBOOT=\"ReallySuppress\" ";
    // A restart manager setting in the seed's own properties wins. The search is done on
    // upper-cased text, so it is found in whatever case it was written.
    if (upper(props + pieces).find(L"MSIRESTARTMANAGERCONTROL") == std::wstring::npos)
        pieces += L"MSIRESTARTMANAGERCONTROL=\"Disable\" ";
    if (IsTrueText(perUser)) {
        pieces += L" ALLUSERS=\"\" ";
    } else if (IsFalseText(perUser)) {
        // ALLUSERS=1 asks for a per-machine installation and an empty ALLUSERS for a per-user one.
        // With any other text the property is left out and the installation still goes ahead.
        pieces += L" ALLUSERS=1 ";
    } else {
        LogError(c, L"Unrecognized value for PerUser argument: " + perUser);
        LogError(c, L"  Omitting ALLUSERS property.");
    }
    const std::wstring commandLine = props + pieces;
    // Only the seed's properties are masked, as they can carry passwords; the pieces added here
    // are fixed text.
    LogInfo(c, L"Calling msiexec with parameters: " + MaskAssignments(props) + pieces);

    std::uint32_t result = 0;
    if (!RunMsiWithMutex(bundle, commandLine, result, c)) {
        LogError(c, L"Another msi installer is running: aborting...");
        return ActionResult::Failed;
    }
    switch (result) {
    case 0:
        // Only this case deletes the log; after any other code it stays for whoever has to look
        // into the result.
        if (!KeepMsiLogsRequested(c)) deleteLogFile(logFile);
        return ActionResult::Success;
    case 1604:
    case 1641:
        return ActionResult::Success;
    case 3010:
        c.SetProperty(L"InstallNeedsReboot", L"true");
        return ActionResult::Success;
    default:
        LogError(c, L"Error code from call to Windows Installer API: " + std::to_wstring(result));
        RaiseUserError(c, L"INS00270", {std::to_wstring(result), ReadArgument(c, L"$du.id")}, 0);
        return ActionResult::Failed;
    }
}

std::int32_t uninstallBundle(IActionContext& c) {
    std::wstring bundle = ReadArgument(c, L"DUBundle");
    std::wstring guid = ReadArgument(c, L"Guid");
    if (bundle.empty() && guid.empty()) {
        LogError(c, L"Neither DUBundle nor GUID are specified.");
        return ActionResult::Failed;
    }
    if (!bundle.empty() && !guid.empty()) {
        LogInfo(c, L"Both DUBundle and GUID are specified.  Defaulting to GUID.");
        bundle.clear();
    }
    (void)platform::msiSetInternalUI(platform::kMsiUiLevelNone, nullptr);
    const std::wstring logFile = ReadArgument(c, L"$logs.folder") + L"UninstallDU-" + ReadArgument(c, L"$du.id") + L".log";
    (void)platform::msiEnableLog(kLogVerbose, logFile, 0);
    LogInfo(c, L"Log file name: " + logFile);

    std::wstring commandLine = L" REBOOT=\"ReallySuppress\" MSIRESTARTMANAGERCONTROL=\"Disable\"";
    std::uint32_t result = 0;
    if (!guid.empty()) {
        // The installer expects a product code in braces, so each one is added where it is
        // missing: "1234-AB" and "{1234-AB" both become "{1234-AB}". The GUID is not empty here,
        // which front() and back() rely on.
        if (guid.front() != L'{') guid.insert(guid.begin(), L'{');
        if (guid.back() != L'}') guid += L'}';
        LogInfo(c, L"Calling msiexec with parameters: " + commandLine);
        // Removal by product code works on what is registered on the machine and needs no package
        // file.
        if (!RunMsiCallWithMutex([&] { return platform::msiConfigureProductEx(guid, 0, platform::kMsiInstallStateAbsent, commandLine); },
                                 result, c))
            return ActionResult::Failed;
    } else {
        // msiInstallProduct installs by default; REMOVE=ALL turns the same call into a complete
        // removal.
        commandLine += L" REMOVE=ALL";
        LogInfo(c, L"Calling msiexec with parameters: " + commandLine);
        if (!RunMsiWithMutex(bundle, commandLine, result, c)) {
            LogError(c, L"Another msi installer is running: aborting...");
            return ActionResult::Failed;
        }
    }
    switch (result) {
    case 0:
        if (!KeepMsiLogsRequested(c)) deleteLogFile(logFile);
        return ActionResult::Success;
    // Unlike in installBundle, 1602 also counts as success here.
    case 1602:
    case 1604:
    case 1641:
        return ActionResult::Success;
    case 3010:
        c.SetProperty(L"InstallNeedsReboot", L"true");
        return ActionResult::Success;
    default:
        LogError(c, L"Error code from call to Windows Installer API: " + std::to_wstring(result));
        RaiseUserError(c, L"INS00271", {std::to_wstring(result), ReadArgument(c, L"$du.id")}, 0);
        return ActionResult::Failed;
    }
}

}  // namespace

extern "C" std::int32_t InstallDUBundle(std::shared_ptr<IActionContext> context) {
    // The shared pointer goes along with the reference so that UiHook can hold on to the context.
    return RunAction(L"InstallDUBundle", context, [&context](IActionContext& c) { return installBundle(c, context); });
}

extern "C" std::int32_t UnInstallDUBundle(std::shared_ptr<IActionContext> context) {
    return RunAction(L"UnInstallDUBundle", context, uninstallBundle);
}

extern "C" std::int32_t RepairDUBundle(std::shared_ptr<IActionContext> context) {
    return RunAction(L"RepairDUBundle", context, [](IActionContext&) -> std::int32_t { return ActionResult::Success; });
}

// CommandActions.cpp — the five command actions and their shared runner: a command line run as
// a child process (or handed to the shell) with masking, no-wait, retries, error blocks turned
// into user errors, environment settings for the child and the exit code mapped to a property.
//
// A command that cannot be started fails the step (result 1): a step whose program is missing
// must not pass as done. Everything else about the command's own outcome (a non-zero exit code)
// stays in the log, the user errors and the property, and the action answers 0.
#include <zavrel/setupcore/Sketto.h>
#include <zavrel/windows/ChildProcesses.h>
#include <zavrel/windows/CString.h>

#include <zavrel/core/action/ISecretValues.h>
#include <zavrel/core/util/StringUtil.h>

#include <platform/Environment.h>
#include <platform/LastError.h>
#include <platform/Shell.h>
#include <platform/Utf8.h>
#include <platform/WindowsErrors.h>

#include "ActionFrame.h"
#include "CommandRunner.h"

#include <algorithm>
#include <chrono>
#include <cwctype>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

namespace sketto {

namespace {

// Runs command lines for five exported actions. Each entry goes through commandAction, which puts
// its body inside RunAction's exception guard; the body decides from its arguments whether and
// what to run, then calls the shared runner, RunCommandLine. The runner sets up a masking logger
// first, reads the switches, prepares an environment block for the child and loops over the
// attempts, through the shell or a child process. The exit code travels back in resultSlot, apart
// from the return value, which tells whether the command started. RunCommandAndSetProperty uses
// that code afterwards to choose a property value.
constexpr const wchar_t* kHidden = L"********";
// Marks "no exit code received". Each attempt starts its exitCode with this value, and finding it
// unchanged after a waited run means the child did not start. Cast to a signed number it reads as
// -1.
constexpr std::uint32_t kNoResult = 0xFFFFFFFFu;

// The context as a logger whose every line has the command's secrets hidden.
class MaskingLogger final : public ILogger {
public:
    MaskingLogger(std::shared_ptr<IActionContext> context, std::vector<std::pair<std::wstring, std::wstring>> masks)
        : context_(std::move(context)), masks_(std::move(masks)) {
        // Declared secrets are optional: a context without ISecretValues leaves just the masks
        // passed in. They are read once, here, so a secret declared later is not hidden by this
        // logger.
        if (auto* declared = dynamic_cast<ISecretValues*>(context_.get())) {
            const auto values = declared->GetSecretValues();  // held: the loop reads through it
            for (const auto& value : *values)
                if (!value.empty()) masks_.emplace_back(value, kHidden);
        }
    }
    void LogMessage(Severity severity, const std::wstring& message) override {
        CString line(message);
        // The masks run in list order, each on the result of the one before, so a later mask sees
        // text that earlier ones have already changed.
        for (const auto& [text, shown] : masks_) line.Replace(text, shown);
        context_->LogMessage(severity, line.str());
    }
    /// A line of the command logger ("RunCommand: " in front, at Info).
    void command(const std::wstring& text) { LogMessage(Severity::Info, L"RunCommand: " + text); }

private:
    std::shared_ptr<IActionContext> context_;
    std::vector<std::pair<std::wstring, std::wstring>> masks_;
};

// A whole text that is a decimal integer (sign allowed), as the number parser reads it.
std::optional<std::int32_t> wholeInteger(const std::wstring& text) {
    std::size_t used = 0;
    try {
        const long value = std::stol(text, &used, 10);
        if (used != text.size() || text.empty() || std::iswspace(static_cast<wint_t>(text[0]))) return std::nullopt;
        return static_cast<std::int32_t>(value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The decimal integer a text begins with (after blanks), as a stream reads it; none when it
// does not begin with one.
std::optional<std::int64_t> leadingInteger(const std::wstring& text) {
    try {
        return std::stoll(text, nullptr, 10);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// One place to read a variable from and write it to: the process's environment or a block.
struct EnvironmentTarget {
    std::function<std::wstring(const std::wstring&)> read;
    std::function<std::uint32_t(const std::wstring&, const std::wstring&)> write;
};

bool setVariable(ILogger& log, const EnvironmentTarget& target, const std::wstring& name, const std::wstring& value,
                 bool prepend) {
    const std::wstring current = target.read(name);
    std::wstring newValue = value;
    if (!current.empty()) {
        log.LogMessage(Severity::Info, L"  EXISTING     " + name + L" = [" + current + L"]");
        // Without `prepend` an existing value is logged and then replaced. With it, the new text
        // goes directly in front and no separator is added: value "C:\a;" before "C:\b" gives
        // "C:\a;C:\b", so the caller's value must bring its own semicolon.
        if (prepend) {
            // This is a case-sensitive substring search, which makes a repeated prepend of the
            // same text harmless. Finding the text counts as success.
            if (current.find(value) != std::wstring::npos) {
                log.LogMessage(Severity::Info, L"  NO ACTION IS TAKEN BECAUSE [" + value + L"] IS ALREADY IN [" + current + L"]");
                return true;
            }
            newValue = value + current;
        }
    }
    log.LogMessage(Severity::Info, L"  GOING TO SET " + name + L" = [" + newValue + L"]");
    if (const std::uint32_t error = target.write(name, newValue)) {
        log.LogMessage(Severity::Error, L"SetEnvironmentVariable failed (" + std::to_wstring(error) + L")\n");
        return false;
    }
    return true;
}

// Cuts at every separator: pieces trimmed of blanks, empty ones between separators kept, an
// empty remainder after the last one dropped.
std::vector<std::wstring> splitAndTrim(const std::wstring& text, wchar_t separator) {
    std::vector<std::wstring> pieces;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = text.find(separator, begin);
        std::wstring piece = StringUtil::Trim(text.substr(begin, end == std::wstring::npos ? std::wstring::npos : end - begin));
        if (end == std::wstring::npos) {
            if (!piece.empty()) pieces.push_back(std::move(piece));
            return pieces;
        }
        pieces.push_back(std::move(piece));
        begin = end + 1;
    }
}

// Cuts at every separator, keeping empty pieces.
std::vector<std::wstring> cutAll(const std::wstring& text, wchar_t separator) {
    std::vector<std::wstring> pieces(1);
    for (const wchar_t c : text) {
        if (c == separator) pieces.emplace_back();
        else pieces.back() += c;
    }
    return pieces;
}

bool equalsIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
           });
}

}  // namespace

void ApplyEnvSettings(const std::shared_ptr<ILogger>& logger, const std::wstring& settings,
                      std::vector<std::wstring>& environment) {
    // Both functions work on the caller's block by reference, so a later item sees what an earlier
    // one wrote. With PATH=C:\w, the settings "PATH+C:\a;|PATH+C:\b;" end as "C:\b;C:\a;C:\w".
    const EnvironmentTarget block{
        [&](const std::wstring& name) { return platform::blockVariable(environment, name).value_or(L""); },
        [&](const std::wstring& name, const std::wstring& value) -> std::uint32_t {
            return platform::setBlockVariable(environment, name, value) ? 0 : platform::kErrorInvalidParameter;
        }};
    for (const std::wstring& item : cutAll(settings, L'|')) {
        // An equals sign decides first: "A=x+y" sets A to "x+y", and "+" separates name from value
        // just in items without "=".
        const bool prepend = item.find(L'=') == std::wstring::npos;
        const auto parts = cutAll(item, prepend ? L'+' : L'=');
        // Exactly one separator is accepted: "A" gives one part and "A=b=c" three, and both are
        // passed over without a log line. An item that fails to be set does not stop the ones
        // after it.
        if (parts.size() != 2) continue;
        if (!setVariable(*logger, block, parts[0], parts[1], prepend))
            logger->LogMessage(Severity::Error, L"FAILS TO SET " + parts[0] + L" = " + parts[1]);
    }
}

bool SetProcessEnvironmentVariable(const std::shared_ptr<ILogger>& logger, const std::wstring& name,
                                   const std::wstring& value, bool prepend) {
    const EnvironmentTarget process{
        [](const std::wstring& n) { return platform::getEnvironmentVariable(n).value_or(L""); },
        [](const std::wstring& n, const std::wstring& v) -> std::uint32_t {
            // The platform call reports success as 0. Its failures are all turned into one error
            // code, so the number in the log does not tell them apart.
            return platform::setEnvironmentVariable(n, v) == 0 ? 0 : platform::kErrorInvalidParameter;
        }};
    return setVariable(*logger, process, name, value, prepend);
}

// Settings come from the context's arguments, not from parameters, so every command action shares
// them. A non-zero exit code does not change the return value; callers that care must read
// `resultSlot`.
std::int32_t RunCommandLine(const std::shared_ptr<IActionContext>& context, const std::wstring& commandLine,
                            std::uint32_t& resultSlot, bool retries) {
    IActionContext& c = *context;
    // What the log may show of the command line, and the masks every line gets.
    const std::wstring logCmdLine = ReadArgument(c, L"LogCmdLine");
    const std::wstring sensitive = ReadArgument(c, L"SensitiveData");
    std::vector<std::pair<std::wstring, std::wstring>> masks;
    if (!sensitive.empty()) masks.emplace_back(sensitive, kHidden);
    // With "yes" the command line stays readable. With "no" it becomes asterisks, and with other
    // text that text stands in for it, so LogCmdLine can hold a version fit for the log.
    if (logCmdLine != L"yes" && !commandLine.empty()) masks.emplace_back(commandLine, logCmdLine == L"no" ? kHidden : logCmdLine);
    // The logger must exist before the first line that could carry the command line or a secret.
    // From here on, log through `log`; writing to the context directly would skip the masks.
    auto log = std::make_shared<MaskingLogger>(context, std::move(masks));
    if (logCmdLine == L"no") log->command(L"Get CmdLine: ********");
    else log->command(L"Get CmdLine: " + (logCmdLine == L"yes" ? commandLine : logCmdLine));

    // Switches; hidden windows and WOW64 redirection have nothing to act on here.
    const std::wstring hideWindows = ReadArgument(c, L"HideWindows");
    log->command(L"Get Hide:    " + hideWindows);
    const std::wstring disableWow64 = ReadArgument(c, L"DisableWOW64Redirection");
    log->command(L"Get DisableWOW64Redirection: " + disableWow64);
    const std::wstring objectModel = ReadArgument(c, L"ProductObjectModel");
    log->command(L"Get ProductObjectModel: " + objectModel);
    const std::wstring noWaiting = ReadArgument(c, L"NoWaiting");
    log->command(L"Get noWaiting: " + noWaiting);
    const bool hide = hideWindows == L"1";
    log->command(disableWow64 == L"1" && objectModel == L"64" ? L"Successfully disabled WOW64 redirection"
                                                               : L"WOW64 redirection is enabled");

    // Retries, shell, waiting, error reporting.
    std::int64_t extraAttempts = 0;
    std::int64_t intervalSeconds = 30;
    if (retries) {
        // MaxRetriesAllowed counts the runs after the first: 3 allows four attempts. Raising a
        // negative number to 0 keeps the first attempt, since the loop below runs while attempt <=
        // extraAttempts.
        extraAttempts = std::max<std::int64_t>(0, leadingInteger(ReadArgument(c, L"MaxRetriesAllowed")).value_or(0));
        // A missing or unreadable interval means 30 seconds, while a negative one becomes 0 and
        // retries at once.
        intervalSeconds = std::max<std::int64_t>(0, leadingInteger(ReadArgument(c, L"RetryInterval")).value_or(30));
    }
    const std::wstring useShell = ReadArgument(c, L"UseShellExecute");
    log->command(L"UseShellExecute:    " + useShell);
    const bool shell = IsInTrueSet(useShell);
    const bool wait = !IsInTrueSet(noWaiting);
    const bool capture = ReadArgument(c, L"UseErrorReporting") == L"1";
    const std::wstring flagsText = ReadArgument(c, L"ErrorReportingFlags");
    // Bad flags do not stop the command: the Error line is written and user errors are raised with
    // flags 0.
    const auto flags = wholeInteger(flagsText);
    if (!flags) log->LogMessage(Severity::Error, L"ErrorReportingFlags argument was not an integer. Got : " + flagsText);

    bool started = false;
    try {
        // The child's environment is a copy of the process's, changed by the settings.
        int blockError = 0;
        std::vector<std::wstring> environment = platform::environmentBlock(blockError).value_or(std::vector<std::wstring>{});
        const std::wstring envSettings = ReadArgument(c, L"EnvSettings");
        if (!envSettings.empty()) {
            log->LogMessage(Severity::Info, L"Settting local environment before creating the process");
            log->LogMessage(Severity::Info, L"EnvSettings = [" + envSettings + L"]");
            ApplyEnvSettings(log, envSettings, environment);
        }
        // The attempts.
        for (std::int64_t attempt = 0; attempt <= extraAttempts; ++attempt) {
            if (shell) {
                log->LogMessage(Severity::Info, L"UseShellExecute: " + commandLine);
                const int answer = platform::shellExecute(L"", commandLine, hide ? 2 : 1);
                // The shell's answer follows the ShellExecute convention, where values of 32 and
                // below are errors. It is not an exit code, so `resultSlot` stays as it was.
                started = answer > 32;
                if (!started) log->command(L"The shell could not launch the command line: " + std::to_wstring(answer));
            } else {
                // The runner is handed a mutable buffer, so each attempt gets its own copy and
                // `commandLine` stays intact for retries and logging.
                std::wstring writable = commandLine;
                CString output;
                std::vector<CString> first, messages, localized;
                unsigned long exitCode = kNoResult;
                const unsigned long answer =
                    RunRedistProgram(log, writable.data(), 7, hide, nullptr, &exitCode, nullptr, false, capture ? &output : nullptr,
                                     CString(), CString(), !wait, first, messages, localized, &environment);
                // The two modes prove a start differently: a waited child by its exit code, a
                // child left running by the call's own answer of 0, as nobody waits for its exit
                // code.
                started = wait ? exitCode != kNoResult : answer == 0;
                if (exitCode != kNoResult) resultSlot = static_cast<std::uint32_t>(exitCode);
                // Each error block becomes one user error with two texts, paired by index, so
                // `localized` must have an entry for each entry of `messages`.
                for (std::size_t j = 0; j < messages.size(); ++j)
                    RaiseUserError(c, kChildErrorId, {messages[j].str(), localized[j].str()}, flags.value_or(0));
                // A child left running must not be started again.
                if (started && !wait) break;
            }
            // Exit code 0 ends the attempts. Any other value, including one left from before a
            // failed start, leads to another attempt while some remain.
            if (resultSlot == 0) break;
            // No wait follows the last attempt. The wait blocks the calling thread: 3 retries at
            // 30 seconds can add 90 seconds to the commands' own run time.
            if (attempt < extraAttempts) {
                log->command(L"Command returned result [" + std::to_wstring(static_cast<std::int32_t>(resultSlot)) +
                             L"]. Retried [" + std::to_wstring(attempt) + L"] times. Will retry up to [" +
                             std::to_wstring(extraAttempts) + L"] times. Waiting for [" + std::to_wstring(intervalSeconds) +
                             L"] seconds...");
                std::this_thread::sleep_for(std::chrono::seconds(intervalSeconds));
            }
        }
    } catch (const std::exception& e) {
        log->command(L"Running the command line " + commandLine + L" failed (last error " + std::to_wstring(platform::lastError()) +
                     L"): " + platform::fromUtf8(e.what()));
        started = false;
    }
    return started ? 0 : 1;
}

}  // namespace sketto

namespace {

using namespace sketto;

std::int32_t runCommand(const std::shared_ptr<IActionContext>& context, const std::wstring& commandLine, bool retries) {
    // The slot must not start at 0, because the runner takes 0 as success and would stop retrying
    // after a failed start. The code itself is dropped here.
    std::uint32_t slot = 0xFFFFFFFFu;
    return sketto::RunCommandLine(context, commandLine, slot, retries);
}

// The entry shape of the command actions: the body needs the shared context for the runner.
template <typename Body>
std::int32_t commandAction(const wchar_t* name, std::shared_ptr<IActionContext>& context, Body body) {
    // RunAction gives its body a plain reference, but the runner needs shared ownership for its
    // logger, hence this second pointer. It is released when this function returns. A null context
    // never reaches `body`, as RunAction returns Failed first.
    std::shared_ptr<IActionContext> held = context;
    return sketto::RunAction(name, context, [&](IActionContext&) { return body(held); });
}

}  // namespace

extern "C" std::int32_t RunCommand(std::shared_ptr<IActionContext> context) {
    return commandAction(L"RunCommand", context, [](const std::shared_ptr<IActionContext>& c) -> std::int32_t {
        // An empty RunOnDuAction means no restriction. Otherwise one listed piece must equal the
        // transaction kind exactly, case included: "install|repair" with kind "uninstall" skips
        // the command and still returns 0.
        const std::wstring kinds = ReadArgument(*c, L"RunOnDuAction");
        if (!kinds.empty()) {
            const std::wstring kind = ReadArgument(*c, L"$du$action");
            std::vector<std::wstring> pieces;
            StringUtil::Tokenize(kinds, pieces, L"|");
            if (std::find(pieces.begin(), pieces.end(), kind) == pieces.end()) {
                LogInfo(*c, L"Skipping action for the following kind of DU transaction: " + kind + L" (run for: " + kinds + L")");
                return 0;
            }
        }
        // Of the five actions, this one alone turns retries on.
        return runCommand(c, ReadArgument(*c, L"CmdLine"), true);
    });
}

extern "C" std::int32_t RunRollBackCommand(std::shared_ptr<IActionContext> context) {
    return commandAction(L"RunRollBackCommand", context, [](const std::shared_ptr<IActionContext>& c) -> std::int32_t {
        const std::wstring commandLine = ReadArgument(*c, L"RollBackCmdLine");
        if (commandLine.empty()) {
            LogInfo(*c, L"No rollback cmdline defined for this action, skipping.");
            return 0;
        }
        return runCommand(c, commandLine, false);
    });
}

extern "C" std::int32_t RunCommandOnNormalAndRepair(std::shared_ptr<IActionContext> context) {
    return commandAction(L"RunCommandOnNormalAndRepair", context, [](const std::shared_ptr<IActionContext>& c) -> std::int32_t {
        std::wstring commandLine = ReadArgument(*c, L"CmdLine");
        // On repair, CmdLineOnRepair replaces CmdLine completely. If it is empty the command is
        // skipped, with no return to CmdLine.
        if (equalsIgnoringCase(ReadArgument(*c, L"DUInstallAction"), L"repair"))
            commandLine = ReadArgument(*c, L"CmdLineOnRepair");
        if (commandLine.empty()) {
            LogInfo(*c, L"[RunCommandOnNormalAndRepair] Empty sCmdLine");
            return 0;
        }
        return runCommand(c, commandLine, false);
    });
}

extern "C" std::int32_t RunCommandConditional(std::shared_ptr<IActionContext> context) {
    return commandAction(L"RunCommandConditional", context, [](const std::shared_ptr<IActionContext>& c) -> std::int32_t {
        const std::wstring commandLine = ReadArgument(*c, L"CmdLine");
        // The comparison ignores case and does not trim. Two empty arguments are equal, so the
        // condition then counts as met. An unmet condition is a normal skip with result 0.
        if (!equalsIgnoringCase(ReadArgument(*c, L"ConditionPropertyToCheck"), ReadArgument(*c, L"PropertyValueCompareWith"))) {
            LogInfo(*c, L"[RunCommandConditional] Condition unmet. CmdLine skipped.");
            return 0;
        }
        if (commandLine.empty()) {
            LogInfo(*c, L"[RunCommandConditional] Empty sCmdLine");
            return 0;
        }
        return runCommand(c, commandLine, false);
    });
}

extern "C" std::int32_t RunCommandAndSetProperty(std::shared_ptr<IActionContext> context) {
    return commandAction(L"RunCommandAndSetProperty", context, [](const std::shared_ptr<IActionContext>& c) -> std::int32_t {
        const std::wstring commandLine = ReadArgument(*c, L"CmdLine");
        // Leaving here means the property is not written at all, not even with its default.
        if (commandLine.empty()) {
            LogInfo(*c, L"[RunCommandAndSetProperty] Empty sCmdLine");
            return 0;
        }
        std::uint32_t slot = 0xFFFFFFFFu;
        const std::int32_t result = sketto::RunCommandLine(c, commandLine, slot, false);
        const std::wstring property = ReadArgument(*c, L"WriteProperty");
        const std::wstring fallback = ReadArgument(*c, L"Default");
        const std::wstring codesText = ReadArgument(*c, L"ReturnCodesSet");
        const std::wstring valuesText = ReadArgument(*c, L"ValuesSet");
        LogInfo(*c, L"[RunCommandAndSetProperty] wProperty = " + property);
        LogInfo(*c, L"[RunCommandAndSetProperty] wDefault  = " + fallback);
        LogInfo(*c, L"[RunCommandAndSetProperty] wReturnCodesSet  = " + codesText);
        LogInfo(*c, L"[RunCommandAndSetProperty] wValuesSet       = " + valuesText);
        const auto codes = splitAndTrim(codesText, L';');
        const auto values = splitAndTrim(valuesText, L';');
        std::wstring value = fallback;
        for (std::size_t i = 0; i < codes.size(); ++i) {
            LogInfo(*c, L"[RunCommandAndSetProperty] i = " + codes[i]);
            const auto code = leadingInteger(codes[i]);
            // The exit code is compared as a signed number, so codes above 2147483647 must be
            // listed in negative form. With codes "0;7", values "ok;late" and exit code 7, index 1
            // matches and the property becomes "late". The first match wins, and pieces that are
            // not numbers are passed over.
            if (code && *code == static_cast<std::int32_t>(slot)) {
                if (i < values.size()) value = values[i];  // a missing value keeps the default
                break;
            }
        }
        // The property is written even when the command did not start. The slot then still reads
        // as -1, so the default applies unless -1 is listed, and the step still returns the
        // runner's 1.
        c->SetProperty(property, value);
        return result;
    });
}

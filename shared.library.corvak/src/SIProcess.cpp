// SIProcess.cpp — children over the platform's shared child processes.
//
// Every start goes through an argument vector: the asynchronous forms build a Windows command
// line whose arguments are quoted by the Windows rules, and the platform splits it by the same
// rules; the waiting form hands its vector over as it is. No text ever reaches a shell, and
// standard output is captured through a pipe.
#include <corvak/CodeSets.h>
#include <corvak/SIProcess.h>
#include <corvak/STrace.h>
#include <corvak/SystemErrors.h>
#include <corvak/WinDesktopHeapMgr.h>

#include "HostText.h"
#include "LibAssert.h"

#include <platform/CommandLine.h>
#include <platform/SharedProcess.h>
#include <platform/ThreadMessages.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace CORVAK_NAMESPACE {
namespace {

constexpr uint32_t kErrorNoToken = 1008;  // the thread has no impersonation token
// Marks a Child that stands for no process: exists() and kill() then return false and waitfor()
// returns -1.
constexpr uint32_t kNoPid = 0xFFFFFFFFu;

void trace(int line, const char* text, const STraceParameter& p1 = STraceParameter(),
           const STraceParameter& p2 = STraceParameter()) {
    STraceObj(2, "siprocess", line, 0)(text, p1, p2);
}

// The exit code as the system's process handle reports it: a child ended by a signal (which
// is how KillProcess ends one) has the exit code KillProcess gives.
uint32_t exitCodeOf(const platform::ChildExit& exit) { return exit.bySignal ? CSIProcess::kKilledExitCode : exit.code; }

// 0 to 127 as they are, anything else -1.
signed char shortCode(uint32_t code) { return code <= 127 ? static_cast<signed char>(code) : static_cast<signed char>(-1); }

// The low 8 bits as a signed value.
signed char lowByte(uint32_t code) { return static_cast<signed char>(static_cast<unsigned char>(code & 0xFF)); }

// An empty argument needs quotes because it would otherwise vanish from the line. Blanks, tabs and
// line breaks would split an argument, and a quote would be read as syntax. A backslash alone
// needs none, so C:\temp stays as it is.
bool needsQuotes(const std::wstring& item) {
    return item.empty() || item.find_first_of(L" \t\n\v\"") != std::wstring::npos;
}

// The command in double quotes unless it starts with one, then a blank and each item as given.
std::wstring commandLineOf(const SLibString& command, const SIArray<SLibString>& items) {
    // Command C:\my tools\x.exe with the items -v and "a b" gives "C:\my tools\x.exe" -v "a b".
    // The items are joined without any check, so callers must have quoted them already.
    const std::wstring program = detail::hostWide(command);
    // A leading quote is taken as a sign that the command is quoted already, and it is not wrapped
    // a second time.
    std::wstring line = !program.empty() && program.front() == L'"' ? program : L"\"" + program + L"\"";
    for (unsigned i = 0; i < items.GetSize(); ++i)
        line += L" " + detail::hostWide(items.GetAt(i));
    return line;
}

// The callers cast the id to int. POSIX gives 0 and negative ids a wider meaning, such as a
// process group, and kNoPid would turn into -1, so only 1 to INT_MAX gets through.
bool validPid(uint32_t pid) { return pid != 0 && pid <= static_cast<uint32_t>(INT_MAX); }

} // namespace

// --- Child ------------------------------------------------------------------------------------

CSIProcess::Child::Child() = default;
// A copy refers to the same running process and starts nothing new.
CSIProcess::Child::Child(const Child& other) = default;
CSIProcess::Child& CSIProcess::Child::operator=(const Child& other) = default;
CSIProcess::Child::~Child() = default;

// Doesn't wait. While the child runs, exitCode is set to kStillActive and the result is true.
// Without a process exitCode is left untouched, so the caller should set it beforehand.
bool CSIProcess::Child::exists(unsigned long& exitCode) {
    if (!m_process || m_pid == kNoPid)
        return false;
    platform::ChildExit exit;
    if (!m_process->hasEnded(exit)) {
        exitCode = kStillActive;
        return true;
    }
    const uint32_t code = exitCodeOf(exit);
    // Codes from 128 up are folded to 255: 3 stays 3, while 200 becomes 255. A child that really
    // ended with the value of kStillActive keeps it, and only the false result tells it from a
    // running one.
    exitCode = code >= 128 && code != kStillActive ? 255 : code;
    return false;
}

bool CSIProcess::Child::exists() {
    unsigned long ignored = 0;
    return exists(ignored);
}

// Blocks until the child has ended. An exit code of 5 gives 5 and one of 200 gives -1, so -1 can
// mean a large exit code as well as no process.
signed char CSIProcess::Child::waitfor() {
    if (!m_process || m_pid == kNoPid)
        return -1;
    return shortCode(exitCodeOf(m_process->wait()));
}

bool CSIProcess::Child::kill() {
    if (m_pid == kNoPid || m_pid == 0)
        return false;
    // Through the handle when there is one: it can never reach a recycled process id.
    if (m_process)
        return m_process->terminate();
    // Only the id is left here, and KillProcess() checks its range before using it.
    return KillProcess(m_pid);
}

// --- starting without waiting -----------------------------------------------------------------

bool CSIProcess::startAsync(const SLibString& command, const SIArray<SLibString>& quotedArgs, Child& child,
                            CWinDesktopHeapMgr* desktopManager, bool asUser) {
    if (command.isEmpty())
        CORVAK_REPORT("!command.isEmpty()");
    const std::wstring line = commandLineOf(command, quotedArgs);

    SLibString desktopName;
    unsigned long desktopId = 0;
    unsigned long processSlot = 0;
    if (desktopManager != nullptr) {
        // The slot is reserved before the start, so the limit is checked before a process exists.
        // When no slot is free, nothing is started and the caller's child is left unchanged.
        if (!desktopManager->getNextAvailableWinDesktop(desktopName, desktopId, processSlot)) {
            trace(__LINE__, "CreateProcess() failed to find an empty win desktop heap slot");
            return false;
        }
        // This platform has no window stations: the reserved slot only bounds how many
        // children run at once.
    }

    // Drops whatever the caller's object held, so that after a failed start it doesn't still point
    // to an earlier process.
    child = Child();
    // Preset for asUser, where no start is attempted at all: the process pointer stays empty and
    // this code appears in the failure message. Otherwise the start call is handed the variable
    // for its own error.
    uint32_t error = kErrorNoToken;
    std::shared_ptr<platform::SharedChildProcess> process;
    if (!asUser)
        process = platform::SharedChildProcess::startCommandLine(line, false, error);
    const bool started = process != nullptr;
    if (started) {
        child.m_process = std::move(process);
        child.m_pid = static_cast<uint32_t>(child.m_process->processId());
    } else {
        const std::string message = "CreateProcess() failed for commandline [" + platform::toUtf8(line) +
                                    "]. Last error is " + std::to_string(error);
        trace(__LINE__, message.c_str());
        CORVAK_REPORT_MSG("0", message.c_str());
    }
    // Called after a failed start too, with the empty child, so the manager hears the outcome for
    // the slot it reserved either way.
    if (desktopManager != nullptr)
        (void)desktopManager->updateAvailableWinDesktop(desktopId, processSlot, child);
    return started;
}

bool CSIProcess::NewProcessAsyncEx(const SLibString& command, const SIArray<SLibString>& args, Child& child, bool,
                                   CWinDesktopHeapMgr* desktopManager) {
    SIArray<SLibString> quoted;
    for (unsigned i = 0; i < args.GetSize(); ++i) {
        const std::wstring item = detail::hostWide(args.GetAt(i));
        // Only arguments that need it are quoted, and the rest are passed on unchanged. This has
        // to happen here because startAsync() joins the items as they are.
        quoted.Add(needsQuotes(item) ? detail::libFromWide(platform::quoteCommandLineArgument(item)) : args.GetAt(i));
    }
    return startAsync(command, quoted, child, desktopManager, false);
}

bool CSIProcess::NewProcessAsyncEx(const SLibString& command, const CParamLineArgs& args, Child& child,
                                   bool inheritHandles, CWinDesktopHeapMgr* desktopManager) {
    return NewProcessAsyncExAsUserFromThreadToken(command, args, child, inheritHandles, desktopManager, false);
}

bool CSIProcess::NewProcessAsyncExAsUserFromThreadToken(const SLibString& command, const CParamLineArgs& args,
                                                        Child& child, bool, CWinDesktopHeapMgr* desktopManager,
                                                        bool asUser) {
    SIArray<SLibString> quoted;  // already quoted by the Windows rules where needed
    args.GetArgsWithQuote(quoted);
    return startAsync(command, quoted, child, desktopManager, asUser);
}

// The Child object ends with this call, so the caller keeps only the id, which is written on
// success alone. A later kill goes by that id and not through a process handle.
bool CSIProcess::NewProcessAsync(const SLibString& command, const CParamLineArgs& args, uint32_t& pid,
                                 bool inheritHandles, CWinDesktopHeapMgr* desktopManager) {
    Child child;
    if (!NewProcessAsyncEx(command, args, child, inheritHandles, desktopManager))
        return false;
    pid = child.getpid();
    return true;
}

// --- starting and waiting ---------------------------------------------------------------------

signed char CSIProcess::NewProcessSync(const SLibString& command, const CParamLineArgs& args,
                                       bool bUseCompliantWithSecurityStandards) {
    // A false flag is only reported. The start then goes ahead in the same way.
    if (!bUseCompliantWithSecurityStandards)
        CORVAK_REPORT("bUseCompliantWithSecurityStandards");
    SIArray<SLibString> items;
    args.GetArgs(items);
    std::vector<std::wstring> argv;
    argv.reserve(items.GetSize());
    for (unsigned i = 0; i < items.GetSize(); ++i)
        argv.push_back(detail::hostWide(items.GetAt(i)));

    uint32_t error = 0;
    auto process = platform::SharedChildProcess::start(detail::hostWide(command), argv, false, error);
    // The low byte is read as a signed number: 7 stays 7, 200 becomes -56 and 255 becomes -1. A
    // result of -1 is therefore not proof that the start failed.
    if (process)
        return lowByte(exitCodeOf(process->wait()));

    trace(__LINE__, "cannot spawn process: errno = %s", STraceParameter(GetWin32Error(error)));
    // The second attempt takes its whole line from the arguments and doesn't add the command, so
    // it depends on the arguments themselves naming a program.
    process = platform::SharedChildProcess::startCommandLine(detail::hostWide(args.GetCmdLine()), false, error);
    if (!process) {
        trace(__LINE__, "NewProcessSync : Win32 Error %d,%s", STraceParameter(static_cast<unsigned long>(error)),
              STraceParameter(GetWin32Error(error)));
        return -1;
    }
    return shortCode(exitCodeOf(process->wait()));
}

// Runs a command and hands over its standard output, but only if it ends with status 0. In every
// other case the caller's output string is left as it was.
signed char CSIProcess::NewProcessReturnSTDOUT(const SLibString& command, SLibString& output,
                                               bool bUseCompliantWithSecurityStandards) {
    if (!bUseCompliantWithSecurityStandards)
        CORVAK_REPORT("bUseCompliantWithSecurityStandards");
    uint32_t error = 0;
    // The command is a complete command line here, so any argument with blanks must already be
    // quoted by the caller.
    auto process = platform::SharedChildProcess::startCommandLine(detail::hostWide(command), true, error);
    if (!process) {
        const std::string message = "CreateProcess() failed for commandline [" + detail::utf8Text(command) +
                                    "]. Last error is " + std::to_string(error);
        trace(__LINE__, message.c_str());
        return -1;
    }
    // Reading to the end comes before waiting. A child that fills the pipe stops until someone
    // reads, so waiting first could leave both sides blocked for ever.
    const std::string bytes = process->readOutputToEnd();
    const signed char status = lowByte(exitCodeOf(process->wait()));
    if (status != 0)
        return status;
    // The captured bytes are taken as UTF-8, whatever encoding the child really used.
    output = MBCSCodesetConverter::ExplicitCodesetToT(bytes.c_str(), MBCSCodesetConverter::UTF8);
    return 0;
}

// --- other processes --------------------------------------------------------------------------

bool CSIProcess::KillProcess(uint32_t pid) { return validPid(pid) && platform::terminateProcess(static_cast<int>(pid)); }
// On this platform the three ways to end a process do the same, so this one gives the target no
// less chance to clean up than KillProcess().
bool CSIProcess::ForceKillProcess(uint32_t pid) { return KillProcess(pid); }
bool CSIProcess::AbortProcess(uint32_t pid) { return KillProcess(pid); }

bool CSIProcess::ProcessExists(uint32_t pid) {
    return validPid(pid) && platform::processExists(static_cast<int>(pid));
}

// Returns bytes, or -1.0 on failure, a value no real amount can have. A double holds whole numbers
// exactly up to 2 to the power of 53, far beyond ordinary memory sizes.
double CSIProcess::GetMemoryUsage() {
    uint64_t bytes = 0;
    if (!platform::privateMemoryBytes(bytes)) {
        trace(__LINE__, "CSIProcess::GetMemoryUsage: Cannot get process information.  Error: %1",
              STraceParameter(GetErrnoError(errno)));
        return -1.0;
    }
    return static_cast<double>(bytes);
}

void CSIProcess::MilliSleep(unsigned long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
void CSIProcess::MilliWait(unsigned long ms) { MilliSleep(ms); }
void CSIProcess::SecSleep(unsigned long seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }
void CSIProcess::Wait(unsigned long seconds) { SecSleep(seconds); }
// Returns 0 when the function was registered. Such functions run in reverse order at a normal exit
// and not when a signal ends the process.
int CSIProcess::AtExit(void (*function)()) { return std::atexit(function); }
uint32_t CSIProcess::GetCurrentProcessID() { return static_cast<uint32_t>(::getpid()); }
uint32_t CSIProcess::GetCurrentThreadID() { return platform::currentThreadId(); }

// Returns null when either limit is 0 or the manager says it isn't supported. The start methods
// accept null and then run without a limit on the number of children.
std::unique_ptr<CWinDesktopHeapMgr> CSIProcess::createWinDesktopHeapMgr(uint16_t maxDesktops,
                                                                        uint16_t maxProcessesPerDesktop) {
    if (maxDesktops == 0 || maxProcessesPerDesktop == 0)
        return nullptr;
    auto manager = std::make_unique<CWinDesktopHeapMgr>(maxDesktops, maxProcessesPerDesktop);
    if (!manager->isSupported())
        return nullptr;
    return manager;
}

// Destroys the manager and leaves the caller's pointer empty, so a second call does nothing.
void CSIProcess::freeWinDesktopHeapMgr(std::unique_ptr<CWinDesktopHeapMgr>& manager) { manager.reset(); }

} // namespace CORVAK_NAMESPACE

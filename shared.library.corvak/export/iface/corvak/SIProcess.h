// SIProcess.h — child processes: started without waiting, started and waited for, or started
// with their standard output captured; placed on private desktops when a desktop manager is
// given; ended, tested and timed; and the calling process's memory use.
//
// Children start from an argument vector, never through a shell: a command line built here
// quotes each argument by the Windows rules, and the platform splits it by the same rules, so
// every argument reaches the child exactly as given (blanks, quotes and shell characters
// included). Captured output comes through a pipe, never a temporary file.
//
// Exit codes are returned as signed 8-bit values: 0 to 127 as they are, anything else -1,
// except where a member says otherwise. A process ended by KillProcess (or by any signal)
// has the exit code 0xFFFFF.
//
// Errors: start operations return false or -1 and write a trace (and, for a failed creation,
// an assertion report); nothing is thrown apart from the allocation exception.
#pragma once

#include <corvak/ParamLineArgs.h>
#include <corvak/SIArray.h>
#include <corvak/SStringClasses.h>

#include <cstdint>
#include <memory>

namespace platform {
class SharedChildProcess;
}

namespace CORVAK_NAMESPACE {

class CWinDesktopHeapMgr;

class CORVAK_API CSIProcess {
public:
    // The exit code of a process ended by KillProcess.
    static constexpr uint32_t kKilledExitCode = 0xFFFFF;
    // The exit code a running process reports (STILL_ACTIVE).
    static constexpr uint32_t kStillActive = 259;

    // A started child: its process id and a handle to it. Copies share the handle. Destroying
    // the object never ends the process.
    class CORVAK_API Child {
    public:
        Child();
        Child(const Child& other);
        Child& operator=(const Child& other);
        ~Child();

        // The process id; 0xFFFFFFFF when none.
        uint32_t getpid() const noexcept { return m_pid; }
        // True while the child runs. exitCode: 259 while it runs, else its exit code (255 for
        // a code of 128 or more). False without a handle or pid.
        bool exists(unsigned long& exitCode);
        bool exists();
        // Waits for the child to end: its exit code (-1 above 127, without handle or pid).
        signed char waitfor();
        // Ends the child (exit code 0xFFFFF); false without a pid or when it had ended.
        [[nodiscard]] bool kill();

    private:
        friend class CSIProcess;
        std::shared_ptr<platform::SharedChildProcess> m_process;
        uint32_t m_pid = 0xFFFFFFFFu;
    };

    // Starts `command` with the arguments, each quoted by the Windows rules. inheritHandles
    // changes nothing here: a child never inherits descriptors beyond its standard ones.
    [[nodiscard]] static bool NewProcessAsyncEx(const SLibString& command, const SIArray<SLibString>& args, Child& child,
                                  bool inheritHandles, CWinDesktopHeapMgr* desktopManager);
    // The arguments are the items of args.GetArgsWithQuote(), its program name first.
    [[nodiscard]] static bool NewProcessAsyncEx(const SLibString& command, const CParamLineArgs& args, Child& child,
                                  bool inheritHandles, CWinDesktopHeapMgr* desktopManager);
    // With asUser, the child would run under the calling thread's impersonation token; threads
    // have none on this platform, so such a start fails (error 1008, traced and reported).
    [[nodiscard]] static bool NewProcessAsyncExAsUserFromThreadToken(const SLibString& command, const CParamLineArgs& args,
                                                       Child& child, bool inheritHandles,
                                                       CWinDesktopHeapMgr* desktopManager, bool asUser);
    // As NewProcessAsyncEx; gives only the process id.
    [[nodiscard]] static bool NewProcessAsync(const SLibString& command, const CParamLineArgs& args, uint32_t& pid,
                                bool inheritHandles, CWinDesktopHeapMgr* desktopManager);

    // Runs `command` (found along PATH when it has no folder) with the argument vector
    // args.GetArgs() (its program name first) and waits: the low 8 bits of the exit code.
    // When it cannot be started, the option set's command line (args.GetCmdLine()) is tried;
    // -1 when that fails too. bUseCompliantWithSecurityStandards must be true (false is an
    // assertion report; the call goes on the same way).
    [[nodiscard]] static signed char NewProcessSync(const SLibString& command, const CParamLineArgs& args,
                                      bool bUseCompliantWithSecurityStandards);
    // Runs the command line (split by the Windows rules; no shell) with its standard output on
    // a pipe, and waits. A status (low 8 bits of the exit code) other than 0 is returned with
    // `output` untouched; 0 sets `output` to everything the child wrote, read as UTF-8. -1 when
    // the program cannot be started.
    [[nodiscard]] static signed char NewProcessReturnSTDOUT(const SLibString& command, SLibString& output,
                                              bool bUseCompliantWithSecurityStandards);

    // All three end the process with exit code 0xFFFFF; false for pid 0, a process that
    // cannot be reached or has ended.
    [[nodiscard]] static bool KillProcess(uint32_t pid);
    [[nodiscard]] static bool ForceKillProcess(uint32_t pid);
    [[nodiscard]] static bool AbortProcess(uint32_t pid);
    // True when the process exists and runs (also when it exists but may not be reached).
    static bool ProcessExists(uint32_t pid);

    // The calling process's private bytes; -1.0 when they cannot be read.
    static double GetMemoryUsage();
    static void MilliSleep(unsigned long ms);
    static void MilliWait(unsigned long ms);
    static void SecSleep(unsigned long seconds);
    static void Wait(unsigned long seconds);
    // Registers a function to run at process exit (atexit); its result.
    static int AtExit(void (*function)());
    static uint32_t GetCurrentProcessID();
    static uint32_t GetCurrentThreadID();

    // A desktop manager, or null when either count is 0 or private desktops are not
    // supported (always on this platform).
    static std::unique_ptr<CWinDesktopHeapMgr> createWinDesktopHeapMgr(uint16_t maxDesktops,
                                                                       uint16_t maxProcessesPerDesktop);
    // Deletes the manager (null is ignored).
    static void freeWinDesktopHeapMgr(std::unique_ptr<CWinDesktopHeapMgr>& manager);

private:
    static bool startAsync(const SLibString& command, const SIArray<SLibString>& quotedArgs, Child& child,
                           CWinDesktopHeapMgr* desktopManager, bool asUser);
};

} // namespace CORVAK_NAMESPACE

// Process.h — child processes started from Windows command lines.
//
// A command line is split by the Windows rules (CommandLine.h). Its first argument names the
// program as a Windows path; it is mapped to a host path (HostPath.h). When no file of that
// name exists and the name ends in ".exe", the host program without the extension runs, so
// "C:\App\tool.exe" runs <root>/drives/c/App/tool. A name without a folder is looked for in the
// folder of the running program, the current folder and the folders of PATH, each time as given,
// with ".exe" added when it has no extension, and without its ".exe".
//
// The child gets the caller's environment and current folder, no open descriptor beyond
// standard input, output and error, default signal dispositions and an empty signal mask,
// whatever the caller has set for itself. Its arguments are the split command line, the
// program text as the caller wrote it first. Exit codes are the child's own; a child ended by
// a signal reports 128 plus the signal number.
//
// Error contract: start reports failures as Windows error numbers (kErrorFileNotFound,
// kErrorAccessDenied, kErrorBadExeFormat, ...) and returns an object that holds no process.
#pragma once

#include <platform/PlatformExport.h>

#include <platform/WindowsErrors.h>

#include <cstdint>
#include <string_view>

namespace platform {

/// True when `programPath` (a Windows path with a folder) names a program file that start
/// would run: the file itself or, for a name ending in ".exe", the host program without it.
PLATFORM_API bool programFileExists(std::wstring_view programPath);

/// One child process. Owns the child until it has been waited for; a child not waited for
/// when the object goes away keeps running and is reaped by the system.
class PLATFORM_API ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    /// Starts the program of a Windows command line. On failure `errorCode` holds the Windows
    /// error number and the result holds no process; on success `errorCode` is 0.
    static ChildProcess start(std::wstring_view commandLine, std::uint32_t& errorCode);

    /// True while the object holds a started process that has not been waited for.
    bool valid() const { return pid_ > 0; }
    /// The child's process id; 0 when the object holds no process.
    int processId() const { return pid_; }
    /// Waits without a time limit and returns the child's exit code. The object then holds no
    /// process. Must only be called when valid().
    std::uint32_t wait();

private:
    explicit ChildProcess(int pid) : pid_(pid) {}
    int pid_ = 0;
};

}  // namespace platform

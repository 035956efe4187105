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
// Options (ChildStartOptions) give the child its own environment block and working folder, and
// capture its standard output and error through one pipe (standard input is then empty unless
// given bytes; standard error may stay the caller's). The
// parent reads that pipe while it waits; the end of a run is the child's own exit, told by a
// process descriptor, never an exit code, so a child that exits with 259 ends the wait too.
//
// Error contract: start reports failures as Windows error numbers (kErrorFileNotFound,
// kErrorAccessDenied, kErrorBadExeFormat, kErrorDirectory for a missing working folder, ...)
// and returns an object that holds no process.
#pragma once

#include <platform/PlatformExport.h>

#include <platform/WindowsErrors.h>

#include <cstddef>
#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// True when `programPath` (a Windows path with a folder) names a program file that start
/// would run: the file itself or, for a name ending in ".exe", the host program without it.
PLATFORM_API bool programFileExists(std::wstring_view programPath);

/// The working folder named is not a folder (Windows' ERROR_DIRECTORY).
inline constexpr std::uint32_t kErrorDirectory = 267;

/// How a child is started beyond its command line.
struct ChildStartOptions {
    /// The child's standard output and error go to one pipe the parent reads (readOutput);
    /// its standard input is then empty. Without it the child shares the parent's streams.
    bool captureOutput = false;
    /// The child's whole environment as "NAME=VALUE" entries; none: the caller's environment.
    std::optional<std::vector<std::wstring>> environment;
    /// The child's current folder as a Windows path; none or empty: the caller's.
    std::optional<std::wstring> workingFolder;
    /// Bytes the child reads on its standard input, then end of file (with or without captured
    /// output). They pass through an anonymous in-memory file that only the child's descriptor
    /// reaches and that is gone with it: never the command line, the environment or a named file,
    /// so a secret handed over here is not visible to other processes' listings.
    std::optional<std::string> standardInput;
    /// With captureOutput: the child's standard error stays the caller's instead of joining the
    /// pipe, so the captured bytes are the child's standard output alone.
    bool keepErrorOutput = false;
};

/// One child process. Owns the child until it has been waited for; a child not waited for
/// when the object goes away keeps running and is reaped by the system.
class PLATFORM_API ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    /// A child not waited for keeps running (as closing a process handle leaves it running);
    /// the parent's end of its output pipe is closed.
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    /// Starts the program of a Windows command line. On failure `errorCode` holds the Windows
    /// error number and the result holds no process; on success `errorCode` is 0.
    static ChildProcess start(std::wstring_view commandLine, std::uint32_t& errorCode);
    /// The same with options; every child of this class is started here.
    static ChildProcess start(std::wstring_view commandLine, const ChildStartOptions& options,
                              std::uint32_t& errorCode);

    /// True while the object holds a started process that has not been waited for.
    bool valid() const { return pid_ > 0; }
    /// The child's process id; 0 when the object holds no process.
    int processId() const { return pid_; }
    /// Waits without a time limit and returns the child's exit code. The object then holds no
    /// process. Must only be called when valid().
    std::uint32_t wait();
    /// Waits up to `timeoutMs` (0: just look, negative: no limit) for the child to end. True
    /// when it ended: `exitCode` then holds its code and the object holds no process (the
    /// output pipe stays readable). Must only be called when valid().
    [[nodiscard]] bool waitFor(int timeoutMs, std::uint32_t& exitCode);
    /// Ends the child at once (SIGKILL; it cannot refuse). Wait for it afterwards.
    void kill();
    /// Lets the child run on its own: a waiting thread of the platform reaps it when it ends.
    /// The object then holds no process.
    void detach();

    /// Bytes the output pipe holds right now; 0 without captured output.
    std::size_t bytesAvailable() const;
    /// Waits up to `timeoutMs` (0: just look) until the output pipe holds bytes, the pipe ends
    /// or the child ends, then reads at most `size` bytes of what is there without blocking.
    /// Returns the count read; 0 when nothing was there.
    std::size_t readOutput(char* buffer, std::size_t size, int timeoutMs);
    /// True once every writer has closed the output pipe (or nothing was captured).
    bool outputEnded() const { return outputFd_ < 0; }

private:
    ChildProcess(int pid, int processFd, int outputFd) : pid_(pid), processFd_(processFd), outputFd_(outputFd) {}
    void release();
    int pid_ = 0;
    int processFd_ = -1;  // readable once the child has ended
    int outputFd_ = -1;   // the parent's end of the output pipe, non-blocking
};

/// Reads the captured output of a started child while it runs, handing each piece of bytes to
/// `onBytes` as it arrives, until the child has ended; then hands over what the pipe holds at that
/// moment, so a grandchild that keeps the pipe open never holds the caller. Returns the exit code.
PLATFORM_API std::uint32_t readOutputUntilExit(ChildProcess& child, const std::function<void(std::string_view)>& onBytes);

}  // namespace platform

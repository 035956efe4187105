// SharedProcess.h — child processes held by shared handles, processes addressed by their id,
// and the calling process's private memory.
//
// A SharedChildProcess stands in for a process handle that can be duplicated: every holder of
// the shared pointer may test, wait for and end the child, from any thread. The first holder
// that sees the child end reaps it and keeps its exit for the others, so a process id is never
// used after it may have been recycled. The child starts from an argument vector, never through
// a shell; its standard output is a pipe of the parent when asked for, else the parent's. It
// gets the parent's environment and current folder, no descriptor beyond 0, 1 and 2, default
// signal dispositions and an empty signal mask. The program is found as in Process.h.
//
// A child that is still running when its last holder goes keeps running (as closing a process
// handle leaves the process alone) and is reaped by a small waiting thread when it ends.
//
// Error contract: starting reports failures as Windows error numbers and returns null; the
// queries answer false for anything they cannot do; nothing here throws for a failed system
// call.
#pragma once

#include <platform/PlatformExport.h>

#include <platform/WindowsErrors.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// How a child ended: its own exit code, or the number of the signal that ended it.
struct ChildExit {
    std::uint32_t code = 0;  // the exit code; 128 plus the signal number when bySignal
    bool bySignal = false;
};

class PLATFORM_API SharedChildProcess {
public:
    ~SharedChildProcess();
    SharedChildProcess(const SharedChildProcess&) = delete;
    SharedChildProcess& operator=(const SharedChildProcess&) = delete;

    /// Starts `program` (a Windows program text, found as in Process.h) with the argument
    /// vector `arguments`, whose first item is the program text the child sees. With
    /// `captureOutput` the child's standard output is a pipe read by readOutputToEnd. On
    /// failure `errorCode` holds the Windows error number and the result is null.
    [[nodiscard]] static std::shared_ptr<SharedChildProcess> start(std::wstring_view program,
                                                                   const std::vector<std::wstring>& arguments,
                                                                   bool captureOutput, std::uint32_t& errorCode);
    /// Starts `program` as start() does (output not captured) with `standardInput` as the
    /// child's standard input: the bytes go through a pipe, never through a file, and the child
    /// reads end of file after them. Returns once the child has taken them all (or has ended:
    /// a child that never reads takes at most the pipe's buffer, and what it left is dropped).
    /// On failure `errorCode` holds the Windows error number and the result is null.
    [[nodiscard]] static std::shared_ptr<SharedChildProcess> startWithInput(std::wstring_view program,
                                                                            const std::vector<std::wstring>& arguments,
                                                                            std::string_view standardInput,
                                                                            std::uint32_t& errorCode);
    /// Starts a Windows command line, split by the rules of CommandLine.h (its program first).
    [[nodiscard]] static std::shared_ptr<SharedChildProcess> startCommandLine(std::wstring_view commandLine,
                                                                              bool captureOutput,
                                                                              std::uint32_t& errorCode);

    /// The child's process id.
    int processId() const noexcept { return pid_; }
    /// True when the child has ended; `exit` then holds how. Never blocks.
    [[nodiscard]] bool hasEnded(ChildExit& exit);
    /// Waits without a time limit for the child to end.
    ChildExit wait();
    /// Ends the child at once (SIGKILL). False when it had already ended.
    [[nodiscard]] bool terminate();
    /// Reads the child's standard output up to its end: returns once every holder of the
    /// pipe's writing end (the child and any child of its own) has closed it. Empty when the
    /// output was not captured or has been read already.
    std::string readOutputToEnd();

private:
    struct Token {};  // only start() makes children

public:
    SharedChildProcess(Token, int pid, int outputFd);

private:
    bool reapIfEnded(bool block, ChildExit& exit);

    const int pid_;
    int outputFd_;
    struct Reaped;
    std::unique_ptr<Reaped> reaped_;
};

/// True when a process of that id exists and has not ended (an ended child that nobody reaped
/// yet counts as ended); true as well for a process this one may not signal. False for an id
/// of 0 or less.
PLATFORM_API bool processExists(int pid);

/// Ends the process of that id at once (SIGKILL). False for an id of 0 or less, a process that
/// does not exist or has ended, or one this process may not signal.
[[nodiscard]] PLATFORM_API bool terminateProcess(int pid);

/// The calling process's private memory in bytes (its private clean and dirty pages and its
/// swapped-out pages); false when the system does not tell.
[[nodiscard]] PLATFORM_API bool privateMemoryBytes(std::uint64_t& bytes);

}  // namespace platform

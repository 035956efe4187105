// PipedChildState.h — what a PipedChildProcess holds, shared by the two ways its child begins:
// started from its program file (PipedProcess.cpp) or forked by a spawner (ChildSpawner.cpp).
// Internal to the platform layer.
//
// Invariants:
//   1. A started child is this process's own: its end is awaited through its process descriptor
//      and it is reaped here exactly once (waitpid), after which its id is never used.
//   2. A spawned child is its spawner's: the spawner reaps it and writes its wait status to
//      `statusFd`. This process never waits for it by id and signals it only through its
//      process descriptor, so a recycled id can never be reached. When the spawner is gone
//      before the status arrived, the end is seen on the process descriptor and its code is
//      unknown (kUnknownExitCode).
//   3. The drain thread alone reads the output pipe; it ends at end of file or when the owner
//      wakes it through the stop pipe, so the destructor never blocks on a grandchild that
//      still holds the pipe.
#pragma once

#include <platform/PipedProcess.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

/// The exit code of a child whose wait status was lost (its spawner ended first).
inline constexpr std::uint32_t kUnknownExitCode = static_cast<std::uint32_t>(-1);

struct PipedChildProcess::State {
    int pid = 0;
    int processFd = -1;  // pidfd: readable once the child has ended
    bool spawned = false;
    int statusFd = -1;   // spawned: the spawner writes the wait status here, then closes it
    int inputFd = -1;
    int outputFd = -1;
    int stopRead = -1;
    int stopWrite = -1;
    std::thread drainer;
    mutable std::mutex outputMutex;
    std::condition_variable drained;
    bool drainEnded = false;
    std::string output;

    /// Starts the thread that drains `outputFd`; false (errno set) when its stop pipe cannot be
    /// made.
    [[nodiscard]] bool startDraining();
    /// Waits up to `timeoutMs` (negative: no limit) for the child's end; true when it ended.
    [[nodiscard]] bool waitForEnd(int timeoutMs, std::uint32_t& exitCode);
    /// Sends SIGKILL to the child while it is held.
    void killChild();
    ~State();

private:
    bool waitForOwnChild(int timeoutMs, std::uint32_t& exitCode);
    bool waitForSpawnedChild(int timeoutMs, std::uint32_t& exitCode);
    void ended();
    void drain();
    void drainLoop();
};

}  // namespace platform

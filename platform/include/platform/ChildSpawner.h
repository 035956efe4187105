// ChildSpawner.h — children forked by a pre-started process of their program instead of each
// being started from the program file.
//
// Starting a program pays for its exec and its dynamic linking every time. A spawner is one
// process of the program, started once, that has paid for both; for each request it forks a
// fresh child that runs the program's child entry (the `childMain` of serveChildSpawns) as if it
// had been started with the request's arguments. A request carries what a start hands over:
// the argument list (entry 0 the program's host path, as a start gives it), the caller's
// environment and current folder at the moment of the request, and the child's standard
// streams (a pipe the caller writes for its input, one pipe for its output and error, drained by
// the caller as PipedChildProcess::start does). Each child is a process of its own: it shares
// nothing with the spawner or its siblings but the program's mapped files, and its crash or
// exit ends only itself. Other process attributes (user, limits, umask) are the spawner's,
// which it took from the caller when it started.
//
// The caller holds a spawned child as a PipedChildProcess and waits for it, kills it and reads
// its output as for a started one. The spawner reaps its children and reports each end (exit
// code or signal) over a socket of that child; the caller kills through a process descriptor, so
// a recycled process id is never reached.
//
// Lifetime: the spawner ends when its control socket closes (the ChildSpawner is dropped or the
// caller ends) and, through PR_SET_PDEATHSIG, when the thread that started it ends, whatever it
// was doing then; a ChildSpawner reaps it when dropped. A spawner that ended, or that did not
// answer in time, is stopped and never used again (alive() false); its caller starts the
// program directly from then on. The spawner's own standard input and output are the null
// device; its standard error is the caller's.
//
// Error contract: start and spawn report failures as Windows error numbers and return nothing
// (null, or an object that holds no process); nothing here throws for a failed system call.
#pragma once

#include <platform/PipedProcess.h>
#include <platform/PlatformExport.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// The descriptor of the control socket in a spawner process.
inline constexpr int kSpawnerControlDescriptor = 3;

class PLATFORM_API ChildSpawner {
public:
    ChildSpawner(const ChildSpawner&) = delete;
    ChildSpawner& operator=(const ChildSpawner&) = delete;
    /// Closes the control socket, waits briefly for the spawner to end, kills it if it does
    /// not, and reaps it. Children it forked live on; their ends are still reported.
    ~ChildSpawner();

    /// Starts `windowsProgram` (a Windows path with a folder, mapped as PipedChildProcess::start
    /// maps it) with `arguments` after the program text and the control socket as descriptor
    /// kSpawnerControlDescriptor; the program must call serveChildSpawns. Null when it cannot
    /// be started or does not report ready within `readyTimeoutMs` (it is then killed);
    /// `errorCode` holds the Windows error number (kErrorTimeout for no report).
    [[nodiscard]] static std::unique_ptr<ChildSpawner> start(std::wstring_view windowsProgram,
                                                             const std::vector<std::string>& arguments,
                                                             int readyTimeoutMs, std::uint32_t& errorCode);

    /// Forks a child that runs the program's child entry with the program's host path and
    /// `arguments`, the caller's current environment and folder, and fresh pipes on its standard
    /// streams. Holds no process when the spawner is gone (kErrorBrokenPipe), did not answer
    /// within `replyTimeoutMs` (kErrorTimeout; the spawner is stopped) or could not fork (the
    /// fork's error); alive() tells whether the spawner can still be used. Safe to call from
    /// several threads.
    [[nodiscard]] PipedChildProcess spawn(const std::vector<std::string>& arguments, int replyTimeoutMs,
                                          std::uint32_t& errorCode);

    /// False once the spawner has ended or been stopped.
    [[nodiscard]] bool alive() const;
    /// What identifies the program file `windowsProgram` names now (host path, file and time of
    /// its last change): a spawner started while the key was K serves that program only while
    /// the key is still K. Empty when the name maps to no program file.
    [[nodiscard]] static std::string programKey(std::wstring_view windowsProgram);
    /// The spawner's process id (0 once it has been reaped).
    [[nodiscard]] int processId() const;

private:
    struct State;
    explicit ChildSpawner(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

/// The child entry of a spawner's program: runs in each forked child with its argument list and
/// returns its exit code.
using SpawnedChildMain = std::function<int(const std::vector<std::string>& arguments)>;

/// The spawner's side, for a program started by ChildSpawner::start: reports ready on
/// `controlDescriptor`, then forks one child per request until the socket closes, reaps every
/// child and reports its end. A child runs `childMain` with its standard streams, environment
/// and current folder set from the request, every other descriptor closed and an empty signal
/// mask, then exits with its result; it never returns here. Returns 0 when the socket closed, 1
/// when a request was malformed. Must be called before the program starts any thread.
[[nodiscard]] PLATFORM_API int serveChildSpawns(int controlDescriptor, const SpawnedChildMain& childMain);

}  // namespace platform

// PipedProcess.h — a child process whose standard streams are pipes of the parent.
//
// The program is named by a Windows path with a folder (mapped by HostPath.h; "tool.exe" runs
// the host program "tool" when no file of the Windows name exists); it is never looked for
// along a search path. The arguments are handed over one by one, exactly as given (spaces
// included). Standard input is a pipe the parent writes to; standard output and error share one
// pipe that a thread of the parent drains from the start, so a child that writes much never
// blocks on a full pipe. The last 64 KiB of what it wrote are kept for the parent to read, or to
// take piece by piece (takeOutput) while the child runs on.
//
// Error contract: start reports failures as Windows error numbers and returns an object that
// holds no process; nothing here throws for a failed system call.
#pragma once

#include <platform/PlatformExport.h>

#include <platform/WindowsErrors.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class PLATFORM_API PipedChildProcess {
public:
    PipedChildProcess();
    PipedChildProcess(PipedChildProcess&& other) noexcept;
    PipedChildProcess& operator=(PipedChildProcess&& other) noexcept;
    PipedChildProcess(const PipedChildProcess&) = delete;
    PipedChildProcess& operator=(const PipedChildProcess&) = delete;
    /// A child still running when the object goes away is killed and reaped: its owner gave
    /// up on it, and nothing else could ever wait for it.
    ~PipedChildProcess();

    /// Starts `windowsProgram` with `arguments` (after the program text). On failure
    /// `errorCode` holds the Windows error number and the result holds no process.
    [[nodiscard]] static PipedChildProcess start(std::wstring_view windowsProgram,
                                                 const std::vector<std::string>& arguments, std::uint32_t& errorCode);

    /// True while the object holds a started process that has not been waited for.
    bool valid() const;
    /// The child's process id; 0 when the object holds no process.
    int processId() const;
    /// Writes all bytes to the child's standard input; false when the child closed it (or it
    /// was closed here). Never raises SIGPIPE.
    [[nodiscard]] bool writeInput(std::string_view bytes);
    /// Closes the child's standard input, so it reads end of file.
    void closeInput();
    /// Waits up to `timeoutMs` for the child to end. True when it ended: `exitCode` then holds
    /// its code (128 plus the signal number for a child ended by a signal) and the object holds
    /// no process. Must only be called when valid().
    [[nodiscard]] bool waitFor(int timeoutMs, std::uint32_t& exitCode);
    /// Waits without a time limit; returns the exit code as waitFor does.
    std::uint32_t wait();
    /// Ends the child at once (it cannot refuse). Wait for it afterwards.
    void kill();
    /// What the child wrote to standard output and error so far (its last 64 KiB); complete
    /// once the child has ended and every holder of the pipe has closed it.
    std::string output() const;
    /// Everything the child wrote since the last takeOutput (or its start), up to the moment of
    /// this call, in order; it is no longer kept. So a parent that learns over another channel
    /// that the child has written something (a request it answered) gets exactly that here, and
    /// the next call starts after it. At most the last 64 KiB.
    std::string takeOutput();
    /// Once the child has been waited for: the number of the signal that ended it, 0 when it
    /// exited (so an exit code of 128 plus N that the child chose is told from the signal N).
    int terminationSignal() const;

    /// What identifies the program file that start would run for `windowsProgram` now (its host
    /// path, device and inode, time of last change and size); empty when there is none. A
    /// process started while the identity was I runs that file only while it is still I.
    [[nodiscard]] static std::string programIdentity(std::wstring_view windowsProgram);
    /// The identity that the file named by `identity` (an answer of programIdentity) has now,
    /// from one look at its host path, without resolving the Windows program again: equal to
    /// `identity` while that file is unchanged; empty when it is gone or no longer a file.
    [[nodiscard]] static std::string programIdentityNow(std::string_view identity);

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// In a process that a PipedChildProcess started: from now on the process is ended (SIGKILL) as
/// soon as the parent's thread that started it ends, whatever it is doing then, so it never
/// outlives its parent. A parent gone before this call is not seen here: the caller learns it
/// from its own channel to the parent (its input or a connection ending).
PLATFORM_API void endWithParent();

}  // namespace platform

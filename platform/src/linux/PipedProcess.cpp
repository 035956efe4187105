// PipedProcess.cpp — Linux: a child started through posix_spawn with pipes on its standard
// streams, waited for through a process file descriptor.
//
// Invariants:
//   1. Every descriptor made here is close-on-exec, and the child closes all descriptors above
//      2, so a listening socket or another child's pipe never leaks into the child.
//   2. The output pipe is read only under the output lock, without blocking (the parent's end
//      is non-blocking), by the drain thread and by takeOutput; so bytes are never held outside
//      the kept output, and what takeOutput returns holds, in order, everything the child had
//      written when it was called. The drain thread ends at end of file or when the owner wakes
//      it through the stop pipe, so the destructor never blocks on a grandchild that still
//      holds the pipe.
//   3. The process is reaped exactly once (waitFor/wait), after which its id is never used,
//      so kill() can never reach a recycled process id.
#include <platform/HostPath.h>
#include <platform/PipedProcess.h>
#include <platform/Utf8.h>

#include "ChildSpawn.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

constexpr std::size_t kKeptOutputBytes = 64 * 1024;

void closeDescriptor(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The host file for a Windows program path with a folder: as given, else without ".exe".
std::filesystem::path resolveProgram(std::wstring_view program) {
    std::error_code ec;
    std::filesystem::path host = toHostPath(program);
    if (std::filesystem::is_regular_file(host, ec)) return host;
    if (program.size() > 4 && detail::hasExeExtension(program)) {
        host = toHostPath(program.substr(0, program.size() - 4));
        if (std::filesystem::is_regular_file(host, ec)) return host;
    }
    return {};
}

}  // namespace

struct PipedChildProcess::State {
    int pid = 0;
    int processFd = -1;  // pidfd: readable once the child has ended
    int inputFd = -1;
    int outputFd = -1;   // non-blocking
    int stopRead = -1;
    int stopWrite = -1;
    int endSignal = 0;
    std::thread drainer;
    mutable std::mutex outputMutex;
    std::condition_variable drained;
    bool drainEnded = false;
    bool outputEnded = false;  // end of file (or an error) seen on the pipe
    std::string output;

    void drain() {
        drainLoop();
        std::lock_guard<std::mutex> lock(outputMutex);
        drainEnded = true;
        drained.notify_all();
    }

    void drainLoop() {
        pollfd fds[2] = {{outputFd, POLLIN, 0}, {stopRead, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents != 0) return;
            std::lock_guard<std::mutex> lock(outputMutex);
            if (!readAvailableOutput()) return;
        }
    }

    // Takes everything the pipe holds now into the kept output; false once the pipe has ended.
    // Called with the output lock held.
    bool readAvailableOutput() {
        char buffer[4096];
        while (!outputEnded) {
            const ssize_t n = ::read(outputFd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) return true;
            if (n <= 0) {
                outputEnded = true;
                break;
            }
            output.append(buffer, static_cast<std::size_t>(n));
            if (output.size() > kKeptOutputBytes) output.erase(0, output.size() - kKeptOutputBytes);
        }
        return false;
    }

    void reaped(int status, std::uint32_t& exitCode) {
        exitCode = detail::exitCodeOfStatus(status);
        endSignal = status != -1 && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        pid = 0;
        closeDescriptor(processFd);
        // The child's last lines are in the pipe when it ends; give the drain thread a moment
        // to take them (a grandchild holding the pipe open must not stall the caller).
        std::unique_lock<std::mutex> lock(outputMutex);
        drained.wait_for(lock, std::chrono::seconds(1), [this] { return drainEnded; });
    }

    ~State() {
        closeDescriptor(inputFd);
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        }
        if (drainer.joinable()) {
            const char wake = 1;
            (void)!::write(stopWrite, &wake, 1);
            drainer.join();
        }
        closeDescriptor(processFd);
        closeDescriptor(outputFd);
        closeDescriptor(stopRead);
        closeDescriptor(stopWrite);
    }
};

PipedChildProcess::PipedChildProcess() = default;
PipedChildProcess::PipedChildProcess(PipedChildProcess&& other) noexcept = default;
PipedChildProcess& PipedChildProcess::operator=(PipedChildProcess&& other) noexcept = default;
PipedChildProcess::~PipedChildProcess() = default;

PipedChildProcess PipedChildProcess::start(std::wstring_view windowsProgram, const std::vector<std::string>& arguments,
                                           std::uint32_t& errorCode) {
    const std::filesystem::path program = resolveProgram(windowsProgram);
    if (program.empty()) {
        errorCode = kErrorFileNotFound;
        return {};
    }
    auto state = std::make_unique<State>();
    int input[2];
    int output[2];
    int stop[2];
    if (::pipe2(input, O_CLOEXEC) != 0) {
        errorCode = detail::windowsErrorOfSpawn(errno);
        return {};
    }
    if (::pipe2(output, O_CLOEXEC) != 0) {
        errorCode = detail::windowsErrorOfSpawn(errno);
        ::close(input[0]);
        ::close(input[1]);
        return {};
    }
    if (::pipe2(stop, O_CLOEXEC) != 0) {
        errorCode = detail::windowsErrorOfSpawn(errno);
        for (int fd : {input[0], input[1], output[0], output[1]}) ::close(fd);
        return {};
    }
    state->inputFd = input[1];
    state->outputFd = output[0];
    // Only the parent's end: the child's writes still block on a full pipe.
    (void)::fcntl(output[0], F_SETFL, ::fcntl(output[0], F_GETFL) | O_NONBLOCK);
    state->stopRead = stop[0];
    state->stopWrite = stop[1];

    std::vector<std::string> texts;
    texts.push_back(program.string());
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, output[1], 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    detail::resetChildSignals(attributes);
    pid_t pid = 0;
    const int result = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(input[0]);
    ::close(output[1]);
    if (result != 0) {
        errorCode = detail::windowsErrorOfSpawn(result);
        return {};  // `state` closes the parent's ends
    }
    state->pid = pid;
    state->processFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    State* raw = state.get();
    state->drainer = std::thread([raw] { raw->drain(); });
    errorCode = 0;
    PipedChildProcess child;
    child.state_ = std::move(state);
    return child;
}

bool PipedChildProcess::valid() const { return state_ && state_->pid > 0; }

int PipedChildProcess::processId() const { return state_ ? state_->pid : 0; }

bool PipedChildProcess::writeInput(std::string_view bytes) {
    if (!state_ || state_->inputFd < 0) return false;
    // A child that already closed its input would raise SIGPIPE: block it for this thread and
    // take a pending one back, so only the error code remains.
    sigset_t pipeSignal;
    sigset_t previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    bool written = true;
    while (!bytes.empty()) {
        const ssize_t n = ::write(state_->inputFd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (errno == EPIPE) {
                const timespec none{0, 0};
                (void)sigtimedwait(&pipeSignal, nullptr, &none);
            }
            written = false;
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return written;
}

void PipedChildProcess::closeInput() {
    if (state_) closeDescriptor(state_->inputFd);
}

bool PipedChildProcess::waitFor(int timeoutMs, std::uint32_t& exitCode) {
    if (!valid()) return false;
    if (state_->processFd >= 0) {
        pollfd fd{state_->processFd, POLLIN, 0};
        int ready;
        do {
            ready = ::poll(&fd, 1, timeoutMs < 0 ? -1 : timeoutMs);
        } while (ready < 0 && errno == EINTR);
        if (ready == 0) return false;
    }
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(state_->pid, &status, state_->processFd >= 0 ? 0 : WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0) {
        // No process descriptor on this kernel: poll the child's state in small steps.
        if (timeoutMs == 0) return false;
        const int step = timeoutMs < 0 ? 10 : std::min(timeoutMs, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(step));
        return waitFor(timeoutMs < 0 ? -1 : timeoutMs - step, exitCode);
    }
    if (result < 0) status = -1;
    state_->reaped(status, exitCode);
    return true;
}

std::uint32_t PipedChildProcess::wait() {
    std::uint32_t exitCode = static_cast<std::uint32_t>(-1);
    while (valid() && !waitFor(-1, exitCode)) {}
    return exitCode;
}

void PipedChildProcess::kill() {
    if (valid()) ::kill(state_->pid, SIGKILL);
}

std::string PipedChildProcess::takeOutput() {
    if (!state_) return {};
    std::lock_guard<std::mutex> lock(state_->outputMutex);
    if (state_->outputFd >= 0) (void)state_->readAvailableOutput();
    std::string taken = std::move(state_->output);
    state_->output.clear();
    return taken;
}

int PipedChildProcess::terminationSignal() const { return state_ && state_->pid == 0 ? state_->endSignal : 0; }

namespace {

// "host path|device:inode|change time|size" of the file at `host`; empty when there is none.
std::string identityOfHostFile(const std::string& host, bool regularOnly) {
    struct stat file {};
    if (host.empty() || ::stat(host.c_str(), &file) != 0 || (regularOnly && !S_ISREG(file.st_mode))) return {};
    return host + "|" + std::to_string(file.st_dev) + ":" + std::to_string(file.st_ino) + "|" +
           std::to_string(file.st_ctim.tv_sec) + "." + std::to_string(file.st_ctim.tv_nsec) + "|" +
           std::to_string(file.st_size);
}

}  // namespace

std::string PipedChildProcess::programIdentity(std::wstring_view windowsProgram) {
    return identityOfHostFile(resolveProgram(windowsProgram).string(), false);
}

std::string PipedChildProcess::programIdentityNow(std::string_view identity) {
    // The host path is what precedes the last three fields (it may hold '|' itself).
    std::size_t cut = identity.size();
    for (int field = 0; field < 3 && cut != std::string_view::npos && cut > 0; ++field) cut = identity.rfind('|', cut - 1);
    if (cut == std::string_view::npos || cut == 0) return {};
    return identityOfHostFile(std::string(identity.substr(0, cut)), true);
}

void endWithParent() { (void)::prctl(PR_SET_PDEATHSIG, SIGKILL); }

std::string PipedChildProcess::output() const {
    if (!state_) return {};
    std::lock_guard<std::mutex> lock(state_->outputMutex);
    return state_->output;
}

}  // namespace platform

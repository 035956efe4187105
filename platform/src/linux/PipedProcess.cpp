// PipedProcess.cpp — Linux: a child started through posix_spawn with pipes on its standard
// streams, waited for through a process file descriptor; and the waits, kills and output of a
// child that a spawner forked (ChildSpawner.cpp makes those). The invariants of what a child
// holds are in PipedChildState.h.
//
// Every descriptor made here is close-on-exec, and a started child closes all descriptors
// above 2, so a listening socket or another child's pipe never leaks into it.
#include <platform/HostPath.h>
#include <platform/PipedProcess.h>
#include <platform/Utf8.h>

#include "ChildSpawn.h"
#include "PipedChildState.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

constexpr std::size_t kKeptOutputBytes = 64 * 1024;
// How long dropping a spawned child waits for its spawner's report after killing it.
constexpr int kSpawnedEndWaitMs = 5000;

using detail::closeDescriptor;
using detail::pollReadable;

}  // namespace

std::filesystem::path detail::resolveWindowsProgram(std::wstring_view program) {
    std::error_code ec;
    std::filesystem::path host = toHostPath(program);
    if (std::filesystem::is_regular_file(host, ec)) return host;
    if (program.size() > 4 && hasExeExtension(program)) {
        host = toHostPath(program.substr(0, program.size() - 4));
        if (std::filesystem::is_regular_file(host, ec)) return host;
    }
    return {};
}

bool PipedChildProcess::State::startDraining() {
    int stop[2];
    if (::pipe2(stop, O_CLOEXEC) != 0) return false;
    stopRead = stop[0];
    stopWrite = stop[1];
    drainer = std::thread([this] { drain(); });
    return true;
}

void PipedChildProcess::State::drain() {
    drainLoop();
    std::lock_guard<std::mutex> lock(outputMutex);
    drainEnded = true;
    drained.notify_all();
}

void PipedChildProcess::State::drainLoop() {
    char buffer[4096];
    pollfd fds[2] = {{outputFd, POLLIN, 0}, {stopRead, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        const ssize_t n = ::read(outputFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        std::lock_guard<std::mutex> lock(outputMutex);
        output.append(buffer, static_cast<std::size_t>(n));
        if (output.size() > kKeptOutputBytes) output.erase(0, output.size() - kKeptOutputBytes);
    }
}

void PipedChildProcess::State::ended() {
    pid = 0;
    closeDescriptor(processFd);
    closeDescriptor(statusFd);
    // The child's last lines are in the pipe when it ends; give the drain thread a moment
    // to take them (a grandchild holding the pipe open must not stall the caller).
    std::unique_lock<std::mutex> lock(outputMutex);
    drained.wait_for(lock, std::chrono::seconds(1), [this] { return drainEnded; });
}

bool PipedChildProcess::State::waitForEnd(int timeoutMs, std::uint32_t& exitCode) {
    return spawned ? waitForSpawnedChild(timeoutMs, exitCode) : waitForOwnChild(timeoutMs, exitCode);
}

bool PipedChildProcess::State::waitForOwnChild(int timeoutMs, std::uint32_t& exitCode) {
    if (processFd >= 0 && !pollReadable(processFd, timeoutMs)) return false;
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(pid, &status, processFd >= 0 ? 0 : WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0) {
        // No process descriptor on this kernel: poll the child's state in small steps.
        if (timeoutMs == 0) return false;
        const int step = timeoutMs < 0 ? 10 : std::min(timeoutMs, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(step));
        return waitForOwnChild(timeoutMs < 0 ? -1 : timeoutMs - step, exitCode);
    }
    if (result < 0) status = -1;
    exitCode = detail::exitCodeOfStatus(status);
    ended();
    return true;
}

bool PipedChildProcess::State::waitForSpawnedChild(int timeoutMs, std::uint32_t& exitCode) {
    const auto start = std::chrono::steady_clock::now();
    if (statusFd >= 0) {
        if (!pollReadable(statusFd, timeoutMs)) return false;
        int status = 0;
        if (detail::readWhole(statusFd, &status, sizeof status)) {
            exitCode = detail::exitCodeOfStatus(status);
            ended();
            return true;
        }
        // The spawner ended before it could report: only the end itself can still be seen.
        closeDescriptor(statusFd);
    }
    int remaining = timeoutMs;
    if (timeoutMs > 0) {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        remaining = std::max(0, timeoutMs - static_cast<int>(spent.count()));
    }
    if (processFd >= 0 && !pollReadable(processFd, remaining)) return false;
    exitCode = kUnknownExitCode;
    ended();
    return true;
}

void PipedChildProcess::State::killChild() {
    if (pid <= 0) return;
    if (!spawned) {
        ::kill(pid, SIGKILL);
    } else if (processFd >= 0) {
        (void)::syscall(SYS_pidfd_send_signal, processFd, SIGKILL, nullptr, 0);
    }
}

PipedChildProcess::State::~State() {
    closeDescriptor(inputFd);
    if (pid > 0) {
        killChild();
        std::uint32_t ignored = 0;
        // An own child is reaped whatever it takes; a spawned one is its spawner's to reap,
        // so a spawner that does not answer is not waited for beyond a bound.
        (void)waitForEnd(spawned ? kSpawnedEndWaitMs : -1, ignored);
    }
    if (drainer.joinable()) {
        const char wake = 1;
        (void)!::write(stopWrite, &wake, 1);
        drainer.join();
    }
    closeDescriptor(processFd);
    closeDescriptor(statusFd);
    closeDescriptor(outputFd);
    closeDescriptor(stopRead);
    closeDescriptor(stopWrite);
}

PipedChildProcess::PipedChildProcess() = default;
PipedChildProcess::PipedChildProcess(PipedChildProcess&& other) noexcept = default;
PipedChildProcess& PipedChildProcess::operator=(PipedChildProcess&& other) noexcept = default;
PipedChildProcess::~PipedChildProcess() = default;

PipedChildProcess PipedChildProcess::start(std::wstring_view windowsProgram, const std::vector<std::string>& arguments,
                                           std::uint32_t& errorCode) {
    const std::filesystem::path program = detail::resolveWindowsProgram(windowsProgram);
    if (program.empty()) {
        errorCode = kErrorFileNotFound;
        return {};
    }
    auto state = std::make_unique<State>();
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0) {
        errorCode = detail::windowsErrorOfSpawn(errno);
        return {};
    }
    state->inputFd = input[1];
    if (::pipe2(output, O_CLOEXEC) != 0) {
        errorCode = detail::windowsErrorOfSpawn(errno);
        ::close(input[0]);
        return {};  // `state` closes the parent's ends
    }
    state->outputFd = output[0];

    pid_t pid = 0;
    const int result = detail::spawnProgram(program.string(), arguments, environ, [&](posix_spawn_file_actions_t& actions) {
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_adddup2(&actions, output[1], 2);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    }, pid);
    ::close(input[0]);
    ::close(output[1]);
    if (result != 0) {
        errorCode = detail::windowsErrorOfSpawn(result);
        return {};
    }
    state->pid = pid;
    state->processFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (!state->startDraining()) {
        // Without a drain the child could block on a full pipe: it is killed and reaped.
        errorCode = detail::windowsErrorOfSpawn(errno);
        return {};
    }
    errorCode = 0;
    return PipedChildProcess(std::move(state));
}

PipedChildProcess::PipedChildProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}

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
    return state_->waitForEnd(timeoutMs, exitCode);
}

std::uint32_t PipedChildProcess::wait() {
    std::uint32_t exitCode = static_cast<std::uint32_t>(-1);
    while (valid() && !waitFor(-1, exitCode)) {}
    return exitCode;
}

void PipedChildProcess::kill() {
    if (valid()) state_->killChild();
}

std::string PipedChildProcess::output() const {
    if (!state_) return {};
    std::lock_guard<std::mutex> lock(state_->outputMutex);
    return state_->output;
}

}  // namespace platform

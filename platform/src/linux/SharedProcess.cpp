// SharedProcess.cpp — Linux: children behind shared handles, started through posix_spawn and
// awaited through a process file descriptor; process queries by id through kill(2) and /proc.
//
// Invariants:
//   1. A child is reaped exactly once, under its holder's lock, and its exit is kept; after
//      that its id is never signalled, so terminate() can never reach a recycled process id.
//   2. Blocking waits happen outside the lock, on the process descriptor (or, on a kernel
//      without one, on waitid with WNOWAIT), so a test of the child from another thread never
//      waits behind a holder that waits for the child.
//   3. Every descriptor made here is close-on-exec, and the child closes all above 2.
#include <platform/CommandLine.h>
#include <platform/SharedProcess.h>
#include <platform/Utf8.h>

#include "ChildSpawn.h"
#include "ProgramSearch.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {

struct SharedChildProcess::Reaped {
    std::mutex mutex;
    bool done = false;
    ChildExit exit;
    int processFd = -1;  // pidfd: readable once the child has ended; -1 on an old kernel
};

namespace {

ChildExit exitOfStatus(int status) {
    ChildExit exit;
    exit.code = detail::exitCodeOfStatus(status);
    exit.bySignal = WIFSIGNALED(status);
    return exit;
}

// True when /proc shows the process as ended but not yet reaped (or being reaped).
bool isEndedButUnreaped(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) return false;
    const char state = text[close + 2];
    return state == 'Z' || state == 'X';
}

// The argument vector of a child in UTF-8 (the program text alone when no argument is given),
// as posix_spawn takes it.
class ArgumentVector {
public:
    ArgumentVector(std::wstring_view program, const std::vector<std::wstring>& arguments) {
        narrow_.reserve(arguments.size() + 1);
        for (const auto& arg : arguments) narrow_.push_back(toUtf8(arg));
        if (narrow_.empty()) narrow_.push_back(toUtf8(program));
        pointers_.reserve(narrow_.size() + 1);
        for (auto& arg : narrow_) pointers_.push_back(arg.data());
        pointers_.push_back(nullptr);
    }
    char* const* pointers() const { return pointers_.data(); }

private:
    std::vector<std::string> narrow_;
    std::vector<char*> pointers_;
};

}  // namespace

std::shared_ptr<SharedChildProcess> SharedChildProcess::start(std::wstring_view program,
                                                              const std::vector<std::wstring>& arguments,
                                                              bool captureOutput, std::uint32_t& errorCode) {
    const auto host = program.empty() ? std::nullopt : detail::resolveProgram(std::wstring(program));
    if (!host) {
        errorCode = kErrorFileNotFound;
        return nullptr;
    }
    const ArgumentVector argv(program, arguments);

    int output[2] = {-1, -1};
    if (captureOutput && ::pipe2(output, O_CLOEXEC) != 0) {
        errorCode = detail::windowsErrorOfSpawn(errno);
        return nullptr;
    }
    detail::SpawnAttributes spawn;
    detail::resetChildSignals(spawn.attributes);
    if (captureOutput) posix_spawn_file_actions_adddup2(&spawn.actions, output[1], 1);
    posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 3);

    pid_t pid = 0;
    const int result = posix_spawn(&pid, host->c_str(), &spawn.actions, &spawn.attributes, argv.pointers(), environ);
    if (output[1] >= 0) ::close(output[1]);
    if (result != 0) {
        if (output[0] >= 0) ::close(output[0]);
        errorCode = detail::windowsErrorOfSpawn(result);
        return nullptr;
    }
    auto child = std::make_shared<SharedChildProcess>(Token{}, pid, output[0]);
    child->reaped_->processFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));  // always close-on-exec
    errorCode = 0;
    return child;
}

std::shared_ptr<SharedChildProcess> SharedChildProcess::startCommandLine(std::wstring_view commandLine,
                                                                         bool captureOutput, std::uint32_t& errorCode) {
    const std::vector<std::wstring> args = splitCommandLine(commandLine);
    if (args.empty() || args.front().empty()) {
        errorCode = kErrorFileNotFound;
        return nullptr;
    }
    return start(args.front(), args, captureOutput, errorCode);
}

std::shared_ptr<SharedChildProcess> SharedChildProcess::startWithInput(std::wstring_view program,
                                                                       const std::vector<std::wstring>& arguments,
                                                                       std::string_view standardInput,
                                                                       std::uint32_t& errorCode) {
    const auto host = program.empty() ? std::nullopt : detail::resolveProgram(std::wstring(program));
    if (!host) {
        errorCode = kErrorFileNotFound;
        return nullptr;
    }
    const ArgumentVector argv(program, arguments);

    int input[2] = {-1, -1};
    if (::pipe2(input, O_CLOEXEC) != 0) {
        errorCode = detail::windowsErrorOfSpawn(errno);
        return nullptr;
    }
    detail::SpawnAttributes spawn;
    detail::resetChildSignals(spawn.attributes);
    posix_spawn_file_actions_adddup2(&spawn.actions, input[0], 0);
    posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 3);

    pid_t pid = 0;
    const int result = posix_spawn(&pid, host->c_str(), &spawn.actions, &spawn.attributes, argv.pointers(), environ);
    ::close(input[0]);
    if (result != 0) {
        ::close(input[1]);
        errorCode = detail::windowsErrorOfSpawn(result);
        return nullptr;
    }
    auto child = std::make_shared<SharedChildProcess>(Token{}, pid, -1);
    child->reaped_->processFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));  // always close-on-exec

    // A child that ends without reading would raise SIGPIPE: block it for this thread and take
    // a pending one back, so only the failed write remains (and the child's end tells the rest).
    sigset_t pipeSignal;
    sigset_t previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    while (!standardInput.empty()) {
        const ssize_t n = ::write(input[1], standardInput.data(), standardInput.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (errno == EPIPE) {
                const timespec none{0, 0};
                (void)sigtimedwait(&pipeSignal, nullptr, &none);
            }
            break;
        }
        standardInput.remove_prefix(static_cast<std::size_t>(n));
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(input[1]);
    errorCode = 0;
    return child;
}

SharedChildProcess::SharedChildProcess(Token, int pid, int outputFd)
    : pid_(pid), outputFd_(outputFd), reaped_(std::make_unique<Reaped>()) {}

SharedChildProcess::~SharedChildProcess() {
    if (outputFd_ >= 0) ::close(outputFd_);
    ChildExit ignored;
    if (!reapIfEnded(false, ignored)) {
        // Still running: a waiting thread reaps it when it ends, so it never stays a zombie.
        const int pid = pid_;
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    if (reaped_->processFd >= 0) ::close(reaped_->processFd);
}

bool SharedChildProcess::reapIfEnded(bool block, ChildExit& exit) {
    if (block) {
        if (reaped_->processFd >= 0) {
            pollfd ready{reaped_->processFd, POLLIN, 0};
            while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
            }
        } else {
            siginfo_t info{};
            while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
            }
        }
    }
    std::lock_guard<std::mutex> lock(reaped_->mutex);
    if (!reaped_->done) {
        int status = 0;
        pid_t result;
        do {
            result = ::waitpid(pid_, &status, WNOHANG);
        } while (result < 0 && errno == EINTR);
        if (result == 0) return false;
        reaped_->done = true;
        // Reaped elsewhere (a caller that ignores SIGCHLD): the exit is unknown.
        reaped_->exit = result == pid_ ? exitOfStatus(status) : ChildExit{static_cast<std::uint32_t>(-1), false};
    }
    exit = reaped_->exit;
    return true;
}

bool SharedChildProcess::hasEnded(ChildExit& exit) { return reapIfEnded(false, exit); }

ChildExit SharedChildProcess::wait() {
    ChildExit exit;
    while (!reapIfEnded(true, exit)) {
    }
    return exit;
}

bool SharedChildProcess::terminate() {
    std::lock_guard<std::mutex> lock(reaped_->mutex);
    if (reaped_->done) return false;
    int status = 0;
    const pid_t result = ::waitpid(pid_, &status, WNOHANG);
    if (result == pid_) {
        reaped_->done = true;
        reaped_->exit = exitOfStatus(status);
        return false;
    }
    return ::kill(pid_, SIGKILL) == 0;
}

std::string SharedChildProcess::readOutputToEnd() {
    std::string text;
    if (outputFd_ < 0) return text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(outputFd_, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    ::close(outputFd_);
    outputFd_ = -1;
    return text;
}

bool processExists(int pid) {
    if (pid <= 0) return false;
    if (::kill(pid, 0) == 0) return !isEndedButUnreaped(pid);
    return errno == EPERM;
}

bool terminateProcess(int pid) {
    if (pid <= 0 || isEndedButUnreaped(pid)) return false;
    return ::kill(pid, SIGKILL) == 0;
}

bool privateMemoryBytes(std::uint64_t& bytes) {
    std::ifstream rollup("/proc/self/smaps_rollup");
    if (!rollup) return false;
    std::uint64_t kilobytes = 0;
    bool seen = false;
    for (std::string line; std::getline(rollup, line);) {
        for (const char* key : {"Private_Clean:", "Private_Dirty:", "Swap:"}) {
            if (line.rfind(key, 0) == 0) {
                std::istringstream value(line.substr(std::char_traits<char>::length(key)));
                std::uint64_t n = 0;
                if (value >> n) {
                    kilobytes += n;
                    seen = true;
                }
            }
        }
    }
    if (!seen) return false;
    bytes = kilobytes * 1024;
    return true;
}

}  // namespace platform

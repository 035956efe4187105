// Process.cpp — Linux: child processes through posix_spawn.
//
// posix_spawn reports a failed exec to the caller (glibc runs the child with CLONE_VFORK and
// passes the exec error back), so a program that cannot start is an error here, never a child
// that exits at once. The end of a child is watched through a process descriptor (pidfd), so a
// wait with a time-out returns the moment the child ends; kernels without one are polled.
#include <platform/CommandLine.h>
#include <platform/HostPath.h>
#include <platform/Process.h>
#include <platform/Utf8.h>

#include "ChildSpawn.h"
#include "ProgramSearch.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace platform {

namespace {

void closeDescriptor(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Reaps the child if it has already ended; a running child is left to run, as closing a
// process handle on Windows leaves it running.
void letGo(int pid) {
    if (pid > 0) {
        int status = 0;
        (void)waitpid(pid, &status, WNOHANG);
    }
}

// Narrow copies of a list of wide texts and the null-ended pointer array exec takes.
struct NarrowList {
    std::vector<std::string> items;
    std::vector<char*> pointers;
    explicit NarrowList(const std::vector<std::wstring>& wide) {
        items.reserve(wide.size());
        for (const auto& item : wide) items.push_back(toUtf8(item));
        for (auto& item : items) pointers.push_back(item.data());
        pointers.push_back(nullptr);
    }
};

// Standard input given as bytes: an anonymous in-memory file (memfd), filled and rewound before
// the start. A file rather than a pipe, so input of any size never blocks the parent before the
// child reads it, and nothing of it ever has a name in the file system.
class InputFile {
public:
    InputFile() = default;
    InputFile(InputFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    InputFile& operator=(InputFile&& other) noexcept {
        if (this != &other) {
            closeDescriptor(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile() { closeDescriptor(fd_); }

    /// A file holding `bytes`, positioned at its start; invalid (errno set) when it cannot be made.
    static InputFile holding(std::string_view bytes) {
        InputFile file;
        file.fd_ = ::memfd_create("child-input", MFD_CLOEXEC);
        if (file.fd_ < 0) return file;
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(file.fd_, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                const int error = n < 0 ? errno : EIO;
                closeDescriptor(file.fd_);
                errno = error;
                return file;
            }
            done += static_cast<std::size_t>(n);
        }
        if (::lseek(file.fd_, 0, SEEK_SET) != 0) {
            const int error = errno;
            closeDescriptor(file.fd_);
            errno = error;
        }
        return file;
    }
    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)), processFd_(std::exchange(other.processFd_, -1)),
      outputFd_(std::exchange(other.outputFd_, -1)) {}

void ChildProcess::release() {
    letGo(pid_);
    pid_ = 0;
    closeDescriptor(processFd_);
    closeDescriptor(outputFd_);
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        release();
        pid_ = std::exchange(other.pid_, 0);
        processFd_ = std::exchange(other.processFd_, -1);
        outputFd_ = std::exchange(other.outputFd_, -1);
    }
    return *this;
}

ChildProcess::~ChildProcess() { release(); }

ChildProcess ChildProcess::start(std::wstring_view commandLine, std::uint32_t& errorCode) {
    return start(commandLine, ChildStartOptions{}, errorCode);
}

ChildProcess ChildProcess::start(std::wstring_view commandLine, const ChildStartOptions& options,
                                 std::uint32_t& errorCode) {
    const std::vector<std::wstring> args = splitCommandLine(commandLine);
    if (args.empty() || args.front().empty()) {
        errorCode = kErrorFileNotFound;
        return {};
    }
    const auto program = detail::resolveProgram(args.front());
    if (!program) {
        errorCode = kErrorFileNotFound;
        return {};
    }
    std::string folder;
    if (options.workingFolder && !options.workingFolder->empty()) {
        const std::filesystem::path host = toHostPath(*options.workingFolder);
        std::error_code ec;
        if (!std::filesystem::is_directory(host, ec)) {
            errorCode = kErrorDirectory;
            return {};
        }
        folder = host.string();
    }

    NarrowList argv(args);
    std::optional<NarrowList> envp;
    if (options.environment) envp.emplace(*options.environment);

    detail::SpawnAttributes spawn;
    detail::resetChildSignals(spawn.attributes);
    // The input file is closed here when the start ends either way; the child holds its own copy.
    InputFile input;
    if (options.standardInput) {
        input = InputFile::holding(*options.standardInput);
        if (!input.valid()) {
            errorCode = detail::windowsErrorOfSpawn(errno);
            return {};
        }
    }
    int output[2] = {-1, -1};
    if (options.captureOutput) {
        if (::pipe2(output, O_CLOEXEC) != 0) {
            errorCode = detail::windowsErrorOfSpawn(errno);
            return {};
        }
        if (!input.valid()) posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&spawn.actions, output[1], 1);
        if (!options.keepErrorOutput) posix_spawn_file_actions_adddup2(&spawn.actions, output[1], 2);
    }
    if (input.valid()) posix_spawn_file_actions_adddup2(&spawn.actions, input.fd(), 0);
    posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 3);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&spawn.actions, folder.c_str());

    pid_t pid = 0;
    const int result = posix_spawn(&pid, program->c_str(), &spawn.actions, &spawn.attributes, argv.pointers.data(),
                                   envp ? envp->pointers.data() : environ);
    closeDescriptor(output[1]);  // the child holds its own copies
    if (result != 0) {
        closeDescriptor(output[0]);
        errorCode = detail::windowsErrorOfSpawn(result);
        return {};
    }
    if (output[0] >= 0) (void)::fcntl(output[0], F_SETFL, ::fcntl(output[0], F_GETFL) | O_NONBLOCK);
    const int processFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (processFd >= 0) (void)::fcntl(processFd, F_SETFD, FD_CLOEXEC);
    errorCode = 0;
    return ChildProcess(pid, processFd, output[0]);
}

std::uint32_t ChildProcess::wait() {
    std::uint32_t exitCode = static_cast<std::uint32_t>(-1);
    while (valid() && !waitFor(-1, exitCode)) {}
    return exitCode;
}

bool ChildProcess::waitFor(int timeoutMs, std::uint32_t& exitCode) {
    if (!valid()) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        if (processFd_ >= 0) {
            pollfd fd{processFd_, POLLIN, 0};
            int ready;
            do {
                ready = ::poll(&fd, 1, timeoutMs);
            } while (ready < 0 && errno == EINTR);
            if (ready == 0) return false;
        }
        int status = 0;
        pid_t result;
        do {
            result = ::waitpid(pid_, &status, processFd_ >= 0 ? 0 : WNOHANG);
        } while (result < 0 && errno == EINTR);
        if (result != 0) {
            exitCode = result < 0 ? static_cast<std::uint32_t>(-1) : detail::exitCodeOfStatus(status);
            pid_ = 0;
            closeDescriptor(processFd_);
            return true;
        }
        // No process descriptor on this kernel: look again in small steps.
        if (timeoutMs == 0 || (timeoutMs > 0 && std::chrono::steady_clock::now() >= deadline)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void ChildProcess::kill() {
    if (valid()) ::kill(pid_, SIGKILL);
}

void ChildProcess::detach() {
    if (!valid()) return;
    const int pid = std::exchange(pid_, 0);
    closeDescriptor(processFd_);
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
}

std::size_t ChildProcess::bytesAvailable() const {
    if (outputFd_ < 0) return 0;
    int count = 0;
    if (::ioctl(outputFd_, FIONREAD, &count) != 0 || count < 0) return 0;
    return static_cast<std::size_t>(count);
}

std::size_t ChildProcess::readOutput(char* buffer, std::size_t size, int timeoutMs) {
    if (outputFd_ < 0 || size == 0) {
        // Nothing to read: still let the caller wait for the child's end.
        if (timeoutMs != 0 && processFd_ >= 0) {
            pollfd fd{processFd_, POLLIN, 0};
            while (::poll(&fd, 1, timeoutMs) < 0 && errno == EINTR) {}
        }
        return 0;
    }
    pollfd fds[2] = {{outputFd_, POLLIN, 0}, {processFd_, POLLIN, 0}};
    const nfds_t count = processFd_ >= 0 ? 2 : 1;
    int ready;
    do {
        ready = ::poll(fds, count, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0 || fds[0].revents == 0) return 0;
    ssize_t n;
    do {
        n = ::read(outputFd_, buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n > 0) return static_cast<std::size_t>(n);
    if (n == 0 || errno != EAGAIN) closeDescriptor(outputFd_);  // every writer has gone
    return 0;
}

std::uint32_t readOutputUntilExit(ChildProcess& child, const std::function<void(std::string_view)>& onBytes) {
    std::vector<char> buffer(1 << 16);
    std::uint32_t exitCode = static_cast<std::uint32_t>(-1);
    while (child.valid()) {
        const std::size_t n = child.readOutput(buffer.data(), buffer.size(), 100);
        if (n > 0) {
            onBytes(std::string_view(buffer.data(), n));
        } else if (child.waitFor(0, exitCode)) {
            for (std::size_t left = child.bytesAvailable(); left > 0;) {
                const std::size_t got = child.readOutput(buffer.data(), std::min(left, buffer.size()), 0);
                if (got == 0) break;
                onBytes(std::string_view(buffer.data(), got));
                left -= got;
            }
        }
    }
    return exitCode;
}

bool programFileExists(std::wstring_view programPath) {
    const std::wstring program(programPath);
    return program.find_first_of(L"\\/:") != std::wstring::npos && detail::resolveProgram(program).has_value();
}

}  // namespace platform

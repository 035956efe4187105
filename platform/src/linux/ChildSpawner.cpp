// ChildSpawner.cpp — Linux: a spawner process behind a Unix stream socket, the requests it
// serves by fork(), and the reports of its children's ends.
//
// The control socket (caller -> spawner) carries, after the spawner's ready word:
//   request   header {kRequestMagic, argument count, environment count, body bytes}, with four
//             descriptors attached (SCM_RIGHTS): the child's input pipe end, its output pipe
//             end, the caller's current folder (O_PATH) and the child's status socket;
//             body: the arguments, then the environment entries, each ended by a zero byte.
// The status socket of one child (spawner -> caller) carries:
//   reply     the child's process id with its process descriptor attached, or minus the errno
//             of a failed fork (nothing attached);
//   status    the wait status once the spawner reaped the child; then the spawner closes it.
//
// Invariants:
//   1. The spawner is single-threaded and forks only from its loop, so each child begins with
//      a consistent copy of it. A child closes every descriptor above 2 before running, so no
//      other child's pipes, the control socket or the spawner's process descriptors leak in.
//   2. The spawner reaps each child exactly once, when its process descriptor turns readable,
//      and only then writes the status; a child never outlives its entry in the spawner's table
//      unreaped, so the spawner leaves no zombie.
//   3. The caller's ends of a request's descriptors are closed once the request is sent, so the
//      child's end of its output pipe is the last writer and the drain sees end of file when the
//      child (and whatever it started) is gone.
#include <platform/ChildSpawner.h>

#include "ChildSpawn.h"
#include "PipedChildState.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

using detail::closeDescriptor;
using detail::pollReadable;

constexpr std::uint32_t kReadyMagic = 0x5a535052;    // "ZSPR"
constexpr std::uint32_t kRequestMagic = 0x5a53504e;  // "ZSPN"
constexpr int kRequestDescriptors = 4;
// A request larger than this is not one the caller makes (its environment is far smaller).
constexpr std::uint32_t kMaxRequestBody = 64u * 1024u * 1024u;
// How long a dropped spawner may take to end on its own before it is killed.
constexpr int kSpawnerEndWaitMs = 2000;

struct RequestHeader {
    std::uint32_t magic = 0;
    std::uint32_t argumentCount = 0;
    std::uint32_t environmentCount = 0;
    std::uint32_t bodyBytes = 0;
};

int openProcessDescriptor(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Sends `bytes` with `descriptors` attached to the first byte; the rest follows in plain sends.
// False when the peer is gone or the time ran out.
bool sendWithDescriptors(int socket, const void* bytes, std::size_t size, const int* descriptors, int count,
                         int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const char* data = static_cast<const char*>(bytes);
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kRequestDescriptors)] = {};
    bool attached = count == 0;
    while (size > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd entry{socket, POLLOUT, 0};
        int ready;
        do {
            ready = ::poll(&entry, 1, std::max<int>(0, static_cast<int>(left.count())));
        } while (ready < 0 && errno == EINTR);
        if (ready <= 0 || (entry.revents & (POLLERR | POLLHUP)) != 0) return false;
        iovec part{const_cast<char*>(data), size};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        if (!attached) {
            message.msg_control = control;
            message.msg_controllen = CMSG_SPACE(sizeof(int) * static_cast<std::size_t>(count));
            cmsghdr* header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN(sizeof(int) * static_cast<std::size_t>(count));
            std::memcpy(CMSG_DATA(header), descriptors, sizeof(int) * static_cast<std::size_t>(count));
        }
        const ssize_t sent = ::sendmsg(socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        attached = true;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// Receives exactly `size` bytes and the descriptors attached to them (at most `capacity`);
// `count` tells how many came. False at end of file or on an error first.
bool receiveWithDescriptors(int socket, void* bytes, std::size_t size, int* descriptors, int capacity, int& count) {
    count = 0;
    char* data = static_cast<char*>(bytes);
    while (size > 0) {
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kRequestDescriptors)] = {};
        iovec part{data, size};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t received = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
        if (received < 0 && errno == EINTR) continue;
        if (received <= 0) return false;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
            const auto n = static_cast<int>((header->cmsg_len - CMSG_LEN(0)) / sizeof(int));
            std::vector<int> got(static_cast<std::size_t>(n));
            std::memcpy(got.data(), CMSG_DATA(header), sizeof(int) * got.size());
            for (int fd : got) {
                if (count < capacity) descriptors[count++] = fd;
                else ::close(fd);
            }
        }
        data += received;
        size -= static_cast<std::size_t>(received);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The spawner's side

struct SpawnRequest {
    int descriptors[kRequestDescriptors] = {-1, -1, -1, -1};  // input, output, folder, status
    std::vector<std::string> arguments;
    std::vector<std::string> environment;

    int& input() { return descriptors[0]; }
    int& output() { return descriptors[1]; }
    int& folder() { return descriptors[2]; }
    int& status() { return descriptors[3]; }
    void closeAll() {
        for (int& fd : descriptors) closeDescriptor(fd);
    }
};

enum class ReadOutcome { Request, Closed, Malformed };

ReadOutcome readRequest(int control, SpawnRequest& request) {
    RequestHeader header;
    int count = 0;
    if (!receiveWithDescriptors(control, &header, sizeof header, request.descriptors, kRequestDescriptors, count))
        return ReadOutcome::Closed;
    if (header.magic != kRequestMagic || count != kRequestDescriptors || header.bodyBytes > kMaxRequestBody)
        return ReadOutcome::Malformed;
    std::string body(header.bodyBytes, '\0');
    int none = 0;
    if (!receiveWithDescriptors(control, body.data(), body.size(), nullptr, 0, none)) return ReadOutcome::Closed;
    std::size_t position = 0;
    auto take = [&](std::uint32_t n, std::vector<std::string>& into) {
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::size_t end = body.find('\0', position);
            if (end == std::string::npos) return false;
            into.emplace_back(body, position, end - position);
            position = end + 1;
        }
        return true;
    };
    if (!take(header.argumentCount, request.arguments) || !take(header.environmentCount, request.environment) ||
        position != body.size() || request.arguments.empty())
        return ReadOutcome::Malformed;
    return ReadOutcome::Request;
}

// Runs in the forked child: its streams, folder, environment and signal mask from the request,
// then the program's child entry.
[[noreturn]] void runChild(SpawnRequest& request, const SpawnedChildMain& childMain) {
    if (::dup2(request.input(), 0) < 0 || ::dup2(request.output(), 1) < 0 || ::dup2(request.output(), 2) < 0) _exit(127);
    if (::fchdir(request.folder()) != 0) {
        static const char message[] = "Error: the spawned child could not enter its caller's current folder\n";
        (void)!::write(2, message, sizeof message - 1);
        _exit(127);
    }
    if (::syscall(SYS_close_range, 3u, ~0u, 0u) != 0) {
        for (int fd = 3, last = static_cast<int>(::sysconf(_SC_OPEN_MAX)); fd < last; ++fd) ::close(fd);
    }
    // The child's environment lives as long as the child: it never returns from here.
    static std::vector<char*> entries;
    for (std::string& entry : request.environment) entries.push_back(entry.data());
    entries.push_back(nullptr);
    environ = entries.data();
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    std::exit(childMain(request.arguments));
}

struct ServedChild {
    int processFd = -1;
    int statusFd = -1;
};

void reply(int statusFd, std::int32_t value, int processFd) {
    (void)sendWithDescriptors(statusFd, &value, sizeof value, &processFd, processFd >= 0 ? 1 : 0, 1000);
}

}  // namespace

int serveChildSpawns(int control, const SpawnedChildMain& childMain) {
    // The spawner never outlives the thread that started it; a parent gone before this line is
    // seen as the end of the control socket.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Keep no folder of the caller's in use.
    if (::chdir("/") != 0) return 1;
    if (!sendWithDescriptors(control, &kReadyMagic, sizeof kReadyMagic, nullptr, 0, 10000)) return 0;

    std::map<pid_t, ServedChild> children;
    int result = 0;
    for (bool serving = true; serving;) {
        std::vector<pollfd> watched{{control, POLLIN, 0}};
        std::vector<pid_t> order;
        for (const auto& [pid, child] : children) {
            watched.push_back({child.processFd, POLLIN, 0});
            order.push_back(pid);
        }
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            result = 1;
            break;
        }
        for (std::size_t i = 1; i < watched.size(); ++i) {
            if (watched[i].revents == 0) continue;
            int status = 0;
            pid_t reaped;
            do {
                reaped = ::waitpid(order[i - 1], &status, WNOHANG);
            } while (reaped < 0 && errno == EINTR);
            if (reaped == 0) continue;
            ServedChild& child = children[order[i - 1]];
            const std::int32_t report = status;
            (void)sendWithDescriptors(child.statusFd, &report, sizeof report, nullptr, 0, 1000);
            closeDescriptor(child.statusFd);
            closeDescriptor(child.processFd);
            children.erase(order[i - 1]);
        }
        if (watched[0].revents == 0) continue;

        SpawnRequest request;
        switch (readRequest(control, request)) {
            case ReadOutcome::Closed:
                serving = false;
                break;
            case ReadOutcome::Malformed:
                result = 1;
                serving = false;
                break;
            case ReadOutcome::Request: {
                const pid_t pid = ::fork();
                if (pid == 0) runChild(request, childMain);
                if (pid < 0) {
                    reply(request.status(), -errno, -1);
                } else {
                    ServedChild child{openProcessDescriptor(pid), request.status()};
                    request.status() = -1;
                    if (child.processFd < 0) {
                        // Without a descriptor the end cannot be watched: wait for it here.
                        kill(pid, SIGKILL);
                        int status = 0;
                        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
                        reply(child.statusFd, -EMFILE, -1);
                        closeDescriptor(child.statusFd);
                    } else {
                        reply(child.statusFd, pid, child.processFd);
                        children[pid] = child;
                    }
                }
                break;
            }
        }
        request.closeAll();
    }
    // Children still running are left to the system, which reaps them; their callers see the
    // status sockets close and learn the end from the process descriptors.
    for (auto& [pid, child] : children) {
        closeDescriptor(child.statusFd);
        closeDescriptor(child.processFd);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// The caller's side

struct ChildSpawner::State {
    std::string program;  // host path, entry 0 of every child's arguments
    pid_t pid = 0;
    int processFd = -1;
    int controlFd = -1;
    mutable std::mutex lock;
    bool usable = false;

    // Ends the spawner. A working one is asked to (its socket closes) and killed only when it
    // does not end in time; one that never reported ready or stopped answering is killed at once.
    void stop(bool askFirst) {
        usable = false;
        closeDescriptor(controlFd);
        if (pid <= 0) return;
        if (!askFirst || processFd < 0 || !pollReadable(processFd, kSpawnerEndWaitMs)) ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        pid = 0;
        closeDescriptor(processFd);
    }

    // True while the spawner runs; reaps it once it has ended.
    bool running() {
        if (usable && processFd >= 0 && pollReadable(processFd, 0)) stop(false);
        return usable;
    }

    ~State() { stop(usable); }
};

ChildSpawner::ChildSpawner(std::unique_ptr<State> state) : state_(std::move(state)) {}

ChildSpawner::~ChildSpawner() = default;

std::unique_ptr<ChildSpawner> ChildSpawner::start(std::wstring_view windowsProgram, const std::vector<std::string>& arguments,
                                                  int readyTimeoutMs, std::uint32_t& errorCode) {
    const std::filesystem::path program = detail::resolveWindowsProgram(windowsProgram);
    if (program.empty()) {
        errorCode = kErrorFileNotFound;
        return nullptr;
    }
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        errorCode = detail::windowsErrorOfSpawn(errno);
        return nullptr;
    }
    auto state = std::make_unique<State>();
    state->program = program.string();
    state->controlFd = sockets[0];

    pid_t pid = 0;
    const int result = detail::spawnProgram(state->program, arguments, environ, [&](posix_spawn_file_actions_t& actions) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, sockets[1], kSpawnerControlDescriptor);
        posix_spawn_file_actions_addclosefrom_np(&actions, kSpawnerControlDescriptor + 1);
    }, pid);
    ::close(sockets[1]);
    if (result != 0) {
        errorCode = detail::windowsErrorOfSpawn(result);
        return nullptr;
    }
    state->pid = pid;
    state->processFd = openProcessDescriptor(pid);

    // Ready is the spawner's first word; a program that ends, or says anything else, or nothing
    // in time, is no spawner.
    std::uint32_t ready = 0;
    int none = 0;
    if (!pollReadable(state->controlFd, readyTimeoutMs) ||
        !receiveWithDescriptors(state->controlFd, &ready, sizeof ready, nullptr, 0, none) || ready != kReadyMagic) {
        errorCode = kErrorTimeout;
        return nullptr;  // `state` kills and reaps it
    }
    state->usable = true;
    errorCode = 0;
    return std::unique_ptr<ChildSpawner>(new ChildSpawner(std::move(state)));
}

bool ChildSpawner::alive() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->running();
}

std::string ChildSpawner::programKey(std::wstring_view windowsProgram) {
    const std::filesystem::path program = detail::resolveWindowsProgram(windowsProgram);
    struct stat info {};
    if (program.empty() || ::stat(program.c_str(), &info) != 0) return {};
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" + std::to_string(info.st_mtim.tv_sec) +
           "." + std::to_string(info.st_mtim.tv_nsec) + ":" + program.string();
}

int ChildSpawner::processId() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->pid;
}

PipedChildProcess ChildSpawner::spawn(const std::vector<std::string>& arguments, int replyTimeoutMs,
                                      std::uint32_t& errorCode) {
    std::lock_guard<std::mutex> guard(state_->lock);
    if (!state_->running()) {
        errorCode = kErrorBrokenPipe;
        return {};
    }
    auto child = std::make_unique<PipedChildProcess::State>();
    child->spawned = true;
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    int status[2] = {-1, -1};
    int folder = -1;
    auto closeChildEnds = [&] {
        closeDescriptor(input[0]);
        closeDescriptor(output[1]);
        closeDescriptor(status[1]);
        closeDescriptor(folder);
    };
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0 ||
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, status) != 0 ||
        (folder = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) < 0) {
        errorCode = detail::windowsErrorOfSpawn(errno);
        for (int* fd : {&input[1], &output[0], &status[0]}) closeDescriptor(*fd);
        closeChildEnds();
        return {};
    }
    child->inputFd = input[1];
    child->outputFd = output[0];
    child->statusFd = status[0];

    RequestHeader header{kRequestMagic, static_cast<std::uint32_t>(arguments.size() + 1), 0, 0};
    std::string request(sizeof header, '\0');
    auto append = [&request](const std::string& text) {
        request += text;
        request.push_back('\0');
    };
    append(state_->program);
    for (const std::string& argument : arguments) append(argument);
    const std::vector<std::string> environment = detail::hostEnvironmentEntries();
    for (const std::string& entry : environment) append(entry);
    header.environmentCount = static_cast<std::uint32_t>(environment.size());
    header.bodyBytes = static_cast<std::uint32_t>(request.size() - sizeof header);
    std::memcpy(request.data(), &header, sizeof header);

    const int descriptors[kRequestDescriptors] = {input[0], output[1], folder, status[1]};
    const bool sent = sendWithDescriptors(state_->controlFd, request.data(), request.size(), descriptors,
                                          kRequestDescriptors, replyTimeoutMs);
    closeChildEnds();
    std::int32_t pid = 0;
    int processFd = -1;
    int received = 0;
    const bool answered = sent && pollReadable(child->statusFd, replyTimeoutMs) &&
                          receiveWithDescriptors(child->statusFd, &pid, sizeof pid, &processFd, 1, received);
    if (!answered) {
        // Gone, or hung: a spawner that did not answer is never asked again.
        errorCode = sent && state_->running() ? kErrorTimeout : kErrorBrokenPipe;
        state_->stop(false);
        return {};
    }
    if (pid <= 0 || processFd < 0) {
        closeDescriptor(processFd);
        errorCode = detail::windowsErrorOfSpawn(pid < 0 ? -pid : EINVAL);
        return {};
    }
    child->pid = pid;
    child->processFd = processFd;
    if (!child->startDraining()) {
        errorCode = detail::windowsErrorOfSpawn(errno);
        return {};  // killed, and waited for through its spawner
    }
    errorCode = 0;
    return PipedChildProcess(std::move(child));
}

}  // namespace platform

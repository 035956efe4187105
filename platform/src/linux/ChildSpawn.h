// ChildSpawn.h — what every child process started through posix_spawn (or forked by a spawner)
// shares: the ".exe" test of a Windows program name and the host file it names, the Windows
// error number of a failed start, the exit code of a wait status, the clean signal state the
// child begins with, the environment it gets, and the descriptor helpers of the parent's
// waits. Internal to the platform layer.
#pragma once

#include <platform/WindowsErrors.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cwctype>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace platform::detail {

/// True when the name ends with ".exe" in any letter case.
inline bool hasExeExtension(std::wstring_view name) {
    if (name.size() < 4) return false;
    std::wstring tail(name.substr(name.size() - 4));
    for (auto& c : tail) c = static_cast<wchar_t>(std::towlower(c));
    return tail == L".exe";
}

/// The Windows error number for the errno of a failed pipe or spawn.
inline std::uint32_t windowsErrorOfSpawn(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR: return kErrorFileNotFound;
        case EACCES:
        case EPERM: return kErrorAccessDenied;
        case ENOEXEC: return kErrorBadExeFormat;
        default: return kErrorInvalidParameter;
    }
}

/// The exit code of a wait status: the child's own, or 128 plus the number of the signal
/// that ended it.
inline std::uint32_t exitCodeOfStatus(int status) {
    if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
    return static_cast<std::uint32_t>(-1);
}

/// Makes the child start with default dispositions for every signal and an empty signal mask,
/// whatever the caller has set for itself.
inline void resetChildSignals(posix_spawnattr_t& attributes) {
    sigset_t defaults;
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    sigset_t emptyMask;
    sigemptyset(&emptyMask);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &emptyMask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

/// Starts the host program `program` with `arguments` after its own path, the environment of
/// `environment` and clean signals (resetChildSignals); `arrange` sets up its descriptors on the
/// file actions. Returns posix_spawn's result (0 or an errno); `pid` holds the child's id.
inline int spawnProgram(const std::string& program, const std::vector<std::string>& arguments, char** environment,
                        const std::function<void(posix_spawn_file_actions_t&)>& arrange, pid_t& pid) {
    std::vector<std::string> texts{program};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    arrange(actions);
    resetChildSignals(attributes);
    const int result = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return result;
}

/// The host file for a Windows program path with a folder: as given, else without ".exe";
/// empty when neither is a regular file. Never looked for along a search path.
std::filesystem::path resolveWindowsProgram(std::wstring_view program);

/// The host environment as "NAME=VALUE" entries, copied under the environment's lock
/// (Environment.h), so a child started meanwhile never sees a half-changed table.
std::vector<std::string> hostEnvironmentEntries();

inline void closeDescriptor(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

/// Waits up to `timeoutMs` (negative: no limit) for `fd` to become readable (or to end);
/// false when the time ran out.
inline bool pollReadable(int fd, int timeoutMs) {
    pollfd entry{fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, timeoutMs < 0 ? -1 : timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready != 0;
}

/// Reads exactly `size` bytes; false at end of file or on an error first.
inline bool readWhole(int fd, void* into, std::size_t size) {
    auto* bytes = static_cast<char*>(into);
    while (size > 0) {
        const ssize_t n = ::read(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace platform::detail

// ChildSpawn.h — what every child process started through posix_spawn shares: the ".exe" test
// of a Windows program name, the Windows error number of a failed start, the exit code of a
// wait status and the clean signal state the child begins with. Internal to the platform layer.
#pragma once

#include <platform/WindowsErrors.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cwctype>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>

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

}  // namespace platform::detail

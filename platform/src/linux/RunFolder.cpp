// RunFolder.cpp — Linux: run folders by mkdir with mode 0700 under a fresh name, and the
// ownership and mode check by lstat.
#include <platform/HostPath.h>
#include <platform/RunFolder.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

/// Attempts per call: a parent crowded with other runs' names is given up on, never looped on.
constexpr int kMaxAttempts = 10000;

std::atomic<unsigned> g_counter{0};

bool isPlainName(std::wstring_view name) {
    return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"\\/:*?\"<>|") == std::wstring_view::npos &&
           name.find(L'\0') == std::wstring_view::npos;
}

}  // namespace

std::uint32_t createRunFolder(std::wstring_view parentFolder, std::wstring_view prefix, std::wstring& folder) {
    if (parentFolder.empty() || !isPlainName(prefix)) return kErrorInvalidParameter;
    std::wstring parent(parentFolder);
    if (parent.back() != L'\\' && parent.back() != L'/') parent += L'\\';
    const std::wstring stem = parent + std::wstring(prefix) + L"." + std::to_wstring(::getpid()) + L".";
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        const std::wstring candidate = stem + std::to_wstring(g_counter.fetch_add(1));
        if (::mkdir(toHostPath(candidate).c_str(), 0700) == 0) {
            folder = candidate + L"\\";
            return kErrorSuccess;
        }
        switch (errno) {
            case EEXIST: continue;
            case ENOENT:
            case ENOTDIR: return kErrorPathNotFound;
            default: return kErrorAccessDenied;
        }
    }
    return kErrorAccessDenied;
}

std::uint32_t checkPrivateFolder(std::wstring_view folder) {
    // Without its trailing separator, so that lstat looks at the name itself, not through a link.
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.remove_suffix(1);
    if (folder.empty()) return kErrorPathNotFound;
    struct stat info {};
    if (::lstat(toHostPath(folder).c_str(), &info) != 0) return errno == ENOENT || errno == ENOTDIR ? kErrorPathNotFound : kErrorAccessDenied;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) return kErrorAccessDenied;
    return kErrorSuccess;
}

}  // namespace platform

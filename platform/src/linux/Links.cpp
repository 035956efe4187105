// Links.cpp — Linux: symbolic links and junctions as host symlinks.
#include <platform/HostPath.h>
#include <platform/Links.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Turns an errno value into the platform's error number. Values not listed, such as ENAMETOOLONG,
// become kErrorInvalidParameter.
std::uint32_t errorOf(int error) {
    switch (error) {
        case EEXIST: return kErrorAlreadyExists;
        case ENOENT:
        case ENOTDIR: return kErrorPathNotFound;
        case EACCES:
        case EPERM:
        case EROFS: return kErrorAccessDenied;
        case ENOTEMPTY: return kErrorDirNotEmpty;
        default: return kErrorInvalidParameter;
    }
}

// Only the exact value "0" withdraws the privilege; an unset or empty variable, or "00", leaves it
// held. The variable is read on each call.
bool privilegeHeld() {
    const char* value = std::getenv("ZAVREL_SYMLINK_PRIVILEGE");
    return value == nullptr || std::string(value) != "0";
}

// The host path a link should point to: the target's absolute host path.
fs::path linkTarget(std::wstring_view targetPath) { return fs::absolute(toHostPath(targetPath)).lexically_normal(); }

// The link's own host path, without a trailing separator (which would name the target).
fs::path linkHostPath(std::wstring_view linkPath) {
    while (linkPath.size() > 1 && (linkPath.back() == L'\\' || linkPath.back() == L'/')) linkPath.remove_suffix(1);
    return toHostPath(linkPath);
}

}  // namespace

// The target need not exist, since symlink() does not look at it. It is stored as an absolute path
// because a relative one would be resolved from the link's own folder.
std::uint32_t createSymbolicLink(std::wstring_view linkPath, std::wstring_view targetPath) {
    if (linkPath.empty() || targetPath.empty()) return kErrorInvalidParameter;
    if (!privilegeHeld()) return kErrorPrivilegeNotHeld;
    const fs::path link = linkHostPath(linkPath);
    if (symlink(linkTarget(targetPath).c_str(), link.c_str()) != 0) return errorOf(errno);
    return kErrorSuccess;
}

std::uint32_t createJunction(std::wstring_view linkPath, std::wstring_view substituteName) {
    constexpr std::wstring_view kPrefix = L"\\??\\";
    if (substituteName.substr(0, kPrefix.size()) != kPrefix) return kErrorInvalidParameter;
    const std::wstring_view target = substituteName.substr(kPrefix.size());
    if (target.size() < 3 || target[1] != L':' || target[2] != L'\\') return kErrorInvalidParameter;
    const fs::path link = linkHostPath(linkPath);
    std::error_code ec;
    // A missing folder is created first, so the steps below deal with one case, an existing
    // folder. symlink_status() does not follow links, so a dangling link counts as existing and is
    // refused below.
    if (!fs::exists(fs::symlink_status(link, ec)) && mkdir(link.c_str(), 0777) != 0) return errorOf(errno);
    // is_directory() follows links, so without the is_symlink() test a link to a folder would pass
    // as a folder.
    if (fs::is_symlink(link, ec) || !fs::is_directory(link, ec)) return kErrorInvalidParameter;
    // is_empty() also returns false when it fails; ec tells an unreadable folder from one that has
    // entries.
    if (!fs::is_empty(link, ec)) return ec ? errorOf(ec.value()) : kErrorDirNotEmpty;
    // The folder gives way to the link; should the link fail, the folder comes back.
    if (rmdir(link.c_str()) != 0) return errorOf(errno);
    if (symlink(linkTarget(target).c_str(), link.c_str()) != 0) {
        // Saved first because the mkdir() below may overwrite errno.
        const int error = errno;
        (void)mkdir(link.c_str(), 0777);
        return errorOf(error);
    }
    return kErrorSuccess;
}

std::uint32_t removeLink(std::wstring_view linkPath) {
    const fs::path link = linkHostPath(linkPath);
    std::error_code ec;
    // Examines the link itself rather than its target, so a link whose target is gone can still be
    // removed.
    const auto status = fs::symlink_status(link, ec);
    if (ec || status.type() == fs::file_type::not_found) return kErrorFileNotFound;
    if (status.type() != fs::file_type::symlink) return kErrorNotAReparsePoint;
    // Removes only the link; the target and its contents stay.
    if (unlink(link.c_str()) != 0) return errorOf(errno);
    return kErrorSuccess;
}

// A path that is missing or cannot be examined gives false, not an error.
bool isLink(std::wstring_view path) {
    std::error_code ec;
    return fs::is_symlink(linkHostPath(path), ec);
}

}  // namespace platform

// FileOwnership.cpp — Linux: ownership and write permission from stat(2).
#include <platform/FileOwnership.h>
#include <platform/HostPath.h>
#include <platform/Utf8.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Empty when the entry (followed through links) is trusted; else the reason.
std::string untrustedBecause(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return "cannot be examined";
    if (info.st_uid != ::getuid() && info.st_uid != 0) return "belongs to another user";
    // Mode 0644 masked with 022 gives 0 and passes, 0664 gives 020 and is refused. The sticky bit
    // earns no exception, so a 01777 folder is refused too.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "may be written by other users";
    return {};
}

}  // namespace

// Stops at the first entry refused and puts its host path and reason in `why`, which stays empty
// when the result is true.
bool isTrustedTree(std::wstring_view windowsPath, std::wstring& why) {
    why.clear();
    const fs::path top = toHostPath(windowsPath);
    auto refuse = [&](const fs::path& path, const std::string& reason) {
        why = fromUtf8(path.string() + ": " + reason);
        return false;
    };
    std::error_code ec;
    if (!fs::exists(top, ec)) return refuse(top, "does not exist");
    fs::path normal = top.lexically_normal();
    // "/a/b/" becomes "/a/b"; otherwise its parent would come out as "/a/b" itself and "/a" would
    // go unchecked.
    if (!normal.has_filename()) normal = normal.parent_path();  // a trailing separator
    // The parent counts because whoever may write to it can rename or replace the entry itself.
    // Folders higher up are not examined.
    for (const fs::path& path : {normal.parent_path(), normal})
        if (const std::string reason = untrustedBecause(path); !reason.empty()) return refuse(path, reason);
    if (!fs::is_directory(top, ec)) return true;
    fs::recursive_directory_iterator it(top, fs::directory_options::none, ec), end;
    if (ec) return refuse(top, "cannot be listed");
    for (; it != end; it.increment(ec)) {
        if (ec) return refuse(top, "cannot be listed");
        if (const std::string reason = untrustedBecause(it->path()); !reason.empty()) return refuse(it->path(), reason);
    }
    return true;
}

bool isPrivateFolder(std::wstring_view windowsPath) {
    fs::path path = toHostPath(windowsPath).lexically_normal();
    // With a trailing separator, lstat would follow a link instead of reporting it.
    if (!path.has_filename()) path = path.parent_path();
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    // Stricter than untrustedBecause: root's folders fail for other users, and even read access
    // counts, so 0700 passes and 0750 does not.
    return info.st_uid == ::getuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

}  // namespace platform

// FolderUtil.cpp — folder operations over host paths mapped once from Windows texts.
#include <zavrel/tools/setup/FolderUtil.h>

#include <zavrel/tools/setup/BootstrapLog.h>

#include <platform/HostPath.h>
#include <platform/Utf8.h>
#include <platform/WindowsErrors.h>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace setuptool {

namespace {

// Longest temporary folder the program accepts, as its buffer holds.
constexpr std::size_t kMaxTempFolderLength = 260;
// Windows error numbers used in this file in addition to the platform's own constants.
constexpr std::uint32_t kErrorFileExists = 80;
constexpr std::uint32_t kErrorDirNotEmpty = 145;
constexpr std::uint32_t kErrorDiskFull = 112;

std::wstring nameOf(const fs::path& path) { return platform::fromUtf8(path.filename().string()); }

// Declared ahead because copyInto and copyLevel call each other, once per folder level.
bool copyLevel(const fs::path& hostSource, const std::wstring& source, const fs::path& hostDestination,
               const std::wstring& destination, const ExclusionSet& exclusions, BootstrapLog& log);

// One level of CopyFolder2 whose destination has no trailing "\": creates the destination when
// needed and copies the source's content into it.
bool copyInto(const fs::path& hostSource, const std::wstring& source, const fs::path& hostDestination,
              const std::wstring& destination, const ExclusionSet& exclusions, BootstrapLog& log) {
    std::error_code ec;
    // An existing folder is accepted and filled further. If the test itself fails it answers
    // false, and mkdir then supplies the error that is logged.
    if (!fs::is_directory(hostDestination, ec)) {
        if (::mkdir(hostDestination.c_str(), 0777) != 0) {
            // Saved at once, because writing the log lines below can change errno.
            const int error = errno;
            log.line(L"Error: CopyFolder2: CreateDirectory() failed.  Directory: " + destination);
            log.line(WindowsErrorLine(WindowsErrorFromErrno(error)));
            return false;
        }
    }
    return copyLevel(hostSource, source, hostDestination, destination, exclusions, log);
}

// Expects hostDestination to exist already. The host paths do the work and the Windows texts serve
// the log messages, so both must be extended by the same name at each level. The first failure is
// passed up through all levels and ends the whole copy.
bool copyLevel(const fs::path& hostSource, const std::wstring& source, const fs::path& hostDestination,
               const std::wstring& destination, const ExclusionSet& exclusions, BootstrapLog& log) {
    std::error_code ec;
    fs::directory_iterator it(hostSource, ec);
    if (ec) {
        log.line(L"Error: Cannot find files in srcDir: " + source);
        return false;
    }
    // When increment fails it sets the iterator to the end, so the loop stops as if the folder
    // were finished. The check of ec after the loop tells the two cases apart.
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        const std::wstring name = nameOf(entry.path());
        std::error_code typeError;
        // This test follows symbolic links, so a link to a folder is copied as a folder with its
        // content.
        if (entry.is_directory(typeError)) {
            if (exclusions.count(name) != 0) continue;
            if (!copyInto(entry.path(), source + L"\\" + name, hostDestination / entry.path().filename(),
                          destination + L"\\" + name, exclusions, log))
                return false;
            continue;
        }
        const fs::path target = hostDestination / entry.path().filename();
        std::error_code copyError;
        if (!fs::copy_file(entry.path(), target, fs::copy_options::none, copyError)) {
            // copy_file can return false without setting an error; that case is treated as an
            // existing target.
            const int error = copyError ? copyError.value() : EEXIST;
            log.line(L"Error: CopyFolder2: CopyFile() failed.");
            log.line(L"       src: " + source + L"\\" + name);
            log.line(L"      dest: " + destination + L"\\" + name);
            // An existing file is reported as 80, not as the "already exists" number that
            // WindowsErrorFromErrno gives for EEXIST and that suits folders.
            log.line(WindowsErrorLine(error == EEXIST ? kErrorFileExists : WindowsErrorFromErrno(error)));
            return false;
        }
    }
    if (ec) {
        log.line(L"Error: Cannot find files in srcDir: " + source);
        return false;
    }
    return true;
}

// Works from the bottom up, because rmdir accepts only an empty folder: the children go first,
// then the folder itself. Nothing is logged here; the caller sees just the result.
bool deleteTree(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return false;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        const fs::path& child = it->path();
        std::error_code typeError;
        // A link is removed as a link: its target lies outside the folder being deleted.
        if (it->is_directory(typeError) && !it->is_symlink(typeError)) {
            if (!deleteTree(child)) return false;
        } else if (::unlink(child.c_str()) != 0) {
            return false;
        }
    }
    // A listing that broke off also ends the loop, and the folder may then still hold entries.
    if (ec) return false;
    return ::rmdir(folder.c_str()) == 0;
}

}  // namespace

// Several host errors share one Windows number; a read-only file system (EROFS), for example, is
// reported as access denied. Values not listed give the invalid parameter number, so an unknown
// failure never looks like success.
std::uint32_t WindowsErrorFromErrno(int error) {
    switch (error) {
        case 0: return platform::kErrorSuccess;
        case ENOENT: return platform::kErrorPathNotFound;
        case EACCES:
        case EPERM:
        case EROFS: return platform::kErrorAccessDenied;
        case EEXIST: return platform::kErrorAlreadyExists;
        case ENOTEMPTY: return kErrorDirNotEmpty;
        case ENOSPC: return kErrorDiskFull;
        case ENOTDIR: return platform::kErrorPathNotFound;
        default: return platform::kErrorInvalidParameter;
    }
}

std::wstring WindowsErrorLine(std::uint32_t code) { return L"Error: Windows error code: " + std::to_wstring(code); }

std::wstring GetTempFolder(BootstrapLog& log) {
    const std::wstring folder = platform::tempFolder();
    // A folder of exactly 260 characters is accepted, one of 261 is refused. While
    // BootstrapLog::open() is still looking for its folder the log has no file, so the message
    // below is dropped in that case.
    if (folder.empty() || folder.size() > kMaxTempFolderLength) {
        log.line(L"Error: GetTmpPath() failed.");
        return {};
    }
    return folder;
}

bool CreateFolder(const std::wstring& path, const std::wstring& tag, BootstrapLog& log) {
    // The mode is an upper limit that the process's umask reduces further. The parent must exist,
    // since mkdir creates a single level.
    if (::mkdir(platform::toHostPath(path).c_str(), 0777) == 0) return true;
    const int error = errno;
    log.line(L"Error: " + tag + L": CreateDirectory() failed.  Directory: " + path);
    log.line(WindowsErrorLine(WindowsErrorFromErrno(error)));
    return false;
}

NewFolderResult CreateNewFolder(const std::wstring& path, const std::wstring& tag, FolderAccess access, BootstrapLog& log) {
    // mkdir creates the folder or fails: an entry of that name is never taken over.
    const mode_t mode = access == FolderAccess::OwnerOnly ? 0700 : 0777;
    if (::mkdir(platform::toHostPath(path).c_str(), mode) == 0) return NewFolderResult::Created;
    const int error = errno;
    // Returned without a log line, because callers expect taken names and go on to the next one.
    if (error == EEXIST) return NewFolderResult::AlreadyExists;
    log.line(L"Error: " + tag + L": CreateDirectory() failed.  Directory: " + path);
    log.line(WindowsErrorLine(WindowsErrorFromErrno(error)));
    return NewFolderResult::Failed;
}

bool PathExists(const std::wstring& path) {
    std::error_code ec;
    // Follows links, so a link whose target is gone counts as not existing. An error during the
    // test also gives false.
    return fs::exists(platform::toHostPath(path), ec);
}

bool IsFolder(const std::wstring& path) {
    std::error_code ec;
    return fs::is_directory(platform::toHostPath(path), ec);
}

std::wstring FolderOf(const std::wstring& path) {
    const auto slash = path.find_last_of(L'\\');
    // Keeps the backslash, so callers can append a name directly. Without one, a drive prefix is
    // all that remains: "C:b.exe" gives "C:", and "b.exe" gives an empty text.
    if (slash != std::wstring::npos) return path.substr(0, slash + 1);
    if (path.size() >= 2 && path[1] == L':') return path.substr(0, 2);
    return {};
}

std::wstring AddTrailingBackslash(const std::wstring& path) {
    if (!path.empty() && path.back() == L'\\') return path;
    return path + L"\\";
}

std::wstring RemoveTrailingBackslash(const std::wstring& path) {
    // Takes off a single backslash: "C:\a\\" becomes "C:\a\".
    if (!path.empty() && path.back() == L'\\') return path.substr(0, path.size() - 1);
    return path;
}

bool CopyFolder2(const std::wstring& source, const std::wstring& destination, const ExclusionSet& exclusions,
                 BootstrapLog& log) {
    // Runs before the trailing backslash is looked at, so a destination ending in "\" is created
    // as well. Only its last level can be missing.
    if (!IsFolder(destination) && !CreateFolder(destination, L"CopyFolder2", log)) return false;
    if (!destination.empty() && destination.back() == L'\\') {
        const std::wstring trimmed = RemoveTrailingBackslash(source);
        const auto slash = trimmed.find_last_of(L'\\');
        const std::wstring last = slash == std::wstring::npos ? trimmed : trimmed.substr(slash + 1);
        // Source "S:\E\" and destination "D:\3\" lead to a second call with "D:\3\E". That text
        // has no trailing backslash, so the call creates the folder, skips this branch and copies
        // the content.
        return CopyFolder2(source, destination + last, exclusions, log);
    }
    // copyLevel adds "\" before each name, so the source must not end in one, or the logged paths
    // would show it twice.
    const std::wstring trimmedSource = RemoveTrailingBackslash(source);
    return copyLevel(platform::toHostPath(trimmedSource), trimmedSource, platform::toHostPath(destination), destination,
                     exclusions, log);
}

bool DeleteFolder(const std::wstring& folder) { return deleteTree(platform::toHostPath(RemoveTrailingBackslash(folder))); }

}  // namespace setuptool

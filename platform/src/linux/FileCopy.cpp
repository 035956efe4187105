// FileCopy.cpp — Linux: copies through std::filesystem, durability through fsync(2) once per
// file and folder after the whole tree is written, or through one syncfs(2) for a volume; a
// small file replaced through a synced new file renamed over it, then its folder synced; the
// writeback of written files started early with sync_file_range(2).
#include <platform/FileCopy.h>
#include <platform/HostPath.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

std::uint32_t errorOf(const std::error_code& ec) {
    if (ec == std::errc::no_such_file_or_directory) return kErrorFileNotFound;
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) return kErrorAccessDenied;
    return kErrorWriteFault;
}

bool syncPath(const fs::path& path, bool folder) {
    const int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Copies a file to a new name beside `to` (never an existing entry) and renames it over `to`,
// so an entry already at `to` (a link among them) is replaced, never written through.
void copyFileReplacing(const fs::path& from, const fs::path& to, std::error_code& ec) {
    fs::path temporary;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = to;
        temporary += ".copy." + std::to_string(::getpid()) + "." + std::to_string(attempt);
        ec.clear();
        if (fs::copy_file(from, temporary, fs::copy_options::none, ec) || ec != std::errc::file_exists) break;
    }
    if (ec) return;
    fs::rename(temporary, to, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
    }
}

std::uint32_t errorOfErrno(int error) {
    if (error == ENOENT || error == ENOTDIR) return kErrorPathNotFound;
    if (error == EACCES || error == EPERM) return kErrorAccessDenied;
    return kErrorWriteFault;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

std::uint32_t copyIntoFolder(std::wstring_view source, std::wstring_view destinationFolder) {
    const fs::path from = toHostPath(source).lexically_normal();
    const fs::path folder = toHostPath(destinationFolder);
    std::error_code ec;
    if (!fs::exists(from, ec)) return kErrorFileNotFound;
    if (!fs::is_directory(folder, ec)) return kErrorPathNotFound;
    const fs::path name = from.has_filename() ? from.filename() : from.parent_path().filename();
    if (fs::is_directory(from, ec))
        fs::copy(from, folder / name, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    else
        copyFileReplacing(from, folder / name, ec);
    return ec ? errorOf(ec) : kErrorSuccess;
}

std::uint32_t flushTree(std::wstring_view path) {
    const fs::path top = toHostPath(path);
    std::error_code ec;
    if (!fs::exists(top, ec)) return kErrorFileNotFound;
    if (!fs::is_directory(top, ec)) return syncPath(top, false) ? kErrorSuccess : kErrorWriteFault;
    std::vector<fs::path> folders{top};
    for (fs::recursive_directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_symlink(ec)) continue;
        if (it->is_directory(ec)) folders.push_back(it->path());
        else if (it->is_regular_file(ec) && !syncPath(it->path(), false)) return kErrorWriteFault;
    }
    if (ec) return errorOf(ec);
    // Folders last, deepest first: each name is durable once what it names is.
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
        if (!syncPath(*folder, true)) return kErrorWriteFault;
    return kErrorSuccess;
}

std::uint32_t flushVolume(const fs::path& anyEntry) {
    // syncfs needs only a descriptor on the file system (not one opened with O_PATH); opened
    // without waiting, so a FIFO given here does not block.
    const int fd = ::open(anyEntry.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? kErrorFileNotFound : kErrorAccessDenied;
    const bool flushed = ::syncfs(fd) == 0;
    ::close(fd);
    return flushed ? kErrorSuccess : kErrorWriteFault;
}

namespace {

// Starts the writeback of the regular file `name` of the folder `folder` (AT_FDCWD: a path), or
// of every regular file below it where it is a folder, files smaller than `smallestFile` left
// out. Only regular files and folders are opened (never a device, whose opening may act, nor a
// FIFO, which could block), and without following a link.
void startWritebackAt(int folder, const char* name, unsigned char type, std::uint64_t smallestFile) {
    if (type == DT_UNKNOWN || (type == DT_REG && smallestFile > 0)) {
        struct stat facts {};
        if (::fstatat(folder, name, &facts, AT_SYMLINK_NOFOLLOW) != 0) return;
        type = S_ISREG(facts.st_mode) ? DT_REG : S_ISDIR(facts.st_mode) ? DT_DIR : DT_LNK;
        if (type == DT_REG && static_cast<std::uint64_t>(facts.st_size) < smallestFile) return;
    }
    if (type != DT_REG && type != DT_DIR) return;
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (type == DT_DIR ? O_DIRECTORY : 0));
    if (fd < 0) return;
    if (type == DT_REG) {
        // Only queues the dirty pages for writing; the flush that makes them durable comes later.
        (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        ::close(fd);
        return;
    }
    DIR* listing = ::fdopendir(fd);  // owns fd from here
    if (listing == nullptr) {
        ::close(fd);
        return;
    }
    while (const dirent* child = ::readdir(listing)) {
        const std::string_view childName(child->d_name);
        if (childName != "." && childName != "..") startWritebackAt(::dirfd(listing), child->d_name, child->d_type, smallestFile);
    }
    ::closedir(listing);
}

}  // namespace

void startWriteback(const fs::path& entry, std::uint64_t smallestFile) { startWritebackAt(AT_FDCWD, entry.c_str(), DT_UNKNOWN, smallestFile); }

std::uint32_t replaceFileDurably(std::wstring_view path, std::string_view bytes) {
    const fs::path target = toHostPath(path);
    // A new name of this process that nothing else uses: never an entry that is there already
    // (a link planted at it is not followed), so the bytes land only in the file made here.
    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = target;
        temporary += ".new." + std::to_string(::getpid()) + "." + std::to_string(attempt);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) return errorOfErrno(errno);
    }
    if (fd < 0) return kErrorWriteFault;
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    ::close(fd);
    std::error_code ec;
    if (written) fs::rename(temporary, target, ec);
    if (!written || ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return written ? errorOf(ec) : kErrorWriteFault;
    }
    return syncPath(target.parent_path(), true) ? kErrorSuccess : kErrorWriteFault;
}

std::uint32_t removeFileDurably(std::wstring_view path) {
    const fs::path target = toHostPath(path);
    if (::unlink(target.c_str()) != 0) {
        if (errno == ENOENT) return kErrorSuccess;
        return errorOfErrno(errno);
    }
    return syncPath(target.parent_path(), true) ? kErrorSuccess : kErrorWriteFault;
}

}  // namespace platform

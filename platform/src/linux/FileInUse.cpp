// FileInUse.cpp — in-use locks on files (flock) and the folder move that honours them.
#include <platform/FileInUse.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <vector>

namespace platform {

namespace {

std::uint32_t errorOfOpen(int error) {
    switch (error) {
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    default: return kErrorAccessDenied;
    }
}

// The exclusive locks a move holds on the files below its folder, released on destruction.
class HeldLocks {
public:
    HeldLocks() = default;
    ~HeldLocks() {
        for (const int fd : fds_) ::close(fd);
    }
    HeldLocks(const HeldLocks&) = delete;
    HeldLocks& operator=(const HeldLocks&) = delete;

    // False when another description holds the file. A file that cannot be opened (no read
    // right, gone meanwhile) cannot be held by anyone through this protocol and is passed by.
    // When the process runs out of descriptors, the file is tested and released at once: the
    // test still holds, only the window until the rename is no longer closed for that file.
    bool lock(const std::filesystem::path& file) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) {
            if (errno != EMFILE && errno != ENFILE) return true;
            return testOnly(file);
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return false;
        }
        fds_.push_back(fd);
        return true;
    }

private:
    bool testOnly(const std::filesystem::path& file) {
        // Free one held descriptor to make room for the test.
        if (fds_.empty()) return true;
        ::close(fds_.back());
        fds_.pop_back();
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) return true;
        const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return free;
    }

    std::vector<int> fds_;
};

}  // namespace

FileInUse::~FileInUse() { close(); }

std::uint32_t FileInUse::open(const std::filesystem::path& hostPath) {
    close();
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errorOfOpen(errno);
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        return kErrorSharingViolation;
    }
    handle_ = fd;
    return kErrorSuccess;
}

void FileInUse::close() {
    if (handle_ >= 0) ::close(handle_);
    handle_ = -1;
}

std::uint32_t moveFolder(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::vector<std::filesystem::path> moved;
    return moveFolder(from, to, moved);
}

std::uint32_t moveFolder(const std::filesystem::path& from, const std::filesystem::path& to,
                         std::vector<std::filesystem::path>& moved) {
    moved.clear();
    std::error_code error;
    const auto status = std::filesystem::symlink_status(from, error);
    if (error || !std::filesystem::exists(status)) return kErrorPathNotFound;
    if (std::filesystem::exists(std::filesystem::symlink_status(to, error))) return kErrorAlreadyExists;

    HeldLocks locks;
    if (std::filesystem::is_regular_file(status)) {
        if (!locks.lock(from)) return kErrorSharingViolation;
    } else if (std::filesystem::is_directory(status)) {
        std::filesystem::recursive_directory_iterator walk(from, std::filesystem::directory_options::skip_permission_denied,
                                                           error);
        if (error) return kErrorAccessDenied;
        for (const std::filesystem::recursive_directory_iterator end; walk != end; walk.increment(error)) {
            if (error) return kErrorAccessDenied;
            moved.push_back(walk->path().lexically_relative(from));
            std::error_code kindError;
            if (walk->is_symlink(kindError) || !walk->is_regular_file(kindError)) continue;
            if (!locks.lock(walk->path())) return kErrorSharingViolation;
        }
    }

    // RENAME_NOREPLACE: a destination made meanwhile is never replaced or merged into.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return kErrorSuccess;
    switch (errno) {
    case EEXIST:
    case ENOTEMPTY: return kErrorAlreadyExists;
    case ENOENT:
    case ENOTDIR: return kErrorPathNotFound;
    case EXDEV: return kErrorNotSameDevice;
    default: return kErrorAccessDenied;
    }
}

}  // namespace platform

// NamedMutex.cpp — Linux: named mutexes as exclusive flock() locks on files below
// <system root>/mutex/.
//
// flock() locks belong to an open file description, and a second open of the same file in the
// same process conflicts with the first. Re-entrance within the process therefore comes from a
// process-wide table, keyed by the lock file's path, that keeps one descriptor and a hold count
// per held name; the descriptor is closed (and the lock freed) when the count reaches zero.
#include <platform/NamedMutex.h>
#include <platform/SystemRoot.h>

#include <cerrno>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

struct HeldLock {
    int fd = -1;
    int holds = 0;
};

struct HeldLocks {
    std::mutex mutex;
    std::map<std::string, HeldLock> byFile;
};

HeldLocks& heldLocks() {
    static HeldLocks locks;
    return locks;
}

std::uint32_t checkName(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos) return kErrorInvalidParameter;
    if (name == "." || name == "..") return kErrorInvalidName;
    if (name.size() > 255) return kErrorFilenameTooLong;
    return kErrorSuccess;
}

std::uint32_t errorOf(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR: return kErrorPathNotFound;
        case ENAMETOOLONG: return kErrorFilenameTooLong;
        default: return kErrorAccessDenied;
    }
}

// Opens (creating when missing) the lock file; never through a link planted at its name.
int openLockFile(const std::filesystem::path& file, int& error) {
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    // Another user's lock file: reading is enough to take a flock() on it.
    if (fd < 0 && errno == EACCES) fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    error = fd < 0 ? errno : 0;
    return fd;
}

}  // namespace

NamedMutex::NamedMutex(std::string name) : name_(std::move(name)), file_(lockFilePath(name_)) {}

NamedMutex::~NamedMutex() {
    while (holds_ > 0) unlock();
}

std::filesystem::path NamedMutex::lockFilePath(std::string_view name) {
    std::string fileName(name);
    for (char& c : fileName)
        if (c == '/') c = '_';
    return systemRoot() / "mutex" / fileName;
}

std::uint32_t NamedMutex::tryLock(bool& locked) {
    locked = false;
    if (const std::uint32_t error = checkName(name_); error != kErrorSuccess) return error;
    HeldLocks& table = heldLocks();
    std::lock_guard guard(table.mutex);
    const auto found = table.byFile.find(file_.string());
    if (found != table.byFile.end()) {
        ++found->second.holds;
        ++holds_;
        locked = true;
        return kErrorSuccess;
    }
    int error = 0;
    const int fd = openLockFile(file_, error);
    if (fd < 0) return errorOf(error);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int lockError = errno;
        ::close(fd);
        return lockError == EWOULDBLOCK ? kErrorSuccess : errorOf(lockError);
    }
    table.byFile[file_.string()] = HeldLock{fd, 1};
    ++holds_;
    locked = true;
    return kErrorSuccess;
}

void NamedMutex::unlock() {
    if (holds_ == 0) return;
    --holds_;
    HeldLocks& table = heldLocks();
    std::lock_guard guard(table.mutex);
    const auto found = table.byFile.find(file_.string());
    if (found == table.byFile.end()) return;
    if (--found->second.holds == 0) {
        ::close(found->second.fd);  // frees the flock()
        table.byFile.erase(found);
    }
}

}  // namespace platform

// RegularFile.cpp — Linux: reads a file only after fstat shows a regular file; a folder held
// open and listed once, whose files are read the same way.
//
// The file is opened non-blocking, so opening a FIFO without a writer returns at once, and it
// is examined through the open descriptor, so it cannot be swapped between check and read.
#include <platform/RegularFile.h>

#include <cerrno>
#include <cstddef>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace platform {
namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// The error of an open that failed with `error`.
std::uint32_t openError(int error) {
    switch (error) {
        case ENOENT: return kErrorFileNotFound;
        case ENOTDIR: return kErrorPathNotFound;
        default: return kErrorAccessDenied;
    }
}

// Opens `name` (relative to the open folder `folder`, or a whole path with AT_FDCWD) without
// waiting and keeps the descriptor only for a regular file; the facts of the open file go to
// `facts`.
std::uint32_t openRegularAt(int folder, const char* name, Descriptor& file, struct stat& facts) {
    file.reset(::openat(folder, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) return openError(errno);
    if (::fstat(file.get(), &facts) != 0 || !S_ISREG(facts.st_mode)) {
        file.reset(-1);
        return kErrorAccessDenied;
    }
    return kErrorSuccess;
}

std::uint32_t openRegular(const std::filesystem::path& hostPath, Descriptor& file, struct stat& facts) {
    if (hostPath.empty()) return kErrorFileNotFound;
    return openRegularAt(AT_FDCWD, hostPath.c_str(), file, facts);
}

// Reads the open file to its end, straight into the text: as much as the file's size says
// first, then on until the end (a file may grow meanwhile).
std::uint32_t readToEnd(int file, const struct stat& facts, std::string& bytes) {
    std::string content;
    std::size_t filled = 0;
    content.resize(facts.st_size > 0 ? static_cast<std::size_t>(facts.st_size) + 1 : 4096);
    for (;;) {
        if (filled == content.size()) content.resize(content.size() * 2);
        const ssize_t got = ::read(file, content.data() + filled, content.size() - filled);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            return kErrorInvalidData;
        }
        filled += static_cast<std::size_t>(got);
    }
    content.resize(filled);
    bytes = std::move(content);
    return kErrorSuccess;
}

// What the entry `name` of the open folder is, a link followed.
OpenHostFolder::Entry::Kind kindOf(int folder, const char* name, unsigned char type) {
    using Kind = OpenHostFolder::Entry::Kind;
    if (type == DT_REG) return Kind::regularFile;
    if (type == DT_DIR) return Kind::folder;
    if (type != DT_LNK && type != DT_UNKNOWN) return Kind::other;
    struct stat facts {};
    if (::fstatat(folder, name, &facts, 0) != 0) return Kind::missing;
    if (S_ISREG(facts.st_mode)) return Kind::regularFile;
    if (S_ISDIR(facts.st_mode)) return Kind::folder;
    return Kind::other;
}

}  // namespace

std::uint32_t readRegularFile(const std::filesystem::path& hostPath, std::string& bytes) {
    Descriptor file(-1);
    struct stat facts {};
    if (const std::uint32_t error = openRegular(hostPath, file, facts); error != kErrorSuccess) return error;
    return readToEnd(file.get(), facts, bytes);
}

OpenHostFolder::~OpenHostFolder() {
    if (handle_ >= 0) ::close(handle_);
}

std::uint32_t OpenHostFolder::open(const std::filesystem::path& hostFolder) {
    if (handle_ >= 0) ::close(handle_);
    handle_ = -1;
    entries_.clear();
    if (hostFolder.empty()) return kErrorFileNotFound;
    Descriptor folder(::open(hostFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) return errno == ENOTDIR ? kErrorAccessDenied : openError(errno);

    // Listed through the descriptor that later opens the files (a folder's read position does
    // not matter to openat).
    alignas(dirent64) char buffer[8192];
    for (;;) {
        const ssize_t got = ::getdents64(folder.get(), buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            entries_.clear();
            return kErrorInvalidData;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..") continue;
            entries_.push_back({std::string(name), kindOf(folder.get(), entry->d_name, entry->d_type)});
        }
    }
    handle_ = folder.release();
    return kErrorSuccess;
}

std::uint32_t OpenHostFolder::readRegularFile(const std::string& name, std::string& bytes) const {
    if (handle_ < 0 || name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        return kErrorFileNotFound;
    }
    Descriptor file(-1);
    struct stat facts {};
    if (const std::uint32_t error = openRegularAt(handle_, name.c_str(), file, facts); error != kErrorSuccess) {
        return error;
    }
    return readToEnd(file.get(), facts, bytes);
}

OpenRegularFile::~OpenRegularFile() {
    if (handle_ >= 0) ::close(handle_);
}

std::uint32_t OpenRegularFile::open(const std::filesystem::path& hostPath) {
    Descriptor file(-1);
    struct stat facts {};
    const std::uint32_t error = openRegular(hostPath, file, facts);
    if (error != kErrorSuccess) return error;
    if (handle_ >= 0) ::close(handle_);
    handle_ = file.release();
    return kErrorSuccess;
}

std::filesystem::path OpenRegularFile::stablePath() const {
    if (handle_ < 0) return {};
    return std::filesystem::path("/proc/self/fd") / std::to_string(handle_);
}

}  // namespace platform

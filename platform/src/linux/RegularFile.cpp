// RegularFile.cpp — Linux: reads a file only after fstat shows a regular file.
//
// The file is opened non-blocking, so opening a FIFO without a writer returns at once, and it
// is examined through the open descriptor, so it cannot be swapped between check and read.
#include <platform/RegularFile.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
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

// Opens `hostPath` without waiting and keeps the descriptor only for a regular file; the
// facts of the open file go to `facts`.
std::uint32_t openRegular(const std::filesystem::path& hostPath, Descriptor& file, struct stat& facts) {
    if (hostPath.empty()) return kErrorFileNotFound;
    file.reset(::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        switch (errno) {
            case ENOENT: return kErrorFileNotFound;
            case ENOTDIR: return kErrorPathNotFound;
            default: return kErrorAccessDenied;
        }
    }
    if (::fstat(file.get(), &facts) != 0 || !S_ISREG(facts.st_mode)) {
        file.reset(-1);
        return kErrorAccessDenied;
    }
    return kErrorSuccess;
}

}  // namespace

std::uint32_t readRegularFile(const std::filesystem::path& hostPath, std::string& bytes) {
    Descriptor file(-1);
    struct stat facts {};
    if (const std::uint32_t error = openRegular(hostPath, file, facts); error != kErrorSuccess) return error;

    std::string content;
    content.reserve(facts.st_size > 0 ? static_cast<std::size_t>(facts.st_size) : 0);
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            return kErrorInvalidData;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    bytes = std::move(content);
    return kErrorSuccess;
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

// RegularFile.cpp — Linux: reads a file only after fstat shows a regular file.
//
// The file is opened non-blocking, so opening a FIFO without a writer returns at once, and it
// is examined through the open descriptor, so it cannot be swapped between check and read.
#include <platform/RegularFile.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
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

private:
    int fd_;
};

}  // namespace

std::uint32_t readRegularFile(const std::filesystem::path& hostPath, std::string& bytes) {
    if (hostPath.empty()) return kErrorFileNotFound;
    const Descriptor file(::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        switch (errno) {
            case ENOENT: return kErrorFileNotFound;
            case ENOTDIR: return kErrorPathNotFound;
            default: return kErrorAccessDenied;
        }
    }
    struct stat facts {};
    if (::fstat(file.get(), &facts) != 0 || !S_ISREG(facts.st_mode)) return kErrorAccessDenied;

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

}  // namespace platform

// AppendOnlyFile.cpp — Linux: O_APPEND descriptor over the mapped host path; a message that
// does not fit is taken back whole.
#include <platform/AppendOnlyFile.h>
#include <platform/HostPath.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace platform {

AppendOnlyFile::~AppendOnlyFile() { close(); }

bool AppendOnlyFile::open(std::string_view windowsPathUtf8) {
    close();
    const std::string host = toHostPath(windowsPathUtf8).string();
    int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        lastError_ = errno;
        return false;
    }
    handle_ = fd;
    ::lseek(handle_, 0, SEEK_END);
    return true;
}

bool AppendOnlyFile::append(std::string_view first, std::string_view second) {
    if (handle_ < 0) {
        lastError_ = EBADF;
        return false;
    }
    iovec parts[2] = {{const_cast<char*>(first.data()), first.size()},
                      {const_cast<char*>(second.data()), second.size()}};
    iovec* next = parts;
    int count = 2;
    // A message is written whole or not at all: when the disk fills part way, the bytes already
    // written are cut off again, so the file never ends in a torn line. Only this writer's own
    // bytes are cut: when the file has grown otherwise meanwhile, it is left as it is.
    struct stat before {};
    const bool sized = ::fstat(handle_, &before) == 0;
    std::uint64_t writtenTotal = 0;
    const auto failWith = [&](int error) {
        struct stat now {};
        if (writtenTotal > 0 && sized && ::fstat(handle_, &now) == 0 &&
            static_cast<std::uint64_t>(now.st_size) == static_cast<std::uint64_t>(before.st_size) + writtenTotal) {
            (void)!::ftruncate(handle_, before.st_size);
        }
        lastError_ = error;
        return false;
    };
    // Skip empty parts so that a partial write is resumed on the right buffer.
    while (count > 0 && next->iov_len == 0) ++next, --count;
    while (count > 0) {
        ssize_t written = ::writev(handle_, next, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            return failWith(errno);
        }
        writtenTotal += static_cast<std::uint64_t>(written);
        auto left = static_cast<std::size_t>(written);
        while (count > 0 && left >= next->iov_len) {
            left -= next->iov_len;
            ++next;
            --count;
        }
        if (count > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + left;
            next->iov_len -= left;
        }
    }
    return true;
}

std::uint64_t AppendOnlyFile::position() const {
    if (handle_ < 0) return 0;
    off_t position = ::lseek(handle_, 0, SEEK_CUR);
    return position < 0 ? 0 : static_cast<std::uint64_t>(position);
}

void AppendOnlyFile::close() {
    if (handle_ >= 0) ::close(handle_);
    handle_ = -1;
}

}  // namespace platform

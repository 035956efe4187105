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
    // bytes are cut: when the file has grown otherwise meanwhile, it is left as it is. Each
    // O_APPEND write lands whole at the end, so where our bytes lie is asked of the descriptor
    // only after a write that came up short; a message written in one go costs one call.
    std::uint64_t writtenTotal = 0;
    off_t ourStart = -1;     // where our first bytes landed
    off_t ourEnd = -1;       // the end of our bytes so far
    bool contiguous = true;  // no other bytes came between our parts
    const auto failWith = [&](int error) {
        struct stat now {};
        if (writtenTotal > 0 && contiguous && ourStart >= 0 && ::fstat(handle_, &now) == 0 && now.st_size == ourEnd) {
            (void)!::ftruncate(handle_, ourStart);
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
        if (count > 0 || ourStart >= 0) {
            // A short write, or the rest after one: note where these bytes landed.
            const off_t end = ::lseek(handle_, 0, SEEK_CUR);
            if (end < 0) {
                contiguous = false;
            } else {
                const off_t start = end - static_cast<off_t>(written);
                if (ourStart < 0) {
                    ourStart = start;
                } else if (start != ourEnd) {
                    contiguous = false;
                }
                ourEnd = end;
            }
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

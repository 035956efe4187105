// SCrypt.cpp — random bytes from the kernel's random source.
#include "SCrypt.h"

#include <cerrno>
#include <sys/random.h>

namespace CORVAK_NAMESPACE {

SCrypt::SCrypt(bool) noexcept {}

SCrypt::Status SCrypt::random(unsigned char* buffer, unsigned count) noexcept {
    unsigned filled = 0;
    while (filled < count) {
        const ssize_t n = ::getrandom(buffer + filled, count - filled, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return randomFailed;
        }
        filled += static_cast<unsigned>(n);
    }
    return ok;
}

} // namespace CORVAK_NAMESPACE

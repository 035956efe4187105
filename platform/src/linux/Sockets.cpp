// Sockets.cpp — the socket interface's start-up count, error numbers and families on Linux.
#include <platform/LastError.h>
#include <platform/Sockets.h>

#include <atomic>
#include <cerrno>

#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace platform::sockets {
namespace {
// Gives socket code Windows-style results on Linux: a start-up count, the last error, and
// translations of error numbers and address families. The count is a process-wide atomic that
// startup raises and cleanup lowers. Socket errors share the platform's last-error value, so a
// code set here is also seen through platform::lastError.
std::atomic<int> g_startups{0};
}

int startup() noexcept {
    g_startups.fetch_add(1);
    return 0;
}

// The loop lowers the count only while it is above zero, so an unmatched cleanup fails without
// making it negative. A plain fetch_sub could go below zero when two threads race for the last
// start-up. A failed exchange reloads current, and the test runs again.
int cleanup() noexcept {
    int current = g_startups.load();
    while (current > 0) {
        if (g_startups.compare_exchange_weak(current, current - 1))
            return 0;
    }
    setLastError(kWsaNotInitialised);
    return kWsaNotInitialised;
}

int startupCount() noexcept { return g_startups.load(); }

int lastError() noexcept { return static_cast<int>(platform::lastError()); }
void setLastError(int code) noexcept { platform::setLastError(static_cast<std::uint32_t>(code)); }

int fromErrno(int error) noexcept {
    switch (error) {
    case 0: return 0;
    case EINTR: return kWsaEintr;
    case EBADF: return kWsaEbadf;
    case EACCES: return kWsaEacces;
    case EINVAL: return kWsaEinval;
    case EMFILE: return kWsaEmfile;
    case EAGAIN: return kWsaEwouldblock;
    case EINPROGRESS: return kWsaEwouldblock;  // a non-blocking connect under way, as Windows says
    case EALREADY: return kWsaEalready;
    case ENOTSOCK: return kWsaEnotsock;
    case ESOCKTNOSUPPORT: return kWsaEsocktnosupport;
    case EAFNOSUPPORT: return kWsaEafnosupport;
    case EADDRINUSE: return kWsaEaddrinuse;
    case EADDRNOTAVAIL: return kWsaEaddrnotavail;
    case ENETUNREACH: return kWsaEnetunreach;
    case ECONNABORTED: return kWsaEconnaborted;
    case ECONNRESET: return kWsaEconnreset;
    case EPIPE: return kWsaEconnreset;
    case EISCONN: return kWsaEisconn;
    case ENOTCONN: return kWsaEnotconn;
    case ETIMEDOUT: return kWsaEtimedout;
    case ECONNREFUSED: return kWsaEconnrefused;
    case EHOSTUNREACH: return kWsaEhostunreach;
    case ENOMEM: return kWsaNotEnoughMemory;
    // An unlisted errno passes through unchanged, so the result is then a Linux number.
    default: return error;
    }
}

// Call this directly after the failed call, since any later library call may overwrite errno.
int setLastErrorFromErrno() noexcept {
    const int code = fromErrno(errno);
    setLastError(code);
    return code;
}

int fromResolverError(int eaiCode) noexcept {
    switch (eaiCode) {
    case 0: return 0;
    case EAI_AGAIN: return kWsaTryAgain;
    case EAI_BADFLAGS: return kWsaEinval;
    case EAI_FAIL: return kWsaNoRecovery;
    case EAI_FAMILY: return kWsaEafnosupport;
    case EAI_MEMORY: return kWsaNotEnoughMemory;
    case EAI_SERVICE: return kWsaTypeNotFound;
    case EAI_SOCKTYPE: return kWsaEsocktnosupport;
    // EAI_SYSTEM means that the real cause is in errno, which must still be untouched here.
    case EAI_SYSTEM: return fromErrno(errno);
    default: return kWsaHostNotFound;  // EAI_NONAME, EAI_NODATA, EAI_ADDRFAMILY
    }
}

int hostFamily(int windowsFamilyNumber) noexcept {
    switch (windowsFamilyNumber) {
    case kFamilyUnspecified: return AF_UNSPEC;
    case kFamilyInet: return AF_INET;
    case kFamilyInet6: return AF_INET6;
    // An unknown family becomes -1, whereas windowsFamily passes an unknown number through.
    default: return -1;
    }
}

int windowsFamily(int hostFamilyNumber) noexcept {
    switch (hostFamilyNumber) {
    case AF_UNSPEC: return kFamilyUnspecified;
    case AF_INET: return kFamilyInet;
    case AF_INET6: return kFamilyInet6;
    default: return hostFamilyNumber;
    }
}

int setReceiveTimeout(int fd, int milliseconds) noexcept {
    // Zero or a negative number leaves the timeval at zero, which for SO_RCVTIMEO means waiting
    // without limit.
    timeval tv{};
    if (milliseconds > 0) {
        tv.tv_sec = milliseconds / 1000;
        // The rest below a second goes into microseconds: 1500 ms becomes 1 s and 500000 us.
        tv.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
    }
    return ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

}  // namespace platform::sockets

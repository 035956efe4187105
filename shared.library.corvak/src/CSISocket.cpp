// CSISocket.cpp — the socket layer over the host's BSD sockets, with the Windows error and
// family numbers of platform/Sockets.h.
//
// Readiness waits use poll rather than select, so a descriptor above FD_SETSIZE is waited on
// safely; the handle + 1 conversion that select would need is still checked. A connection that
// a wait reports writable counts as made only when the socket holds no pending error: a refused
// non-blocking connect also makes the socket writable.
#include <corvak/CSISocket.h>
#include <corvak/IntCast.h>
#include <corvak/SIProcess.h>
#include <corvak/STrace.h>
#include <corvak/SocksHelpers.h>

#include "LibAssert.h"
#include "NetText.h"

#include <platform/Sockets.h>
#include <platform/Utf8.h>

#include "HostText.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace CORVAK_NAMESPACE {
namespace {

namespace ps = platform::sockets;
using detail::LibText;
using detail::libAscii;

constexpr const char* kSource = "csisocket";
// Counts calls rather than retries: a name that keeps answering "try again" is asked four times in
// a row, without a pause, before lookup gives up.
constexpr int kMaxResolverCalls = 4;

// The caller passes its own __LINE__, because taken in here it would name this helper and not the
// place that traces.
template <class... P>
void trace(int line, const char* format, const P&... parameters) {
    if (!CORVAK_TRACE_ON(0, kSource, line))
        return;
    if constexpr (sizeof...(P) == 0)
        STraceObj(0, kSource, line, 0)(format);
    else
        STraceObj(0, kSource, line, 0)(format, STraceParameter(parameters)...);
}

// A handle is the host descriptor itself, held as unsigned; socket and accept make the opposite
// cast when they hand one out.
int fd(unsigned int s) { return static_cast<int>(s); }

// Wide builds decode the bytes as UTF-8. Narrow builds pass them on unchanged up to the first NUL,
// since they go through c_str.
SLibString libFromBytes(const std::string& bytes) {
#if defined(CORVAK_WIDE_UNITS)
    return detail::libFromWide(platform::fromUtf8(bytes));
#else
    return SLibString(bytes.c_str());
#endif
}

// The name as the resolver takes it: 8-bit text without the brackets of an IPv6 literal.
std::string resolverName(const SLibString& name) {
    std::string text = detail::hostBytes(name);
    // "[::1]" becomes "::1". When the closing bracket is missing the fault is reported and only
    // the first character is dropped, so "[::1" also becomes "::1" and a lone "[" becomes empty.
    // Past that test the text has at least two characters, so size() - 2 cannot wrap around.
    if (!text.empty() && text.front() == '[') {
        if (text.back() != ']') {
            CORVAK_REPORT("uri.getAt(uri.getNChars() - 1) == ']'");
            return text.substr(1);
        }
        return text.substr(1, text.size() - 2);
    }
    return text;
}

// Owns one getaddrinfo result. Copying is deleted because two owners would free the same list
// twice. Whatever is to outlive this object has to be copied out first, as storageOf does.
struct AddrInfoList {
    addrinfo* head = nullptr;
    AddrInfoList() = default;
    AddrInfoList(const AddrInfoList&) = delete;
    AddrInfoList& operator=(const AddrInfoList&) = delete;
    ~AddrInfoList() { reset(); }
    void reset() {
        if (head != nullptr)
            ::freeaddrinfo(head);
        head = nullptr;
    }
};

// getaddrinfo with the retries of "try again"; the Windows error number, also set as the
// thread's last socket error.
int lookup(const std::string& name, int hostFamily, int flags, AddrInfoList& out) {
    addrinfo hints{};
    hints.ai_family = hostFamily;
    // Fixing the socket type and protocol keeps the resolver from listing the same address once
    // per socket type, which would put duplicates into the ordered lists and shift their indexes.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = flags;
    int result = 0;
    for (int call = 0; call < kMaxResolverCalls; ++call) {
        // getaddrinfo overwrites head, so the result of an earlier round has to be freed before
        // the next call.
        out.reset();
        // An empty name goes in as null. As the service is null too, getaddrinfo then has nothing
        // to resolve and returns an error, so an empty name does not turn into some default
        // address.
        result = ps::fromResolverError(::getaddrinfo(name.empty() ? nullptr : name.c_str(), nullptr, &hints, &out.head));
        if (result != ps::kWsaTryAgain)
            break;
    }
    // This runs on success as well, so a lookup replaces whatever last error the thread held
    // before. Callers that need an older error must save it first.
    ps::setLastError(result);
    return result;
}

bool isLoopbackRecord(const sockaddr* a) {
    if (a->sa_family == AF_INET)
        return reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr == htonl(INADDR_LOOPBACK);
    if (a->sa_family == AF_INET6)
        return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr);
    return false;
}

sockaddr_storage storageOf(const addrinfo* ai) {
    // The record starts zeroed and the copy is cut to the smaller size, so bytes beyond a short
    // IPv4 record read as zero. The copy stays valid after the resolver's list is freed.
    sockaddr_storage s{};
    std::memcpy(&s, ai->ai_addr, std::min<std::size_t>(ai->ai_addrlen, sizeof s));
    return s;
}

// The resolved-address order of a result list.
std::vector<sockaddr_storage> ordered(const addrinfo* head) {
    // Puts the first IPv4 address first, then the first IPv6 one, then the remaining IPv4 and the
    // remaining IPv6 addresses, each group in resolver order. For example v6a, v4a, ::1, v4b, v6b
    // comes out as v4a, v6a, v4b, v6b. Callers that take an index n count in this order.
    const addrinfo* firstV4 = nullptr;
    const addrinfo* firstV6 = nullptr;
    std::vector<const addrinfo*> otherV4, otherV6, loopV4, loopV6;
    for (const addrinfo* ai = head; ai != nullptr; ai = ai->ai_next) {
        const bool v4 = ai->ai_family == AF_INET;
        if (isLoopbackRecord(ai->ai_addr))
            (v4 ? loopV4 : loopV6).push_back(ai);
        else if (v4 && firstV4 == nullptr)
            firstV4 = ai;
        else if (!v4 && firstV6 == nullptr)
            firstV6 = ai;
        else
            (v4 ? otherV4 : otherV6).push_back(ai);
    }
    std::vector<sockaddr_storage> out;
    // Loopback addresses are returned only when there is nothing else. As soon as one other
    // address exists they are dropped from the result altogether.
    if (firstV4 == nullptr && firstV6 == nullptr) {
        for (const auto* ai : loopV4)
            out.push_back(storageOf(ai));
        for (const auto* ai : loopV6)
            out.push_back(storageOf(ai));
        return out;
    }
    if (firstV4 != nullptr)
        out.push_back(storageOf(firstV4));
    if (firstV6 != nullptr)
        out.push_back(storageOf(firstV6));
    for (const auto* ai : otherV4)
        out.push_back(storageOf(ai));
    for (const auto* ai : otherV6)
        out.push_back(storageOf(ai));
    return out;
}

// Every address of name for a Windows family (0 both) in the resolved-address order.
int resolveOrdered(const SLibString& name, unsigned short family, std::vector<sockaddr_storage>& out) {
    // Cleared before the first way out, so a failure leaves an empty list and not the addresses of
    // an earlier call.
    out.clear();
    const int hostFamily = ps::hostFamily(family);
    if (hostFamily < 0) {
        // lookup is not reached on this path, so the last error it would have set is set here.
        ps::setLastError(ps::kWsaEafnosupport);
        return ps::kWsaEafnosupport;
    }
    AddrInfoList list;
    const int result = lookup(resolverName(name), hostFamily, 0, list);
    if (result != 0)
        return result;
    out = ordered(list.head);
    return 0;
}

// IPv4 addresses of the classic host lookup, in host byte order.
std::vector<unsigned long> ipv4Addresses(const std::string& name) {
    // Failure and "no address" both come back as an empty list. Unlike resolveOrdered this keeps
    // the resolver's own order and its loopback entries, so the same index can mean another
    // address in the two.
    std::vector<unsigned long> out;
    AddrInfoList list;
    if (lookup(name, AF_INET, 0, list) != 0)
        return out;
    for (const addrinfo* ai = list.head; ai != nullptr; ai = ai->ai_next)
        out.push_back(ntohl(reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr));
    return out;
}

std::string localHostName() {
    // One byte is held back from gethostname because a name that is cut short need not be
    // terminated; the zeroed last byte ends it.
    char buffer[1025] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0)
        return {};
    return buffer;
}

// A decimal port from 1 to 65535, else -1.
int portOf(const LibText& text) {
    // Five digits at most keep the value at or below 99999, so the sum below cannot overflow.
    // "00080" gives 80, while "0", "65536" and "+80" give -1.
    if (text.empty() || text.size() > 5)
        return -1;
    int value = 0;
    for (SLibUnit c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 65535 ? value : -1;
}

// Connect finished on a socket the wait reported writable: true when it holds no error.
bool connectSucceeded(unsigned int s) {
    // Reading SO_ERROR also clears it on the socket, so the reason for a failed connect can be
    // fetched just once. It is therefore kept as the thread's last error for the caller to read.
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(fd(s), SOL_SOCKET, SO_ERROR, &error, &len) != 0)
        error = errno;
    if (error == 0)
        return true;
    ps::setLastError(ps::fromErrno(error));
    return false;
}

int waitFor(unsigned int s, short events, long timeoutMs) {
    (void)int_cast<int>(static_cast<uint64_t>(s) + 1);  // the bound select sets on a handle
    // Gives 1 when poll reports the socket, 0 on timeout and -1 on an error that is not retried. A
    // negative timeout waits without limit. An interrupted poll starts again with the full
    // timeoutMs.
    for (;;) {
        pollfd p{fd(s), events, 0};
        const int r = ::poll(&p, 1, timeoutMs < 0 ? -1 : static_cast<int>(timeoutMs));
        // poll also reports errors and hang-ups that were not asked for, so 1 means "something
        // happened" and not "the operation worked". Callers waiting for a connection ask
        // connectSucceeded next.
        if (r > 0)
            return 1;
        if (r == 0)
            return 0;
        const int error = ps::setLastErrorFromErrno();
        if (error != ps::kWsaEintr && error != ps::kWsaEwouldblock && error != ps::kWsaEinprogress)
            return -1;
    }
}

// A quick look at the form, not a syntax check: a leading digit without a colon counts as IPv4,
// two or more colons as IPv6. A host name that starts with a digit therefore counts as numeric
// too, and matchhosts then skips its short-name comparison.
bool hostIsNumeric(const LibText& t) {
    const bool v4 = !t.empty() && t[0] >= '0' && t[0] <= '9' && t.find(SLibUnit(':')) == LibText::npos;
    const auto first = t.find(SLibUnit(':'));
    const bool v6 = first != LibText::npos && first < t.rfind(SLibUnit(':'));
    return v4 || v6;
}

bool sameAddress(const sockaddr_storage& a, const sockaddr_storage& b) {
    if (a.ss_family != b.ss_family)
        return false;
    if (a.ss_family == AF_INET)
        return reinterpret_cast<const sockaddr_in&>(a).sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in&>(b).sin_addr.s_addr;
    if (a.ss_family == AF_INET6)
        return std::memcmp(&reinterpret_cast<const sockaddr_in6&>(a).sin6_addr,
                           &reinterpret_cast<const sockaddr_in6&>(b).sin6_addr, sizeof(in6_addr)) == 0;
    return false;
}

// Keeps loopback addresses, which ordered would drop beside others. A failed lookup gives an empty
// list, which matchhosts then reads as no address in common.
std::vector<sockaddr_storage> allAddresses(const SLibString& host) {
    std::vector<sockaddr_storage> out;
    AddrInfoList list;
    if (lookup(resolverName(host), AF_UNSPEC, 0, list) == 0)
        for (const addrinfo* ai = list.head; ai != nullptr; ai = ai->ai_next)
            out.push_back(storageOf(ai));
    return out;
}

} // namespace

// ---- ServerToPing ----

CSISocket::ServerToPing::ServerToPing(const std::list<Address>& addresses) : m_addresses(addresses) {
    // A server without addresses still gets a host text, which ping uses in its trace before
    // marking the server unreachable.
    if (addresses.empty()) {
        m_host = SAnsiString("0.0.0.0");
        return;
    }
    setPingedAddress(addresses.front());
}

CSISocket::ServerToPing::ServerToPing(const Address& address) : m_addresses{address} { setPingedAddress(address); }

SLibString CSISocket::ServerToPing::getHost() const { return libFromBytes(static_cast<const char*>(m_host)); }

// The constructors set the first address here. ping calls it again with the address it really
// opened a socket for, so getHost afterwards names the probed one.
void CSISocket::ServerToPing::setPingedAddress(const Address& address) {
    m_host = address.host;
    m_port = address.port;
    m_family = address.family;
}

// ---- start-up and plain calls ----

bool CSISocket::initialize() { return ps::startup() == 0; }

void CSISocket::uninitialize() { (void)ps::cleanup(); }

// Answers from the family number alone; the host is not asked what it supports.
bool CSISocket::haveStack(unsigned short family) { return family == ps::kFamilyInet; }

unsigned int CSISocket::socket(int family, int type, int protocol) {
    const int hostFamily = ps::hostFamily(family);
    // Family 0, which resolveOrdered takes as "both", is refused here along with unknown ones: a
    // socket needs one definite family. The number expected is the Windows one, hence the
    // getFamily calls around socket elsewhere.
    if (hostFamily <= 0) {
        ps::setLastError(ps::kWsaEafnosupport);
        return kInvalidSocket;
    }
    // The close-on-exec flag is set in the same call, so there is no moment in which another
    // thread could start a program that inherits the descriptor.
    const int s = ::socket(hostFamily, type | SOCK_CLOEXEC, protocol);
    if (s < 0) {
        ps::setLastErrorFromErrno();
        return kInvalidSocket;
    }
    return static_cast<unsigned int>(s);
}

unsigned int CSISocket::accept(unsigned int s, sockaddr* addr, int* len) {
    for (;;) {
        // Set afresh for each attempt, because accept4 uses it both for the room available and for
        // the size it returns. With a null len the room is 0, so nothing is written to addr.
        socklen_t n = len != nullptr ? static_cast<socklen_t>(*len) : 0;
        const int c = ::accept4(fd(s), addr, addr != nullptr ? &n : nullptr, SOCK_CLOEXEC);
        if (c >= 0) {
            if (len != nullptr)
                *len = static_cast<int>(n);
            return static_cast<unsigned int>(c);
        }
        // Only an interrupted call is repeated. Other errors go back to the caller, including
        // "would block" on a non-blocking listener.
        if (errno != EINTR) {
            ps::setLastErrorFromErrno();
            return kInvalidSocket;
        }
    }
}

// Returns from the function that uses it, so nothing placed after it would run. The expression is
// evaluated once, and errno is translated straight after it, before another call can change it.
// Narrowing to int loses nothing for recv and send, as their length came in as an int.
#define CORVAK_SOCKET_CALL(expression)                                                     \
    do {                                                                                   \
        const auto result = (expression);                                                  \
        if (result < 0) {                                                                  \
            ps::setLastErrorFromErrno();                                                   \
            return kSocketError;                                                           \
        }                                                                                  \
        return static_cast<int>(result);                                                   \
    } while (0)

int CSISocket::bind(unsigned int s, const sockaddr* addr, int len) {
    CORVAK_SOCKET_CALL(::bind(fd(s), addr, static_cast<socklen_t>(len)));
}
int CSISocket::listen(unsigned int s, int backlog) { CORVAK_SOCKET_CALL(::listen(fd(s), backlog)); }
// An interrupted or pending connect is not waited for here. It comes back as an error that
// connectNonBlocking and ping sort out through getLastError.
int CSISocket::connect(unsigned int s, const sockaddr* addr, int len) {
    CORVAK_SOCKET_CALL(::connect(fd(s), addr, static_cast<socklen_t>(len)));
}
int CSISocket::recv(unsigned int s, char* buffer, int len, int flags) {
    CORVAK_SOCKET_CALL(::recv(fd(s), buffer, static_cast<std::size_t>(len), flags));
}
// A peer that has gone raises no signal: the failure is the result.
int CSISocket::send(unsigned int s, const char* buffer, int len, int flags) {
    CORVAK_SOCKET_CALL(::send(fd(s), buffer, static_cast<std::size_t>(len), flags | MSG_NOSIGNAL));
}
int CSISocket::shutdown(unsigned int s, int how) { CORVAK_SOCKET_CALL(::shutdown(fd(s), how)); }
int CSISocket::getsockname(unsigned int s, sockaddr* addr, int* len) {
    // len is read as the room in addr and written back as the size used, so it must not be null.
    // On failure it keeps its old value, which is why the shared call macro does not fit here.
    socklen_t n = static_cast<socklen_t>(*len);
    const int r = ::getsockname(fd(s), addr, &n);
    if (r < 0) {
        ps::setLastErrorFromErrno();
        return kSocketError;
    }
    *len = static_cast<int>(n);
    return 0;
}
int CSISocket::close(unsigned int s) { CORVAK_SOCKET_CALL(::close(fd(s))); }
#undef CORVAK_SOCKET_CALL

int CSISocket::getLastError() { return ps::lastError(); }

int CSISocket::setTimeout(unsigned int s, int value) {
    // Zero or a negative value leaves the current timeout as it is and counts as success, so this
    // call cannot take away a timeout set earlier.
    if (value <= 0)
        return 0;
    if (ps::setReceiveTimeout(fd(s), value) != 0) {
        ps::setLastErrorFromErrno();
        return kSocketError;
    }
    return 0;
}

// ---- address records ----

void CSISocket::setAny(sockaddr& addr) {
    // The family has to be set beforehand, since it decides which record is filled. For IPv4 the
    // port survives. Every other family is written as a full IPv6 record with port 0, so setPort
    // must come afterwards and addr must sit in storage large enough for sockaddr_in6.
    if (addr.sa_family == AF_INET) {
        reinterpret_cast<sockaddr_in&>(addr).sin_addr.s_addr = htonl(INADDR_ANY);
        return;
    }
    auto& a6 = reinterpret_cast<sockaddr_in6&>(addr);
    a6.sin6_family = AF_INET6;
    a6.sin6_port = 0;
    a6.sin6_flowinfo = 0;
    a6.sin6_addr = in6addr_any;
    a6.sin6_scope_id = 0;
}

int CSISocket::getSize(const sockaddr& addr) {
    if (addr.sa_family == AF_INET)
        return static_cast<int>(sizeof(sockaddr_in));
    if (addr.sa_family == AF_INET6)
        return static_cast<int>(sizeof(sockaddr_in6));
    // The 0 returned here is no usable length, so a caller passing it on to connect or bind should
    // have set a known family first.
    CORVAK_REPORT_MSG("0", "invalid family passed in");
    return 0;
}

void CSISocket::setFamily(sockaddr& addr, unsigned short family) {
    const int hostFamily = ps::hostFamily(family);
    // A family without a host counterpart is stored as given, so a later getSize reports it
    // instead of a wrong family slipping through unnoticed.
    addr.sa_family = static_cast<sa_family_t>(hostFamily < 0 ? family : hostFamily);
}
int CSISocket::getFamily(const sockaddr& addr) { return ps::windowsFamily(addr.sa_family); }

void CSISocket::setPort(sockaddr& addr, unsigned short port) {
    reinterpret_cast<sockaddr_in&>(addr).sin_port = htons(port);  // bytes 2-3 in every family
}
unsigned short CSISocket::getPort(const sockaddr& addr) { return ntohs(reinterpret_cast<const sockaddr_in&>(addr).sin_port); }

bool CSISocket::isLoopback(const sockaddr& addr) { return isLoopbackRecord(&addr); }

SLibString CSISocket::getipstring(const sockaddr& addr) {
    char buffer[1025] = {};
    if (addr.sa_family == AF_INET) {
        if (::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(addr).sin_addr, buffer, sizeof buffer) == nullptr)
            return SLibString();
        return libAscii(buffer);
    }
    // NI_NUMERICHOST keeps this from asking a name server. The call reads a whole IPv6 record from
    // addr, so the reference has to point into storage of that size. Unlike the IPv4 path, this
    // one overwrites the last error on success too.
    const int r = ::getnameinfo(&addr, sizeof(sockaddr_in6), buffer, sizeof buffer, nullptr, 0, NI_NUMERICHOST);
    ps::setLastError(ps::fromResolverError(r));
    return r == 0 ? libAscii(buffer) : SLibString();
}

SLibString CSISocket::appendPort(const SLibString& host, int port) { return appendPort(host, detail::libDecimal(port)); }

SLibString CSISocket::appendPort(const SLibString& host, const SLibString& port) {
    SLibString out;
    const LibText text = detail::textOf(host);
    if (isNumericIPv6(host) && (text.empty() || text[0] != '[')) {
        out = libAscii("[");
        out += host;
        out += libAscii("]:");
    } else {
        out = host;
        out += libAscii(":");
    }
    out += port;
    return out;
}

// ---- readiness ----

int CSISocket::isReadable(unsigned int s, long seconds) { return waitFor(s, POLLIN, seconds < 0 ? -1 : seconds * 1000); }

int CSISocket::isWriteable(unsigned int s, long seconds, long microseconds) {
    // poll counts in milliseconds, so anything under 1000 microseconds is cut off: 0 seconds and
    // 999 microseconds just looks and returns. Negative seconds wait without limit, whatever the
    // microseconds say.
    return waitFor(s, POLLOUT, seconds < 0 ? -1 : seconds * 1000 + microseconds / 1000);
}

// 1500 is split into 1 second and 500000 microseconds and joined again to 1500. A negative value
// stays negative through the split, -1 becoming 0 seconds and -1000 microseconds and then -1, so
// it waits without limit.
int CSISocket::isWriteableMS(unsigned int s, long ms) { return isWriteable(s, ms / 1000, (ms % 1000) * 1000); }

// ---- resolution ----

int CSISocket::gethostsbyname(const SAnsiString& name, std::unique_ptr<sockaddr_storage[]>& list, unsigned int& count) {
    // Both results are emptied first, so after a failure the caller holds a null list and a count
    // of 0.
    list.reset();
    count = 0;
#if defined(CORVAK_WIDE_UNITS)
    const SLibString libName = libFromBytes(static_cast<const char*>(name));
#else
    const SLibString libName = name;
#endif
    std::vector<sockaddr_storage> addresses;
    const int result = resolveOrdered(libName, 0, addresses);
    if (result != 0)
        return result;
    // An empty result is turned into an error, so a return of 0 promises at least one address.
    // connectMulti relies on that.
    if (addresses.empty())
        return ps::kWsaNotEnoughMemory;
    list = std::make_unique<sockaddr_storage[]>(addresses.size());
    std::copy(addresses.begin(), addresses.end(), list.get());
    count = static_cast<unsigned int>(addresses.size());
    return 0;
}

bool CSISocket::gethostbyname(const SLibString& name, unsigned short family, sockaddr_storage& addr, unsigned short n) {
    std::vector<sockaddr_storage> addresses;
    // n counts from 0 in the order built by ordered. When there are too few addresses the result
    // is false and addr stays untouched.
    if (resolveOrdered(name, family, addresses) != 0 || addresses.size() <= n)
        return false;
    addr = addresses[n];
    return true;
}

bool CSISocket::gethostbyname(const SLibString& name, unsigned short family, sockaddr& addr, unsigned short n) {
    sockaddr_storage full{};
    if (!gethostbyname(name, family, full, n))
        return false;
    const int size = getSize(reinterpret_cast<const sockaddr&>(full));
    // The caller's sockaddr has room for an IPv4 record only. A longer IPv6 record is reported,
    // and the copy below stays at the IPv4 size so that it does not write past addr.
    if (size > static_cast<int>(sizeof(sockaddr_in)))
        CORVAK_REPORT("sizeof(o_hostaddr) >= (*pAI)->ai_addrlen");
    std::memcpy(&addr, &full, sizeof(sockaddr_in));
    return true;
}

bool CSISocket::gethostbyname(const SLibString& name, unsigned long& addr, unsigned short n) {
    const std::vector<unsigned long> addresses = ipv4Addresses(resolverName(name));
    if (addresses.size() <= n)
        return false;
    addr = addresses[n];
    return true;
}

bool CSISocket::gethostbyname(const SLibString& name, SIArray<unsigned long>& addrs) {
    const std::vector<unsigned long> addresses = ipv4Addresses(resolverName(name));
    // Addresses are appended; entries already in addrs stay.
    for (unsigned long a : addresses)
        addrs.Add(a);
    return !addresses.empty();
}

bool CSISocket::gethostbyname(const SLibString& name, SLibString& canonical) { return getcanonicalname(name, canonical); }

int CSISocket::gethostbyname(SLibString& name) {
    const std::string host = localHostName();
    // The name of this machine could not be read. No lookup took place, so -1 stands apart from
    // the resolver's error numbers.
    if (host.empty())
        return -1;
    AddrInfoList list;
    const int result = lookup(host, AF_UNSPEC, AI_CANONNAME, list);
    if (result != 0)
        return result;
    // Without a canonical name the call still returns 0 and leaves name as the caller passed it,
    // so name should start with a sensible value.
    if (list.head != nullptr && list.head->ai_canonname != nullptr)
        name = libFromBytes(list.head->ai_canonname);
    return 0;
}

bool CSISocket::getcanonicalname(const SLibString& name, SLibString& canonical) {
    std::string lookupName = resolverName(name);
    sockaddr_storage first{};
    // A numeric address is first turned into a name by a reverse lookup, and that name is then
    // resolved forward for its canonical form. If the address has no name, getnameinfo hands back
    // its numeric text and the forward lookup runs on that.
    if (isNumericAddress(name) && gethostbyname(name, 0, first, 0)) {
        char buffer[1025] = {};
        const int r = ::getnameinfo(reinterpret_cast<const sockaddr*>(&first),
                                    static_cast<socklen_t>(getSize(reinterpret_cast<const sockaddr&>(first))), buffer,
                                    sizeof buffer, nullptr, 0, NI_NUMERICSERV);
        if (r == 0) {
            // Set before the forward lookup, so canonical can already hold this name when the
            // function returns false below.
            canonical = libFromBytes(buffer);
            lookupName = buffer;
        }
    }
    AddrInfoList list;
    if (lookup(lookupName, AF_UNSPEC, AI_CANONNAME, list) != 0 || list.head == nullptr)
        return false;
    canonical = libFromBytes(list.head->ai_canonname != nullptr ? list.head->ai_canonname : lookupName.c_str());
    return true;
}

bool CSISocket::getipaddresses(const SLibString& name, unsigned long family, SIArray<SLibString>& out) {
    std::vector<sockaddr_storage> addresses;
    if (resolveOrdered(name, static_cast<unsigned short>(family), addresses) != 0 || addresses.empty())
        return false;
    for (const auto& a : addresses)
        out.Add(getipstring(reinterpret_cast<const sockaddr&>(a)));
    return true;
}

bool CSISocket::getipaddresses(const SLibString& name, SIArray<SLibString>& out) { return getipaddresses(name, 0, out); }

bool CSISocket::getnthipstring(unsigned short n, SLibString& out) {
    // Goes by the canonical name of this machine, and n counts in the order built by ordered, so
    // loopback addresses appear only if there are no others.
    SLibString local;
    if (gethostbyname(local) != 0)
        return false;
    sockaddr_storage addr{};
    if (!gethostbyname(local, 0, addr, n))
        return false;
    out = getipstring(reinterpret_cast<const sockaddr&>(addr));
    return true;
}

bool CSISocket::getnthipnumeric(unsigned short n, unsigned long& addr) {
    // Indexes the plain IPv4 list, which keeps resolver order and loopback entries, so n need not
    // pick the address that getnthipstring gives for the same n.
    const std::vector<unsigned long> addresses = ipv4Addresses(localHostName());
    if (addresses.size() <= n)
        return false;
    addr = addresses[n];
    return true;
}

int CSISocket::gethostbyaddr(unsigned long addr, SLibString& name) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(static_cast<uint32_t>(addr));
    char buffer[1025] = {};
    // NI_NAMEREQD makes an address without a name an error. Without it the numeric text would come
    // back looking like a host name.
    const int r = ::getnameinfo(reinterpret_cast<const sockaddr*>(&a), sizeof a, buffer, sizeof buffer, nullptr, 0,
                                NI_NAMEREQD);
    if (r != 0) {
        const int error = ps::fromResolverError(r);
        ps::setLastError(error);
        trace(__LINE__, "CSISocket::gethostbyaddr: Cannot gethostbyaddr for %1, error code %2", addr, error);
        return error;
    }
    name = libFromBytes(buffer);
    return 0;
}

bool CSISocket::gethostnames(const SLibString& name, SISet<SLibString>& names) {
    const std::string host = name.isEmpty() ? localHostName() : resolverName(name);
    hostent entry{};
    hostent* result = nullptr;
    // The strings of entry live in this buffer, so it must last until the names have been copied
    // below. A host entry that does not fit makes the call fail, which ends as false.
    std::vector<char> scratch(8192);
    int error = 0;
    if (::gethostbyname_r(host.c_str(), &entry, scratch.data(), scratch.size(), &result, &error) != 0 ||
        result == nullptr)
        return false;
    names.insert(libFromBytes(result->h_name));
    bool alias = false;
    for (char** a = result->h_aliases; a != nullptr && *a != nullptr; ++a) {
        names.insert(libFromBytes(*a));
        alias = true;
    }
    // True means that at least one alias was found. With false, names may still have gained the
    // official name.
    return alias;
}

bool CSISocket::gethostnames(SISet<SLibString>& names) { return gethostnames(SLibString(), names); }

short CSISocket::getportbyname(const char* service, short defaultPort) {
    servent entry{};
    servent* result = nullptr;
    char scratch[1024];
    if (service == nullptr || ::getservbyname_r(service, nullptr, &entry, scratch, sizeof scratch, &result) != 0 ||
        result == nullptr)
        return defaultPort;
    // Ports above 32767 come back negative: 40000 reads as -25536. Casting to unsigned short, as
    // is_port_in_use does, restores the number.
    return static_cast<short>(ntohs(static_cast<uint16_t>(result->s_port)));
}

// ---- text tests ----

bool CSISocket::isNumericIPv4(const SLibString& text) {
    // Only the first character and the absence of a colon are tested, so "10.x" passes. For a real
    // syntax check use isValidIPAddrString.
    const LibText t = detail::textOf(text);
    return !t.empty() && t[0] >= '0' && t[0] <= '9' && t.find(SLibUnit(':')) == LibText::npos;
}
bool CSISocket::isNumericIPv6(const SLibString& text) {
    const LibText t = detail::textOf(text);
    const auto first = t.find(SLibUnit(':'));
    // Two colons are required so that "mail:25", a name with a port, is not taken for an address.
    // "[::1]" passes with its brackets.
    return first != LibText::npos && first < t.rfind(SLibUnit(':'));
}
bool CSISocket::isNumericAddress(const SLibString& text) { return isNumericIPv4(text) || isNumericIPv6(text); }
#if defined(CORVAK_WIDE_UNITS)
bool CSISocket::isNumericIPv4(const SAnsiString& text) { return isNumericIPv4(libFromBytes(static_cast<const char*>(text))); }
bool CSISocket::isNumericIPv6(const SAnsiString& text) { return isNumericIPv6(libFromBytes(static_cast<const char*>(text))); }
bool CSISocket::isNumericAddress(const SAnsiString& text) { return isNumericIPv4(text) || isNumericIPv6(text); }
#endif

bool CSISocket::isValidIPAddrString(const SLibString& text, unsigned long* addr) {
    in_addr a{};
    const std::string bytes = detail::hostBytes(text);
    // inet_addr's reading: 255.255.255.255 is its failure value, so it is not valid either.
    if (::inet_aton(bytes.c_str(), &a) == 0 || a.s_addr == INADDR_NONE)
        return false;
    // Given in host byte order. The short forms of inet_aton are accepted as well, so "127.1"
    // yields 127.0.0.1.
    if (addr != nullptr)
        *addr = ntohl(a.s_addr);
    return true;
}

bool CSISocket::isValidIPAddrString(const SLibString& text) {
    AddrInfoList list;
    // AI_NUMERICHOST allows literals only, so no name server is asked. IPv6 passes here too, but
    // without brackets, as the text does not go through resolverName.
    return lookup(detail::hostBytes(text), AF_UNSPEC, AI_NUMERICHOST, list) == 0 && list.head != nullptr;
}

bool CSISocket::isLoopbackIPv4(const SLibString& text) {
    sockaddr_storage a{};
    return gethostbyname(text, ps::kFamilyInet, a, 0) && isLoopback(reinterpret_cast<const sockaddr&>(a));
}
bool CSISocket::isLoopbackIPv6(const SLibString& text) {
    sockaddr_storage a{};
    return gethostbyname(text, ps::kFamilyInet6, a, 0) && isLoopback(reinterpret_cast<const sockaddr&>(a));
}

bool CSISocket::splitNamePort(const SLibString& text, SLibString& host, int& port) {
    return splitNamePortDetailed(text, host, port) == splitOK;
}

CSISocket::_splitNamePort_RC CSISocket::splitNamePortDetailed(const SLibString& text, SLibString& host, int& port) {
    SLibString prefix;
    SLibString target;
    SocksHelpers::SplitURI(text, prefix, target);
    const LibText rest = detail::textOf(target);
    // -1 stands for "no port given" and remains so on every path that finds none.
    port = -1;
    const auto colon = SLibUnit(':');
    // Splits at position at: host := the left part, port := the number after it.
    auto splitAt = [&](std::size_t at, LibText& left) -> bool {
        // The left part is stored before the port is checked, so callers can still return a host
        // together with splitBadPort.
        left = rest.substr(0, at);
        port = portOf(rest.substr(at + 1));
        return port != -1;
    };
    const auto firstColon = rest.find(colon);
    if (firstColon == LibText::npos) {
        host = target;
        return splitOK;
    }
    // A single colon can only separate the port: "mail:25" gives "mail" and 25, while "mail:"
    // gives the host "mail" with splitBadPort.
    if (firstColon == rest.rfind(colon)) {
        LibText left;
        const bool ok = splitAt(firstColon, left);
        host = detail::libOf(left);
        return ok ? splitOK : splitBadPort;
    }
    const auto close = rest.find(SLibUnit(']'));
    if (close != LibText::npos) {
        // Starts as the whole text for the case without a port. In "[::1]:25" the bracket closes
        // at 4 and the port colon is at 5, so left becomes "[::1]" and the host "::1". "[::1]"
        // alone gives the same host with port -1.
        LibText left = rest;
        const auto portColon = rest.find(colon, close);
        if (portColon != LibText::npos && !splitAt(portColon, left)) {
            host = detail::libOf(left);
            return splitBadPort;
        }
        const auto leftClose = left.find(SLibUnit(']'));
        if (!left.empty() && left[0] == '[') {
            if (leftClose == LibText::npos)
                return splitBadBrackets;
            host = detail::libOf(left.substr(1, leftClose - 1));
            return splitOK;
        }
        // A closing bracket without an opening one at the start, as in "::1]:25". host is left
        // untouched, but port already holds 25, so callers have to look at the return code first.
        if (leftClose != LibText::npos)
            return splitBadBrackets;
        host = detail::libOf(left);
        return splitOK;
    }
    auto mark = rest.find(SLibUnit('%'));
    if (mark == LibText::npos)
        mark = rest.find(SLibUnit('.'));
    const auto portColon = mark == LibText::npos ? LibText::npos : rest.find(colon, mark);
    if (portColon == LibText::npos) {
        host = target;
        return rest.find(SLibUnit('[')) != LibText::npos ? splitBadBrackets : splitOK;
    }
    LibText left;
    const bool ok = splitAt(portColon, left);
    host = detail::libOf(left);
    return ok ? splitOK : splitBadPort;
}

bool CSISocket::matchhosts(const SLibString& a, const SLibString& b, int defaultPort, bool* sameShortName) {
    // Reset before the first return, so the flag never carries over a value from an earlier call.
    if (sameShortName != nullptr)
        *sameShortName = false;
    SLibString hostA, hostB;
    int portA = -1, portB = -1;
    (void)splitNamePortDetailed(a, hostA, portA);
    (void)splitNamePortDetailed(b, hostB, portB);
    const bool portsAgree =
        portA == portB || ((portA == -1 || portA == defaultPort) && (portB == -1 || portB == defaultPort));
    if (!portsAgree)
        return false;
    for (SLibString* host : {&hostA, &hostB}) {
        const LibText t = detail::textOf(*host);
        // A loopback spelling is replaced by this machine's own name, so "localhost" can match the
        // name other machines use for it.
        if (detail::equalsNoCase(t, "localhost") || detail::equalsNoCase(t, "127.0.0.1") || detail::equalsNoCase(t, "::1")) {
            SLibString local;
            if (gethostbyname(local) == 0)
                *host = local;
        }
        SLibString canonical;
        // When no canonical name is found the text stays as it is, and the comparison goes on with
        // that.
        if (getcanonicalname(*host, canonical))
            *host = canonical;
    }
    if (hostA.compareNoCase(hostB) == 0)
        return true;
    const LibText ta = detail::textOf(hostA);
    const LibText tb = detail::textOf(hostB);
    // Names that differ in their first label are rejected without comparing addresses.
    // "mail.a.example" and "mail.b.example" share "mail", so the flag is set and the addresses
    // decide; it can thus be true although the result is false. If either side is numeric there is
    // no short name, and the addresses decide alone.
    if (!hostIsNumeric(ta) && !hostIsNumeric(tb)) {
        SLibString shortA = detail::libOf(ta.substr(0, ta.find(SLibUnit('.'))));
        SLibString shortB = detail::libOf(tb.substr(0, tb.find(SLibUnit('.'))));
        if (shortA.compareNoCase(shortB) != 0)
            return false;
        if (sameShortName != nullptr)
            *sameShortName = true;
    }
    const std::vector<sockaddr_storage> addressesA = allAddresses(hostA);
    const std::vector<sockaddr_storage> addressesB = allAddresses(hostB);
    // One address in common is enough; the lists need not be equal.
    for (const auto& x : addressesA)
        for (const auto& y : addressesB)
            if (sameAddress(x, y))
                return true;
    return false;
}

// ---- connections ----

int CSISocket::connectMulti(const SLibString& name, unsigned short port, unsigned int& s, unsigned short& family) {
    std::unique_ptr<sockaddr_storage[]> list;
    unsigned int count = 0;
    const int resolved = gethostsbyname(SAnsiString(detail::hostBytes(name).c_str()), list, count);
    if (resolved != 0)
        return resolved;
    int result = 0;
    for (unsigned int i = 0; i < count; ++i) {
        sockaddr& addr = reinterpret_cast<sockaddr&>(list[i]);
        // The resolved records carry no port of their own, as lookup asks for no service, so it is
        // filled in for each address.
        setPort(addr, port);
        const unsigned int candidate = socket(getFamily(addr), SOCK_STREAM, 0);
        if (candidate == kInvalidSocket) {
            result = getLastError();
            continue;
        }
        // Set before the attempt, so after a failure family holds the last one tried. s is written
        // only on success, and the caller then owns that socket.
        family = static_cast<unsigned short>(getFamily(addr));
        if (connect(candidate, &addr, getSize(addr)) == 0) {
            s = candidate;
            return 0;
        }
        // Saved before close, which may set a last error of its own, and put back afterwards. The
        // caller thus finds the reason of the last failed attempt both in the result and in
        // getLastError.
        result = getLastError();
        (void)close(candidate);
        ps::setLastError(result);
    }
    return result;
}

int CSISocket::connectMulti(const SLibString& name, unsigned short port, unsigned int& s) {
    unsigned short family = 0;
    return connectMulti(name, port, s, family);
}

int CSISocket::connectEx(unsigned int s, const SLibString& name, unsigned short port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    unsigned long numeric = 0;
    // A literal is tried first and needs no lookup. Both ways deliver the address in host byte
    // order, hence the htonl in either branch. This overload handles IPv4 alone.
    if (isValidIPAddrString(name, &numeric)) {
        a.sin_addr.s_addr = htonl(static_cast<uint32_t>(numeric));
    } else if (gethostbyname(name, numeric, 0)) {
        a.sin_addr.s_addr = htonl(static_cast<uint32_t>(numeric));
    } else {
        trace(__LINE__, "CSISocket::connectEx: Cannot gethostbyname for %1", name);
        return -1;
    }
    return connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a);
}

int CSISocket::connectEx(unsigned int s, const SLibString& name, unsigned short port, unsigned short family) {
    sockaddr_storage a{};
    // Takes the first resolved address only. With family 0 that is an IPv4 address whenever a
    // non-loopback one exists, so s must have been created for the family that comes out here.
    if (!gethostbyname(name, family, a, 0)) {
        trace(__LINE__, "CSISocket::connectEx: Cannot gethostbyname for %1", name);
        return -1;
    }
    sockaddr& addr = reinterpret_cast<sockaddr&>(a);
    setPort(addr, port);
    return connect(s, &addr, getSize(addr));
}

bool CSISocket::connectNonBlocking(unsigned int s, sockaddr* addr, int len, short waitSeconds, short maxRetries) {
    // Every failed attempt costs one retry and a one-second sleep, the last one included. With
    // maxRetries 2 the counter goes 1, 2, 3 and the third failure ends the loop, so there are
    // maxRetries + 1 attempts. -1 sets no limit for refused or timed-out attempts.
    int retries = 0;
    for (;;) {
        bool connected = false;
        bool failed = false;
        bool refused = false;
        if (connect(s, addr, len) == 0) {
            connected = true;
        } else {
            const int error = getLastError();
            if (error == ps::kWsaEwouldblock || error == ps::kWsaEinprogress) {
                // A refused connect makes the socket writable too, so the pending error decides. A
                // timeout and a refusal are both treated as refused and tried again.
                if (isWriteable(s, waitSeconds, 0) == 1 && connectSucceeded(s))
                    connected = true;
                else
                    refused = true;
            } else if (error == ps::kWsaEintr || error == ps::kWsaEconnrefused) {
                refused = true;
            } else {
                trace(__LINE__, "CSISocket::connectNonBlocking failing: %s", getLastErrorStr());
                refused = true;
                // Errors other than pending, interrupted or refused are final: the function
                // returns false after this round, whatever maxRetries allows.
                failed = true;
            }
        }
        if (refused) {
            trace(__LINE__, "CSISocket::connectNonBlocking() connection refused '%s' and doing retry number %d",
                  getLastErrorStr(), retries);
            CSIProcess::SecSleep(1);
            ++retries;
        }
        if (connected && !failed)
            return true;
        if (failed)
            return false;
        if (maxRetries != -1 && retries > maxRetries)
            return false;
    }
}

bool CSISocket::is_port_in_use(const char* service, unsigned short port) { return is_port_in_use(true, service, port); }

bool CSISocket::is_port_in_use(bool alsoIPv6, const char* service, unsigned short port) {
    if (service != nullptr) {
        const short known = getportbyname(service, 0);
        // A known service name overrides the port argument; an unknown one leaves it in force.
        if (known != 0)
            port = static_cast<unsigned short>(known);
    }
    // Binding to port 0 asks the system for some free port, so a test with it would say nothing.
    if (port == 0)
        return false;
    for (int family : {ps::kFamilyInet, ps::kFamilyInet6}) {
        if (family == ps::kFamilyInet6 && !alsoIPv6)
            break;
        const unsigned int s = socket(family, SOCK_STREAM, 0);
        // A family the host does not offer is skipped and does not count as a port in use.
        if (s == kInvalidSocket)
            continue;
        sockaddr_storage a{};
        sockaddr& addr = reinterpret_cast<sockaddr&>(a);
        // The order matters: setAny chooses the record by its family and clears the IPv6 port, so
        // the family goes first and the port last.
        setFamily(addr, static_cast<unsigned short>(family));
        setAny(addr);
        setPort(addr, port);
        if (family == ps::kFamilyInet6) {
            const int only = 1;  // the IPv6 test covers IPv6 alone
            (void)::setsockopt(fd(s), IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
        }
        // Every bind failure counts as in use, including a refused permission for a low port. The
        // socket never listens and is closed at once, so the test does not hold the port itself.
        const bool inUse = bind(s, &addr, getSize(addr)) != 0;
        (void)close(s);
        if (inUse)
            return true;
    }
    return false;
}

namespace {
// One started connection of ping. It owns its socket and closes it on every way out, so copying is
// deleted to avoid closing a descriptor twice. server points into the caller's list, which must
// not lose elements while probes exist.
struct Probe {
    unsigned int socket = CSISocket::kInvalidSocket;
    sockaddr_storage address{};
    int error = 0;
    CSISocket::ServerToPing* server = nullptr;
    Probe() = default;
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;
    ~Probe() {
        if (socket != CSISocket::kInvalidSocket)
            (void)CSISocket::close(socket);
    }
};
} // namespace

void CSISocket::ping(std::list<ServerToPing>& servers, short seconds) {
    // Works in two passes: the first starts a non-blocking connect for each server, the second
    // collects the outcomes. The connections therefore progress side by side, and the whole wait
    // stays near one time limit instead of one per server.
    std::vector<std::unique_ptr<Probe>> probes;
    for (ServerToPing& server : servers) {
        auto probe = std::make_unique<Probe>();
        probe->server = &server;
        bool won = false;
        for (const Address& address : server.getAddresses()) {
            const SLibString host = libFromBytes(static_cast<const char*>(address.host));
            sockaddr_storage a{};
            if (!gethostbyname(host, static_cast<unsigned short>(address.family), a, 0)) {
                trace(__LINE__, "CSISocket::connectEx: Cannot gethostbyname for %1", host);
                trace(__LINE__, "CSISocket::ping - Couldn't init address for hostname %1 and family %d", host,
                      address.family);
                continue;
            }
            setPort(reinterpret_cast<sockaddr&>(a), static_cast<unsigned short>(address.port));
            const unsigned int s = socket(getFamily(reinterpret_cast<sockaddr&>(a)), SOCK_STREAM, 0);
            if (s == kInvalidSocket) {
                trace(__LINE__, "CSISocket::ping - Couldn't create socket for hostname %1 and family %d", host,
                      address.family);
                continue;
            }
            (void)::fcntl(fd(s), F_SETFL, ::fcntl(fd(s), F_GETFL) | O_NONBLOCK);
            // From here on the probe closes the socket. The first address that resolves and gets a
            // socket is used; later ones are not tried, even if this connect fails.
            probe->socket = s;
            probe->address = a;
            server.setPingedAddress(address);
            won = true;
            break;
        }
        if (!won) {
            trace(__LINE__, "CSISocket::ping - Couldn't resolve hostname for %1", server.getHost());
            server.m_reachable = false;
            continue;
        }
        const sockaddr& addr = reinterpret_cast<const sockaddr&>(probe->address);
        // A connect that succeeds at once needs no waiting, so the probe is dropped and its socket
        // closed at the end of this round.
        if (connect(probe->socket, &addr, getSize(addr)) == 0) {
            server.m_reachable = true;
            continue;
        }
        // Kept per probe, because the connects that follow overwrite the thread's last error.
        probe->error = getLastError();
        probes.push_back(std::move(probe));
    }
    // The clock starts after all connects are under way, so name lookups do not use up the budget.
    // A steady clock is not disturbed when the system time is set.
    const auto start = std::chrono::steady_clock::now();
    const long budget = static_cast<long>(seconds) * 1000;
    for (auto& probe : probes) {
        const long elapsed = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        // All probes share the budget: with 2 seconds, a first wait of 1500 ms leaves 500 ms for
        // the next. At 0 the wait becomes a mere look, so a connection that was completed
        // meanwhile still counts as reachable. A negative seconds value also ends up as 0.
        const long remaining = elapsed >= budget ? 0 : budget - elapsed;
        bool reachable = false;
        if (probe->error == ps::kWsaEwouldblock || probe->error == ps::kWsaEinprogress) {
            reachable = isWriteable(probe->socket, remaining / 1000, (remaining % 1000) * 1000) == 1 &&
                        connectSucceeded(probe->socket);
        } else if (probe->error != ps::kWsaEintr && probe->error != ps::kWsaEconnrefused) {
            trace(__LINE__, "CSISocket::connectNonBlocking failing: %s", getLastErrorStr());
        }
        probe->server->m_reachable = reachable;
    }
}

// ---- errors ----

SLibString CSISocket::getErrorStr(int code) {
    // Covers resolver errors by their Windows numbers. Ordinary socket errors fall to the default
    // text, so for those getLastErrorStr tells more, as it keeps the number.
    switch (code) {
    case 8: return libAscii("error number EAI_MEMORY");
    case 10022: return libAscii("error number EAI_BADFLAGS");
    case 10044: return libAscii("error number EAI_SOCKTYPE");
    case 10047: return libAscii("error number EAI_FAMILY");
    case 10109: return libAscii("error number EAI_SERVICE");
    case 11001: return libAscii("error number EAI_NONAME");
    case 11002: return libAscii("error number EAI_AGAIN");
    case 11003: return libAscii("error number EAI_FAIL");
    default: return libAscii("unknown error!");
    }
}

SLibString CSISocket::getLastErrorStr() { return libAscii("WSA") + detail::libDecimal(getLastError()); }

} // namespace CORVAK_NAMESPACE

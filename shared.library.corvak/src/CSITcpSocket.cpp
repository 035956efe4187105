// CSITcpSocket.cpp — TCP client connections with an optional TLS layer (OpenSSL).
//
// The server of a TLS connection is judged by one check: the certificate it presents must equal
// the pinned local certificate file. No chain is verified, since the pinned file is the trust;
// the protocol floor is TLS 1.2.
#include <corvak/CSISocket.h>
#include <corvak/CSITcpSocket.h>
#include <corvak/STrace.h>
#include <corvak/SharedLibrary.h>

#include "HostText.h"
#include "LibAssert.h"
#include "NetText.h"
#include "WideText.h"

#include <platform/HostPath.h>
#include <platform/Sockets.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <fcntl.h>
#include <netdb.h>
#include <pthread.h>
#include <signal.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

namespace CORVAK_NAMESPACE {
namespace {

namespace ps = platform::sockets;
constexpr const char* kSource = "csitcpsocket";
// The longest AbortSocket waits for the peer to close its side.
constexpr int kDrainLimitMs = 2000;

void trace(int line, const char* text) {
    if (CORVAK_TRACE_ON(0, kSource, line))
        STraceObj(0, kSource, line, 0)(text);
}

// Holds SIGPIPE back on this thread while a TLS call writes to a socket whose peer may have
// gone (the write fails instead), and consumes a SIGPIPE raised meanwhile. The library leaves
// the process's own disposition alone.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigset_t pipeOnly;
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeOnly, &m_previous);
    }
    ~SigpipeGuard() {
        if (!m_wasPending) {
            sigset_t pipeOnly;
            sigemptyset(&pipeOnly);
            sigaddset(&pipeOnly, SIGPIPE);
            const timespec none{0, 0};
            while (sigtimedwait(&pipeOnly, nullptr, &none) > 0) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    sigset_t m_previous;
    bool m_wasPending = false;
};

// Waits until the socket is ready for events or the deadline passes (none: no deadline): 1
// ready, 0 timed out, -1 error. An interrupted wait goes on with the time left.
int waitUntil(int socket, short events, const std::optional<std::chrono::steady_clock::time_point>& deadline) {
    for (;;) {
        int timeoutMs = -1;
        if (deadline) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now()).count();
            timeoutMs = left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
        }
        pollfd p{socket, events, 0};
        const int r = ::poll(&p, 1, timeoutMs);
        if (r >= 0)
            return r > 0 ? 1 : 0;
        if (errno != EINTR)
            return -1;
    }
}

struct SslCtxFree {
    void operator()(SSL_CTX* c) const noexcept { SSL_CTX_free(c); }
};
struct SslFree {
    void operator()(SSL* s) const noexcept { SSL_free(s); }
};
struct X509Free {
    void operator()(X509* x) const noexcept { X509_free(x); }
};
struct FileClose {
    void operator()(FILE* f) const noexcept { std::fclose(f); }
};

// The pinned certificate: "certificate.crt" in the folder of the shared libraries. Without that
// folder (or with a relative one) there is no pin: a name relative to the current folder could
// name anyone's file. Empty then.
std::filesystem::path pinnedCertificatePath() {
    const std::wstring path = detail::wideOf(CSharedLibrary::DllName2FileName(SWCharString(u"dest_DididazEnterprise*")));
    const auto slash = path.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
    const bool absolute = !folder.empty() && (folder[0] == L'\\' || folder[0] == L'/' ||
                                              (folder.size() >= 2 && folder[1] == L':'));
    if (!absolute)
        return {};
    return platform::toHostPath(folder + L"certificate.crt");
}

} // namespace

struct CSITcpSocket::TlsState {
    std::unique_ptr<SSL_CTX, SslCtxFree> context;
    std::unique_ptr<SSL, SslFree> connection;
    std::unique_ptr<X509, X509Free> serverCertificate;
};

CSITcpSocket::CSITcpSocket(SAnsiString host, unsigned short port) : m_host(std::move(host)), m_port(port) {}

CSITcpSocket::~CSITcpSocket() {
    if (m_socket != -1)
        (void)CSISocket::close(static_cast<unsigned int>(m_socket));
    releaseTls();
}

void CSITcpSocket::releaseTls() noexcept { m_tls.reset(); }

ssl_ctx_st* CSITcpSocket::InitCTX() {
    static std::once_flag started;
    std::call_once(started, [] {
        trace(__LINE__, "Inside Init CTX ");
        OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    });
    const SSL_METHOD* method = TLS_client_method();
    if (method == nullptr) {
        trace(__LINE__, "SSLv23_method is NULL");
        return nullptr;
    }
    SSL_CTX* context = SSL_CTX_new(method);
    if (context == nullptr) {
        trace(__LINE__, "Init CTX failed");
        return nullptr;
    }
    if (SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1) {
        SSL_CTX_free(context);
        trace(__LINE__, "Init CTX failed");
        return nullptr;
    }
    return context;
}

bool CSITcpSocket::TcpOpen(const char* service) {
    servent entry{};
    servent* result = nullptr;
    char scratch[1024];
    if (service == nullptr || ::getservbyname_r(service, "tcp", &entry, scratch, sizeof scratch, &result) != 0 ||
        result == nullptr)
        return false;
    m_port = ntohs(static_cast<uint16_t>(result->s_port));
    return TcpOpen(false);
}

bool CSITcpSocket::TcpOpen(bool ssl) {
    if (m_socket != -1)
        AbortSocket();
    if (!m_buffer)
        m_buffer = std::make_unique<char[]>(kBufferSize);
    std::unique_ptr<sockaddr_storage[]> list;
    unsigned int count = 0;
    if (CSISocket::gethostsbyname(m_host, list, count) != 0)
        return false;
    m_ssl = ssl;
    for (unsigned int i = 0; i < count; ++i) {
        sockaddr& addr = reinterpret_cast<sockaddr&>(list[i]);
        CSISocket::setPort(addr, m_port);
        const unsigned int s = CSISocket::socket(CSISocket::getFamily(addr), SOCK_STREAM, 0);
        if (s == CSISocket::kInvalidSocket)
            return false;
        if (CSISocket::connect(s, &addr, CSISocket::getSize(addr)) != 0) {
            (void)CSISocket::close(s);
            continue;
        }
        if (ssl) {
            auto tls = std::make_unique<TlsState>();
            auto fail = [&](const char* text) {
                trace(__LINE__, text);
                (void)CSISocket::close(s);
                return false;
            };
            tls->context.reset(InitCTX());
            if (!tls->context)
                return fail("InitCTX is NULL");
            tls->connection.reset(SSL_new(tls->context.get()));
            if (!tls->connection)
                return fail("SSL_new is NULL");
            if (SSL_set_fd(tls->connection.get(), static_cast<int>(s)) != 1 || SSL_connect(tls->connection.get()) != 1)
                return fail("SSL connection not established");
            tls->serverCertificate.reset(SSL_get1_peer_certificate(tls->connection.get()));
            if (!tls->serverCertificate)
                return fail("Server Certificate fail");
            std::unique_ptr<FILE, FileClose> file(std::fopen(pinnedCertificatePath().c_str(), "r"));
            if (!file)
                return fail("Unable to open file");
            std::unique_ptr<X509, X509Free> pinned(PEM_read_X509(file.get(), nullptr, nullptr, nullptr));
            if (!pinned)
                return fail("Unable to parse certificate");
            if (X509_cmp(tls->serverCertificate.get(), pinned.get()) != 0)
                return fail("Certificate does not match");
            // From here on the socket does not block: a TLS read or write that needs more from
            // the peer returns, so the caller's time-outs hold over the protocol's own records.
            const int flags = ::fcntl(static_cast<int>(s), F_GETFL);
            if (flags == -1 || ::fcntl(static_cast<int>(s), F_SETFL, flags | O_NONBLOCK) == -1)
                return fail("SSL connection not established");
            m_tls = std::move(tls);
        }
        m_socket = static_cast<int>(s);
        m_available = 0;
        m_readPosition = m_buffer.get();
        return true;
    }
    return false;
}

bool CSITcpSocket::Send(const char* data, unsigned int length, int seconds) {
    if (m_socket == -1)
        return false;
    while (length > 0) {
        if (CSISocket::isWriteable(static_cast<unsigned int>(m_socket), seconds, 0) < 1) {
            AbortSocket();
            return false;
        }
        const int chunk = static_cast<int>(std::min<unsigned int>(length, 1u << 30));
        int written;
        if (m_tls) {
            const SigpipeGuard guard;
            written = SSL_write(m_tls->connection.get(), data, chunk);
            if (written <= 0) {
                // Not written yet: the same bytes are written again once the socket is ready.
                const int error = SSL_get_error(m_tls->connection.get(), written);
                if (error == SSL_ERROR_WANT_WRITE)
                    continue;
                if (error == SSL_ERROR_WANT_READ) {
                    if (CSISocket::isReadable(static_cast<unsigned int>(m_socket), seconds) == 1)
                        continue;
                    AbortSocket();
                    return false;
                }
            }
        } else {
            // Only what the socket takes now: a block larger than its buffers waits for room
            // in the writability wait above, within the time-out.
            written = CSISocket::send(static_cast<unsigned int>(m_socket), data, chunk, MSG_DONTWAIT);
            if (written == -1 && (CSISocket::getLastError() == ps::kWsaEintr ||
                                  CSISocket::getLastError() == ps::kWsaEwouldblock))
                continue;
        }
        if (written <= 0) {
            AbortSocket();
            return false;
        }
        data += written;
        length -= static_cast<unsigned int>(written);
    }
    return true;
}

bool CSITcpSocket::SendString(const char* text, int seconds) {
    return Send(text, static_cast<unsigned int>(std::strlen(text)), seconds);
}

int CSITcpSocket::receive(char* into, int length) {
    for (;;) {
        const int n = CSISocket::recv(static_cast<unsigned int>(m_socket), into, length, 0);
        if (n == -1 && CSISocket::getLastError() == ps::kWsaEintr)
            continue;
        return n;
    }
}

bool CSITcpSocket::GetData(int seconds, bool abortOnTimeout) {
    if (m_socket == -1)
        return false;
    if (m_available > 0)
        return true;
    if (m_tls)
        return getTlsData(seconds, abortOnTimeout);
    // Bytes already queued are taken without a wait; only an empty queue waits.
    int n = CSISocket::recv(static_cast<unsigned int>(m_socket), m_buffer.get(), static_cast<int>(kBufferSize),
                            MSG_DONTWAIT);
    if (n == 0 || (n < 0 && CSISocket::getLastError() != ps::kWsaEwouldblock &&
                   CSISocket::getLastError() != ps::kWsaEintr)) {
        AbortSocket();
        return false;
    }
    if (n < 0) {
        if (CSISocket::isReadable(static_cast<unsigned int>(m_socket), seconds) != 1) {
            if (abortOnTimeout)
                AbortSocket();
            return false;
        }
        n = receive(m_buffer.get(), static_cast<int>(kBufferSize));
        if (n <= 0) {
            AbortSocket();
            return false;
        }
    }
    m_available = n;
    m_readPosition = m_buffer.get();
    return true;
}

// A TLS read within the time-out. The socket shows readable also for records that carry no
// data (session tickets, key updates) and for part of a record; the read then wants more and
// the wait goes on with the time left.
bool CSITcpSocket::getTlsData(int seconds, bool abortOnTimeout) {
    SSL* connection = m_tls->connection.get();
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (seconds >= 0)
        deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // Bytes the TLS layer has already decrypted need no wait on the socket.
    short waitFor = SSL_pending(connection) > 0 ? 0 : POLLIN;
    for (;;) {
        if (waitFor != 0) {
            const int ready = waitUntil(m_socket, waitFor, deadline);
            if (ready != 1) {
                if (abortOnTimeout)
                    AbortSocket();
                return false;
            }
        }
        const int n = SSL_read(connection, m_buffer.get(), static_cast<int>(kBufferSize));
        if (n > 0) {
            m_available = n;
            m_readPosition = m_buffer.get();
            return true;
        }
        const int error = SSL_get_error(connection, n);
        if (error == SSL_ERROR_WANT_READ) {
            waitFor = POLLIN;
        } else if (error == SSL_ERROR_WANT_WRITE) {
            waitFor = POLLOUT;
        } else {
            AbortSocket();
            return false;
        }
    }
}

bool CSITcpSocket::GetBuffer(unsigned int count, void* out, int seconds) {
    char* into = static_cast<char*>(out);
    unsigned int wanted = count;
    while (wanted > 0) {
        if (!GetData(seconds, true))
            return false;
        const unsigned int take = std::min<unsigned int>(wanted, static_cast<unsigned int>(m_available));
        std::memcpy(into, m_readPosition, take);
        into += take;
        m_readPosition += take;
        m_available -= static_cast<int>(take);
        wanted -= take;
    }
    *into = '\0';
    return true;
}

bool CSITcpSocket::GetLine(char* out, int seconds) {
    if (!GetData(seconds, true))
        return false;
    // Bytes move in runs up to the next line feed; a line feed ends the line only right after a
    // carriage return (which may have come with an earlier read), else it is an ordinary byte.
    unsigned int taken = 0;
    for (;;) {
        while (m_available > 0) {
            const auto available = static_cast<unsigned int>(m_available);
            const char* lineFeed = static_cast<const char*>(std::memchr(m_readPosition, '\n', available));
            const unsigned int run = lineFeed != nullptr ? static_cast<unsigned int>(lineFeed - m_readPosition) : available;
            if (taken + run >= kMaxLine) {
                AbortSocket();
                return false;
            }
            std::memcpy(out + taken, m_readPosition, run);
            taken += run;
            m_readPosition += run;
            m_available -= static_cast<int>(run);
            if (lineFeed == nullptr)
                break;
            ++m_readPosition;
            --m_available;
            if (taken > 0 && out[taken - 1] == '\r') {
                out[taken] = '\0';
                return true;
            }
            if (taken + 1 >= kMaxLine) {
                AbortSocket();
                return false;
            }
            out[taken++] = '\n';
        }
        if (!GetData(seconds, true))
            return false;
    }
}

void CSITcpSocket::AbortSocket() {
    if (m_socket != -1) {
        const auto s = static_cast<unsigned int>(m_socket);
        if (m_tls && m_tls->connection) {
            const SigpipeGuard guard;
            (void)SSL_shutdown(m_tls->connection.get());
        }
        (void)CSISocket::shutdown(s, SHUT_WR);
        // Drain until the peer closes, an error, or the time limit: a peer that keeps its side
        // open does not hold the caller.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainLimitMs);
        char scratch[256];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                break;
            pollfd p{m_socket, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0)
                break;
            if (CSISocket::recv(s, scratch, sizeof scratch, 0) <= 0)
                break;
        }
        (void)CSISocket::close(s);
        m_socket = -1;
    }
    releaseTls();
    m_buffer.reset();
    m_readPosition = nullptr;
}

} // namespace CORVAK_NAMESPACE

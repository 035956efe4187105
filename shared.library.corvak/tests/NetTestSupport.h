// NetTestSupport.h — real loopback peers for the socket, TCP, TLS and console tests: a listener
// on 127.0.0.1 or ::1 whose thread serves one connection with a given function, a self-signed
// certificate made with OpenSSL, and a TLS server over the same listener.
#pragma once

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace nettest {

// Whether this machine can listen on ::1.
inline bool haveIPv6Loopback() {
    const int s = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (s < 0)
        return false;
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    const bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// A listening socket on the loopback address of a host family, on a port of its choosing.
class Listener {
public:
    explicit Listener(int family = AF_INET) : m_family(family) {
        m_fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_storage s{};
        socklen_t len;
        if (family == AF_INET6) {
            auto& a = reinterpret_cast<sockaddr_in6&>(s);
            a.sin6_family = AF_INET6;
            a.sin6_addr = in6addr_loopback;
            len = sizeof a;
        } else {
            auto& a = reinterpret_cast<sockaddr_in&>(s);
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            len = sizeof a;
        }
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&s), len) != 0 || ::listen(m_fd, 8) != 0)
            ADD_FAILURE() << "listener: " << std::strerror(errno);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&s), &len);
        m_port = ntohs(reinterpret_cast<sockaddr_in&>(s).sin_port);
    }
    ~Listener() { close(); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    unsigned short port() const { return m_port; }
    int fd() const { return m_fd; }
    const char* host() const { return m_family == AF_INET6 ? "::1" : "127.0.0.1"; }
    // Accepts one connection within timeoutMs; -1 when none came.
    int acceptOne(int timeoutMs = 10000) const {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return -1;
        return ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
    void close() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_family;
    int m_fd = -1;
    unsigned short m_port = 0;
};

// A port on which nothing listens (bound once, then released).
inline unsigned short closedPort(int family = AF_INET) {
    Listener l(family);
    const unsigned short p = l.port();
    l.close();
    return p;
}

inline bool sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Serves one connection of the listener on a thread with serve(fd), then closes it.
class OneConnectionServer {
public:
    OneConnectionServer(Listener& listener, std::function<void(int)> serve)
        : m_thread([&listener, serve = std::move(serve)] {
              const int c = listener.acceptOne();
              if (c < 0)
                  return;
              serve(c);
              ::close(c);
          }) {}
    ~OneConnectionServer() { m_thread.join(); }

private:
    std::thread m_thread;
};

// A self-signed certificate and its key (P-256), made at test time.
struct TestCertificate {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    explicit TestCertificate(const char* commonName = "localhost") {
        key = EVP_EC_gen("P-256");
        cert = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), 0);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        X509_sign(cert, key, EVP_sha256());
    }
    ~TestCertificate() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    TestCertificate(const TestCertificate&) = delete;
    TestCertificate& operator=(const TestCertificate&) = delete;
    std::string pem() const {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, cert);
        char* data = nullptr;
        const long n = BIO_get_mem_data(bio, &data);
        std::string out(data, static_cast<std::size_t>(n));
        BIO_free(bio);
        return out;
    }
};

// Runs the server side of TLS on an accepted connection; serve gets the TLS object.
inline void serveTls(int fd, const TestCertificate& certificate, const std::function<void(SSL*)>& serve,
                     int maxVersion = 0) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (maxVersion != 0) {
        // An old server: the protocol cap, and the security level that lets OpenSSL speak it.
        SSL_CTX_set_security_level(context, 0);
        SSL_CTX_set_min_proto_version(context, 0);
        SSL_CTX_set_max_proto_version(context, maxVersion);
    }
    SSL_CTX_use_certificate(context, certificate.cert);
    SSL_CTX_use_PrivateKey(context, certificate.key);
    SSL* ssl = SSL_new(context);
    // The client may close first (a refused certificate): the server's writes then fail.
    std::signal(SIGPIPE, SIG_IGN);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
        serve(ssl);
        SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    SSL_CTX_free(context);
}

inline bool sslWriteAll(SSL* ssl, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const int n = SSL_write(ssl, bytes.data() + sent, static_cast<int>(bytes.size() - sent));
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace nettest

// TCP lines and TLS reads beside the raw calls on the same loopback data: CSITcpSocket::GetLine
// over 20,000 lines of 64 bytes beside a recv loop that splits the same lines at CR LF into the
// same line buffer (memchr for the line feeds, as GetLine does); a TLS connect with the certificate pin and a 1 MiB read through
// CSITcpSocket beside raw OpenSSL doing the same connect, certificate comparison and reads.
// A server thread of this program serves each connection; both sides count what they got.
#include <corvak/CSISocket.h>
#include <corvak/CSITcpSocket.h>

#include <platform/Registry.h>

#include "LoopbackServer.h"
#include "TempSystemRoot.h"

#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace CORVAK_NAMESPACE;

// At 64 bytes a line this makes 1,280,000 bytes per connection.
constexpr int kLines = 20000;
constexpr std::size_t kTlsBytes = 1 << 20;

// Builds the whole stream up front, so the server thread only has to send it and no line is
// composed while the clock runs.
std::string lineData() {
    std::string line(62, 'x');
    // Four characters replace four, so the line stays at 62 and CR LF brings it to 64.
    line.replace(0, 4, "250-");
    line += "\r\n";
    std::string all;
    all.reserve(line.size() * kLines);
    for (int i = 0; i < kLines; ++i)
        all += line;
    return all;
}

using Server = benchsupport::LoopbackServer;

// Repeats send() because one call may take only part of the data. On an error it returns without a
// report; the client then sees the connection end early and fails its own count of lines.
void sendAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

// Returns a connected socket that the caller must close, or -1 with the socket already closed.
int rawConnect(unsigned short port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

void BM_GetLineLoopback(benchmark::State& state) {
    const std::string data = lineData();
    // The thread reads data by reference. Data is declared first, so the server is destroyed, and
    // its thread joined, before the string goes away.
    Server server([&data](int fd) { sendAll(fd, data); });
    (void)CSISocket::initialize();
    char line[CSITcpSocket::kMaxLine];
    for (auto _ : state) {
        // Each iteration opens a fresh connection, because the server sends the stream once per
        // connection and then closes it. The connect is therefore part of the time, as in the raw
        // loop.
        CSITcpSocket tcp(SAnsiString("127.0.0.1"), server.port());
        if (!tcp.TcpOpen(false)) {
            state.SkipWithError("connect failed");
            break;
        }
        int lines = 0;
        // The count is tested first, so after the 20,000th line GetLine is not called again on a
        // stream that has nothing more to give.
        while (lines < kLines && tcp.GetLine(line, 10))
            ++lines;
        benchmark::DoNotOptimize(line);
        // Ends the connection before the count is judged, so a failed run takes this step too.
        tcp.AbortSocket();
        if (lines != kLines) {
            state.SkipWithError("lines lost");
            break;
        }
    }
    // Reached after a break as well, and by then the socket object of the last iteration has gone
    // out of scope.
    CSISocket::uninitialize();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

// The reference: a recv loop into an 8 KiB buffer, lines found with memchr, split at CR LF and
// copied out.
void BM_RawRecvLinesLoopback(benchmark::State& state) {
    // Must outlive the server declared next, whose thread sends from it by reference.
    const std::string data = lineData();
    Server server([&data](int fd) { sendAll(fd, data); });
    char buffer[8192];
    char line[2048];
    for (auto _ : state) {
        const int s = rawConnect(server.port());
        if (s < 0) {
            state.SkipWithError("connect failed");
            break;
        }
        int lines = 0;
        // Length of the unfinished line. It lives outside the recv loop because a block can end
        // anywhere inside a line, and the rest then arrives with the next block.
        std::size_t used = 0;
        while (lines < kLines) {
            const ssize_t n = ::recv(s, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            const char* p = buffer;
            const char* end = buffer + n;
            while (p < end) {
                const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
                // Copies up to the line feed, or to the end of the block if there is none, but
                // never more than leaves one byte of the line buffer for the terminator. An
                // overlong line is cut at 2047 bytes.
                const std::size_t run = std::min<std::size_t>((lf != nullptr ? lf : end) - p, sizeof line - 1 - used);
                std::memcpy(line + used, p, run);
                used += run;
                // No line feed in the rest of the block: the part copied so far waits in the line
                // buffer for the next recv.
                if (lf == nullptr)
                    break;
                p = lf + 1;
                // The CR is looked for in the line buffer, not in the block, so a CR that came at
                // the end of one block still pairs with an LF at the start of the next. For a
                // 64-byte line, used is 63, the CR sits at index 62 and the terminator goes to
                // index 63.
                if (used > 0 && line[used - 1] == '\r') {
                    line[used] = '\0';
                    used = 0;
                    ++lines;
                } else if (used + 1 < sizeof line) {
                    // A line feed without a CR before it does not end the line; it is kept as data
                    // if there is room.
                    line[used++] = '\n';
                }
            }
        }
        benchmark::DoNotOptimize(line);
        ::close(s);
        if (lines != kLines) {
            state.SkipWithError("lines lost");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

// A TLS server on loopback with a self-signed certificate that is also the pinned file.
struct TlsFixture {
    // First member, so the directory exists before the constructor body writes the certificate and
    // is removed after everything else in the fixture is gone.
    testsupport::TempSystemRoot root;
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    std::string payload = std::string(kTlsBytes, 'z');
    std::string pinnedPath;
    // The server's thread uses the certificate, the key and the payload through this object, so it
    // is started last in the constructor and ended first in the destructor.
    std::unique_ptr<Server> server;

    TlsFixture() {
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Valid from now for 3600 seconds, so a run that keeps one fixture must end within the
        // hour.
        X509_gmtime_adj(X509_getm_notBefore(cert), 0);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("bench"), -1, -1, 0);
        // Issuer equal to subject, together with signing by the certificate's own key, is what
        // makes it self-signed.
        X509_set_issuer_name(cert, X509_get_subject_name(cert));
        // The signature covers the fields set above, so it has to come after the last of them.
        X509_sign(cert, key, EVP_sha256());
        const auto bin = root.path() / "drives" / "c" / "bin";
        std::filesystem::create_directories(bin);
        // This is the host path, which the raw benchmark opens directly. The registry value below
        // names the same directory as C:\bin for the library.
        pinnedPath = (bin / "certificate.crt").string();
        FILE* f = std::fopen(pinnedPath.c_str(), "w");
        PEM_write_X509(f, cert);
        std::fclose(f);
        platform::registry::Value v;
        v.type = platform::registry::ValueType::String;
        v.text = L"C:\\bin";
        (void)platform::registry::writeValue(platform::registry::Hive::LocalMachine,
                                             L"Software\\Quenex Vormil\\Suite Yarvel 4.0\\Shared", L"BINDIR", v);
        // Runs on the server thread, once per connection, with a new context each time. SSL_set_fd
        // leaves the descriptor to its owner, so SSL_free does not close it; LoopbackServer closes
        // it after this function returns.
        server = std::make_unique<Server>([this](int fd) {
            SSL_CTX* context = SSL_CTX_new(TLS_server_method());
            SSL_CTX_use_certificate(context, cert);
            SSL_CTX_use_PrivateKey(context, key);
            SSL* ssl = SSL_new(context);
            SSL_set_fd(ssl, fd);
            // A client that refuses the handshake gets no payload; the function just cleans up and
            // the server goes on to the next connection.
            if (SSL_accept(ssl) == 1) {
                std::size_t sent = 0;
                while (sent < payload.size()) {
                    const int n = SSL_write(ssl, payload.data() + sent, static_cast<int>(payload.size() - sent));
                    if (n <= 0)
                        break;
                    sent += static_cast<std::size_t>(n);
                }
                // Sends the TLS close notice, so the client can tell the regular end of the data
                // from a broken connection.
                SSL_shutdown(ssl);
            }
            SSL_free(ssl);
            SSL_CTX_free(context);
        });
    }
    ~TlsFixture() {
        // Joins the server thread before the certificate and key it uses are freed.
        server.reset();
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

void BM_TlsConnectRead1MiB(benchmark::State& state) {
    TlsFixture fixture;
    (void)CSISocket::initialize();
    std::string into(kTlsBytes + 1, '\0');
    for (auto _ : state) {
        // The constructor of each iteration's socket only gets the address; the connect and
        // handshake happen in TcpOpen, whose argument is true here and false in the plain line
        // benchmark.
        CSITcpSocket tcp(SAnsiString("127.0.0.1"), fixture.server->port());
        // The conditions run in order, so nothing is read after a failed open, and the last
        // payload byte, index 1,048,575, is looked at only after a successful read.
        if (!tcp.TcpOpen(true) || !tcp.GetBuffer(kTlsBytes, into.data(), 10) || into[kTlsBytes - 1] != 'z') {
            state.SkipWithError("TLS read failed");
            break;
        }
        tcp.AbortSocket();
    }
    CSISocket::uninitialize();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kTlsBytes));
}

// The reference: the same connect, handshake, certificate comparison with the pinned file and
// reads into one buffer with raw OpenSSL.
void BM_RawOpenSslConnectRead1MiB(benchmark::State& state) {
    TlsFixture fixture;
    std::string into(kTlsBytes, '\0');
    for (auto _ : state) {
        const int s = rawConnect(fixture.server->port());
        SSL_CTX* context = SSL_CTX_new(TLS_client_method());
        // Refuses protocol versions older than TLS 1.2.
        SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
        SSL* ssl = SSL_new(context);
        SSL_set_fd(ssl, s);
        // Carries success through the steps that follow. After a failure the later checks and the
        // read loop are skipped, yet control still reaches the common cleanup.
        bool ok = SSL_connect(ssl) == 1;
        // The get1 form returns a reference of its own, which is why it is freed below apart from
        // the SSL object.
        X509* presented = ok ? SSL_get1_peer_certificate(ssl) : nullptr;
        // The pinned file is opened and parsed inside the loop, so its cost counts for every
        // connection.
        FILE* f = std::fopen(fixture.pinnedPath.c_str(), "r");
        X509* pinned = f != nullptr ? PEM_read_X509(f, nullptr, nullptr, nullptr) : nullptr;
        if (f != nullptr)
            std::fclose(f);
        // X509_cmp returns 0 for equal certificates. This comparison is the only check of the
        // peer: the context's default does not make the handshake fail over an untrusted
        // certificate.
        ok = ok && presented != nullptr && pinned != nullptr && X509_cmp(presented, pinned) == 0;
        std::size_t got = 0;
        while (ok && got < kTlsBytes) {
            // Asks for at most 8 KiB, so 1 MiB takes at least 128 reads; the minimum also keeps
            // the last read inside the buffer.
            const int n = SSL_read(ssl, into.data() + got, static_cast<int>(std::min<std::size_t>(8192, kTlsBytes - got)));
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        SSL_shutdown(ssl);
        X509_free(pinned);
        X509_free(presented);
        SSL_free(ssl);
        SSL_CTX_free(context);
        ::close(s);
        if (!ok || got != kTlsBytes || into[kTlsBytes - 1] != 'z') {
            state.SkipWithError("TLS read failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kTlsBytes));
}

} // namespace

// Each raw reference is registered just before its library counterpart, so the two figures of a
// pair stand together in the report.
BENCHMARK(BM_RawRecvLinesLoopback)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetLineLoopback)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawOpenSslConnectRead1MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TlsConnectRead1MiB)->Unit(benchmark::kMillisecond);

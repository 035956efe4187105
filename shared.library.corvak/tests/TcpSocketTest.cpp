// TCP client connections over real loopback sockets: lines, byte counts, time-outs, refused
// hosts, IPv6, and TLS against an in-process OpenSSL server whose self-signed certificate is
// (or is not) the pinned certificate file of a temporary system root.
#include "CorvakTestSupport.h"
#include "ModuleSupport.h"
#include "NetTestSupport.h"

#include <corvak/CSISocket.h>
#include <corvak/CSITcpSocket.h>

#include <chrono>
#include <fstream>
#include <thread>

using namespace corvaktest;

namespace {

// Each test runs between one initialize and one uninitialize. When initialize fails, the test body
// is skipped but TearDown still runs.
class TcpSocketTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CSISocket::initialize()); }
    void TearDown() override { CSISocket::uninitialize(); }
};

} // namespace

TEST_F(TcpSocketTest, LinesAcrossReadsAndTheLineLimit) {
    // The order of declaration matters in these tests: the client is declared last and so
    // destroyed first, which ends a handler still waiting in recv for the peer to close.
    nettest::Listener listener;
    nettest::OneConnectionServer server(listener, [](int fd) {
        // A carriage return ends a line; a line feed right after it is dropped, while one inside a
        // line is ordinary data.
        nettest::sendAll(fd, "250 OK\r\nbare\nlf\r");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The line feed ending the previous line arrives with the next read.
        nettest::sendAll(fd, "\nabcdef12345");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        nettest::sendAll(fd, std::string(2048, 'x'));
        // Keeps the server's side open, so that the last GetLine fails because of the line limit
        // and not because the peer has closed.
        char b;
        (void)::recv(fd, &b, 1, 0);
    });
    CSITcpSocket tcp(SAnsiString("127.0.0.1"), listener.port());
    ASSERT_TRUE(tcp.TcpOpen(false));
    // GetLine is given no size, so the buffer must have kMaxLine characters.
    char line[CSITcpSocket::kMaxLine];
    ASSERT_TRUE(tcp.GetLine(line, 5));
    EXPECT_STREQ(line, "250 OK\r");
    ASSERT_TRUE(tcp.GetLine(line, 5));
    EXPECT_STREQ(line, "bare\nlf\r");
    // Eleven bytes and the terminating zero that GetBuffer adds.
    char bytes[12];
    // The pending line feed must not count as data: otherwise the result would begin with it and
    // stop at "1234".
    ASSERT_TRUE(tcp.GetBuffer(11, bytes, 5));
    EXPECT_STREQ(bytes, "abcdef12345");
    // A count of zero succeeds without waiting for data and still writes the terminating zero.
    ASSERT_TRUE(tcp.GetBuffer(0, bytes, 5));
    EXPECT_STREQ(bytes, "");
    // 2048 bytes without a line end: the connection is closed.
    EXPECT_FALSE(tcp.GetLine(line, 5));
    EXPECT_FALSE(tcp.IsOpen());
    // On a connection that is already closed the call simply fails again.
    EXPECT_FALSE(tcp.GetLine(line, 5));
}

TEST_F(TcpSocketTest, TimeOutsKeepOrCloseTheConnection) {
    nettest::Listener listener;
    nettest::OneConnectionServer server(listener, [](int fd) {
        // MSG_WAITALL holds the handler until the five bytes of "hello" are there. Nothing is sent
        // before that, so the first GetData meets real silence.
        char b[64];
        (void)::recv(fd, b, 5, MSG_WAITALL);
        nettest::sendAll(fd, "echo\r\n");
        (void)::recv(fd, b, 1, 0);
    });
    CSITcpSocket tcp(SAnsiString("127.0.0.1"), listener.port());
    ASSERT_TRUE(tcp.TcpOpen(false));
    // The second argument decides what a time-out does to the connection: false keeps it open for
    // further use, true closes it, as the later call shows.
    EXPECT_FALSE(tcp.GetData(1, false));
    EXPECT_TRUE(tcp.IsOpen());
    ASSERT_TRUE(tcp.SendString("hello", 5));
    char line[CSITcpSocket::kMaxLine];
    ASSERT_TRUE(tcp.GetLine(line, 5));
    EXPECT_STREQ(line, "echo\r");
    EXPECT_FALSE(tcp.GetData(1, true));
    EXPECT_FALSE(tcp.IsOpen());
    EXPECT_FALSE(tcp.Send("x", 1, 1));
}

TEST_F(TcpSocketTest, SendToAPeerThatStopsReadingTimesOut) {
    nettest::Listener listener;
    // Declared before the server, since the handler reads it by reference until the end.
    std::atomic<bool> done{false};
    nettest::OneConnectionServer server(listener, [&done](int) {
        while (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    CSITcpSocket tcp(SAnsiString("127.0.0.1"), listener.port());
    ASSERT_TRUE(tcp.TcpOpen(false));
    // 1 MiB per send, at most 64 times. The first sends may succeed by filling the socket buffers
    // on both sides; once these are full a send has to time out, and the loop stops there.
    const std::string block(1 << 20, 'b');
    bool sent = true;
    for (int i = 0; i < 64 && sent; ++i)
        sent = tcp.Send(block.data(), static_cast<unsigned>(block.size()), 1);
    EXPECT_FALSE(sent);
    // A send that times out closes the connection without being asked to, unlike GetData with
    // false.
    EXPECT_FALSE(tcp.IsOpen());
    // Releases the handler, which otherwise would go on looping when the server object is
    // destroyed.
    done = true;
}

TEST_F(TcpSocketTest, RefusedUnknownAndIPv6Hosts) {
    // A port with no listener, so the connection is refused at once and no time-out is involved.
    CSITcpSocket refused(SAnsiString("127.0.0.1"), nettest::closedPort());
    EXPECT_FALSE(refused.TcpOpen(false));
    EXPECT_FALSE(refused.IsOpen());
    // The top-level name "invalid" is reserved and does not resolve, whatever the machine's DNS
    // set-up.
    CSITcpSocket unknown(SAnsiString("no.such.name.invalid"), 25);
    EXPECT_FALSE(unknown.TcpOpen(false));
    CSITcpSocket service(SAnsiString("127.0.0.1"), 0);
    EXPECT_FALSE(service.TcpOpen("no-such-service"));

    if (!nettest::haveIPv6Loopback()) {
        // Printed in the style of the test framework, but the plain return lets the test count as
        // passed on the strength of the checks above.
        std::cout << "[ SKIPPED  ] IPv6 connection: this machine has no ::1\n";
        return;
    }
    nettest::Listener six(AF_INET6);
    nettest::OneConnectionServer server(six, [](int fd) { nettest::sendAll(fd, "220 six\r\n"); });
    // The address is given in brackets, as in a URL, and has to be accepted in that form.
    CSITcpSocket tcp(SAnsiString("[::1]"), six.port());
    ASSERT_TRUE(tcp.TcpOpen(false));
    char line[CSITcpSocket::kMaxLine];
    ASSERT_TRUE(tcp.GetLine(line, 5));
    EXPECT_STREQ(line, "220 six\r");
    tcp.AbortSocket();
}

TEST_F(TcpSocketTest, TlsAcceptsOnlyThePinnedCertificate) {
    ModuleRoot machine;
    machine.useBinDir();
    const nettest::TestCertificate pinned("pinned");
    const nettest::TestCertificate other("other");
    const auto pinnedFile = machine.bin() / "certificate.crt";

    // The third case serves the right certificate with no file to compare it with: a missing pin
    // must refuse the connection, not switch the check off.
    const struct {
        const char* name;
        const nettest::TestCertificate* served;
        bool writePin;
        bool opens;
    } cases[] = {
        {"pinned certificate", &pinned, true, true},
        {"another certificate", &other, true, false},
        {"no pinned file", &pinned, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the pin of the case before; removing a file that is not there is no error.
        std::filesystem::remove(pinnedFile);
        // The stream is a temporary, so the file is written and closed before the client connects.
        if (c.writePin)
            std::ofstream(pinnedFile) << pinned.pem();
        nettest::Listener listener;
        nettest::OneConnectionServer server(listener, [&c](int fd) {
            nettest::serveTls(fd, *c.served, [](SSL* ssl) {
                nettest::sslWriteAll(ssl, "220 secure\r\n");
                char b[16];
                // Reads up to four bytes, the length of "ping". The echo adds a line end, without
                // which GetLine would wait for more.
                const int n = SSL_read(ssl, b, 4);
                if (n > 0)
                    nettest::sslWriteAll(ssl, std::string(b, static_cast<std::size_t>(n)) + "\r\n");
            });
        });
        CSITcpSocket tcp(SAnsiString("127.0.0.1"), listener.port());
        ASSERT_EQ(tcp.TcpOpen(true), c.opens);
        EXPECT_EQ(tcp.IsOpen(), c.opens);
        // A refused connection has nothing to read; what follows is for the accepted one.
        if (!c.opens)
            continue;
        char line[CSITcpSocket::kMaxLine];
        ASSERT_TRUE(tcp.GetLine(line, 5));
        EXPECT_STREQ(line, "220 secure\r");
        ASSERT_TRUE(tcp.SendString("ping", 5));
        ASSERT_TRUE(tcp.GetLine(line, 5));
        EXPECT_STREQ(line, "ping\r");
        tcp.AbortSocket();
        EXPECT_FALSE(tcp.IsOpen());
    }
}

// Without a shared library folder there is no pinned certificate: a file "certificate.crt" in
// the current folder (anyone's) is not taken for the pin.
TEST_F(TcpSocketTest, TlsWithoutALibraryFolderHasNoPin) {
    ModuleRoot machine;  // no BINDIR
    const nettest::TestCertificate served("served");
    const std::filesystem::path previous = std::filesystem::current_path();
    const std::filesystem::path here = machine.root.path() / "drives" / "c" / "work";
    std::filesystem::create_directories(here);
    // The very certificate the server presents, so a lookup that fell back to the current folder
    // would open the connection and fail the test.
    std::ofstream(here / "certificate.crt") << served.pem();
    std::filesystem::current_path(here);
    nettest::Listener listener;
    nettest::OneConnectionServer server(listener, [&served](int fd) {
        nettest::serveTls(fd, served, [](SSL* ssl) { nettest::sslWriteAll(ssl, "220 secure\r\n"); });
    });
    CSITcpSocket tcp(SAnsiString("127.0.0.1"), listener.port());
    // Kept in a variable so that the current folder is put back before anything is checked, and
    // before the temporary root is removed.
    const bool opened = tcp.TcpOpen(true);
    std::filesystem::current_path(previous);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(tcp.IsOpen());
}

TEST_F(TcpSocketTest, TlsBelowVersion12IsRefused) {
    ModuleRoot machine;
    machine.useBinDir();
    const nettest::TestCertificate pinned("pinned");
    // The pin matches the served certificate, which leaves the protocol version as the reason for
    // the refusal.
    std::ofstream(machine.bin() / "certificate.crt") << pinned.pem();
    nettest::Listener listener;
    nettest::OneConnectionServer server(listener, [&pinned](int fd) {
        nettest::serveTls(fd, pinned, [](SSL* ssl) { nettest::sslWriteAll(ssl, "220 old\r\n"); }, TLS1_1_VERSION);
    });
    CSITcpSocket tcp(SAnsiString("127.0.0.1"), listener.port());
    EXPECT_FALSE(tcp.TcpOpen(true));
    EXPECT_FALSE(tcp.IsOpen());
}

TEST_F(TcpSocketTest, AbortDoesNotWaitForAPeerThatKeepsItsSideOpen) {
    nettest::Listener listener;
    std::atomic<bool> done{false};
    nettest::OneConnectionServer server(listener, [&done](int) {
        while (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    CSITcpSocket tcp(SAnsiString("127.0.0.1"), listener.port());
    ASSERT_TRUE(tcp.TcpOpen(false));
    const auto start = std::chrono::steady_clock::now();
    tcp.AbortSocket();
    // The handler still holds its side open here, as done is set only afterwards; an abort that
    // waited for the peer would run past this limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_FALSE(tcp.IsOpen());
    done = true;
}

// A TLS server that sends nothing after the handshake: the time-out holds, although the socket
// shows readable for the protocol's own records (session tickets) that carry no data.
TEST_F(TcpSocketTest, TlsTimeOutHoldsWhenOnlyProtocolRecordsArrive) {
    ModuleRoot machine;
    machine.useBinDir();
    const nettest::TestCertificate pinned("pinned");
    std::ofstream(machine.bin() / "certificate.crt") << pinned.pem();
    nettest::Listener listener;
    std::atomic<bool> done{false};
    nettest::OneConnectionServer server(listener, [&pinned, &done](int fd) {
        nettest::serveTls(fd, pinned, [&done](SSL* ssl) {
            // The handshake is over, but the line is held back until done is set.
            while (!done)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            nettest::sslWriteAll(ssl, "late\r\n");
        });
    });
    CSITcpSocket tcp(SAnsiString("127.0.0.1"), listener.port());
    ASSERT_TRUE(tcp.TcpOpen(true));
    // The server stays silent until the time-out has long passed; a read that ignores the
    // time-out returns only with the late line.
    std::thread release([&done] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(6);
        while (!done && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        done = true;
    });
    const auto start = std::chrono::steady_clock::now();
    const bool got = tcp.GetData(1, false);
    const auto waited = std::chrono::steady_clock::now() - start;
    // Ends the release thread early and lets the server send its line. The join comes before the
    // next ASSERT, because leaving the test with a joinable thread would terminate the program.
    done = true;
    release.join();
    EXPECT_FALSE(got);
    EXPECT_LT(waited, std::chrono::seconds(4));
    EXPECT_TRUE(tcp.IsOpen());
    // The connection stays usable: the late line arrives.
    char line[CSITcpSocket::kMaxLine];
    ASSERT_TRUE(tcp.GetLine(line, 5));
    EXPECT_STREQ(line, "late\r");
    tcp.AbortSocket();
}

// One block larger than the socket buffers, to a peer that reads nothing: the send ends with
// the time-out instead of waiting for the peer, over plain TCP and over TLS.
TEST_F(TcpSocketTest, OneLargeSendToAPeerThatStopsReadingTimesOut) {
    ModuleRoot machine;
    machine.useBinDir();
    const nettest::TestCertificate pinned("pinned");
    std::ofstream(machine.bin() / "certificate.crt") << pinned.pem();
    // 64 << 20 is 67108864 bytes, which fits the unsigned length of Send.
    const std::string block(64 << 20, 'b');
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "TLS" : "plain");
        nettest::Listener listener;
        // New for each pass, since the first pass leaves its flag set; a shared one would let the
        // TLS handler return at once.
        std::atomic<bool> done{false};
        nettest::OneConnectionServer server(listener, [&](int fd) {
            // The same waiting for both passes; with TLS it starts after the handshake, so that
            // TcpOpen can succeed first.
            auto idle = [&done] {
                while (!done)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            };
            if (tls)
                nettest::serveTls(fd, pinned, [&idle](SSL*) { idle(); });
            else
                idle();
        });
        CSITcpSocket tcp(SAnsiString("127.0.0.1"), listener.port());
        ASSERT_TRUE(tcp.TcpOpen(tls));
        // The same backstop as in the test above, with more room: time-out 1, accepted limit 6,
        // release after 8 seconds.
        std::thread release([&done] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
            while (!done && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            done = true;
        });
        const auto start = std::chrono::steady_clock::now();
        const bool sent = tcp.Send(block.data(), static_cast<unsigned>(block.size()), 1);
        const auto waited = std::chrono::steady_clock::now() - start;
        done = true;
        release.join();
        // Part of the block may have left already, but a send that does not finish counts as
        // failed, and the connection is closed.
        EXPECT_FALSE(sent);
        EXPECT_LT(waited, std::chrono::seconds(6));
        EXPECT_FALSE(tcp.IsOpen());
    }
}

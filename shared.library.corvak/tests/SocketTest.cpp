// The socket layer over real loopback sockets: host:port texts, resolution order, readiness,
// connections with retries, port tests and parallel probes (IPv4, and IPv6 where the machine
// has ::1), and the start-up count.
#include "CorvakTestSupport.h"
#include "NetTestSupport.h"

#include <corvak/CSISocket.h>
#include <corvak/IntCast.h>

#include <platform/Sockets.h>

#include <chrono>
#include <fcntl.h>

using namespace corvaktest;

namespace {

// result is the numeric value of the split's outcome: in this table 0 is a good split, 1 a port
// text that is not a number from 1 to 65535, and 2 unbalanced brackets. A port of -1 means that no
// usable port was found.
struct SplitCase {
    const char* text;
    const char* host;
    int port;
    int result;
};

// Builds a target for connect. Family 2 fills the IPv4 layout and every other value the IPv6 one.
// INADDR_LOOPBACK is a host-order constant and needs htonl, while in6addr_loopback is already in
// network order. The zeroed storage leaves the remaining fields, such as the IPv6 scope, at 0.
sockaddr_storage loopback(int family, unsigned short port) {
    sockaddr_storage s{};
    sockaddr& a = reinterpret_cast<sockaddr&>(s);
    CSISocket::setFamily(a, static_cast<unsigned short>(family));
    if (family == 2)
        reinterpret_cast<sockaddr_in&>(s).sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    else
        reinterpret_cast<sockaddr_in6&>(s).sin6_addr = in6addr_loopback;
    CSISocket::setPort(a, port);
    return s;
}

} // namespace

TEST(SocketTextTest, SplitNamePortAppendPortAndNumericTests) {
    // Bare IPv6 texts are the delicate rows. "fe80::1:8080" is itself a valid address, so its last
    // group is not taken for a port, but after a scope id or a dotted IPv4 tail the last colon
    // does start one. In a SOCKS route only the target behind the slash counts.
    const SplitCase cases[] = {
        {"host", "host", -1, 0},
        {"host:80", "host", 80, 0},
        {"host:0", "host", -1, 1},
        {"host:65536", "host", -1, 1},
        {"host:x", "host", -1, 1},
        {"host:65535", "host", 65535, 0},
        {"[::1]:8080", "::1", 8080, 0},
        {"[::1]", "::1", -1, 0},
        {"[::1", "", -1, 2},
        {"::1]:80", "", -1, 2},
        {"socks://4;proxy:1080/target:21", "target", 21, 0},
        {"fe80::1%4:8080", "fe80::1%4", 8080, 0},
        {"fe80::1:8080", "fe80::1:8080", -1, 0},
        {"::ffff:10.0.0.1:99", "::ffff:10.0.0.1", 99, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SLibString host;
        // No row expects 7, so a split that leaves the port unwritten is noticed even where the
        // answer is -1.
        int port = 7;
        EXPECT_EQ(static_cast<int>(CSISocket::splitNamePortDetailed(lib(c.text), host, port)), c.result);
        // After a bracket error the outputs are not compared, so the host and port in those rows
        // carry no meaning.
        if (c.result != 2) {
            EXPECT_EQ(port, c.port);
            EXPECT_EQ(narrow(host), c.host);
        }
    }
    // Brackets keep the colons of an IPv6 address apart from the port's colon; a host that already
    // has them must not get a second pair.
    EXPECT_EQ(narrow(CSISocket::appendPort(lib("::1"), 80)), "[::1]:80");
    EXPECT_EQ(narrow(CSISocket::appendPort(lib("[::1]"), 80)), "[::1]:80");
    EXPECT_EQ(narrow(CSISocket::appendPort(lib("10.0.0.1"), lib("80"))), "10.0.0.1:80");
    // The numeric tests are no full parse: "1host" passes as IPv4. Whether a text really is an
    // address is a question for isValidIPAddrString.
    EXPECT_TRUE(CSISocket::isNumericIPv4(lib("1host")));
    EXPECT_FALSE(CSISocket::isNumericIPv6(lib("a:b")));
    EXPECT_TRUE(CSISocket::isNumericAddress(lib("fe80::1")));
    // The broadcast address is well formed but refused; its bits are those of INADDR_NONE, the
    // error value of inet_addr.
    EXPECT_FALSE(CSISocket::isValidIPAddrString(lib("255.255.255.255"), nullptr));
    unsigned long a = 0;
    EXPECT_TRUE(CSISocket::isValidIPAddrString(lib("10.1.2.3"), &a));
    // The value comes back with the first octet in the highest byte: 10, 1, 2, 3 gives 0A 01 02
    // 03.
    EXPECT_EQ(a, 0x0A010203ul);
    EXPECT_TRUE(CSISocket::isValidIPAddrString(lib("::1")));
    EXPECT_FALSE(CSISocket::isValidIPAddrString(lib("no.such.name.invalid")));

    // Codes follow the Winsock numbering, not the EAI_ values of the host system, and a code
    // without an entry, such as 4, gets the general text.
    const struct {
        int code;
        const char* text;
    } errors[] = {{8, "error number EAI_MEMORY"}, {11001, "error number EAI_NONAME"}, {11002, "error number EAI_AGAIN"},
                  {10047, "error number EAI_FAMILY"}, {4, "unknown error!"}};
    for (const auto& e : errors)
        EXPECT_EQ(narrow(CSISocket::getErrorStr(e.code)), e.text);
    platform::sockets::setLastError(10061);
    EXPECT_EQ(narrow(CSISocket::getLastErrorStr()), "WSA10061");
}

TEST(SocketTest, StartUpCountEndsOnlyTheCallersStart) {
    // The count may already be above 0 when this test starts, so the checks are relative to it.
    // Two starts and one end must leave one start open.
    const int before = platform::sockets::startupCount();
    ASSERT_TRUE(CSISocket::initialize());
    ASSERT_TRUE(CSISocket::initialize());
    CSISocket::uninitialize();
    EXPECT_EQ(platform::sockets::startupCount(), before + 1);
    CSISocket::uninitialize();
    EXPECT_EQ(platform::sockets::startupCount(), before);
}

TEST(SocketTest, ResolutionOrderAndLoopbackTests) {
    std::unique_ptr<sockaddr_storage[]> list;
    unsigned int count = 0;
    ASSERT_EQ(CSISocket::gethostsbyname(SAnsiString("127.0.0.1"), list, count), 0);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(CSISocket::getFamily(reinterpret_cast<sockaddr&>(list[0])), 2);
    EXPECT_TRUE(CSISocket::isLoopback(reinterpret_cast<sockaddr&>(list[0])));
    EXPECT_EQ(narrow(CSISocket::getipstring(reinterpret_cast<sockaddr&>(list[0]))), "127.0.0.1");
    EXPECT_NE(CSISocket::gethostsbyname(SAnsiString("no.such.name.invalid"), list, count), 0);
    // The earlier call left 1 in count, so this shows that a failed lookup resets it and no caller
    // walks an old list.
    EXPECT_EQ(count, 0u);

    EXPECT_TRUE(CSISocket::isLoopbackIPv4(lib("127.0.0.1")));
    EXPECT_FALSE(CSISocket::isLoopbackIPv4(lib("127.0.0.2")));
    SIArray<SLibString> ips;
    ASSERT_TRUE(CSISocket::getipaddresses(lib("[::1]"), ips));
    ASSERT_EQ(ips.GetSize(), 1u);
    EXPECT_EQ(narrow(ips[0]), "::1");
    sockaddr_storage six{};
    ASSERT_TRUE(CSISocket::gethostbyname(lib("::1"), 23, six, 0));
    EXPECT_EQ(CSISocket::getFamily(reinterpret_cast<sockaddr&>(six)), 23);
    // 28 is the size of sockaddr_in6: 2 for the family, 2 for the port, 4 for the flow info, 16
    // for the address and 4 for the scope.
    EXPECT_EQ(CSISocket::getSize(reinterpret_cast<sockaddr&>(six)), 28);
    EXPECT_TRUE(CSISocket::isLoopbackIPv6(lib("::1")));
    EXPECT_FALSE(CSISocket::gethostbyname(lib("127.0.0.1"), 2, six, 1));

    // The second host has no port in its text and is matched with the 80 passed beside it; the
    // names differ, so the match has to go through their addresses.
    EXPECT_TRUE(CSISocket::matchhosts(lib("localhost:80"), lib("127.0.0.1"), 80, nullptr));
    EXPECT_FALSE(CSISocket::matchhosts(lib("a:80"), lib("a:81"), 80, nullptr));
}

TEST(SocketTest, ReadinessAndTimeouts) {
    nettest::Listener listener;
    unsigned int s = CSISocket::kInvalidSocket;
    // The kernel completes the handshake from the listen backlog, so one thread can connect first
    // and accept afterwards.
    ASSERT_EQ(CSISocket::connectMulti(lib("127.0.0.1"), listener.port(), s), 0);
    const int server = listener.acceptOne();
    ASSERT_GE(server, 0);
    EXPECT_EQ(CSISocket::setTimeout(s, 0), 0);
    EXPECT_EQ(CSISocket::isReadable(s, 0), 0);
    EXPECT_EQ(CSISocket::isWriteableMS(s, 100), 1);
    // The byte is sent only after the check that nothing is readable; the other way round that
    // check would fail.
    ASSERT_TRUE(nettest::sendAll(server, "x"));
    EXPECT_EQ(CSISocket::isReadable(s, 5), 1);
    // A receive time-out of 200 ms ends a receive that gets nothing.
    char byte[2];
    ASSERT_EQ(CSISocket::recv(s, byte, 1, 0), 1);
    ASSERT_EQ(CSISocket::setTimeout(s, 200), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CSISocket::recv(s, byte, 1, 0), -1);
    // Read the error before any other socket call can replace it. POSIX reports an expired receive
    // time-out as EAGAIN or EWOULDBLOCK, not as a timed-out error.
    EXPECT_EQ(CSISocket::getLastError(), platform::sockets::kWsaEwouldblock);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ::close(server);
    EXPECT_EQ(CSISocket::close(s), 0);
    // A handle that does not fit select's int, the invalid one included, is refused.
    EXPECT_THROW((void)CSISocket::isReadable(0x7FFFFFFFu, 0), PositiveOverflowException);
    // select takes the highest handle plus one, so even 0x7FFFFFFF, which fits an int, is one too
    // large: 2147483648.
    EXPECT_THROW((void)CSISocket::isWriteable(CSISocket::kInvalidSocket, 0, 0), PositiveOverflowException);
}

TEST(SocketTest, ConnectionsRefusedAndRetried) {
    const unsigned short closed = nettest::closedPort();
    // A recognisable start value shows that a refused connection leaves the caller's handle
    // variable untouched.
    unsigned int s = 12345;
    EXPECT_EQ(CSISocket::connectMulti(lib("127.0.0.1"), closed, s), platform::sockets::kWsaEconnrefused);
    EXPECT_EQ(s, 12345u);

    const struct {
        const char* name;
        bool nonBlocking;
    } modes[] = {{"blocking", false}, {"non-blocking", true}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        const unsigned int c = CSISocket::socket(2, SOCK_STREAM, 0);
        ASSERT_NE(c, CSISocket::kInvalidSocket);
        if (m.nonBlocking)
            ::fcntl(static_cast<int>(c), F_SETFL, O_NONBLOCK);
        sockaddr_storage target = loopback(2, closed);
        const auto start = std::chrono::steady_clock::now();
        // Two refused attempts, each followed by a one-second pause.
        EXPECT_FALSE(CSISocket::connectNonBlocking(c, reinterpret_cast<sockaddr*>(&target), 16, 2, 1));
        // Two pauses make 2000 ms, and 100 ms are allowed for coarse timers. Leaving out the pause
        // after the last attempt would take about one second and fail here.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
        (void)CSISocket::close(c);
    }
    nettest::Listener listener;
    const unsigned int c = CSISocket::socket(2, SOCK_STREAM, 0);
    ::fcntl(static_cast<int>(c), F_SETFL, O_NONBLOCK);
    sockaddr_storage target = loopback(2, listener.port());
    // A non-blocking connect may still be in progress when the system call returns, so success
    // here means the call waited for the outcome. 16 is the size of sockaddr_in.
    EXPECT_TRUE(CSISocket::connectNonBlocking(c, reinterpret_cast<sockaddr*>(&target), 16, 2, 0));
    (void)CSISocket::close(c);

    const unsigned int e = CSISocket::socket(2, SOCK_STREAM, 0);
    EXPECT_EQ(CSISocket::connectEx(e, lib("127.0.0.1"), listener.port()), 0);
    (void)CSISocket::close(e);
    EXPECT_EQ(CSISocket::socket(99, SOCK_STREAM, 0), CSISocket::kInvalidSocket);
}

TEST(SocketTest, PortInUseOverTheWholePortRange) {
    // Ports from 32768 on are tested like any other (no signed 16-bit reading).
    nettest::Listener listener;
    EXPECT_TRUE(CSISocket::is_port_in_use(false, nullptr, listener.port()));
    const unsigned short closed = nettest::closedPort();
    EXPECT_FALSE(CSISocket::is_port_in_use(false, nullptr, closed));
    EXPECT_FALSE(CSISocket::is_port_in_use(nullptr, 0));
    if (nettest::haveIPv6Loopback()) {
        nettest::Listener six(AF_INET6);
        EXPECT_TRUE(CSISocket::is_port_in_use(true, nullptr, six.port()));
    }
}

TEST(SocketTest, PingProbesEveryServerAtOnce) {
    nettest::Listener open4;
    const bool v6 = nettest::haveIPv6Loopback();
    if (!v6)
        std::cout << "[ SKIPPED  ] IPv6 probes: this machine has no ::1\n";
    // The pointer keeps the IPv6 listener open until the test ends, past the ping; without ::1 it
    // stays null and is not used.
    std::unique_ptr<nettest::Listener> open6 = v6 ? std::make_unique<nettest::Listener>(AF_INET6) : nullptr;

    std::list<CSISocket::ServerToPing> servers;
    servers.emplace_back(CSISocket::Address{SAnsiString("127.0.0.1"), open4.port(), 2});
    servers.emplace_back(CSISocket::Address{SAnsiString("127.0.0.1"), nettest::closedPort(), 2});
    servers.emplace_back(CSISocket::Address{SAnsiString("no.such.name.invalid"), 80, 2});
    // The first address cannot be resolved; the second wins.
    std::list<CSISocket::Address> fallback{{SAnsiString("no.such.name.invalid"), 1, 2},
                                           {SAnsiString("127.0.0.1"), open4.port(), 2}};
    // The whole list becomes one server with two addresses, not two servers, so it yields a single
    // result.
    servers.emplace_back(fallback);
    if (v6)
        servers.emplace_back(CSISocket::Address{SAnsiString("::1"), open6->port(), 23});
    CSISocket::ping(servers, 3);
    std::vector<bool> reachable;
    // ping writes its results into the list elements, and the order stays that of insertion, which
    // the expected values rely on.
    for (const auto& s : servers)
        reachable.push_back(s.m_reachable);
    std::vector<bool> expected{true, false, false, true};
    if (v6)
        expected.push_back(true);
    EXPECT_EQ(reachable, expected);
    // After a ping, host and port are those of the address that answered, here the second one of
    // the fallback list.
    EXPECT_EQ(std::next(servers.begin(), 3)->getPort(), open4.port());
    EXPECT_EQ(narrow(std::next(servers.begin(), 3)->getHost()), "127.0.0.1");
}

// DazzikTest.cpp — the port tool as a real process: its argument rules, its usage text, and the
// bind test against ports that the test holds on each loopback family.
#include <zavrel/tools/dazzik/PortCheck.h>

#include "RunProgram.h"
#include "TempSystemRoot.h"
#include "TestPrograms.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

/// A TCP socket of the test listening on a loopback address, port chosen by the system.
class Listener {
public:
    explicit Listener(int family) : fd_(socket(family, SOCK_STREAM, 0)) {
        if (fd_ < 0) return;
        sockaddr_storage storage{};
        socklen_t length = 0;
        if (family == AF_INET) {
            auto* address = reinterpret_cast<sockaddr_in*>(&storage);
            address->sin_family = AF_INET;
            address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof(sockaddr_in);
        } else {
            auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
            address->sin6_family = AF_INET6;
            address->sin6_addr = in6addr_loopback;
            int only = 1;  // the IPv6 socket must not take the IPv4 port as well
            setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
            length = sizeof(sockaddr_in6);
        }
        if (bind(fd_, reinterpret_cast<sockaddr*>(&storage), length) != 0 || listen(fd_, 1) != 0) {
            close(fd_);
            fd_ = -1;
            return;
        }
        getsockname(fd_, reinterpret_cast<sockaddr*>(&storage), &length);
        port_ = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&storage)->sin_port
                                        : reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
    }
    ~Listener() {
        if (fd_ >= 0) close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    std::string port() const { return std::to_string(port_); }

private:
    int fd_;
    int port_ = 0;
};

/// A port that no one holds: one the system handed out and the test let go at once.
std::string freePort() {
    Listener listener(AF_INET);
    return listener.port();
}

class DazzikTest : public ::testing::Test {
protected:
    testprograms::ProgramRun run(const std::vector<std::string>& arguments) {
        return testprograms::runProgram(testprograms::buildFolder() / "Dazzik", arguments, root.path() / "out.txt");
    }
    testsupport::TempSystemRoot root;
};

TEST_F(DazzikTest, ArgumentsThatAreNoPortEndWithSevenAndNoArgumentWithTheUsage) {
    const auto usage = run({});
    EXPECT_EQ(usage.exitCode, dazzik::kUsage);
    EXPECT_EQ(usage.output, "usage:\n  Dazzik portNumber\n\n");

    for (const char* text : {"0", "65536", "99999", "+80", "8o", " 80", "80 ", "-80", "", "8,080", "99999999999999999999"}) {
        SCOPED_TRACE(std::string("'") + text + "'");
        const auto result = run({text});
        EXPECT_EQ(result.exitCode, dazzik::kBadPort);
        EXPECT_EQ(result.output, "");
    }
}

TEST_F(DazzikTest, PortRulesAsTheToolReadsThem) {
    struct Case {
        const char* text;
        int port;
    } cases[] = {{"1", 1}, {"65535", 65535}, {"080", 80}, {"0080", 80}, {"65536", 0}, {"0", 0}, {"+80", 0}, {"-1", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dazzik::ParsePort(c.text), c.port);
    }
}

// A free port is free twice in a row (the tool keeps nothing bound); extra arguments change
// nothing; a port the test holds on either loopback family is taken.
TEST_F(DazzikTest, AFreePortIsFreeAndAPortHeldOnEitherFamilyIsTaken) {
    const std::string port = freePort();
    EXPECT_EQ(run({port}).exitCode, dazzik::kPortFree);
    EXPECT_EQ(run({port, "ignored", "-x"}).exitCode, dazzik::kPortFree);

    Listener v4(AF_INET);
    ASSERT_TRUE(v4.ok());
    EXPECT_EQ(run({v4.port()}).exitCode, dazzik::kBindFailed);

    Listener v6(AF_INET6);
    if (!v6.ok()) GTEST_SKIP() << "this host has no IPv6 loopback";
    EXPECT_EQ(run({v6.port()}).exitCode, dazzik::kBindFailed) << "a port taken on ::1 only is not free";
}

}  // namespace

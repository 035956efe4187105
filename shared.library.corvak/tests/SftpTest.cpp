// The SFTP upload client against a real OpenSSH server: sshd started by the test with its own
// configuration and host key on a loopback port, and a test account whose password is set for
// the run. Uploads arriving intact, exclusive and overwriting opens, folder trees with their
// mode, folders changed without a shell, commands run as given, the host-key check, logon
// failures, and the socket closed on Disconnect. Needs root (sshd checks passwords only then).
#include "CorvakTestSupport.h"
#include "MailText.h"
#include "NetTestSupport.h"
#include "ServerProcess.h"
#include "SshTestServer.h"
#include "TempSystemRoot.h"

#include <corvak/CSIsftp.h>

#include <future>
#include <random>

using namespace corvaktest;
namespace fs = std::filesystem;

namespace {

std::size_t openDescriptors() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

class SftpTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ssh.ready())
            GTEST_SKIP() << "SFTP tests need a local sshd: " << ssh.why();
        fs::create_directories(data());
    }
    fs::path data() const { return root.path() / "drives" / "c" / "data"; }
    void connect(CSIsftp& sftp, const std::string& fingerprint) {
        ASSERT_TRUE(corvaktest::setServerPort(sftp, ssh.port()));
        ASSERT_TRUE(sftp.Connect(lib("127.0.0.1"), lib(fingerprint.c_str()), 10, true));
    }
    SLibString remote(const std::string& relative) const { return lib((ssh.uploads() / relative).string().c_str()); }

    // One server for the suite, started by its first test.
    static corvaktest::SshServer& server() {
        static corvaktest::SshServer s;
        return s;
    }
    corvaktest::SshServer& ssh = server();
    testsupport::TempSystemRoot root;
};

void expectCode(const std::function<void()>& call, int code, const std::string& start = {}) {
    try {
        call();
        ADD_FAILURE() << "no exception";
    } catch (const CSIsftpException& e) {
        EXPECT_EQ(e.getCode(), code) << narrow(e.getMessage());
        EXPECT_EQ(narrow(e.getMessage()).rfind(start, 0), 0u) << narrow(e.getMessage());
    }
}

} // namespace

TEST_F(SftpTest, UploadsFoldersAndCommands) {
    std::mt19937 random(7);
    std::string big(1024 * 1024 + 3, '\0');
    for (auto& c : big)
        c = static_cast<char>(random());
    testsupport::writeFile(data() / "five.bin", std::string(5000, 'f'));
    testsupport::writeFile(data() / "big.bin", big);

    for (const bool blocking : {true, false}) {
        SCOPED_TRACE(blocking ? "blocking" : "non-blocking");
        std::error_code ec;
        fs::remove_all(ssh.uploads() / "a", ec);
        CSIsftp sftp;
        connect(sftp, ssh.fingerprint());
        ASSERT_TRUE(sftp.PasswordAuthentication(lib(SshServer::kAccount), lib(ssh.password().c_str()), lib("")));
        ASSERT_TRUE(sftp.InitializeSftpSession());
        EXPECT_TRUE(sftp.CheckAliveness());

        ASSERT_TRUE(sftp.CreateDir(remote("a"), -1));
        EXPECT_EQ(fs::status(ssh.uploads() / "a").permissions() & fs::perms::all, fs::perms::owner_all);
        // Only the missing level is made, with the mode asked for.
        ASSERT_TRUE(sftp.CreateDirs(remote("a/b"), 0750));
        EXPECT_EQ(fs::status(ssh.uploads() / "a" / "b").permissions() & fs::perms::all,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        ASSERT_TRUE(sftp.CreateDirs(remote("a/b"), 0750));

        ASSERT_TRUE(sftp.PutFile(lib("C:/data/big.bin"), remote("a/b/big.bin"), true));
        EXPECT_EQ(testsupport::readFile(ssh.uploads() / "a" / "b" / "big.bin"), big);
        EXPECT_EQ(fs::status(ssh.uploads() / "a" / "b" / "big.bin").permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        expectCode([&] { (void)sftp.PutFile(lib("C:\\data\\five.bin"), remote("a/b/big.bin"), true); }, 4,
                   "Error in opening file for write.");
        ASSERT_TRUE(sftp.PutFile(lib("C:\\data\\five.bin"), remote("a/b/big.bin"), false));
        EXPECT_EQ(testsupport::readFile(ssh.uploads() / "a" / "b" / "big.bin"), std::string(5000, 'f'));
        expectCode([&] { (void)sftp.PutFile(lib("C:\\data\\missing.bin"), remote("x.bin"), false); }, 4,
                   "Failed to open the file for transfer: ");
        // A local file that opens but cannot be read (a folder) fails with the client's own error.
        fs::create_directories(data() / "folder");
        expectCode([&] { (void)sftp.PutFile(lib("C:\\data\\folder"), remote("folder.bin"), false); }, 4,
                   "Failed to read the file for transfer: ");

        // Folders change through SFTP: relative paths then start there; a missing one changes nothing.
        SLibString message;
        EXPECT_EQ(sftp.ChangeDir(remote("a"), message), 0);
        ASSERT_TRUE(sftp.PutFile(lib("C:\\data\\five.bin"), lib("rel.bin"), false));
        EXPECT_TRUE(fs::exists(ssh.uploads() / "a" / "rel.bin"));
        ASSERT_TRUE(sftp.CreateDirs(lib("x/y"), -1));
        EXPECT_TRUE(fs::is_directory(ssh.uploads() / "a" / "x" / "y"));
        EXPECT_NE(sftp.ChangeDir(lib("missing; touch ") + remote("shell-ran"), message), 0);
        EXPECT_NE(sftp.ChangeDir(lib(""), message), 0);
        EXPECT_EQ(narrow(message), "Directory name is null. Nothing Changed");
        EXPECT_FALSE(fs::exists(ssh.uploads() / "shell-ran"));

        // Commands run exactly as given; channelWrite runs nothing.
        const std::string marker = (ssh.uploads() / "a" / "marker").string();
        EXPECT_EQ(sftp.ExecuteChannelCommands(lib(("touch " + marker).c_str())), 0);
        EXPECT_TRUE(fs::exists(marker));
        EXPECT_EQ(sftp.ExecuteChannelCommandss(("touch " + marker + "2").c_str()), 0);
        EXPECT_TRUE(fs::exists(marker + "2"));
        EXPECT_EQ(sftp.channelWrite(), 0);
        EXPECT_TRUE(sftp.Disconnect());
        EXPECT_FALSE(sftp.Connected());
        expectCode([&] { (void)sftp.PutFile(lib("C:\\data\\five.bin"), lib("x"), false); }, 1, "Please connect before send data");
    }
}

TEST_F(SftpTest, HostKeyLogonAndConnectionErrors) {
    std::string lower = ssh.fingerprint();
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const struct {
        const char* name;
        std::string fingerprint;
    } wrong[] = {{"empty", ""}, {"another key", std::string(59, '0').replace(2, 1, ":")}, {"cut", ssh.fingerprint().substr(3)}};
    const std::size_t before = openDescriptors();
    for (const auto& w : wrong) {
        SCOPED_TRACE(w.name);
        CSIsftp sftp;
        (void)corvaktest::setServerPort(sftp, ssh.port());
        expectCode([&] { (void)sftp.Connect(lib("127.0.0.1"), lib(w.fingerprint.c_str()), 10, true); }, 1,
                   lower + " is admin input.Mis match in fingerprint.");
        EXPECT_FALSE(sftp.Connected());
    }
    EXPECT_EQ(openDescriptors(), before);

    CSIsftp sftp;
    expectCode([&] { (void)sftp.Connect(lib(""), lib("x"), 10, true); }, 0, "Please specify a sftp server.");
    expectCode([&] { (void)sftp.PasswordAuthentication(lib(SshServer::kAccount), lib("pw"), lib("")); }, 1,
               "Please connect to server first before attempting for logon");
    EXPECT_EQ(sftp.authenticateUser(1, lib(SshServer::kAccount), lib("pw"), lib("")), 22);
    connect(sftp, lower);
    expectCode([&] { (void)sftp.Connect(lib("127.0.0.1"), lib(lower.c_str()), 10, true); }, 1,
               "Already connected to a server, disconnect first.");
    expectCode([&] { (void)sftp.PasswordAuthentication(lib(SshServer::kAccount), lib(""), lib("")); }, 0);
    try {
        (void)sftp.PasswordAuthentication(lib(SshServer::kAccount), lib("Wrong-Secret-Value"), lib(""));
        ADD_FAILURE() << "logged on with a wrong password";
    } catch (const CSIsftpException& e) {
        EXPECT_EQ(e.getCode(), 1);
        EXPECT_EQ(narrow(e.getMessage()), "Passwor authentication failed");
        EXPECT_EQ(narrow(e.getMessage() + e.getDetail()).find("Wrong-Secret"), std::string::npos);
    }
    EXPECT_TRUE(sftp.Disconnect());
    EXPECT_EQ(openDescriptors(), before);
}

TEST(SftpSilentServerTest, ANonBlockingConnectionEndsAtItsTimeOut) {
    // A peer that accepts and then says nothing: the handshake of a connection that does not
    // block must give up after its time-out, not wait for the peer for ever. The peer hangs up
    // by itself after eight seconds, so a client that waits for it still ends.
    nettest::Listener listener;
    std::promise<void> done;
    std::shared_future<void> finished = done.get_future().share();
    nettest::OneConnectionServer peer(listener, [finished](int) { (void)finished.wait_for(std::chrono::seconds(8)); });
    CSIsftp sftp;
    ASSERT_TRUE(corvaktest::setServerPort(sftp, listener.port()));
    const auto start = std::chrono::steady_clock::now();
    expectCode([&] { (void)sftp.Connect(lib("127.0.0.1"), lib("00"), 1, false); }, 1, "Error in sftp handshake");
    const auto waited = std::chrono::steady_clock::now() - start;
    done.set_value();
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_FALSE(sftp.Connected());
}

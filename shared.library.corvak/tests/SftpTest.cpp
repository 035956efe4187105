// The SFTP upload client against a real OpenSSH server: sshd started by the test with its own
// configuration and host key on a loopback port, and a test account whose password is set for
// the run. Uploads arriving intact, exclusive and overwriting opens, folder trees with their
// mode, folders changed without a shell, commands run as given, the host-key check, logon
// failures, and the socket closed on Disconnect. Needs root (sshd checks passwords only then).
#include "CorvakTestSupport.h"
#include "MailText.h"
#include "NetTestSupport.h"
#include "ServerProcess.h"
#include "TempSystemRoot.h"

#include <corvak/CSIsftp.h>

#include <openssl/sha.h>

#include <fstream>
#include <pwd.h>
#include <random>
#include <sys/stat.h>

using namespace corvaktest;
namespace fs = std::filesystem;

namespace {

constexpr const char* kAccount = "corvaksftp";

int run(const std::string& command) { return std::system(command.c_str()); }

std::string colonHex(const unsigned char* bytes, std::size_t n, bool upper) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        char two[4];
        std::snprintf(two, sizeof two, upper ? "%02X" : "%02x", bytes[i]);
        if (i > 0)
            out += ':';
        out += two;
    }
    return out;
}

std::size_t openDescriptors() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// sshd on a loopback port with a test configuration and host key in a folder of its own, and
// the test account with a fresh password. Everything of the machine's own sshd stays as it is.
class SshServer {
public:
    SshServer() {
        if (::geteuid() != 0) {
            m_why = "sshd checks passwords only when run as root";
            return;
        }
        if (!fs::exists("/usr/sbin/sshd") || !fs::exists("/usr/bin/ssh-keygen")) {
            m_why = "openssh-server is not installed";
            return;
        }
        char pattern[] = "/tmp/corvak-sftp-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            return;
        m_folder = pattern;
        fs::permissions(m_folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
        if (::getpwnam(kAccount) == nullptr &&
            run(std::string("useradd --system --no-create-home --shell /bin/sh ") + kAccount + " 2>/dev/null") != 0) {
            m_why = "the test account cannot be made";
            return;
        }
        std::random_device random;
        m_password = "Pw-" + std::to_string(random()) + "-" + std::to_string(random());
        if (run("echo '" + std::string(kAccount) + ":" + m_password + "' | chpasswd") != 0) {
            m_why = "the test account's password cannot be set";
            return;
        }
        fs::create_directories(uploads());
        run("chown " + std::string(kAccount) + " " + uploads().string());
        fs::create_directories("/run/sshd");  // sshd's privilege separation folder
        if (run("ssh-keygen -q -t ecdsa -b 256 -N '' -f " + (m_folder / "host_key").string()) != 0) {
            m_why = "no host key";
            return;
        }
        m_port = nettest::closedPort();
        std::ofstream(m_folder / "sshd_config")
            << "Port " << m_port << "\nListenAddress 127.0.0.1\nHostKey " << (m_folder / "host_key").string()
            << "\nPidFile " << (m_folder / "sshd.pid").string()
            << "\nUsePAM no\nPasswordAuthentication yes\nKbdInteractiveAuthentication no\nPubkeyAuthentication no\n"
               "PermitRootLogin no\nAllowUsers "
            << kAccount << "\nStrictModes no\nSubsystem sftp internal-sftp\nLogLevel ERROR\n";
        m_process = std::make_unique<ServerProcess>(
            std::vector<std::string>{"/usr/sbin/sshd", "-D", "-e", "-f", (m_folder / "sshd_config").string()});
        for (int i = 0; i < 100 && !listening(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!listening()) {
            m_why = "sshd did not start";
            return;
        }
        // The expected fingerprint: SHA-1 of the public host key's blob.
        std::ifstream pub(m_folder / "host_key.pub");
        std::string type, blob64;
        pub >> type >> blob64;
        std::string blob(blob64.size(), '\0');
        const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(blob.data()), reinterpret_cast<const unsigned char*>(blob64.data()),
                                      static_cast<int>(blob64.size()));
        blob.resize(static_cast<std::size_t>(n) - std::count(blob64.end() - 2, blob64.end(), '='));
        unsigned char digest[SHA_DIGEST_LENGTH];
        SHA1(reinterpret_cast<const unsigned char*>(blob.data()), blob.size(), digest);
        m_fingerprintUpper = colonHex(digest, sizeof digest, true);
        m_ready = true;
    }
    ~SshServer() {
        m_process.reset();
        std::error_code ec;
        if (!m_folder.empty())
            fs::remove_all(m_folder, ec);
    }

    bool ready() const { return m_ready; }
    const std::string& why() const { return m_why; }
    unsigned short port() const { return m_port; }
    const std::string& password() const { return m_password; }
    const std::string& fingerprint() const { return m_fingerprintUpper; }
    fs::path uploads() const { return m_folder / "uploads"; }

private:
    bool listening() const {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(m_port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        return ok;
    }

    fs::path m_folder;
    std::string m_why = "the test server could not be prepared";
    std::string m_password;
    std::string m_fingerprintUpper;
    unsigned short m_port = 0;
    std::unique_ptr<ServerProcess> m_process;
    bool m_ready = false;
};

class SftpTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ssh.ready())
            GTEST_SKIP() << "SFTP tests need a local sshd: " << ssh.why();
        fs::create_directories(data());
    }
    fs::path data() const { return root.path() / "drives" / "c" / "data"; }
    void connect(CSIsftp& sftp, const std::string& fingerprint) {
#if defined(CORVAK_WIDE_UNITS)
        ASSERT_TRUE(sftp.SetPortW(ssh.port()));
#else
        ASSERT_TRUE(sftp.SetPortA(ssh.port()));
#endif
        ASSERT_TRUE(sftp.Connect(lib("127.0.0.1"), lib(fingerprint.c_str()), 10, true));
    }
    SLibString remote(const std::string& relative) const { return lib((ssh.uploads() / relative).string().c_str()); }

    // One server for the suite, started by its first test.
    static SshServer& server() {
        static SshServer s;
        return s;
    }
    SshServer& ssh = server();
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
        ASSERT_TRUE(sftp.PasswordAuthentication(lib(kAccount), lib(ssh.password().c_str()), lib("")));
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
#if defined(CORVAK_WIDE_UNITS)
        (void)sftp.SetPortW(ssh.port());
#else
        (void)sftp.SetPortA(ssh.port());
#endif
        expectCode([&] { (void)sftp.Connect(lib("127.0.0.1"), lib(w.fingerprint.c_str()), 10, true); }, 1,
                   lower + " is admin input.Mis match in fingerprint.");
        EXPECT_FALSE(sftp.Connected());
    }
    EXPECT_EQ(openDescriptors(), before);

    CSIsftp sftp;
    expectCode([&] { (void)sftp.Connect(lib(""), lib("x"), 10, true); }, 0, "Please specify a sftp server.");
    expectCode([&] { (void)sftp.PasswordAuthentication(lib(kAccount), lib("pw"), lib("")); }, 1,
               "Please connect to server first before attempting for logon");
    EXPECT_EQ(sftp.authenticateUser(1, lib(kAccount), lib("pw"), lib("")), 22);
    connect(sftp, lower);
    expectCode([&] { (void)sftp.Connect(lib("127.0.0.1"), lib(lower.c_str()), 10, true); }, 1,
               "Already connected to a server, disconnect first.");
    expectCode([&] { (void)sftp.PasswordAuthentication(lib(kAccount), lib(""), lib("")); }, 0);
    try {
        (void)sftp.PasswordAuthentication(lib(kAccount), lib("Wrong-Secret-Value"), lib(""));
        ADD_FAILURE() << "logged on with a wrong password";
    } catch (const CSIsftpException& e) {
        EXPECT_EQ(e.getCode(), 1);
        EXPECT_EQ(narrow(e.getMessage()), "Passwor authentication failed");
        EXPECT_EQ(narrow(e.getMessage() + e.getDetail()).find("Wrong-Secret"), std::string::npos);
    }
    EXPECT_TRUE(sftp.Disconnect());
    EXPECT_EQ(openDescriptors(), before);
}

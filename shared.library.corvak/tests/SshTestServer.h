// SshTestServer.h — an OpenSSH server for the SFTP tests and benchmarks: sshd on a loopback
// port with a configuration and host key in a folder of its own, and the test account
// "corvaksftp" whose password is set fresh for each run. The machine's own sshd configuration
// stays as it is. Needs root (sshd checks passwords only then); ready() and why() say whether
// it runs.
#pragma once

#include "ServerProcess.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace corvaktest {

inline int runCommand(const std::string& command) { return std::system(command.c_str()); }

inline std::string colonHex(const unsigned char* bytes, std::size_t n, bool upper) {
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

// sshd on a loopback port with a test configuration and host key in a folder of its own, and
// the test account with a fresh password. Everything of the machine's own sshd stays as it is.
class SshServer {
public:
    static constexpr const char* kAccount = "corvaksftp";

    SshServer() {
        if (::geteuid() != 0) {
            m_why = "sshd checks passwords only when run as root";
            return;
        }
        if (!std::filesystem::exists("/usr/sbin/sshd") || !std::filesystem::exists("/usr/bin/ssh-keygen")) {
            m_why = "openssh-server is not installed";
            return;
        }
        // Both builds' suites share the one account: a run holds it from its password to its lock.
        m_accountLock = ::open("/tmp/corvak-sftp-account.lock", O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_accountLock < 0 || ::flock(m_accountLock, LOCK_EX) != 0) {
            m_why = "the test account's lock cannot be taken";
            return;
        }
        char pattern[] = "/tmp/corvak-sftp-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            return;
        m_folder = pattern;
        std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all | std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                      std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
        if (::getpwnam(kAccount) == nullptr &&
            runCommand(std::string("useradd --system --no-create-home --shell /bin/sh ") + kAccount + " 2>/dev/null") != 0) {
            m_why = "the test account cannot be made";
            return;
        }
        std::random_device random;
        m_password = "Pw-" + std::to_string(random()) + "-" + std::to_string(random());
        if (runCommand("echo '" + std::string(kAccount) + ":" + m_password + "' | chpasswd") != 0) {
            m_why = "the test account's password cannot be set";
            return;
        }
        std::filesystem::create_directories(uploads());
        runCommand("chown " + std::string(kAccount) + " " + uploads().string());
        std::filesystem::create_directories("/run/sshd");  // sshd's privilege separation folder
        if (runCommand("ssh-keygen -q -t ecdsa -b 256 -N '' -f " + (m_folder / "host_key").string()) != 0) {
            m_why = "no host key";
            return;
        }
        m_port = freePort();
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
        // The account keeps no usable password between runs.
        if (!m_password.empty())
            runCommand(std::string("usermod -L ") + kAccount + " 2>/dev/null");
        if (m_accountLock >= 0)
            ::close(m_accountLock);
        std::error_code ec;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ec);
    }

    bool ready() const { return m_ready; }
    const std::string& why() const { return m_why; }
    unsigned short port() const { return m_port; }
    const std::string& password() const { return m_password; }
    const std::string& fingerprint() const { return m_fingerprintUpper; }
    std::filesystem::path uploads() const { return m_folder / "uploads"; }

private:
    static unsigned short freePort() {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(s, reinterpret_cast<sockaddr*>(&a), len);
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        ::close(s);
        return ntohs(a.sin_port);
    }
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

    std::filesystem::path m_folder;
    std::string m_why = "the test server could not be prepared";
    std::string m_password;
    int m_accountLock = -1;
    std::string m_fingerprintUpper;
    unsigned short m_port = 0;
    std::unique_ptr<ServerProcess> m_process;
    bool m_ready = false;
};

} // namespace corvaktest

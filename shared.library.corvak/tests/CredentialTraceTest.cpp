// No credential reaches a trace: SMTP (AUTH PLAIN and LOGIN) and FTP (USER/PASS) sessions with
// every trace level on, against scripted loopback peers that refuse the logon, so the failure
// paths trace too; the trace files must hold neither the password, nor its base64 forms, nor
// the AUTH or PASS lines.
#include "CorvakTestSupport.h"
#include "LoggerInternal.h"
#include "MailText.h"
#include "NetTestSupport.h"
#include "ServerProcess.h"
#include "ScopedEnvironmentVariable.h"
#include "TempSystemRoot.h"

#include <corvak/CSISMTPClient.h>
#include <corvak/CSISocket.h>
#include <corvak/CSIftp.h>
#include <corvak/ParamLineArgs.h>
#include <corvak/SLogger.h>

using namespace corvaktest;
namespace fs = std::filesystem;

namespace {

// Runs mail and FTP logons that are bound to fail while the logger writes to a temporary folder,
// then searches everything it wrote. The fixture starts the logger and the socket layer; the
// scripted peer runs beside the client and feeds it one reply per line. The order matters at the
// end: the sessions finish first, then the logger is ended and its files are read as one text, and
// only that text is searched.
constexpr const char* kPassword = "Tr4ce-Secret-Value";

// Answers each line with the next reply; after the last one, keeps reading until the client ends.
void scripted(int fd, const std::vector<std::string>& replies) {
    std::size_t next = 0;
    // The first reply is the greeting and goes out before anything is read, so the list must hold
    // at least one entry.
    nettest::sendAll(fd, replies[next++]);
    std::string buffer;
    char b[1024];
    for (ssize_t n; (n = ::recv(fd, b, sizeof b, 0)) > 0;) {
        buffer.append(b, static_cast<std::size_t>(n));
        // One read may bring several lines or only part of one; what follows the last line break
        // stays in the buffer for the next read.
        for (std::size_t lf; (lf = buffer.find("\r\n")) != std::string::npos;) {
            buffer.erase(0, lf + 2);
            if (next < replies.size())
                nettest::sendAll(fd, replies[next++]);
        }
    }
}

class CredentialTraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root.path() / "drives" / "c");
        endLogger();
        loggerinternal::replaceBridgeForTest({});
        // The drive C: of the temporary root is its folder drives/c, so the log path given here is
        // the folder that traces() reads.
        ASSERT_TRUE(SLogger::Initialize(CParamLineArgs(lib("prog -loggingPath C:\\credlogs -trace -reqTrace -sdkTrace -notraceini"))));
        ASSERT_TRUE(CSISocket::initialize());
    }
    void TearDown() override {
        CSISocket::uninitialize();
        endLogger();
        loggerinternal::replaceBridgeForTest({});
    }
    // The logger counts its users, so one Terminate may not end it; the loop goes on until the
    // count is zero.
    static void endLogger() {
        while (loggerinternal::useCount() > 0)
            SLogger::Terminate();
    }
    // Ends the logger before reading, so nothing is traced after this call. A missing log folder
    // gives an empty text instead of an exception, because the iterator gets an error code.
    std::string traces() {
        endLogger();
        std::string all;
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(root.path() / "drives" / "c" / "credlogs", ec))
            if (e.is_regular_file())
                all += testsupport::readFile(e.path());
        return all;
    }

    testsupport::TempSystemRoot root;
    testsupport::ScopedEnvironmentVariable env{"Brivo_LOGGER_ENVIRONMENT", nullptr};
};

} // namespace

TEST_F(CredentialTraceTest, PasswordsAndLogonLinesStayOutOfTraces) {
    for (const auto type : {CSISMTPClient::AuthPlain, CSISMTPClient::AuthLogin}) {
        nettest::Listener listener;
        nettest::OneConnectionServer peer(listener, [](int fd) {
            scripted(fd, {"220 hi\r\n", "250-host\r\n250 AUTH PLAIN LOGIN\r\n", "334 VXNlcm5hbWU6\r\n", "334 UGFzc3dvcmQ6\r\n",
                          "535 no\r\n", "221 bye\r\n"});
        });
        CSISMTPClient client(lib("me"), lib("127.0.0.1"), listener.port());
        (void)client.SetAuthenticationType(type);
        (void)client.SetAllowPlainAuthentication(true);
        (void)client.SetUsername(lib("mailer"));
        (void)client.SetPassword(lib(kPassword));
        // No reply in the script accepts the logon, so Connect has to throw for both types.
        EXPECT_THROW((void)client.Connect(), CSISMTPMailException);
        (void)client.Disconnect();
    }
    {
        nettest::Listener listener;
        nettest::OneConnectionServer peer(listener, [](int fd) {
            scripted(fd, {"220 hi\r\n", "331 password please\r\n", "530 login incorrect\r\n", "221 bye\r\n"});
        });
        CSIftp ftp;
        (void)corvaktest::setServerPort(ftp, listener.port());
        ASSERT_TRUE(ftp.Connect(lib("127.0.0.1"), 5));
        try {
            (void)ftp.Login(lib("uploader"), lib(kPassword), lib(""));
            ADD_FAILURE() << "logged in";
        } catch (const CSIftpException& e) {
            // The exception's own text is checked too, since a caller may well log it.
            EXPECT_EQ(narrow(e.getMessage() + e.getDetail()).find(kPassword), std::string::npos);
        }
        EXPECT_TRUE(ftp.Disconnect());
    }
    const std::string all = traces();
    // The sessions were traced...
    EXPECT_NE(all.find("Failed to connect to SMTP server"), std::string::npos) << all;
    // Finding the server's refusal proves that the traces hold the session; with empty traces the
    // searches below would pass without testing anything.
    EXPECT_NE(all.find("530 login incorrect"), std::string::npos);
    // ...and no credential with them.
    for (const std::string& secret : {std::string(kPassword), detail::base64(kPassword, false),
                                      detail::base64(std::string("\0mailer\0", 8) + kPassword, false), std::string("AUTH PLAIN"),
                                      std::string("PASS ")}) {
        // The form with the user name needs its explicit length of 8 (1 + 6 + 1 bytes), because it
        // starts with a zero byte and would otherwise end up empty. As 8 is not a multiple of 3,
        // the password is encoded at another offset there, so its plain base64 form would not
        // match and both are searched.
        SCOPED_TRACE(secret);
        EXPECT_EQ(all.find(secret), std::string::npos);
    }
}

// The SMTP client against a real mail server (aiosmtpd on loopback, plain and TLS listeners with
// AUTH) and against scripted peers for the replies a real server will not give: UTF-8 text and
// attachments arriving whole, AUTH PLAIN and LOGIN only over TLS unless allowed, refused
// recipients, the greeting and EHLO fall-backs, the temporary message file, and the exception
// texts in English and Dutch.
#include "CorvakTestSupport.h"
#include "MailText.h"
#include "ModuleSupport.h"
#include "NetTestSupport.h"
#include "ServerProcess.h"

#include <corvak/CSISMTPClient.h>
#include <corvak/CSISocket.h>
#include <corvak/SFile.h>
#include <corvak/SFileSys.h>
#include <corvak/SResManager.h>

#include <platform/HostPath.h>

#include <fstream>
#include <sys/stat.h>

using namespace corvaktest;
namespace fs = std::filesystem;

namespace {

// The same pair goes to the server's command line in startServer and to the clients under test, so
// both sides must change together.
constexpr const char* kUser = "mailer";
constexpr const char* kPassword = "s3cr3t-Pa55";

// Goes from UTF-8 bytes through wide text to the library's string, so tests can spell non-ASCII
// subjects and bodies as exact bytes.
SLibString libUtf8(const std::string& utf8) { return detail::libFromWide(platform::fromUtf8(utf8)); }

// Returns the key as unencrypted PEM, since no cipher or pass phrase is given, so the server can
// load it from a file without a prompt.
std::string pemKey(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    // The bytes behind data belong to the BIO, so they are copied before BIO_free releases them.
    std::string out(data, static_cast<std::size_t>(n));
    BIO_free(bio);
    return out;
}

// Collects six bits per character and emits a byte whenever eight are ready. For "TWFu", T=19 and
// W=22 give 1238 in 12 bits; shifting right by 4 yields 77, 'M', and 4 bits stay for the next
// byte. Characters outside the alphabet, such as line breaks and '=', are skipped, and fewer than
// eight bits left at the end are dropped.
std::string decodeBase64(const std::string& text) {
    std::string out;
    int value = 0, bits = 0;
    for (const char c : text) {
        int d;
        if (c >= 'A' && c <= 'Z') d = c - 'A';
        else if (c >= 'a' && c <= 'z') d = c - 'a' + 26;
        else if (c >= '0' && c <= '9') d = c - '0' + 52;
        else if (c == '+') d = 62;
        else if (c == '/') d = 63;
        else continue;
        value = (value << 6) | d;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((value >> bits) & 0xFF));
        }
    }
    return out;
}

// The smtp*.tmp files in the temporary folder.
std::vector<fs::path> messageFiles() {
    // The match is on the prefix "smtp" alone, whatever the extension.
    std::vector<fs::path> out;
    const fs::path temp = platform::toHostPath(detail::hostWide(SFileSys::getTempDirname()));
    // With an error code, a folder that cannot be opened gives the end iterator, so the result is
    // an empty list and not an exception.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(temp, ec))
        if (e.path().filename().string().rfind("smtp", 0) == 0)
            out.push_back(e.path());
    return out;
}

// Gives each test its own machine root with language modules, a mailbox folder and a data folder
// that the library sees as C:\data. The real mail server runs only for tests that ask for it
// through startServer; the others bring a scripted peer.
class SmtpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The modules are installed and the bin folder chosen before SResManager::Initialize,
        // because the tests compare texts in English and Dutch.
        machine.install(CORVAK_LANGUAGE_MODULE_DIR, {"Zumbel140_en", "Zumbel140_nl"});
        machine.useBinDir();
        ASSERT_TRUE(SResManager::Initialize());
        fs::create_directories(out());
        fs::create_directories(data());
        // messageFiles returns an empty list for a missing folder, so without this the checks that
        // no message file is left could pass without proving anything.
        fs::create_directories(platform::toHostPath(detail::hostWide(SFileSys::getTempDirname())));
    }
    void TearDown() override { SResManager::Terminate(); }

    fs::path out() const { return machine.root.path() / "mailbox"; }
    fs::path data() const { return machine.root.path() / "drives" / "c" / "data"; }

    // Starts the mail server; false (the test skips) when it cannot run here.
    bool startServer(const std::string& refuse = "") {
        // Writes the certificate and key, starts the Python server and reads back the two ports it
        // announces. Addresses in refuse are separated by commas; the default refuses none.
        const auto cert = machine.root.path() / "server.crt", key = machine.root.path() / "server.key";
        // Each stream is a temporary that closes at the end of its statement, so the files are
        // complete on disk before the server process starts.
        std::ofstream(cert) << certificate.pem();
        std::ofstream(key) << pemKey(certificate.key);
        // This copy is not passed to the server; it lies in the bin folder that SetUp selected.
        std::ofstream(machine.bin() / "certificate.crt") << certificate.pem();
        server = std::make_unique<ServerProcess>(std::vector<std::string>{
            kSystemPython, testScript("mail_server.py").string(), "--out", out().string(), "--user", kUser,
            "--password", kPassword, "--cert", cert.string(), "--key", key.string(), "--refuse", refuse});
        // The ports are chosen by the server, not by the test. atoi turns text without a leading
        // number into 0, and a 0 for either port makes the function return false.
        plainPort = static_cast<unsigned short>(std::atoi(server->announced("PORT").c_str()));
        tlsPort = static_cast<unsigned short>(std::atoi(server->announced("TLSPORT").c_str()));
        return plainPort != 0 && tlsPort != 0;
    }
    // Messages are numbered from 1 in order of arrival. The "env" file holds the sender and then
    // each accepted recipient, one per line; the "eml" file holds the message itself.
    std::string received(int n, const char* ext) const { return testsupport::readFile(out() / ("msg" + std::to_string(n) + "." + ext)); }
    // The log gains one line per logon attempt, such as "PLAIN ok" or "PLAIN refused", and keeps
    // growing during a test unless the test removes it.
    std::string authLog() const { return testsupport::readFile(out() / "auth.log"); }

    // Declared before server, so it is destroyed after it: the folders given to the server process
    // outlive the ServerProcess object.
    ModuleRoot machine;
    nettest::TestCertificate certificate{"localhost"};
    std::unique_ptr<ServerProcess> server;
    unsigned short plainPort = 0, tlsPort = 0;
};

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave the helper and the test would run on without a server.
#define START_MAIL_SERVER(...)                                                              \
    if (!startServer(__VA_ARGS__))                                                          \
    GTEST_SKIP() << "the mail server (python3-aiosmtpd) cannot run here"

// Expects the call to throw CSISMTPMailException with these three codes; an exception of another
// type passes through and fails the test. smtpCode is either an SMTP reply code or a small
// internal one such as 3. A null text leaves the detail text unchecked.
void expectFailure(const std::function<void()>& call, CSISMTPMailException::ErrorCodes code, int messageId, int smtpCode,
                   const char* text = nullptr) {
    try {
        call();
        ADD_FAILURE() << "no exception";
    } catch (const CSISMTPMailException& e) {
        EXPECT_EQ(e.ErrCode(), code);
        EXPECT_EQ(e.MessageId(), messageId);
        EXPECT_EQ(e.SMTPErrorCode(), smtpCode) << narrow(e.toString());
        if (text != nullptr) {
            EXPECT_EQ(narrow(e.Text()), text);
        }
    }
}

} // namespace

// Sends the same mail once per logon method over TLS and checks the log, the envelope, the encoded
// subject, the body and the decoded attachment.
TEST_F(SmtpTest, Utf8TextAndAttachmentsArriveWholeOverTls) {
    START_MAIL_SERVER();
    // 7919 is 239 modulo 256, an odd step, so each run of 256 bytes holds every byte value once:
    // 0, 239, 222 and so on. Zero bytes, CR and LF are therefore all in the attachment.
    std::string payload(300000, '\0');
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>((i * 7919) % 256);
    testsupport::writeFile(data() / "payload.bin", payload);
    // The literal is split before the "e" because a hex escape takes every hex digit that follows;
    // unsplit, the "e" would become part of \x9F. The same holds for the "f" in the subject below.
    // The second line starts with a dot to exercise dot stuffing.
    const std::string text = "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln \xE2\x82\xAC\r\n.leading dot\r\nend";

    const struct {
        const char* name;
        CSISMTPClient::Authentication type;
        const char* logged;
    } cases[] = {{"AUTH PLAIN", CSISMTPClient::AuthPlain, "PLAIN ok\n"}, {"AUTH LOGIN", CSISMTPClient::AuthLogin, "LOGIN ok\n"}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log would otherwise still hold the first case's line when the second is compared.
        // The message counter n is not reset, because the server goes on numbering.
        fs::remove(out() / "auth.log");
        CSISMTPMail mail(lib("client.example.org"), lib("127.0.0.1"), tlsPort, lib("sender@example.org"));
        ASSERT_TRUE(mail.SetSSLEnable(true));
        ASSERT_TRUE(mail.SetAuthenticationType(c.type));
        ASSERT_TRUE(mail.SetUsername(lib(kUser)));
        ASSERT_TRUE(mail.SetPassword(lib(kPassword)));
        ASSERT_TRUE(mail.SetSubject(libUtf8("Pr\xC3\xBC" "fung")));
        ASSERT_TRUE(mail.SetMessage(libUtf8(text)));
        ASSERT_TRUE(mail.AddToAddress(lib("to@example.org"), lib(", ")));
        ASSERT_TRUE(mail.AddCCAddress(lib("cc@example.org"), lib(", ")));
        ASSERT_TRUE(mail.AddBCCAddress(lib("bcc@example.org"), lib("")));
        ASSERT_TRUE(mail.AddAttachment(lib("C:\\data\\payload.bin"), lib(""), lib("")));
        ASSERT_TRUE(mail.SendSMTPMessage(false));
        ++n;
        EXPECT_EQ(authLog(), c.logged);
        // The blind copy recipient must be in the envelope too, or that address would get no mail.
        // The order is To, Cc, Bcc.
        EXPECT_EQ(received(n, "env"), "sender@example.org\nto@example.org\ncc@example.org\nbcc@example.org\n");
        const std::string eml = received(n, "eml");
        EXPECT_NE(eml.find("Subject: =?UTF-8?B?" + detail::base64("Pr\xC3\xBC" "fung", false) + "?="), std::string::npos);
        // The server removes the stuffed dot again.
        EXPECT_NE(eml.find("\r\n\r\n" + text + "\r\n\r\n"), std::string::npos);
        const std::size_t start = eml.find("filename=\"payload.bin\"\r\n\r\n");
        ASSERT_NE(start, std::string::npos);
        const std::size_t end = eml.find("------_=_next_enterprise_message--", start);
        // 26 is the length of the searched text: 22 characters for filename="payload.bin" and 4
        // for the two line breaks. The line breaks inside the base64 are skipped by decodeBase64,
        // which shares no code with the library's encoder.
        EXPECT_EQ(decodeBase64(eml.substr(start + 26, end - start - 26)), payload);
    }
    EXPECT_TRUE(messageFiles().empty());
}

TEST_F(SmtpTest, CredentialsGoOnlyOverTlsUnlessAllowed) {
    START_MAIL_SERVER();
    // Each call builds a fresh client, so no setting or connection carries over. No authentication
    // type is set, so the "Plain" results below also pin the default.
    const auto session = [&](bool allowPlain, const char* password) {
        CSISMTPClient client(lib("client"), lib("127.0.0.1"), plainPort);
        (void)client.SetUsername(lib(kUser));
        (void)client.SetPassword(lib(password));
        (void)client.SetAllowPlainAuthentication(allowPlain);
        return client.Connect();
    };
    // 538 together with an empty server log shows that the client itself refuses, before any AUTH.
    // A wrong password gives the same message id 41606 further down, but with the server's 535.
    expectFailure([&] { (void)session(false, kPassword); }, CSISMTPMailException::AuthenticationError, 41606, 538, "Plain");
    EXPECT_EQ(authLog(), "");  // nothing was sent
    EXPECT_TRUE(session(true, kPassword));
    EXPECT_EQ(authLog(), "PLAIN ok\n");
    expectFailure([&] { (void)session(true, "wrong"); }, CSISMTPMailException::AuthenticationError, 41606, 535, "Plain");

    // No authentication at all: no AUTH is sent, the mail goes out.
    CSISMTPMail mail(lib("client"), lib("127.0.0.1"), plainPort, lib("s@example.org"));
    (void)mail.SetAuthenticationType(CSISMTPClient::AuthNone);
    (void)mail.AddToAddress(lib("t@example.org"), lib(""));
    (void)mail.SetMessage(lib("hello"));
#if defined(CORVAK_WIDE_UNITS)
    // The sending method has a different name in wide and narrow builds, so the test calls the one
    // that fits the build.
    EXPECT_TRUE(mail.SendMessageW());
#else
    EXPECT_TRUE(mail.SendMessageA());
#endif
    // This is message 1 because the sessions above logged on without sending mail.
    EXPECT_EQ(received(1, "env"), "s@example.org\nt@example.org\n");
    // The two lines come from the earlier sessions; a third would mean that AuthNone still tried
    // to log on.
    EXPECT_EQ(authLog(), "PLAIN ok\nPLAIN refused\n");
}

// One accepted recipient is enough for the mail to go out. When none is left, sending fails with
// the server's 550 and a text that lists all refused addresses.
TEST_F(SmtpTest, RefusedRecipientsAreSkippedUntilAllAreRefused) {
    START_MAIL_SERVER("r1@example.org,r2@example.org,r3@example.org");
    const auto send = [&](std::initializer_list<const char*> to) {
        CSISMTPMail mail(lib("client"), lib("127.0.0.1"), plainPort, lib("s@example.org"));
        (void)mail.SetAuthenticationType(CSISMTPClient::AuthNone);
        for (const char* t : to)
            (void)mail.AddToAddress(lib(t), lib(", "));
        return mail.SendSMTPMessage(false);
    };
    EXPECT_TRUE(send({"r1@example.org", "ok@example.org", "r2@example.org"}));
    EXPECT_EQ(received(1, "env"), "s@example.org\nok@example.org\n");
    expectFailure([&] { (void)send({"r1@example.org", "r2@example.org", "r3@example.org"}); },
                  CSISMTPMailException::ToAddressError, 41603, 550, "r1@example.org, r2@example.org, r3@example.org");
    EXPECT_TRUE(messageFiles().empty());
}

TEST_F(SmtpTest, InjectedLineBreaksNeverReachTheServer) {
    START_MAIL_SERVER();
    // The constructor has no result to report a bad sender with, so the failure shows when
    // sending. AddToAddress, in contrast, rejects a bad recipient at once by returning false.
    CSISMTPMail mail(lib("client"), lib("127.0.0.1"), plainPort, lib("s@example.org>\r\nRCPT To:<spy@example.org"));
    (void)mail.SetAuthenticationType(CSISMTPClient::AuthNone);
    EXPECT_FALSE(mail.AddToAddress(lib("t@example.org>\r\nRCPT To:<spy@example.org"), lib("")));
    ASSERT_TRUE(mail.AddToAddress(lib("t@example.org"), lib("")));
    // A sender failure is reported as ToAddressError with id 41603, the same as a recipient
    // failure.
    expectFailure([&] { (void)mail.SendSMTPMessage(false); }, CSISMTPMailException::ToAddressError, 41603, 501);
    EXPECT_FALSE(fs::exists(out() / "msg1.env"));
    EXPECT_TRUE(messageFiles().empty());

    // The announced name goes into EHLO: with a line break the session stops at the greeting.
    CSISMTPClient client(lib("me\r\nMAIL From:<spy@example.org>"), lib("127.0.0.1"), plainPort);
    (void)client.SetAuthenticationType(CSISMTPClient::AuthNone);
    expectFailure([&] { (void)client.Connect(); }, CSISMTPMailException::InitServerError, 41602, 501);
}

// A scripted server: the greeting, then a reply for each command in turn; the commands it got
// are collected. At DATA it records the temporary files and their modes, then the message's
// lines as they came.
struct ScriptedServer {
    // replies[0] is the greeting; after it comes one reply for each command, one for the "." that
    // ends the message, and one for QUIT if the test expects it. The handler ends once the last
    // reply is sent. Tests pass the object through std::ref, since a copy would keep the collected
    // data to itself, and read the fields after the peer's scope has closed.
    explicit ScriptedServer(std::vector<std::string> replies) : script(std::move(replies)) {}
    void operator()(int fd) {
        nettest::sendAll(fd, script[0]);
        std::string buffer;
        std::size_t next = 1;
        char b[4096];
        while (next < script.size()) {
            const ssize_t n = ::recv(fd, b, sizeof b, 0);
            // Zero means the client closed the connection and a negative value an error; both end
            // the session with what was collected so far.
            if (n <= 0)
                return;
            buffer.append(b, static_cast<std::size_t>(n));
            // One recv can bring half a line or several lines, so complete lines are taken off the
            // front and the rest waits in buffer. The test on next comes first, so a client that
            // sends more than scripted cannot run past the end of script.
            for (std::size_t lf; next < script.size() && (lf = buffer.find("\r\n")) != std::string::npos;) {
                const std::string line = buffer.substr(0, lf);
                buffer.erase(0, lf + 2);
                // Message lines are stored as they came, with stuffed dots left in, and get no
                // reply. The lone "." ends this state, then counts as a command and gets the next
                // reply.
                if (inData) {
                    if (line != ".") {
                        data += line + "\r\n";
                        continue;
                    }
                    inData = false;
                }
                commands.push_back(line);
                if (line == "DATA") {
                    inData = true;
                    // The files are recorded before the reply to DATA goes out. The client is
                    // still waiting then, so the message file has to exist already at this point.
                    for (const auto& f : messageFiles()) {
                        struct stat st{};
                        ::stat(f.c_str(), &st);
                        // The mask drops the file type and keeps the permission bits, so a plain
                        // file for its owner alone gives 0600.
                        modes.push_back(st.st_mode & 07777);
                    }
                }
                nettest::sendAll(fd, script[next++]);
            }
        }
    }
    std::vector<std::string> script;
    std::vector<std::string> commands;
    std::vector<unsigned> modes;
    std::string data;
    bool inData = false;
};

// A 10 MB attachment and dot-stuffed text reach the peer exactly as the message writes them
// into a file, over the many blocks the message file is sent in.
TEST_F(SmtpTest, LargeMessageReachesThePeerByteForByte) {
    ASSERT_TRUE(CSISocket::initialize());
    std::string payload(10 * 1000 * 1000 + 5, '\0');
    // The pattern takes bits 13 to 20 of the product, so it repeats only after 2,097,152 bytes;
    // index 1 gives 187. A block of the message file that is lost, doubled or swapped therefore
    // shows, which a pattern repeating every 256 bytes could hide.
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>((i * 2654435761u) >> 13);
    testsupport::writeFile(data() / "payload.bin", payload);
    // The body has a line starting with a dot and a line that is just a dot; sent unstuffed, the
    // latter would end the message early.
    CSISMTPMessage message(lib("s@example.org"));
    (void)message.AddToAddress(lib("t@example.org"), lib(""));
    (void)message.SetMessage(lib(".first\r\nsecond\r\n.\r\nlast"));
    ASSERT_TRUE(message.AddAttachment(lib("C:\\data\\payload.bin"), lib(""), lib("")));
    std::string expected;
    {
        // The reference copy comes from the same message object. The inner scope closes the file
        // before it is read back. As the peer keeps stuffed dots, the file must hold them as well
        // for the two to match.
        SFile file(lib("C:\\data\\message.eml"), SFile::create | SFile::truncate | SFile::readAndWrite);
        (void)message.EncodeSMTPMailMessage(file, false);
    }
    expected = testsupport::readFile(data() / "message.eml");

    nettest::Listener listener;
    // The replies answer, in order, the connection, EHLO, MAIL, RCPT, DATA, the final dot and
    // QUIT.
    ScriptedServer script({"220 hi\r\n", "250 ok\r\n", "250 ok\r\n", "250 ok\r\n", "354 go\r\n", "250 queued\r\n", "221 bye\r\n"});
    {
        nettest::OneConnectionServer peer(listener, std::ref(script));
        CSISMTPClient client(lib("me"), lib("127.0.0.1"), listener.port());
        (void)client.SetAuthenticationType(CSISMTPClient::AuthNone);
        ASSERT_TRUE(client.Connect());
        EXPECT_TRUE(client.SendSMTPMessage(message, false));
        EXPECT_TRUE(client.Disconnect());
    }
    // Message-ID and Date differ from one writing to the next; all from "From:" on is the same,
    // and the "\r\n.\r\n" that ends DATA adds one empty line.
    const std::size_t sentFrom = script.data.find("\r\nFrom: "), expectedFrom = expected.find("\r\nFrom: ");
    // compare and substr throw for a start of npos, so both positions are asserted before use.
    ASSERT_NE(sentFrom, std::string::npos);
    ASSERT_NE(expectedFrom, std::string::npos);
    // Guards against both copies lacking the attachment, which the comparison alone would accept.
    // In base64 the payload takes 13,333,340 characters.
    EXPECT_GT(script.data.size(), payload.size());
    // Compared inside EXPECT_TRUE, so a mismatch prints one sentence and not two messages of over
    // 13 MB.
    EXPECT_TRUE(script.data.compare(sentFrom, std::string::npos, expected.substr(expectedFrom) + "\r\n") == 0)
        << "the message on the wire differs from the written message";
    EXPECT_TRUE(messageFiles().empty());
    CSISocket::uninitialize();
}

TEST_F(SmtpTest, ScriptedRepliesGreetingEhloAndTheMessageFile) {
    ASSERT_TRUE(CSISocket::initialize());
    {
        // 421 greeting: error 0, the client stays connected until Disconnect sends QUIT.
        nettest::Listener listener;
        ScriptedServer script({"421 busy\r\n", "221 bye\r\n"});
        {
            nettest::OneConnectionServer peer(listener, std::ref(script));
            CSISMTPClient client(lib("me"), lib("127.0.0.1"), listener.port());
            (void)client.SetAuthenticationType(CSISMTPClient::AuthNone);
            // The text names the server as host and port, so it is built from the port the
            // listener got.
            expectFailure([&] { (void)client.Connect(); }, CSISMTPMailException::InitServerError, 41602, 421,
                          ("127.0.0.1:" + std::to_string(listener.port())).c_str());
            EXPECT_TRUE(client.IsConnected());
            EXPECT_TRUE(client.Disconnect());
        }
        // No EHLO may follow a 421 greeting; QUIT is the first and last command.
        EXPECT_EQ(script.commands, std::vector<std::string>{"QUIT"});
    }
    {
        // A greeting that never ends: the client gives up once the reply is too long, instead
        // of reading for as long as the server sends (here at most fifteen seconds).
        nettest::Listener listener;
        {
            nettest::OneConnectionServer peer(listener, [](int fd) {
                // The hyphen after 220 announces a further line, so the reply stays unfinished.
                // Each line is 102 bytes with its line break.
                const std::string line = "220-" + std::string(96, 'w') + "\r\n";
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
                // sendAll returning false also ends the loop, so the peer stops early once the
                // client has gone.
                while (std::chrono::steady_clock::now() < end && nettest::sendAll(fd, line)) {
                }
            });
            CSISMTPClient client(lib("me"), lib("127.0.0.1"), listener.port());
            (void)client.SetAuthenticationType(CSISMTPClient::AuthNone);
            const auto start = std::chrono::steady_clock::now();
            expectFailure([&] { (void)client.Connect(); }, CSISMTPMailException::InitServerError, 41602, 3);
            // The limit lies below the server's fifteen seconds, so the test passes only if the
            // client stops by itself.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
            EXPECT_TRUE(client.Disconnect());
        }
    }
    {
        // EHLO refused: HELO follows; its reply has no AUTH.
        nettest::Listener listener;
        ScriptedServer script({"220 hi\r\n", "500 what\r\n", "250 hello\r\n", "221 bye\r\n"});
        {
            nettest::OneConnectionServer peer(listener, std::ref(script));
            CSISMTPClient client(lib("me"), lib("127.0.0.1"), listener.port());
            (void)client.SetSSLEnable(false);
            (void)client.SetAllowPlainAuthentication(true);
            // Plain logon is allowed here so that the missing AUTH offer is what fails: id 41607
            // with 502, as against 41606 for a logon that was tried and refused.
            expectFailure([&] { (void)client.Connect(); }, CSISMTPMailException::AuthenticationError, 41607, 502);
        }
        // The test does not call Disconnect, so QUIT must come from the failing Connect or from
        // the client's destruction.
        EXPECT_EQ(script.commands, (std::vector<std::string>{"EHLO me", "HELO me", "QUIT"}));
    }
    {
        // A multi-line EHLO reply offering LOGIN; AUTH LOGIN refused at once with 504.
        nettest::Listener listener;
        // The three-line EHLO reply is one script entry, since it answers one command; the space
        // after the last 250 marks its end.
        ScriptedServer script({"220 hi\r\n", "250-host\r\n250-AUTH LOGIN PLAIN\r\n250 SIZE 1000\r\n", "504 no\r\n", "221 bye\r\n"});
        {
            nettest::OneConnectionServer peer(listener, std::ref(script));
            CSISMTPClient client(lib("me"), lib("127.0.0.1"), listener.port());
            (void)client.SetAuthenticationType(CSISMTPClient::AuthLogin);
            (void)client.SetAllowPlainAuthentication(true);
            (void)client.SetUsername(lib("u"));
            (void)client.SetPassword(lib("p"));
            expectFailure([&] { (void)client.Connect(); }, CSISMTPMailException::AuthenticationError, 41606, 504, "Login");
        }
        // After the 504 neither user name nor password may follow, so QUIT comes directly after
        // AUTH LOGIN.
        EXPECT_EQ(script.commands, (std::vector<std::string>{"EHLO me", "AUTH LOGIN", "QUIT"}));
    }
    for (const bool dataAccepted : {true, false}) {
        SCOPED_TRACE(dataAccepted ? "DATA accepted" : "message refused");
        // The message file exists only while the message is sent, readable by its owner alone.
        nettest::Listener listener;
        ScriptedServer script({"220 hi\r\n", "250 ok\r\n", "250 ok\r\n", "250 ok\r\n", "354 go\r\n",
                               dataAccepted ? "250 queued\r\n" : "554 no\r\n", "221 bye\r\n"});
        {
            nettest::OneConnectionServer peer(listener, std::ref(script));
            CSISMTPClient client(lib("me"), lib("127.0.0.1"), listener.port());
            (void)client.SetAuthenticationType(CSISMTPClient::AuthNone);
            ASSERT_TRUE(client.Connect());
            CSISMTPMessage message(lib("s@example.org"));
            (void)message.AddToAddress(lib("t@example.org"), lib(""));
            (void)message.SetMessage(lib("body"));
            if (dataAccepted)
                EXPECT_TRUE(client.SendSMTPMessage(message, false));
            else
                expectFailure([&] { (void)client.SendSMTPMessage(message, false); }, CSISMTPMailException::MessageError, 41604, 554);
            EXPECT_TRUE(client.Disconnect());
        }
        // Comparing the whole list also proves that exactly one message file existed at DATA.
        EXPECT_EQ(script.modes, std::vector<unsigned>{0600});
        EXPECT_TRUE(messageFiles().empty());
        // Stops the test before the indexing below if the session broke off early. Index 0 is
        // EHLO.
        ASSERT_GE(script.commands.size(), 4u);
        EXPECT_EQ(script.commands[1], "MAIL From:<s@example.org>");
        EXPECT_EQ(script.commands[2], "RCPT To:<t@example.org>");
    }
    // Never connected: the file is written, MAIL cannot be sent (internal code 3), the file goes.
    CSISMTPClient idle(lib("me"), lib("127.0.0.1"), nettest::closedPort());
    CSISMTPMessage message(lib("s@example.org"));
    (void)message.AddToAddress(lib("t@example.org"), lib(""));
    // MAIL is the first command to fail, so the text names the sender and not the recipient.
    expectFailure([&] { (void)idle.SendSMTPMessage(message, false); }, CSISMTPMailException::ToAddressError, 41603, 3,
                  "s@example.org");
    EXPECT_TRUE(messageFiles().empty());
    CSISocket::uninitialize();
}

TEST_F(SmtpTest, ExceptionTextsInEnglishAndDutch) {
    // The exceptions are built directly, without a server, to check the texts alone.
    const CSISMTPMailException init(CSISMTPMailException::InitServerError, 41602, 421, lib("mail.example.org:25"));
    EXPECT_EQ(narrow(init.toString()),
              "Error while initializing the SMTP server: Error code: [" + narrow(init.SMTPErrorCodeString()) +
                  "]. Reason: [mail.example.org:25].");
    // Message id 0 gives no sentence, so the text is the code and the detail, each in brackets.
    // The unlisted code 299 already carries its own pair, hence the double brackets.
    const CSISMTPMailException plain(CSISMTPMailException::UnknownError, 0, 299, lib("detail"));
    EXPECT_EQ(narrow(plain.SMTPErrorCodeString()), "[299]");
    EXPECT_EQ(narrow(plain.toString()), "[[299]] [detail].");
    // The language is set per thread, so Dutch (LCID 1043) is tried in a thread of its own and the
    // test's thread keeps its language.
    std::thread([] {
        LCID previous = 0;
        ASSERT_TRUE(SResManager::ThreadInitialize(1043, previous));
        const CSISMTPMailException e(CSISMTPMailException::ToAddressError, 41603, 4, lib("a@b.org"));
        EXPECT_EQ(narrow(e.SMTPErrorCodeString()), "TCP ontvangen niet geslaagd.");
        EXPECT_EQ(narrow(e.toString()),
                  "Fout tijdens verzenden van adres(sen) naar SMTP-server. Foutcode: [TCP ontvangen niet geslaagd.]. Reden: [a@b.org].");
        const CSISMTPMailException m(CSISMTPMailException::MessageError, 41604, 554, lib(""));
        // An empty detail leaves out the whole "Reden" part, not just its content.
        EXPECT_EQ(narrow(m.toString()), "Fout tijdens verzenden van e-mailbericht naar SMTP-server. Foutcode: [554].");
        const CSISMTPMailException a(CSISMTPMailException::AuthenticationError, 41605, 530, lib("Aanmelden"));
        // For id 41605 the detail is placed inside the sentence as the protocol's name, with no
        // "Reden" part.
        EXPECT_EQ(narrow(a.toString()),
                  "SMTP-server ondersteunt het verificatieprotocol [Aanmelden] niet. Foutcode: [SMTP 530 - Verificatie vereist.].");
        SResManager::ThreadUninitialize(previous);
    }).join();
}

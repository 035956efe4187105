// CSISMTPClient.cpp — the SMTP dialogue, the one-call sender and the texts of the mail
// exception.
//
// Invariants:
//  1. The connected flag is set as soon as the TCP connection is open, before the greeting, so
//     a failed greeting or EHLO still ends with QUIT on Disconnect.
//  2. AUTH is sent only over TLS, unless plain authentication was allowed explicitly; the check
//     comes before any credential leaves the process.
//  3. Nothing of a user name, password or AUTH line is traced or put into an exception.
//  4. The message file is created exclusively with mode 0600 and removed on every way out of
//     SendSMTPMessage (TempMessageFile owns it).
#include <corvak/CSISMTPClient.h>
#include <corvak/CSISocket.h>
#include <corvak/SFileSys.h>
#include <corvak/SResManager.h>
#include <corvak/STrace.h>
#include <corvak/SStringConv.h>

#include "LibAssert.h"
#include "MailText.h"

#include <platform/HostPath.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace CORVAK_NAMESPACE {
namespace {

constexpr const char* kSource = "csismtpclient";
// The message file is sent in blocks of eight 8192-byte pieces: the same bytes in the same
// order, with an eighth of the socket calls and wake-ups of the peer that single pieces cost.
constexpr unsigned kFilePiece = 8192;
constexpr unsigned kSendBlock = 8 * kFilePiece;
// The longest reply taken from the server: far beyond any EHLO list, and a bound on what a
// server that never ends its reply can make this client hold or wait for.
constexpr std::size_t kMaxReplyBytes = 64 * 1024;

void trace(int line, const char* format, const SLibString& text) {
    if (CORVAK_TRACE_ON(0, kSource, line))
        STraceObj(0, kSource, line, 0)(format, STraceParameter(text));
}

SWCharString wideOf(const SLibString& text) {
#if defined(CORVAK_WIDE_UNITS)
    return text;
#else
    SWCharString out;
    (void)out.copyFrom(static_cast<const char*>(text));
    return out;
#endif
}

SLibString libOfWide(const SWCharString& text) {
#if defined(CORVAK_WIDE_UNITS)
    return text;
#else
    return ToAnsiString(static_cast<const char16_t*>(text));
#endif
}

SLibString resourceText(unsigned id) { return libOfWide(SResManager::LoadStringW(id)); }

// The 8-bit form of a text for the wire: UTF-8 of the build's string.
std::string wire(const SLibString& text) { return detail::utf8(text); }

SLibString mechanismName(CSISMTPClient::Authentication type) {
    if (type == CSISMTPClient::AuthPlain)
        return resourceText(49880);
    if (type == CSISMTPClient::AuthLogin)
        return resourceText(49881);
    return resourceText(49880) + detail::libAscii("/") + resourceText(49881);
}

// 251 is a success too: the server will forward the mail. The client's own codes, such as 2, 3, 4
// and 501, fail this test and so take the same path as a refusal by the server.
bool accepted(int code) { return code == 250 || code == 251; }

// The temporary message file: created with O_EXCL and mode 0600 before SFile opens it, so no
// other user can open it at any moment; closed and removed when the owner ends.
class TempMessageFile {
public:
    TempMessageFile() {
        // A name that is already taken (EEXIST) leads to another try with a new name, up to 16
        // tries in all; a different error throws at once.
        for (int attempt = 0; attempt < 16 && m_path.isEmpty(); ++attempt) {
            const SLibString name = SFileSys::getUniqueFilename(SFileSys::getTempDirname(), detail::libAscii("smtp"),
                                                                detail::libAscii("tmp"), false, SFile::defaultPermissions);
            const std::string host = platform::toHostPath(detail::hostWide(name)).string();
            const int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd >= 0) {
                ::close(fd);
                m_path = name;
                m_host = host;
            } else if (errno != EEXIST) {
                throw SFileException(SFileException::openError, errno, name, SFileException::MapErrno(errno),
                                     GetErrnoText(errno));
            }
        }
        if (m_path.isEmpty())
            throw SFileException(SFileException::openError, EEXIST, SLibString(), SFileException::otherError,
                                 GetErrnoText(EEXIST));
        m_file.open(m_path, SFile::readAndWrite, SFile::defaultPermissions, SFile::denyNothing);
    }
    ~TempMessageFile() {
        m_file.close();
        if (!m_host.empty())
            ::unlink(m_host.c_str());
    }
    TempMessageFile(const TempMessageFile&) = delete;
    TempMessageFile& operator=(const TempMessageFile&) = delete;

    SFile& file() { return m_file; }

private:
    static SLibString GetErrnoText(int error) { return detail::libAscii(std::strerror(error)); }

    SLibString m_path;
    std::string m_host;
    SFile m_file;
};

} // namespace

// ---- the exception ----

CSISMTPMailException::CSISMTPMailException() : m_code(UnknownError), m_smtpCode(0), m_messageId(kDefaultMessageId) {}

CSISMTPMailException::CSISMTPMailException(ErrorCodes code, const SLibString& text, int smtpCode)
    : m_code(code), m_text(text), m_smtpCode(smtpCode), m_messageId(kDefaultMessageId) {}

CSISMTPMailException::CSISMTPMailException(ErrorCodes code, int messageId, int smtpCode, const SLibString& text)
    : m_code(code), m_text(text), m_smtpCode(smtpCode), m_messageId(messageId == 0 ? kDefaultMessageId : messageId) {}

SLibString CSISMTPMailException::SMTPErrorCodeString() const {
    static const int known[] = {211, 214, 220, 221, 235, 250, 251, 252, 334, 354, 421, 432, 435, 450, 451, 452,
                                454, 500, 501, 502, 503, 504, 530, 534, 535, 538, 550, 551, 552, 553, 554};
    // These codes lie outside the SMTP range and are the client's own: InitSMTPServer returns 2
    // when TCP does not open, a failed send gives 3, a failed wait for a reply 4. Code 3, for
    // example, uses resource 41205.
    if (m_smtpCode >= 2 && m_smtpCode <= 5)
        return resourceText(static_cast<unsigned>(41202 + m_smtpCode));
    // A listed code has its text at 41000 plus the code, so 550 uses 41550; adding a code here
    // needs that resource as well. Others appear as a bare number in brackets.
    for (const int code : known)
        if (code == m_smtpCode)
            return resourceText(static_cast<unsigned>(41000 + code));
    char code[24];
    std::snprintf(code, sizeof code, "[%d]", m_smtpCode);
    return detail::libAscii(code);
}

SLibString CSISMTPMailException::toString() const {
    const SWCharString codeText = wideOf(SMTPErrorCodeString());
    const SWCharString text = wideOf(m_text);
    // The message id decides which values fill the resource and in which order: 41602 and 41603
    // take the code first, 41605 and 41606 the text first. A new id passed to the constructor
    // needs its own case here, or it gets the default layout.
    switch (m_messageId) {
    case 41600:
        return libOfWide(SResString(41600u) << text);
    case 41601:
        return libOfWide(SResString(41601u));
    case 41602:
    case 41603:
        return libOfWide(SResString(static_cast<unsigned>(m_messageId)) << codeText << text);
    case 41604:
        return libOfWide(SResString(41604u) << m_smtpCode);
    case 41605:
    case 41606:
        return libOfWide(SResString(static_cast<unsigned>(m_messageId)) << text << codeText);
    case 41607:
        return libOfWide(SResString(41607u) << codeText);
    default: {
        SWCharString whole = wideOf(detail::libAscii("["));
        whole += codeText;
        whole += wideOf(detail::libAscii("] ["));
        whole += text;
        whole += wideOf(detail::libAscii("]."));
        return libOfWide(SResString(static_cast<unsigned>(kDefaultMessageId)) << whole);
    }
    }
}

// ---- the client ----

CSISMTPClient::CSISMTPClient(SLibString localName, SLibString server, unsigned short port)
    : m_localName(std::move(localName)), m_server(std::move(server)), m_port(port),
      m_connection(std::make_unique<CSITcpSocket>(SAnsiString(wire(m_server).c_str()), port)) {}

// The copy gets a socket of its own and the settings; m_connected and m_socketStarted are not
// taken over, so the session stays with the original. m_server is read while m_connection is
// built, so it has to be declared before it.
CSISMTPClient::CSISMTPClient(const CSISMTPClient& other)
    : m_localName(other.m_localName), m_server(other.m_server), m_port(other.m_port),
      m_connection(std::make_unique<CSITcpSocket>(SAnsiString(wire(m_server).c_str()), other.m_port)),
      m_user(other.m_user), m_password(other.m_password), m_authentication(other.m_authentication), m_ssl(other.m_ssl),
      m_allowPlainAuthentication(other.m_allowPlainAuthentication) {}

CSISMTPClient& CSISMTPClient::operator=(const CSISMTPClient& other) {
    if (this != &other) {
        (void)Disconnect();
        // The running session was ended first, since it belongs to the old server. The copy is
        // made in full before the first swap, so if it throws, the settings here are unchanged;
        // the old socket goes away with copy.
        CSISMTPClient copy(other);
        std::swap(m_localName, copy.m_localName);
        std::swap(m_server, copy.m_server);
        std::swap(m_port, copy.m_port);
        std::swap(m_connection, copy.m_connection);
        std::swap(m_user, copy.m_user);
        std::swap(m_password, copy.m_password);
        m_authentication = copy.m_authentication;
        m_ssl = copy.m_ssl;
        m_allowPlainAuthentication = copy.m_allowPlainAuthentication;
    }
    return *this;
}

CSISMTPClient::~CSISMTPClient() { (void)Disconnect(); }

bool CSISMTPClient::SetUsername(const SLibString& user) { m_user = user; return true; }
bool CSISMTPClient::SetPassword(const SLibString& password) { m_password = password; return true; }
bool CSISMTPClient::SetAuthenticationType(Authentication type) { m_authentication = type; return true; }
bool CSISMTPClient::SetSSLEnable(bool ssl) { m_ssl = ssl; return true; }
bool CSISMTPClient::SetAllowPlainAuthentication(bool allow) { m_allowPlainAuthentication = allow; return true; }

SLibString CSISMTPClient::hostAndPort() const {
    char port[16];
    std::snprintf(port, sizeof port, ":%u", static_cast<unsigned>(m_port));
    return m_server + detail::libAscii(port);
}

bool CSISMTPClient::sendLine(const std::string& line, int seconds) {
    return m_connection->Send(line.data(), static_cast<unsigned>(line.size()), seconds);
}

bool CSISMTPClient::Connect() {
    if (!m_socketStarted)
        m_socketStarted = CSISocket::initialize();
    try {
        const int code = InitSMTPServer(m_ssl);
        if (code == 250)
            return true;
        // Thrown inside the try so that the handler below traces it, as it does an exception from
        // SecurityCheck. A failure may leave the connection open: Disconnect, or the destructor,
        // still has to end it.
        throw CSISMTPMailException(CSISMTPMailException::InitServerError, 41602, code, hostAndPort());
    } catch (const CSISMTPMailException& e) {
        trace(__LINE__, "Failed to connect to SMTP server: %1", e.toString());
        throw;
    }
}

// Returns the server's reply code, or 2, 3 or 4 for a failure on this side and 501 for a name that
// was not sent; Connect takes 250 alone as success. SecurityCheck throws instead, so with
// authentication switched on 250 means that the login went through as well.
int CSISMTPClient::InitSMTPServer(bool ssl) {
    // The port found is stored in m_port, so later connects skip the lookup, and the error text
    // from hostAndPort shows the number in use.
    if (m_port == 0) {
        m_port = static_cast<unsigned short>(CSISocket::getportbyname("smtp", 25));
#if defined(CORVAK_WIDE_UNITS)
        m_connection->SetPortW(m_port);
#else
        m_connection->SetPortA(m_port);
#endif
    }
    if (!m_connection->TcpOpen(ssl)) {
        trace(__LINE__, "TCP open failed for %1, retrying", m_server);
        if (!m_connection->TcpOpen(ssl)) {
            trace(__LINE__, "TCP open still failed for %1, give up", m_server);
            return 2;
        }
    }
    m_connected = true;
    if (WaitForReplyFromSMTPServer(kReplySeconds, nullptr) == 421)
        return 421;
    const bool collect = m_authentication != AuthNone;
    // A line break in the announced name would add a command of its own.
    if (detail::hasLineBreak(m_localName))
        return 501;
    SAnsiString reply;
    if (!sendLine("EHLO " + wire(m_localName) + "\r\n", kSendSeconds))
        return 3;
    int code = WaitForReplyFromSMTPServer(kReplySeconds, collect ? &reply : nullptr);
    // The integer division picks out 500 to 599, the answer of a server that does not know EHLO,
    // and leaves out the client's own codes (4 / 100 is 0). The wait after HELO empties reply
    // first, so SecurityCheck sees the text of the last answer.
    if (code / 100 == 5) {
        if (!sendLine("HELO " + wire(m_localName) + "\r\n", kSendSeconds))
            return 3;
        code = WaitForReplyFromSMTPServer(kReplySeconds, collect ? &reply : nullptr);
    }
    if (code == 250 && collect)
        SecurityCheck(reply);
    return code;
}

// Reads lines until one ends the reply and gives its code. The time limit is passed anew for each
// line; replyText, if given, gets the lines joined with nothing between them, which is enough for
// the search in SecurityCheck.
int CSISMTPClient::WaitForReplyFromSMTPServer(int seconds, SAnsiString* replyText) {
    if (replyText != nullptr)
        *replyText = SAnsiString();
    char line[CSITcpSocket::kMaxLine];
    std::size_t replyBytes = 0;
    for (;;) {
        if (!m_connection->GetLine(line, seconds))
            return 4;
        // The two extra bytes make empty lines add up as well, so a server that sends nothing but
        // those also reaches the limit.
        replyBytes += std::strlen(line) + 2;
        if (replyBytes > kMaxReplyBytes) {
            // The rest of this reply would be read as the next one: the session cannot go on.
            m_connection->AbortSocket();
            return 4;
        }
        if (replyText != nullptr)
            *replyText += line;
        // A hyphen after the code announces more lines: "250-SIZE" goes on, "250 OK" ends the
        // reply. The length is tested first because a shorter line has no fourth character to look
        // at.
        if (std::strlen(line) >= 4 && line[3] == '-')
            continue;
        char digits[4] = {0, 0, 0, 0};
        std::strncpy(digits, line, 3);
        const int code = std::atoi(digits);
        // A line that does not start with a number of at least 100 is skipped and the next one
        // read; atoi gives 0 for plain text.
        if (code >= 100)
            return code;
    }
}

// The checks run from what the server offers to what this side permits, and the codes 502, 530 and
// 538 thrown on the way are set here, not sent by the server. The last throw carries the code that
// SecurityCheckHelper returned.
void CSISMTPClient::SecurityCheck(const SAnsiString& ehloReply) {
    const std::string reply = static_cast<const char*>(ehloReply);
    const std::size_t auth = reply.find("AUTH");
    if (auth == std::string::npos)
        throw CSISMTPMailException(CSISMTPMailException::AuthenticationError, 41607, 502, SLibString());
    const std::string offered = reply.substr(auth);
    const SLibString name = mechanismName(m_authentication);
    if (m_authentication != AuthPlain && m_authentication != AuthLogin)
        throw CSISMTPMailException(CSISMTPMailException::AuthenticationError, 41605, 530, name);
    if (offered.find(m_authentication == AuthPlain ? "PLAIN" : "LOGIN") == std::string::npos)
        throw CSISMTPMailException(CSISMTPMailException::AuthenticationError, 41605, 530, name);
    // The credentials would cross the network readable: refused unless allowed explicitly.
    if (!m_ssl && !m_allowPlainAuthentication)
        throw CSISMTPMailException(CSISMTPMailException::AuthenticationError, 41606, 538, name);
    const int code = SecurityCheckHelper(m_authentication);
    if (code != 235)
        throw CSISMTPMailException(CSISMTPMailException::AuthenticationError, 41606, code, name);
}

int CSISMTPClient::SecurityCheckHelper(Authentication type) {
    const std::string user = wire(m_user), password = wire(m_password);
    if (type == AuthPlain) {
        std::string credentials;
        // PLAIN sends three fields in one go, parted by zero bytes: an authorization identity,
        // left empty here, then the user and the password. User "ann" with password "pw" gives 1 +
        // 3 + 1 + 2 = 7 bytes before Base64.
        credentials.push_back('\0');
        credentials += user;
        credentials.push_back('\0');
        credentials += password;
        std::string line = "AUTH PLAIN " + detail::base64(credentials, false) + "\r\n";
        // The result is kept so that both buffers are overwritten whether the send worked or not,
        // before the wait for the reply.
        const bool sent = sendLine(line, kSendSeconds);
        std::fill(line.begin(), line.end(), '\0');
        std::fill(credentials.begin(), credentials.end(), '\0');
        return sent ? WaitForReplyFromSMTPServer(kReplySeconds, nullptr) : 3;
    }
    if (type == AuthLogin) {
        if (!sendLine("AUTH LOGIN\r\n", kSendSeconds))
            return 3;
        // LOGIN is a dialogue: the server asks with 334 for the user and again for the password.
        // Another code ends it here and goes back to SecurityCheck, so the password is not sent
        // once the user was refused.
        int code = WaitForReplyFromSMTPServer(kReplySeconds, nullptr);
        if (code != 334)
            return code;
        if (!sendLine(detail::base64(user, false) + "\r\n", kSendSeconds))
            return 3;
        code = WaitForReplyFromSMTPServer(kReplySeconds, nullptr);
        if (code != 334)
            return code;
        if (!sendLine(detail::base64(password, false) + "\r\n", kSendSeconds))
            return 3;
        return WaitForReplyFromSMTPServer(kReplySeconds, nullptr);
    }
    return 530;
}

bool CSISMTPClient::SendSMTPMessage(const CSISMTPMessage& message, bool ownTextHeader) {
    try {
        // The whole message is written to the file before MAIL is sent, so a failure while writing
        // leaves no half-started message in the SMTP session. File errors become mail exceptions
        // below; mail exceptions pass through as they are.
        TempMessageFile temp;
        (void)message.CreateSMTPHeader(temp.file(), ownTextHeader);
        (void)message.CreateSMTPBody(temp.file(), ownTextHeader);
        (void)SendMailToSMTPServer(message, temp.file());
    } catch (const SFileException& e) {
        throw CSISMTPMailException(CSISMTPMailException::FileError, 41600, 0, e.summary());
    } catch (const SFileSysException& e) {
        throw CSISMTPMailException(CSISMTPMailException::FileError, 41600, 0, e.toString());
    }
    return true;
}

bool CSISMTPClient::SendMailToSMTPServer(const CSISMTPMessage& message, SFile& file) {
    const auto joined = [](const SIArray<SLibString>& list) {
        SLibString out;
        for (unsigned i = 0; i < list.GetSize(); ++i) {
            if (i > 0)
                out += detail::libAscii(", ");
            out += list[i];
        }
        return out;
    };
    try {
        int code = SendFromAddressToSMTPServer(message);
        if (!accepted(code))
            throw CSISMTPMailException(CSISMTPMailException::ToAddressError, 41603, code, message.GetSenderAddress());
        // Each list travels with the error code for its kind, so the exception tells whether To,
        // CC or BCC addresses failed. An empty list gives 250 and passes.
        const struct {
            const SIArray<SLibString>& list;
            CSISMTPMailException::ErrorCodes error;
        } lists[] = {{message.GetToAddresses(), CSISMTPMailException::ToAddressError},
                     {message.GetCCAddresses(), CSISMTPMailException::CCAddressError},
                     {message.GetBCCAddresses(), CSISMTPMailException::BCCAddressError}};
        for (const auto& l : lists) {
            code = SendAddressesToSMTPServer(l.list);
            if (!accepted(code))
                throw CSISMTPMailException(l.error, 41603, code, joined(l.list));
        }
        code = SendMailMessageToSMTPServer(file);
        if (!accepted(code))
            throw CSISMTPMailException(CSISMTPMailException::MessageError, 41604, code, SLibString());
    } catch (const CSISMTPMailException& e) {
        trace(__LINE__, "Exception while sending message to SMTP server: %1", e.toString());
        throw;
    }
    return true;
}

int CSISMTPClient::SendFromAddressToSMTPServer(const CSISMTPMessage& message) {
    // A line break in the sender would add a command of its own.
    if (detail::hasLineBreak(message.GetSenderAddress()))
        return 501;
    if (!sendLine("MAIL From:<" + wire(message.GetSenderAddress()) + ">\r\n", kSendSeconds))
        return 3;
    return WaitForReplyFromSMTPServer(kReplySeconds, nullptr);
}

int CSISMTPClient::SendAddressesToSMTPServer(const SIArray<SLibString>& list) {
    unsigned refused = 0;
    for (unsigned i = 0; i < list.GetSize(); ++i) {
        if (detail::hasLineBreak(list[i]))
            return 501;
        if (!sendLine("RCPT To:<" + wire(list[i]) + ">\r\n", kSendSeconds))
            return 3;
        const int code = WaitForReplyFromSMTPServer(kReplySeconds, nullptr);
        if (accepted(code))
            continue;
        // These replies refuse one mailbox, so the rest of the list is still tried; another
        // failure, such as 452 or a lost connection, ends the list at once.
        if (code >= 550 && code <= 553) {
            ++refused;
            continue;
        }
        return code;
    }
    // One accepted address is enough: with 3 addresses and 2 refusals the result is 250, with 3
    // refusals 550. The size test keeps an empty list from counting as fully refused, since 0
    // equals 0. The lists are judged separately, so a lone refused BCC address stops the message.
    return list.GetSize() > 0 && refused == list.GetSize() ? 550 : 250;
}

int CSISMTPClient::SendMailMessageToSMTPServer(SFile& file) {
    if (!sendLine("DATA\r\n", kSendSeconds))
        return 3;
    const int code = WaitForReplyFromSMTPServer(kReplySeconds, nullptr);
    if (code != 354)
        return code;
    // Writing the message moved the file position, so the read has to go back to the start.
    file.seekToBegin();
    std::string block(kSendBlock, '\0');
    for (;;) {
        // The bytes go out as they stand in the file, so dots at the start of lines have to be
        // doubled when the file is written.
        const int n = file.read(block.data(), kSendBlock);
        if (n <= 0)
            break;
        if (!m_connection->Send(block.data(), static_cast<unsigned>(n), kReplySeconds))
            return 3;
    }
    // The first CRLF closes the last line of the message, then a line with a single dot ends DATA.
    // The reply that follows tells whether the server took the message.
    if (!sendLine("\r\n.\r\n", kSendSeconds))
        return 3;
    return WaitForReplyFromSMTPServer(kReplySeconds, nullptr);
}

// The reply to QUIT is awaited but its code is ignored; the socket is dropped in either case, and
// clearing m_connected keeps a second Disconnect from sending QUIT again.
void CSISMTPClient::SMTPQuit() {
    if (sendLine("QUIT\r\n", kSendSeconds))
        (void)WaitForReplyFromSMTPServer(kReplySeconds, nullptr);
    m_connection->AbortSocket();
    m_connected = false;
}

// QUIT needs the socket layer, so it goes before uninitialize. Both flags are cleared on the way,
// so a further call, such as the one from the destructor, does nothing.
bool CSISMTPClient::Disconnect() {
    if (m_connected)
        SMTPQuit();
    if (m_socketStarted) {
        CSISocket::uninitialize();
        m_socketStarted = false;
    }
    return true;
}

// The chain sends NOOP only while connected. A false result leaves m_connected as it is, so
// Disconnect still has to end the session.
bool CSISMTPClient::CheckAliveness() {
    return m_connected && sendLine("NOOP\r\n", kSendSeconds) && WaitForReplyFromSMTPServer(kReplySeconds, nullptr) == 250;
}

// ---- the one-call sender ----

CSISMTPMail::CSISMTPMail(SLibString localName, SLibString server, unsigned short port, SLibString sender)
    : m_client(std::move(localName), std::move(server), port), m_message(std::move(sender)) {}

// Opens one connection per message and closes it on success and on a mail exception alike, so the
// object can send again. Disconnect stands left of ok, because the && would skip it after a false
// result.
bool CSISMTPMail::SendSMTPMessage(bool ownTextHeader) {
    try {
        const bool ok = m_client.Connect() && m_client.SendSMTPMessage(m_message, ownTextHeader);
        return m_client.Disconnect() && ok;
    } catch (const CSISMTPMailException&) {
        (void)m_client.Disconnect();
        throw;
    }
}

} // namespace CORVAK_NAMESPACE

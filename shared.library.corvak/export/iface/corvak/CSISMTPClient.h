// CSISMTPClient.h — an SMTP client over one TCP connection (optionally TLS from the first byte):
// greeting, EHLO with the HELO fallback, AUTH PLAIN or LOGIN, MAIL, RCPT per recipient, DATA
// with a prepared message, NOOP and QUIT; and CSISMTPMail, one client and one message behind a
// one-call sender.
//
// Error contract: Connect and SendSMTPMessage return true or throw CSISMTPMailException; the
// setters return true. Credentials go to the server only over TLS, unless the caller allows
// authentication on a plain connection explicitly (SetAllowPlainAuthentication); they never
// appear in a trace line or an exception text. Each message is written to a temporary file
// that only this user can read, created exclusively and removed on every way out.
//
// Disconnect and the destructor end this client's start-up of the socket layer.
#pragma once

#include <corvak/CSISMTPMailException.h>
#include <corvak/CSISMTPMessage.h>
#include <corvak/CSITcpSocket.h>

#include <memory>

namespace CORVAK_NAMESPACE {

class CORVAK_API CSISMTPClient {
public:
    enum Authentication { AuthNone = 0, AuthPlain = 1, AuthLogin = 2 };
    // Every command waits this long to be sent, every reply this long to arrive (seconds).
    static constexpr int kSendSeconds = 120;
    static constexpr int kReplySeconds = 60;

    // Port 0: the "smtp" service's port, else 25, looked up when connecting.
    CSISMTPClient(SLibString localName, SLibString server, unsigned short port);
    // A copy has the same settings and its own connection, not yet open.
    CSISMTPClient(const CSISMTPClient& other);
    CSISMTPClient& operator=(const CSISMTPClient& other);
    ~CSISMTPClient();

    bool SetUsername(const SLibString& user);
    bool SetPassword(const SLibString& password);
    bool SetAuthenticationType(Authentication type);
    bool SetSSLEnable(bool ssl);
    // Allows AUTH on a connection without TLS, where the credentials travel readable.
    bool SetAllowPlainAuthentication(bool allow);

    bool Connect();
    bool SendSMTPMessage(const CSISMTPMessage& message, bool ownTextHeader);
    bool Disconnect();
    bool CheckAliveness();
    bool IsConnected() const noexcept { return m_connected; }
    unsigned short GetPort() const noexcept { return m_port; }

private:
    int InitSMTPServer(bool ssl);
    void SecurityCheck(const SAnsiString& ehloReply);
    int SecurityCheckHelper(Authentication type);
    int SendFromAddressToSMTPServer(const CSISMTPMessage& message);
    int SendAddressesToSMTPServer(const SIArray<SLibString>& list);
    int SendMailMessageToSMTPServer(SFile& file);
    bool SendMailToSMTPServer(const CSISMTPMessage& message, SFile& file);
    int WaitForReplyFromSMTPServer(int seconds, SAnsiString* replyText);
    void SMTPQuit();
    [[nodiscard]] bool sendLine(const std::string& line, int seconds);
    SLibString hostAndPort() const;

    SLibString m_localName;
    SLibString m_server;
    unsigned short m_port;
    std::unique_ptr<CSITcpSocket> m_connection;
    SLibString m_user;
    SLibString m_password;
    Authentication m_authentication = AuthPlain;
    bool m_ssl = false;
    bool m_allowPlainAuthentication = false;
    bool m_connected = false;
    bool m_socketStarted = false;
};

class CORVAK_API CSISMTPMail {
public:
    using Authentication = CSISMTPClient::Authentication;

    CSISMTPMail(SLibString localName, SLibString server, unsigned short port, SLibString sender);

    bool SetUsername(const SLibString& user) { return m_client.SetUsername(user); }
    bool SetPassword(const SLibString& password) { return m_client.SetPassword(password); }
    bool SetAuthenticationType(Authentication type) { return m_client.SetAuthenticationType(type); }
    bool SetSSLEnable(bool ssl) { return m_client.SetSSLEnable(ssl); }
    bool SetAllowPlainAuthentication(bool allow) { return m_client.SetAllowPlainAuthentication(allow); }

    bool SetSubject(const SLibString& subject) { return m_message.SetSubject(subject); }
    bool SetMessage(const SLibString& text) { return m_message.SetMessage(text); }
    bool AddToAddress(const SLibString& a, const SLibString& separator) { return m_message.AddToAddress(a, separator); }
    bool AddCCAddress(const SLibString& a, const SLibString& separator) { return m_message.AddCCAddress(a, separator); }
    bool AddBCCAddress(const SLibString& a, const SLibString& separator) { return m_message.AddBCCAddress(a, separator); }
    bool AddAttachment(const SLibString& path, const SLibString& type, const SLibString& name) {
        return m_message.AddAttachment(path, type, name);
    }
    void CleanupToAddress() { m_message.CleanupToAddress(); }

    // Connect, send, disconnect; on an exception disconnects and throws it on.
    bool SendSMTPMessage(bool ownTextHeader);
#if defined(CORVAK_WIDE_UNITS)
    bool SendMessageW() { return SendSMTPMessage(false); }
#else
    bool SendMessageA() { return SendSMTPMessage(false); }
#endif

private:
    CSISMTPClient m_client;
    CSISMTPMessage m_message;
};

} // namespace CORVAK_NAMESPACE

// CSIftp.h — an FTP client for uploads: control connection, login, representation type,
// remote folders and deletions, and STOR over a data connection the server opens back to the
// client (active mode: PORT for IPv4, EPRT for IPv6). No download, listing or passive mode.
//
// Error contract: every member throws CSIftpException (codes below); bool results are true
// whenever they return, except for the questions IsDirExist, CheckAliveness and Connected.
// Arguments that would reach the control connection with a carriage return or line feed are
// refused (code 0) before anything is sent; the password never appears in a message or trace.
// The data connection is accepted only from the control connection's peer address; a
// connection from any other address is closed and the client keeps waiting.
//
// Time-outs: Connect's time-out (seconds, 0 none) bounds each wait for a byte of a reply and the
// wait for the data connection.
#pragma once

#include <corvak/SStringClasses.h>

#include <string>

namespace CORVAK_NAMESPACE {

class CORVAK_API CSIftpException {
public:
    // 0 argument, 1 connection state or socket set-up, 2 refused reply, 3 send/receive failure or
    // time-out, 4 local file, 5 local working folder, 6 no connection or unknown reply.
    CSIftpException(int code, const SLibString& message, const SLibString& detail)
        : m_code(code), m_message(message), m_detail(detail) {}
    int getCode() const noexcept { return m_code; }
    const SLibString& getMessage() const noexcept { return m_message; }
    const SLibString& getDetail() const noexcept { return m_detail; }

private:
    int m_code;
    SLibString m_message;
    SLibString m_detail;
};

enum RepresentationType { ASCIIType = 0, BinaryType = 1 };

class CORVAK_API CSIftp {
public:
    static constexpr unsigned kDataPiece = 2048;

    CSIftp();
    ~CSIftp();
    // Objects own their sockets: not copied.
    CSIftp(const CSIftp&) = delete;
    CSIftp& operator=(const CSIftp&) = delete;

#if defined(CORVAK_WIDE_UNITS)
    bool SetPortW(int port);
#else
    bool SetPortA(int port);
#endif
    bool Connected() const noexcept { return m_connected; }

    bool Connect(const SLibString& host, int timeoutSeconds);
    bool Login(const SLibString& user, const SLibString& password, const SLibString& account);
    bool SendAcct(const SLibString& account);
    bool Disconnect();
    bool CheckAliveness();

    bool SetType(RepresentationType type);
    bool SetBinary() { return SetType(BinaryType); }
    bool SetASCII() { return SetType(ASCIIType); }

    bool ChangeWorkingDir(const SLibString& path);
    SLibString GetWorkingDir();
    bool ChangeToParentDir();
    bool CreateDir(const SLibString& path);
    bool RemoveDir(const SLibString& path);
    bool RemoveFile(const SLibString& path);
    bool IsDirExist(const SLibString& path);
    bool CreateDirs(const SLibString& path);
    bool PutFile(const SLibString& localPath, const SLibString& remotePath);

    bool ChangeLocalWorkingDir(const SLibString& path);
    SLibString GetLocalWorkingDir();

private:
    // The command, " " and the argument's bytes when given, CR LF; returns the bytes sent.
    int SendControlMsg(const char* command, const std::string* argument, bool secret = false);
    int GetReply(SLibString& replyText);
    int GetLine(std::string& line);
    void CheckReceiveTimeout(int socket);
    int ChangeDir(const SLibString& path, SLibString& replyText);
    bool CheckDirExist(const SLibString& path, bool restore);
    void InitializeListenSocket(int family);
    void AcceptConnection();
    void SendDataMsg(const char* data, int length);
    void requireConnection() const;
    void CloseDataConnection();
    void CloseControlConnection();
    void CloseListenSocket();

    int m_data = -1;
    int m_control = -1;
    int m_family = 2;
    int m_listen = -1;
    int m_receiveTimeout = 0;
    int m_port = 21;
    bool m_connected = false;
    bool m_socketStarted = false;
};

} // namespace CORVAK_NAMESPACE

// CSIsftp.h — uploads to an SSH server over SFTP (libssh2): connection with the server's SHA-1
// host-key fingerprint checked against the configured one, password logon, the SFTP channel,
// PutFile, CreateDir(s), and commands run over an exec channel.
//
// Error contract: failures throw CSIsftpException (codes below); bool results are true whenever
// they return, except for the questions Connected and CheckAliveness. Nothing here builds a
// shell command: folders are changed and checked with SFTP calls, and ExecuteChannelCommands
// runs exactly the command it is given. The password never appears in a message or trace.
// Disconnect and the destructor close the socket of the connection.
#pragma once

#include <corvak/SStringClasses.h>

#include <memory>

struct _LIBSSH2_SESSION;
struct _LIBSSH2_SFTP;
struct _LIBSSH2_SFTP_HANDLE;

namespace CORVAK_NAMESPACE {

class CORVAK_API CSIsftpException {
public:
    // 0 missing argument, 1 connection, logon or transfer step, 4 file could not be opened,
    // 5 folder could not be created, 6 the SSH library could not start.
    CSIsftpException(int code, const SLibString& message, const SLibString& detail = SLibString())
        : m_code(code), m_message(message), m_detail(detail) {}
    int getCode() const noexcept { return m_code; }
    const SLibString& getMessage() const noexcept { return m_message; }
    const SLibString& getDetail() const noexcept { return m_detail; }

private:
    int m_code;
    SLibString m_message;
    SLibString m_detail;
};

class CORVAK_API CSIsftp {
public:
    static constexpr unsigned kDataPiece = 2048;
    static constexpr int kDefaultPort = 22;

    CSIsftp();
    ~CSIsftp();
    // The object owns its session and socket: not copied.
    CSIsftp(const CSIsftp&) = delete;
    CSIsftp& operator=(const CSIsftp&) = delete;

#if defined(CORVAK_WIDE_UNITS)
    bool SetPortW(int port);
#else
    bool SetPortA(int port);
#endif
    bool Connected() const noexcept { return m_connected; }

    // fingerprint: "1a:2b:..." (20 bytes of the SHA-1 host-key hash), compared without regard to
    // case; an empty value never matches.
    bool Connect(const SLibString host, const SLibString fingerprint, int timeoutSeconds, bool blocking);
    bool PasswordAuthentication(const SLibString user, const SLibString password, const SLibString extra);
    // method 2: password logon (1 on success); any other method: 22.
    int authenticateUser(int method, const SLibString user, const SLibString password, const SLibString extra);
    bool InitializeSftpSession();
    bool PutFile(const SLibString localPath, const SLibString remotePath, bool exclusive);
    // mode -1: 0700.
    bool CreateDir(const SLibString dir, long mode);
    bool CreateDirs(const SLibString path, long mode);
    bool CheckAliveness();
    // Makes dir (absolute, or relative to the current remote folder) the folder that relative
    // remote paths start from; 0 on success, else the SFTP error number (message says why).
    int ChangeDir(const SLibString dir, SLibString& message);
    bool Disconnect();
    // Runs command over a new exec channel; its start-up result, or -1 when no channel opens.
    int ExecuteChannelCommands(const SLibString command);
    int ExecuteChannelCommandss(const char* command);
    // Does nothing; 0.
    int channelWrite();

    static SLibString ConcatenteWithParent(const SLibString name, const SLibString parent);

private:
    bool CheckDirExist(SLibString dir);
    bool CheckDirExist(const SLibString name, const SLibString parent, bool skip);
    _LIBSSH2_SFTP_HANDLE* openDir(SLibString dir);
    // A remote path as sent: "/" separators, UTF-8, relative ones joined to the current folder.
    std::string remote(const SLibString& path) const;
    void release();

    unsigned short m_family = 0;
    int m_timeout = 0;
    bool m_connected = false;
    int m_port = kDefaultPort;
    _LIBSSH2_SESSION* m_session = nullptr;
    _LIBSSH2_SFTP* m_sftp = nullptr;
    int m_socket = -1;
    bool m_libraryStarted = false;
    bool m_socketStarted = false;
    std::string m_currentDir;
};

} // namespace CORVAK_NAMESPACE

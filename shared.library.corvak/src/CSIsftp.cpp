// CSIsftp.cpp — the SFTP upload client over libssh2.
//
// A connection that is not blocking gets every libssh2 call repeated while it answers "again",
// after waiting (up to the time-out) for the socket in the direction the library names, so the
// operations behave the same in both modes. The current remote folder of ChangeDir is kept by
// this object: SFTP has none of its own, and no shell is ever asked to change it.
#include <corvak/CSISocket.h>
#include <corvak/CSIsftp.h>
#include <corvak/SFile.h>
#include <corvak/STrace.h>
#include <corvak/SystemErrors.h>

#include "MailText.h"

#include <libssh2.h>
#include <libssh2_sftp.h>

#include <poll.h>
#include <sys/socket.h>

#include <cstdio>
#include <string>

namespace CORVAK_NAMESPACE {
namespace {

constexpr const char* kSource = "csisftp";

SLibString text(const std::string& ascii) { return detail::libAscii(ascii); }
[[noreturn]] void raise(int code, const std::string& message) { throw CSIsftpException(code, text(message)); }

std::string slashed(const SLibString& path) {
    std::string p = detail::utf8(path);
    for (char& c : p)
        if (c == '\\')
            c = '/';
    return p;
}

std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Waits for the socket in the direction(s) the session is blocked on; false when a time-out
// was set and passed without the socket becoming ready.
bool waitSocket(int socket, LIBSSH2_SESSION* session, int timeoutSeconds) {
    const int directions = libssh2_session_block_directions(session);
    pollfd p{socket, 0, 0};
    if (directions & LIBSSH2_SESSION_BLOCK_INBOUND)
        p.events |= POLLIN;
    if (directions & LIBSSH2_SESSION_BLOCK_OUTBOUND)
        p.events |= POLLOUT;
    const int ready = ::poll(&p, 1, timeoutSeconds > 0 ? timeoutSeconds * 1000 : 1000);
    return ready != 0 || timeoutSeconds <= 0;
}

// Repeats an int-returning call while it answers LIBSSH2_ERROR_EAGAIN; a silent peer ends it
// with LIBSSH2_ERROR_TIMEOUT once the time-out passes.
template <class Call>
auto again(int socket, LIBSSH2_SESSION* session, int timeoutSeconds, Call call) {
    for (;;) {
        auto rc = call();
        if (rc != LIBSSH2_ERROR_EAGAIN)
            return rc;
        if (!waitSocket(socket, session, timeoutSeconds))
            return static_cast<decltype(rc)>(LIBSSH2_ERROR_TIMEOUT);
    }
}

// Repeats a pointer-returning call while it gives null with the session's error "again"; null
// when a silent peer lets the time-out pass.
template <class Call>
auto againPointer(int socket, LIBSSH2_SESSION* session, int timeoutSeconds, Call call) {
    for (;;) {
        auto p = call();
        if (p != nullptr || libssh2_session_last_errno(session) != LIBSSH2_ERROR_EAGAIN)
            return p;
        if (!waitSocket(socket, session, timeoutSeconds))
            return decltype(p){nullptr};
    }
}

} // namespace

CSIsftp::CSIsftp() = default;

CSIsftp::~CSIsftp() {
    release();
    if (m_libraryStarted)
        libssh2_exit();
}

#if defined(CORVAK_WIDE_UNITS)
bool CSIsftp::SetPortW(int port) {
#else
bool CSIsftp::SetPortA(int port) {
#endif
    m_port = port;
    return true;
}

void CSIsftp::release() {
    m_connected = false;
    if (m_sftp != nullptr)
        (void)again(m_socket, m_session, m_timeout, [&] { return libssh2_sftp_shutdown(m_sftp); });
    m_sftp = nullptr;
    if (m_session != nullptr) {
        (void)again(m_socket, m_session, m_timeout,
                    [&] { return libssh2_session_disconnect_ex(m_session, SSH_DISCONNECT_BY_APPLICATION, "Disonnecting. Thank YOU", ""); });
        libssh2_session_free(m_session);
    }
    m_session = nullptr;
    if (m_socket != -1)
        (void)CSISocket::close(static_cast<unsigned>(m_socket));
    m_socket = -1;
    m_currentDir.clear();
    if (m_socketStarted)
        CSISocket::uninitialize();
    m_socketStarted = false;
}

bool CSIsftp::Connect(const SLibString host, const SLibString fingerprint, int timeoutSeconds, bool blocking) {
    if (host.isEmpty())
        raise(0, "Please specify a sftp server.");
    if (m_session != nullptr)
        raise(1, "Already connected to a server, disconnect first.");
    m_socketStarted = CSISocket::initialize();
    if (!m_libraryStarted) {
        if (libssh2_init(0) != 0)
            raise(6, "Error while libssh2_init(). Cannot load");
        m_libraryStarted = true;
    }
    unsigned int s = CSISocket::kInvalidSocket;
    unsigned short family = 0;
    const int rc = CSISocket::connectMulti(host, static_cast<unsigned short>(m_port), s, family);
    if (rc != 0) {
        const SLibString error = CSISocket::getErrorStr(rc);
        throw CSIsftpException(1, error, error);
    }
    m_socket = static_cast<int>(s);
    m_family = family;
    m_timeout = timeoutSeconds;
    m_session = libssh2_session_init_ex(nullptr, nullptr, nullptr, nullptr);
    if (m_session == nullptr) {
        release();
        raise(1, "Error in sftp session creation");
    }
    libssh2_session_set_blocking(m_session, blocking ? 1 : 0);
    libssh2_session_set_timeout(m_session, static_cast<long>(timeoutSeconds) * 1000);
    if (again(m_socket, m_session, m_timeout, [&] { return libssh2_session_handshake(m_session, m_socket); }) != 0) {
        release();
        raise(1, "Error in sftp handshake");
    }
    const char* hash = libssh2_hostkey_hash(m_session, LIBSSH2_HOSTKEY_HASH_SHA1);
    std::string serverPrint;
    for (int i = 0; hash != nullptr && i < 20; ++i) {
        char two[4];
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(hash[i]));
        if (i > 0)
            serverPrint += ':';
        serverPrint += two;
    }
    const std::string configured = detail::utf8(fingerprint);
    if (configured.empty() || serverPrint.empty() || lowerAscii(configured) != serverPrint) {
        release();
        throw CSIsftpException(1, text(serverPrint + " is admin input.Mis match in fingerprint. i.e hashing server fingerPrint" +
                                       " obtained  from server") + fingerprint);
    }
    m_connected = true;
    return true;
}

bool CSIsftp::PasswordAuthentication(const SLibString user, const SLibString password, const SLibString) {
    if (user.isEmpty() || password.isEmpty())
        raise(0, "Please provide both user name and password");
    if (!m_connected || m_session == nullptr)
        raise(1, "Please connect to server first before attempting for logon");
    // The whole texts go to the library with their lengths: nothing is cut.
    const std::string u = detail::hostBytes(user), p = detail::hostBytes(password);
    const char* methods = againPointer(m_socket, m_session, m_timeout, [&] {
        return libssh2_userauth_list(m_session, u.c_str(), static_cast<unsigned>(u.size()));
    });
    if (methods == nullptr || std::string(methods).find("password") == std::string::npos)
        raise(1, "The password authentication is not supported");
    const int rc = again(m_socket, m_session, m_timeout, [&] {
        return libssh2_userauth_password_ex(m_session, u.c_str(), static_cast<unsigned>(u.size()), p.c_str(),
                                            static_cast<unsigned>(p.size()), nullptr);
    });
    if (rc != 0) {
        if (CORVAK_TRACE_ON(0, kSource, __LINE__))
            STraceObj(0, kSource, __LINE__, 0)("Password logon refused: %1", STraceParameter(rc));
        raise(1, "Passwor authentication failed");
    }
    return true;
}

int CSIsftp::authenticateUser(int method, const SLibString user, const SLibString password, const SLibString extra) {
    if (method != 2)
        return 22;
    return PasswordAuthentication(user, password, extra) ? 1 : 0;
}

bool CSIsftp::InitializeSftpSession() {
    m_sftp = m_session == nullptr ? nullptr
                                  : againPointer(m_socket, m_session, m_timeout, [&] { return libssh2_sftp_init(m_session); });
    if (m_sftp == nullptr)
        raise(1, "Error in initalization of sftp");
    m_connected = true;
    return true;
}

std::string CSIsftp::remote(const SLibString& path) const {
    std::string p = slashed(path);
    if (!p.empty() && p.front() != '/' && !m_currentDir.empty())
        p = m_currentDir + (m_currentDir.back() == '/' ? "" : "/") + p;
    return p;
}

bool CSIsftp::PutFile(const SLibString localPath, const SLibString remotePath, bool exclusive) {
    if (localPath.isEmpty() || remotePath.isEmpty())
        raise(0, "Please specify both Source and Destination path");
    if (!m_connected || m_sftp == nullptr)
        raise(1, "Please connect before send data");
    SFile file;
    detail::openForTransfer<CSIsftpException>(file, localPath);
    const std::string target = remote(remotePath);
    const unsigned long flags = LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT | (exclusive ? LIBSSH2_FXF_EXCL : LIBSSH2_FXF_TRUNC);
    LIBSSH2_SFTP_HANDLE* handle = againPointer(m_socket, m_session, m_timeout, [&] {
        return libssh2_sftp_open_ex(m_sftp, target.c_str(), static_cast<unsigned>(target.size()), flags, 0600, LIBSSH2_SFTP_OPENFILE);
    });
    if (handle == nullptr) {
        if (CORVAK_TRACE_ON(0, kSource, __LINE__))
            STraceObj(0, kSource, __LINE__, 0)("SFTP open failed: %1", STraceParameter(static_cast<unsigned long>(libssh2_sftp_last_error(m_sftp))));
        raise(4, "Error in opening file for write.May not have permission to add files. Contact Server admin/Retry.");
    }
    long total = 0;
    char piece[kDataPiece];
    bool written = true;
    for (;;) {
        int n = 0;
        try {
            n = file.read(piece, kDataPiece);
        } catch (const SFileException& e) {
            (void)again(m_socket, m_session, m_timeout, [&] { return libssh2_sftp_close_handle(handle); });
            throw CSIsftpException(4, text("Failed to read the file for transfer: ") + e.toString(), GetErrnoError(e.getErrno()));
        }
        if (n <= 0)
            break;
        const ssize_t w = again(m_socket, m_session, m_timeout,
                                [&] { return libssh2_sftp_write(handle, piece, static_cast<std::size_t>(n)); });
        if (w != n) {
            written = false;
            break;
        }
        total += n;
    }
    (void)again(m_socket, m_session, m_timeout, [&] { return libssh2_sftp_close_handle(handle); });
    if (!written)
        raise(1, "Something went wrong while writing data. Please try again");
    if (CORVAK_TRACE_ON(0, kSource, __LINE__))
        STraceObj(0, kSource, __LINE__, 0)("%s: transfered %ld bytes", STraceParameter(localPath), STraceParameter(total));
    return true;
}

bool CSIsftp::CreateDir(const SLibString dir, long mode) {
    if (m_sftp == nullptr)
        raise(1, "Please connect before send data");
    const std::string path = remote(dir);
    const long bits = mode == -1 ? 0700 : mode;
    if (again(m_socket, m_session, m_timeout, [&] {
            return libssh2_sftp_mkdir_ex(m_sftp, path.c_str(), static_cast<unsigned>(path.size()), bits);
        }) != 0)
        raise(5, "error in creating directory");
    return true;
}

LIBSSH2_SFTP_HANDLE* CSIsftp::openDir(SLibString dir) {
    if (m_sftp == nullptr)
        return nullptr;
    const std::string path = remote(dir);
    return againPointer(m_socket, m_session, m_timeout, [&] {
        return libssh2_sftp_open_ex(m_sftp, path.c_str(), static_cast<unsigned>(path.size()), 0, 0, LIBSSH2_SFTP_OPENDIR);
    });
}

bool CSIsftp::CheckDirExist(SLibString dir) {
    LIBSSH2_SFTP_HANDLE* handle = openDir(dir);
    if (handle == nullptr)
        return false;
    (void)again(m_socket, m_session, m_timeout, [&] { return libssh2_sftp_close_handle(handle); });
    return true;
}

bool CSIsftp::CheckDirExist(const SLibString name, const SLibString parent, bool) {
    return parent.isEmpty() ? CheckDirExist(name) : CheckDirExist(ConcatenteWithParent(name, parent));
}

SLibString CSIsftp::ConcatenteWithParent(const SLibString name, const SLibString parent) {
    return parent + text("/") + name;
}

bool CSIsftp::CreateDirs(const SLibString path, long mode) {
    if (path.isEmpty())
        raise(0, "Please directory name cannot be empty");
    if (!m_connected || m_sftp == nullptr)
        raise(1, "A valid control connection does not exist, please connect to a ftp server first");
    if (CheckDirExist(path))
        return true;
    // Each level from the first: "/a/b" visits "/a" and "/a/b", "a/b" visits "a" and "a/b".
    const std::string p = slashed(path);
    std::string prefix = p.front() == '/' ? "/" : "";
    std::size_t start = prefix.size();
    while (start < p.size()) {
        std::size_t slash = p.find('/', start);
        if (slash == std::string::npos)
            slash = p.size();
        if (slash > start) {
            if (!prefix.empty() && prefix.back() != '/')
                prefix += '/';
            prefix += p.substr(start, slash - start);
            const SLibString level = detail::libFromWide(platform::fromUtf8(prefix));
            if (!CheckDirExist(level))
                (void)CreateDir(level, mode);
        }
        start = slash + 1;
    }
    return true;
}

bool CSIsftp::CheckAliveness() { return m_connected && CheckDirExist(text(".")); }

int CSIsftp::ChangeDir(const SLibString dir, SLibString& message) {
    if (dir.isEmpty()) {
        message = text("Directory name is null. Nothing Changed");
        return -1;
    }
    if (m_sftp == nullptr) {
        message = text("Please connect before changing directory");
        return -1;
    }
    const std::string path = remote(dir);
    char resolved[4096];
    const int n = again(m_socket, m_session, m_timeout, [&] {
        return libssh2_sftp_symlink_ex(m_sftp, path.c_str(), static_cast<unsigned>(path.size()), resolved, sizeof resolved - 1,
                                       LIBSSH2_SFTP_REALPATH);
    });
    if (n < 0 || !CheckDirExist(detail::libFromWide(platform::fromUtf8(std::string(resolved, static_cast<std::size_t>(n)))))) {
        message = text("No such directory: ") + dir;
        return n < 0 ? n : LIBSSH2_FX_NO_SUCH_FILE;
    }
    m_currentDir.assign(resolved, static_cast<std::size_t>(n));
    message = SLibString();
    return 0;
}

bool CSIsftp::Disconnect() {
    release();
    return true;
}

int CSIsftp::ExecuteChannelCommands(const SLibString command) {
    if (m_session == nullptr)
        return -1;
    const std::string c = detail::utf8(command);
    LIBSSH2_CHANNEL* channel = againPointer(m_socket, m_session, m_timeout, [&] {
        return libssh2_channel_open_ex(m_session, "session", sizeof "session" - 1, 262144, 32768, nullptr, 0);
    });
    if (channel == nullptr)
        return -1;
    const int rc = again(m_socket, m_session, m_timeout, [&] {
        return libssh2_channel_process_startup(channel, "exec", sizeof "exec" - 1, c.c_str(), static_cast<unsigned>(c.size()));
    });
    // The command ends before the channel closes, so what it does is done when this returns.
    if (rc == 0) {
        char sink[256];
        while (again(m_socket, m_session, m_timeout, [&] { return libssh2_channel_read(channel, sink, sizeof sink); }) > 0) {
        }
    }
    (void)again(m_socket, m_session, m_timeout, [&] { return libssh2_channel_close(channel); });
    libssh2_channel_free(channel);
    return rc;
}

int CSIsftp::ExecuteChannelCommandss(const char* command) {
    if (command == nullptr || m_session == nullptr)
        return -1;
    LIBSSH2_CHANNEL* channel = againPointer(m_socket, m_session, m_timeout, [&] {
        return libssh2_channel_open_ex(m_session, "session", sizeof "session" - 1, 262144, 32768, nullptr, 0);
    });
    if (channel == nullptr)
        return -1;
    const int rc = again(m_socket, m_session, m_timeout, [&] {
        return libssh2_channel_process_startup(channel, "exec", sizeof "exec" - 1, command, static_cast<unsigned>(std::char_traits<char>::length(command)));
    });
    std::printf("error Code%d\n", rc);
    char buffer[100];
    for (ssize_t n; (n = again(m_socket, m_session, m_timeout, [&] { return libssh2_channel_read(channel, buffer, sizeof buffer); })) > 0;)
        std::fwrite(buffer, 1, static_cast<std::size_t>(n), stdout);
    const int flushed = std::fflush(stdout);
    (void)again(m_socket, m_session, m_timeout, [&] { return libssh2_channel_close(channel); });
    libssh2_channel_free(channel);
    return flushed;
}

int CSIsftp::channelWrite() { return 0; }

} // namespace CORVAK_NAMESPACE

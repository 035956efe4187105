// CSIftp.cpp — the FTP upload client: commands and replies on the control connection, active
// data connections (PORT/EPRT), remote folders and STOR.
//
// Replies are read one byte at a time (a peek, then the byte), so the reader never takes bytes
// beyond the reply. Remote paths travel as UTF-8 with "/" separators; user, password and
// account as the build's 8-bit text.
#include <corvak/CSISocket.h>
#include <corvak/CSIftp.h>
#include <corvak/SFile.h>
#include <corvak/SFileSys.h>
#include <corvak/STrace.h>
#include <corvak/SystemErrors.h>

#include "LibAssert.h"
#include "MailText.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace CORVAK_NAMESPACE {
namespace {

constexpr const char* kSource = "csiftp";
constexpr int kIPv4 = 2;
constexpr int kIPv6 = 23;
// The longest reply taken from the server: far beyond any greeting or help text, and a bound
// on what a server that never ends its reply can make this client hold.
constexpr std::size_t kMaxReplyBytes = 64 * 1024;

SLibString text(const std::string& ascii) { return detail::libAscii(ascii); }
SLibString fromBytes(const std::string& bytes) { return detail::libFromWide(platform::fromUtf8(bytes)); }

[[noreturn]] void raise(int code, const std::string& message, const SLibString& detail = SLibString()) {
    throw CSIftpException(code, text(message), detail);
}
[[noreturn]] void raiseSocket(int code, const std::string& message) {
    const SLibString error = CSISocket::getLastErrorStr();
    throw CSIftpException(code, text(message) + error, error);
}
[[noreturn]] void raiseReply(int code, const SLibString& reply) { throw CSIftpException(code, reply, reply); }

// A remote path as it travels: every "\" and "/" a "/", UTF-8.
std::string remotePath(const SLibString& path) {
    std::string p = detail::utf8(path);
    for (char& c : p)
        if (c == '\\')
            c = '/';
    return p;
}

bool sameAddress(const sockaddr_storage& a, const sockaddr_storage& b) {
    if (a.ss_family != b.ss_family)
        return false;
    if (a.ss_family == AF_INET)
        return reinterpret_cast<const sockaddr_in&>(a).sin_addr.s_addr == reinterpret_cast<const sockaddr_in&>(b).sin_addr.s_addr;
    return std::memcmp(&reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, &reinterpret_cast<const sockaddr_in6&>(b).sin6_addr,
                       sizeof(in6_addr)) == 0;
}

} // namespace

CSIftp::CSIftp() { m_socketStarted = CSISocket::initialize(); }

CSIftp::~CSIftp() {
    if (m_connected) {
        try {
            (void)Disconnect();
        } catch (const CSIftpException&) {
            // The server is gone; the sockets are closed below either way.
        }
    }
    CloseDataConnection();
    CloseListenSocket();
    CloseControlConnection();
    if (m_socketStarted)
        CSISocket::uninitialize();
}

#if defined(CORVAK_WIDE_UNITS)
bool CSIftp::SetPortW(int port) {
#else
bool CSIftp::SetPortA(int port) {
#endif
    m_port = port;
    return true;
}

void CSIftp::requireConnection() const {
    if (!m_connected)
        raise(1, "A valid control connection does not exist, please connect to a ftp server first");
}

int CSIftp::SendControlMsg(const char* command, const std::string* argument, bool secret) {
    if (m_control == -1) {
        CORVAK_REPORT("false");
        raise(1, "A valid control connection do not exist, try to connect to a ftp server first");
    }
    // A line break in an argument would end this command and start another.
    if (argument != nullptr && argument->find_first_of("\r\n") != std::string::npos)
        raise(0, std::string("The argument of ") + command + " must not contain a line break");
    std::string line = command;
    if (argument != nullptr)
        line += " " + *argument;
    const std::string shown = secret ? std::string(command) : line;
    line += "\r\n";
    std::size_t sent = 0;
    while (sent < line.size()) {
        const int n = CSISocket::send(static_cast<unsigned>(m_control), line.data() + sent, static_cast<int>(line.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) {
            const SLibString error = CSISocket::getLastErrorStr();
            throw CSIftpException(3, text("Failed to send command: ") + fromBytes(shown) + error, error);
        }
        sent += static_cast<std::size_t>(n);
    }
    return static_cast<int>(sent);
}

void CSIftp::CheckReceiveTimeout(int socket) {
    if (m_receiveTimeout <= 0)
        return;
    const int ready = CSISocket::isReadable(static_cast<unsigned>(socket), m_receiveTimeout);
    if (ready == 0)
        raise(3, "Timed out reading data from FTP server.");
    if (ready < 0) {
        const int error = CSISocket::getLastError();
        throw CSIftpException(3, text("Communication error while reading data from FTP server: ") + CSISocket::getLastErrorStr(),
                              text(std::to_string(error)));
    }
}

int CSIftp::GetLine(std::string& line) {
    line.clear();
    if (m_control == -1) {
        CORVAK_REPORT("false");
        raise(6, "No valid data connection exist, try to reconnect to a ftp server");
    }
    while (line.size() < 1023) {
        CheckReceiveTimeout(m_control);
        char c = 0;
        const int peeked = CSISocket::recv(static_cast<unsigned>(m_control), &c, 1, MSG_PEEK);
        if (peeked == 0)
            break;  // the server closed the connection
        if (peeked < 0 || CSISocket::recv(static_cast<unsigned>(m_control), &c, 1, 0) != 1)
            raiseSocket(3, "Failed to read reply from control connection: ");
        line.push_back(c);
        if (c == '\n')
            break;
    }
    char digits[4] = {0, 0, 0, 0};
    std::strncpy(digits, line.c_str(), 3);
    return std::atoi(digits);
}

int CSIftp::GetReply(SLibString& replyText) {
    replyText = SLibString();
    std::string all;
    int code = 0;
    for (;;) {
        std::string line;
        code = GetLine(line);
        if (line.empty() && code == 0) {
            replyText = text("Failed to get replay from ftp server");
            return 0;
        }
        all += line;
        if (all.size() > kMaxReplyBytes) {
            // The rest of this reply would be read as the next one: the session cannot go on.
            CloseControlConnection();
            raise(3, "The reply of the ftp server is too long");
        }
        if (!(line.size() >= 4 && line[3] == '-') && code > 0)
            break;
        if (line.empty())
            break;
    }
    replyText = fromBytes(all);
    if (CORVAK_TRACE_ON(0, kSource, __LINE__))
        STraceObj(0, kSource, __LINE__, 0)("%1", STraceParameter(replyText));
    if (code == 421)
        CloseControlConnection();
    return code;
}

bool CSIftp::Connect(const SLibString& host, int timeoutSeconds) {
    if (host.isEmpty())
        raise(0, "Please specify a ftp server.");
    if (m_connected)
        raise(1, "Already connected to a server, disconnect first.");
    unsigned int s = CSISocket::kInvalidSocket;
    unsigned short family = 0;
    const int rc = CSISocket::connectMulti(host, static_cast<unsigned short>(m_port), s, family);
    if (rc != 0) {
        const SLibString error = CSISocket::getErrorStr(rc);
        throw CSIftpException(1, error, error);
    }
    m_control = static_cast<int>(s);
    m_family = family;
    m_receiveTimeout = timeoutSeconds;
    try {
        SLibString reply;
        if (GetReply(reply) != 220) {
            CloseControlConnection();
            raiseReply(1, reply);
        }
    } catch (const CSIftpException& e) {
        CloseControlConnection();
        throw CSIftpException(1, e.getMessage(), e.getDetail());
    }
    m_connected = true;
    return true;
}

bool CSIftp::Login(const SLibString& user, const SLibString& password, const SLibString& account) {
    if (user.isEmpty() || password.isEmpty())
        raise(0, "Please specify user name and password");
    requireConnection();
    const std::string userBytes = detail::hostBytes(user), passwordBytes = detail::hostBytes(password);
    SLibString reply;
    (void)SendControlMsg("USER", &userBytes);
    int code = GetReply(reply);
    if (code == 331 || code == 332) {
        (void)SendControlMsg("PASS", &passwordBytes, true);
        code = GetReply(reply);
        if (code == 332) {
            (void)SendAcct(account);
        } else if (code != 230) {
            if (code > 400)
                raiseReply(2, reply);
            CORVAK_REPORT("false");
            raiseReply(6, reply);
        }
    } else if (code != 230) {
        if (code <= 400)
            CORVAK_REPORT("false");
        raiseReply(2, reply);
    }
    return SetType(BinaryType);
}

bool CSIftp::SendAcct(const SLibString& account) {
    if (account.isEmpty())
        raise(0, "Please specify account information");
    requireConnection();
    const std::string bytes = detail::hostBytes(account);
    (void)SendControlMsg("ACCT", &bytes);
    SLibString reply;
    const int code = GetReply(reply);
    if (code != 230 && code != 202)
        raiseReply(2, reply);
    return true;
}

bool CSIftp::Disconnect() {
    if (!m_connected)
        return true;
    (void)SendControlMsg("QUIT", nullptr);
    SLibString reply;
    try {
        (void)GetReply(reply);
    } catch (const CSIftpException&) {
        // Any answer, or none, ends the session.
    }
    CloseControlConnection();
    return true;
}

bool CSIftp::CheckAliveness() {
    if (!m_connected)
        return false;
    try {
        (void)SendControlMsg("NOOP", nullptr);
        SLibString reply;
        return GetReply(reply) == 200;
    } catch (const CSIftpException&) {
        return false;
    }
}

bool CSIftp::SetType(RepresentationType type) {
    requireConnection();
    const std::string argument = type == BinaryType ? "I" : "A";
    (void)SendControlMsg("TYPE", &argument);
    SLibString reply;
    if (GetReply(reply) != 200)
        raiseReply(2, reply);
    return true;
}

int CSIftp::ChangeDir(const SLibString& path, SLibString& replyText) {
    const std::string p = remotePath(path);
    (void)SendControlMsg("CWD", &p);
    return GetReply(replyText);
}

bool CSIftp::ChangeWorkingDir(const SLibString& path) {
    if (path.isEmpty())
        raise(0, "Please specify a directory name");
    requireConnection();
    SLibString reply;
    if (ChangeDir(path, reply) != 250)
        raiseReply(2, reply);
    return true;
}

SLibString CSIftp::GetWorkingDir() {
    requireConnection();
    (void)SendControlMsg("PWD", nullptr);
    SLibString reply;
    if (GetReply(reply) != 257)
        raiseReply(2, reply);
    // The folder stands between the first two double quotes; a reply without them gives the
    // empty text.
    const std::string r = detail::utf8(reply);
    const std::size_t first = r.find('"');
    const std::size_t second = first == std::string::npos ? std::string::npos : r.find('"', first + 1);
    if (second == std::string::npos)
        return SLibString();
    return fromBytes(r.substr(first + 1, second - first - 1));
}

bool CSIftp::ChangeToParentDir() {
    requireConnection();
    (void)SendControlMsg("CDUP", nullptr);
    SLibString reply;
    const int code = GetReply(reply);
    if (code != 200 && code != 250)
        raiseReply(2, reply);
    return true;
}

bool CSIftp::CreateDir(const SLibString& path) {
    if (path.isEmpty())
        raise(0, "Please specify a directory name");
    requireConnection();
    const std::string p = remotePath(path);
    (void)SendControlMsg("MKD", &p);
    SLibString reply;
    if (GetReply(reply) != 257)
        raiseReply(2, reply);
    return true;
}

bool CSIftp::RemoveDir(const SLibString& path) {
    if (path.isEmpty())
        raise(0, "Please specify a directory name");
    requireConnection();
    const std::string p = remotePath(path);
    (void)SendControlMsg("RMD", &p);
    SLibString reply;
    if (GetReply(reply) != 250)
        raiseReply(2, reply);
    return true;
}

bool CSIftp::RemoveFile(const SLibString& path) {
    if (path.isEmpty())
        raise(0, "Please specify a file name");
    requireConnection();
    const std::string p = remotePath(path);
    (void)SendControlMsg("DELE", &p);
    SLibString reply;
    if (GetReply(reply) != 250)
        raiseReply(2, reply);
    return true;
}

bool CSIftp::CheckDirExist(const SLibString& path, bool restore) {
    SLibString remembered;
    if (restore)
        remembered = GetWorkingDir();
    SLibString reply;
    const int code = ChangeDir(path, reply);
    if (code != 250 && code != 550)
        raiseReply(2, reply);
    if (restore && code == 250)
        (void)ChangeWorkingDir(remembered);
    return code == 250;
}

bool CSIftp::IsDirExist(const SLibString& path) {
    if (path.isEmpty())
        raise(0, "Directory name cannot be empty");
    requireConnection();
    return CheckDirExist(path, true);
}

bool CSIftp::CreateDirs(const SLibString& path) {
    if (path.isEmpty())
        raise(0, "Please directory name cannot be empty");
    requireConnection();
    if (IsDirExist(path))
        return true;
    const SLibString remembered = GetWorkingDir();
    std::string p = remotePath(path) + "/";
    if (p.front() == '/') {
        (void)ChangeWorkingDir(text("/"));
        p.erase(0, 1);
    }
    std::size_t start = 0;
    for (std::size_t slash; (slash = p.find('/', start)) != std::string::npos; start = slash + 1) {
        if (slash == start)
            continue;
        const SLibString segment = fromBytes(p.substr(start, slash - start));
        if (!CheckDirExist(segment, false)) {
            (void)CreateDir(segment);
            (void)ChangeWorkingDir(segment);
        }
    }
    (void)ChangeWorkingDir(remembered);
    return true;
}

void CSIftp::InitializeListenSocket(int family) {
    CloseListenSocket();
    const unsigned s = CSISocket::socket(family, SOCK_STREAM, 0);
    if (s == CSISocket::kInvalidSocket)
        raiseSocket(1, "Failed to create a listening socket:");
    m_listen = static_cast<int>(s);
    sockaddr_storage any{};
    CSISocket::setFamily(reinterpret_cast<sockaddr&>(any), static_cast<unsigned short>(family));
    CSISocket::setAny(reinterpret_cast<sockaddr&>(any));
    CSISocket::setPort(reinterpret_cast<sockaddr&>(any), 0);
    const auto failClosed = [this](const char* what) {
        const SLibString error = CSISocket::getLastErrorStr();
        CloseListenSocket();
        throw CSIftpException(1, text(what) + error, error);
    };
    if (CSISocket::bind(s, reinterpret_cast<sockaddr*>(&any), CSISocket::getSize(reinterpret_cast<sockaddr&>(any))) != 0)
        failClosed("Failed to bind the listening socket");
    sockaddr_storage listening{}, local{};
    int len = sizeof listening;
    if (CSISocket::getsockname(s, reinterpret_cast<sockaddr*>(&listening), &len) != 0)
        failClosed("Failed to get the listening socket name");
    len = sizeof local;
    if (CSISocket::getsockname(static_cast<unsigned>(m_control), reinterpret_cast<sockaddr*>(&local), &len) != 0)
        failClosed("Failed to get the name for control connection socket");
    const unsigned short port = CSISocket::getPort(reinterpret_cast<sockaddr&>(listening));
    std::string argument;
    const char* command;
    if (family == kIPv4) {
        const auto* a = reinterpret_cast<const unsigned char*>(&reinterpret_cast<sockaddr_in&>(local).sin_addr);
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%d,%d,%d,%d,%d,%d", a[0], a[1], a[2], a[3], port >> 8, port & 0xFF);
        argument = buffer;
        command = "PORT";
    } else if (family == kIPv6) {
        argument = "|2|" + detail::utf8(CSISocket::getipstring(reinterpret_cast<sockaddr&>(local))) + "|" + std::to_string(port) + "|";
        command = "EPRT";
    } else {
        CORVAK_REPORT("FALSE");
        CloseListenSocket();
        raise(1, std::string("Programmer error invalid family passed in: ") + std::to_string(family));
    }
    if (CSISocket::listen(s, 1) != 0)
        failClosed("Failed while listening for an incoming data connection");
    (void)SendControlMsg(command, &argument);
    SLibString reply;
    if (GetReply(reply) != 200)
        raiseReply(2, reply);
}

void CSIftp::AcceptConnection() {
    sockaddr_storage control{};
    socklen_t controlLen = sizeof control;
    if (::getpeername(m_control, reinterpret_cast<sockaddr*>(&control), &controlLen) != 0)
        raiseSocket(1, "Failed to accept a data connection from the ftp server");
    for (;;) {
        CheckReceiveTimeout(m_listen);
        sockaddr_storage peer{};
        int len = 128;
        const unsigned s = CSISocket::accept(static_cast<unsigned>(m_listen), reinterpret_cast<sockaddr*>(&peer), &len);
        if (s == CSISocket::kInvalidSocket)
            raiseSocket(1, "Failed to accept a data connection from the ftp server");
        // Only the server of the control connection may deliver the data connection.
        if (sameAddress(peer, control)) {
            m_data = static_cast<int>(s);
            break;
        }
        if (CORVAK_TRACE_ON(0, kSource, __LINE__))
            STraceObj(0, kSource, __LINE__, 0)("Refused a data connection from %1",
                                               STraceParameter(CSISocket::getipstring(reinterpret_cast<sockaddr&>(peer))));
        (void)CSISocket::close(s);
    }
    CloseListenSocket();
}

void CSIftp::SendDataMsg(const char* data, int length) {
    if (m_data == -1) {
        CORVAK_REPORT("false");
        raise(6, "No valid data connection exist, try to disconnect and connect again");
    }
    int sent = 0;
    while (sent < length) {
        const int n = CSISocket::send(static_cast<unsigned>(m_data), data + sent, length - sent, MSG_NOSIGNAL);
        if (n <= 0)
            raiseSocket(3, "Failed to send file through data connection, ");
        sent += n;
    }
}

bool CSIftp::PutFile(const SLibString& localPath, const SLibString& remote) {
    if (localPath.isEmpty() || remote.isEmpty())
        raise(0, "Please specify both source and dest file paths");
    requireConnection();
    SFile file;
    detail::openForTransfer<CSIftpException>(file, localPath);
    const std::string target = remotePath(remote);
    InitializeListenSocket(m_family);
    try {
        (void)SendControlMsg("STOR", &target);
        SLibString reply;
        const int code = GetReply(reply);
        if (code == 125 || code == 150) {
            AcceptConnection();
            char piece[kDataPiece];
            long total = 0;
            for (;;) {
                int n = 0;
                try {
                    n = file.read(piece, kDataPiece);
                } catch (const SFileException& e) {
                    // The server ends the transfer when the data connection closes; its reply is
                    // taken here so that it is not read as the answer to the next command.
                    CloseDataConnection();
                    try {
                        (void)GetReply(reply);
                    } catch (const CSIftpException&) {
                        // The read failure below is what the caller hears of.
                    }
                    throw CSIftpException(4, text("Failed to read the file for transfer: ") + e.toString(),
                                          GetErrnoError(e.getErrno()));
                }
                if (n <= 0)
                    break;
                SendDataMsg(piece, n);
                total += n;
            }
            if (CORVAK_TRACE_ON(0, kSource, __LINE__))
                STraceObj(0, kSource, __LINE__, 0)("%s: transfered %ld bytes", STraceParameter(localPath), STraceParameter(total));
            CloseDataConnection();
            const int done = GetReply(reply);
            if (done != 226 && done != 250)
                raiseReply(2, reply);
            return true;
        }
        if (code > 400)
            raiseReply(2, reply);
        CORVAK_REPORT("false");
        throw CSIftpException(6, text("Unexpected return code from ftp: ") + reply, reply);
    } catch (...) {
        // A refused or broken transfer leaves no socket of its own behind.
        CloseDataConnection();
        CloseListenSocket();
        throw;
    }
}

bool CSIftp::ChangeLocalWorkingDir(const SLibString& path) {
    if (path.isEmpty())
        raise(0, "Please specify a directory name");
    detail::LibText p = detail::textOf(path);
    for (auto& c : p)
        if (c == '/')
            c = '\\';
    try {
        SFileSys::setCurrentDirectory(detail::libOf(p));
    } catch (const SFileSysException& e) {
        throw CSIftpException(5, text("Failed to set current working directory on local machine") + e.toString(), SLibString());
    }
    return true;
}

SLibString CSIftp::GetLocalWorkingDir() {
    try {
        return SFileSys::getCurrentDirectory();
    } catch (const SFileSysException& e) {
        throw CSIftpException(5, text("Failed to get current working directory on local machine") + e.toString(), e.toString());
    }
}

void CSIftp::CloseDataConnection() {
    if (m_data != -1)
        (void)CSISocket::close(static_cast<unsigned>(m_data));
    m_data = -1;
}

void CSIftp::CloseControlConnection() {
    if (m_control != -1)
        (void)CSISocket::close(static_cast<unsigned>(m_control));
    m_control = -1;
    m_connected = false;
}

void CSIftp::CloseListenSocket() {
    if (m_listen != -1)
        (void)CSISocket::close(static_cast<unsigned>(m_listen));
    m_listen = -1;
}

} // namespace CORVAK_NAMESPACE

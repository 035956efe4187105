// SIConsole.cpp — the maintenance consoles: the network console (SIServerController::telnetd)
// and the local console (SIConsole).
//
// The network console listens on the loopback address of its family unless the caller names an
// interface ("any" for every interface): its commands can damage data and it asks for no login,
// so by default only local users reach it. One client is served at a time; while it is served
// the process's standard input, output and error (descriptors and streams) are the connection.
#include <corvak/CSISocket.h>
#include <corvak/SIConsole.h>
#include <corvak/SIProcess.h>
#include <corvak/SIServer.h>
#include <registrykeys/CompanyRegistry.h>

#include "LibAssert.h"
#include "NetText.h"
#include "ServerText.h"

#include <platform/MessageBox.h>
#include <platform/Sockets.h>
#include <platform/Utf8.h>

#include <arpa/inet.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <streambuf>
#include <string>

namespace CORVAK_NAMESPACE {
namespace {

using detail::libAscii;
constexpr const char* kSource = "siconsole";
constexpr std::size_t kLineLimit = 1023;
constexpr int kPollSeconds = 5;

const char* const kBanner[] = {
    "  WARNING ... WARNING ... WARNING",
    "  This \"console\" mode should only be used by qualified Vormil",
    "  employees for diagnostics or on-site repairs.",
    "  Using these commands can cause irreparable data corruption or data loss.",
};
constexpr const char* kWarning = "Warning: Any command entered may cause irreparable data corruption or data loss.";

template <class... P>
void trace(int line, const char* format, const P&... p) {
    detail::serverTrace(kSource, line, format, p...);
}

// An output-only stream buffer over a descriptor with a buffer of 1024 bytes.
class fdstreambuf : public std::streambuf {
public:
    explicit fdstreambuf(int fd) : m_fd(fd) { setp(m_buffer, m_buffer + sizeof m_buffer); }
    ~fdstreambuf() override { (void)sync(); }
    fdstreambuf(const fdstreambuf&) = delete;
    fdstreambuf& operator=(const fdstreambuf&) = delete;

protected:
    int_type overflow(int_type c) override {
        if (sync() != 0)
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override {
        const char* p = pbase();
        while (p < pptr()) {
            const ssize_t n = ::send(m_fd, p, static_cast<std::size_t>(pptr() - p), MSG_NOSIGNAL);
            if (n <= 0) {
                setp(m_buffer, m_buffer + sizeof m_buffer);
                return -1;
            }
            p += n;
        }
        setp(m_buffer, m_buffer + sizeof m_buffer);
        return 0;
    }

private:
    int m_fd;
    char m_buffer[1024];
};

bool fillAddress(sockaddr_storage& storage, int port, unsigned short family, const SLibString& bindAddress) {
    storage = sockaddr_storage{};
    sockaddr& addr = reinterpret_cast<sockaddr&>(storage);
    CSISocket::setFamily(addr, family);
    const std::string wanted = detail::hostBytes(bindAddress);
    if (family == platform::sockets::kFamilyInet) {
        auto& a = reinterpret_cast<sockaddr_in&>(storage);
        if (wanted.empty())
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        else if (wanted == "any")
            a.sin_addr.s_addr = htonl(INADDR_ANY);
        else if (::inet_pton(AF_INET, wanted.c_str(), &a.sin_addr) != 1)
            return false;
    } else if (family == platform::sockets::kFamilyInet6) {
        auto& a = reinterpret_cast<sockaddr_in6&>(storage);
        if (wanted.empty())
            a.sin6_addr = in6addr_loopback;
        else if (wanted == "any")
            a.sin6_addr = in6addr_any;
        else if (::inet_pton(AF_INET6, wanted.c_str(), &a.sin6_addr) != 1)
            return false;
    } else {
        return false;
    }
    CSISocket::setPort(addr, static_cast<unsigned short>(port));
    return true;
}

// A listening socket with a backlog of 1, or -1.
int makeListener(int port, unsigned short family, const SLibString& bindAddress) {
    if (port <= 0 || port > 65535)
        return -1;
    sockaddr_storage storage{};
    if (!fillAddress(storage, port, family, bindAddress))
        return -1;
    const unsigned int s = CSISocket::socket(family, SOCK_STREAM, 0);
    if (s == CSISocket::kInvalidSocket)
        return -1;
    const int on = 1;
    const sockaddr& addr = reinterpret_cast<const sockaddr&>(storage);
    if (::setsockopt(static_cast<int>(s), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        CSISocket::bind(s, &addr, CSISocket::getSize(addr)) != 0 || CSISocket::listen(s, 1) != 0) {
        (void)CSISocket::close(s);
        return -1;
    }
    return static_cast<int>(s);
}

bool waitReadable(int fd, int seconds) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, seconds * 1000) > 0;
}

// One line from the descriptor (at most kLineLimit bytes before its line feed, the line feed
// kept); false at the end of input before any byte. A longer line is read to its end and given
// as empty, so that no part of it reaches the server as a command of its own. With keepWaiting,
// each byte is waited for in polls, and a false answer between them ends the read (false).
bool readLine(int fd, std::string& line, const std::function<bool()>& keepWaiting = {}) {
    line.clear();
    bool overlong = false;
    char c;
    for (;;) {
        if (keepWaiting) {
            while (!waitReadable(fd, kPollSeconds))
                if (!keepWaiting())
                    return false;
        }
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (c != '\n' && line.size() >= kLineLimit)
            overlong = true;
        if (!overlong)
            line.push_back(c);
        if (c == '\n')
            break;
    }
    if (overlong) {
        line.clear();
        return true;
    }
    return !line.empty();
}

void cutAtLast(std::string& line, char c) {
    const auto at = line.rfind(c);
    if (at != std::string::npos)
        line.erase(at);
}

bool equalsQuit(const std::string& line) { return detail::equalsNoCase(detail::textAscii(line), "quit"); }

SLibString libOfBytes(const std::string& bytes) {
#if defined(CORVAK_WIDE_UNITS)
    return detail::libFromWide(platform::fromUtf8(bytes));
#else
    return SLibString(bytes.c_str());
#endif
}

// Serves one client; true when the console is to end (quit, or a command answered false).
bool serveClient(int connection, CSmartRefCountPtr<SIServer>& server, const std::string& name) {
    trace(__LINE__, "dup'ing stdio: %1", connection);
    std::fflush(stdout);
    std::fflush(stderr);
    std::cout.flush();
    const int savedIn = ::dup(0), savedOut = ::dup(1), savedErr = ::dup(2);
    ::dup2(connection, 0);
    ::dup2(connection, 1);
    ::dup2(connection, 2);
    fdstreambuf clientBuffer(connection);
    std::streambuf* previous = std::cout.rdbuf(&clientBuffer);
    std::ostream& out = std::cout;
    trace(__LINE__, "starting console: %1", connection);
    out << "\n" << kBanner[0] << "\n\n" << kBanner[1] << "\n" << kBanner[2] << "\n\n" << kBanner[3] << "\n";
    out << "\n" << name << " @ your command: " << std::flush;
    bool quit = false;
    std::string line;
    while (!quit && server->isRunnable()) {
        if (!waitReadable(connection, kPollSeconds))
            continue;
        trace(__LINE__, "getting command: %1", connection);
        // A client that stops in the middle of a line does not hold a server that is stopping.
        if (!readLine(connection, line, [&server] { return server->isRunnable(); })) {
            trace(__LINE__, "stdin: telnet closed?: %1", connection);
            break;
        }
        cutAtLast(line, '\r');
        cutAtLast(line, '\n');
        trace(__LINE__, "command: %1", line.c_str());
        if (equalsQuit(line)) {
            quit = true;
            break;
        }
        const SLibString command = libOfBytes(line);
        if (!command.isEmpty() && !server->doCommand(command)) {
            quit = true;
            break;
        }
        std::fflush(stdout);
        out << "\n" << kWarning << "\n" << name << " @ your command: " << std::flush;
    }
    trace(__LINE__, "closing connection: %1", connection);
    std::fflush(stdout);
    std::fflush(stderr);
    out.flush();
    std::cout.rdbuf(previous);
    ::dup2(savedIn, 0);
    ::dup2(savedOut, 1);
    ::dup2(savedErr, 2);
    ::close(savedIn);
    ::close(savedOut);
    ::close(savedErr);
    return quit;
}

} // namespace

bool SIServerController::telnetd(CSmartRefCountPtr<SIServer>& server, int port, unsigned short family,
                                 const SLibString& name) {
    return telnetd(server, port, family, name, SLibString());
}

bool SIServerController::telnetd(CSmartRefCountPtr<SIServer>& server, int port, unsigned short family,
                                 const SLibString& name, const SLibString& bindAddress) {
    (void)CSISocket::initialize();
    int listener = makeListener(port, family, bindAddress);
    if (listener < 0) {
        trace(__LINE__, "could not bind to port %1", port);
        CSISocket::uninitialize();
        return false;
    }
    trace(__LINE__, "bind2port: %1", port);
    const std::string name8 = detail::hostBytes(name);
    bool quit = false;
    while (!quit && server->isRunnable()) {
        trace(__LINE__, "selecting: %1", port);
        if (!waitReadable(listener, kPollSeconds))
            continue;
        const unsigned int connection = CSISocket::accept(static_cast<unsigned int>(listener), nullptr, nullptr);
        if (connection == CSISocket::kInvalidSocket) {
            if (CSISocket::getLastError() == platform::sockets::kWsaEintr)
                continue;
            trace(__LINE__, "accept() failed on port %1", port);
            (void)CSISocket::close(static_cast<unsigned int>(listener));
            // Made anew after a pause; a listener that cannot be made again is retried after
            // the next pause, so the console never spins.
            do {
                CSIProcess::SecSleep(5);
                listener = makeListener(port, family, bindAddress);
            } while (listener < 0 && server->isRunnable());
            if (listener < 0)
                break;
            continue;
        }
        trace(__LINE__, "accept: %1", static_cast<int>(connection));
        quit = serveClient(static_cast<int>(connection), server, name8);
        (void)CSISocket::close(connection);
    }
    if (listener >= 0)
        (void)CSISocket::close(static_cast<unsigned int>(listener));
    CSISocket::uninitialize();
    return true;
}

// ---- SIConsole ----

SIConsole::SIConsole(const SLibUnit* title, CSmartRefCountPtr<SIServer> server, const SLibString& pidFile)
    : m_title(title != nullptr ? SLibString(title) : SLibString()), m_server(std::move(server)) {
    (void)SIServer::writePidToFile(pidFile, CSIProcess::GetCurrentProcessID());
    if (!m_server)
        throw SIServerException(SIServerException::ConsoleInitializationProblem, SLibString(), libAscii("No server specify!"));
    if (!m_title.isEmpty() && ::isatty(1))
        std::printf("\033]0;%s\007", detail::hostBytes(m_title).c_str());
    std::signal(SIGINT, SIG_IGN);
}

SIConsole::~SIConsole() = default;

namespace {
void offerDebugger() {
    OptionsRegistry options;
    SLibString agents = options.ReadValue(libAscii("DebugAgents"));
    agents.toLower();
    if (!detail::equalsNoCase(detail::textOf(agents), "yes"))
        return;
    const uint32_t pid = CSIProcess::GetCurrentProcessID();
    const std::string question = "Go debug process: " + std::to_string(pid) + " ?";
    // Buttons Yes, No; No is the default answer when nobody is there.
    if (platform::askMessageBox("", question, platform::MessageBoxIcon::None, {"Yes", "No"}, 1) != 0)
        return;
    SLibString debugger = options.ReadValue(libAscii("Debugger"));
    if (debugger.isEmpty())
        debugger = libAscii("C:\\Program Files\\Common Files\\Microsoft Shared\\VS7Debug\\vs7jit.exe -p ");
    debugger += detail::libDecimal(pid);
    // The text is the whole command line: the program, then its options.
    CParamLineArgs command(debugger);
    const SLibString program = command.GetProgramName();
    command.SetProgramName(SLibString());  // the arguments after the program
    uint32_t started = 0;
    if (!CSIProcess::NewProcessAsync(program, command, started, false, nullptr))
        trace(__LINE__, "could not start the debugger");
    platform::showMessageBox("", "waiting...", platform::MessageBoxIcon::None);
}
} // namespace

void SIConsole::run() {
    if (!m_server) {
        CORVAK_REPORT("siserver_");
        return;
    }
    if (!m_server->isRunnable())
        return;
    auto print = [](const std::string& text) {
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    };
    print(std::string("\n") + kBanner[0] + "\n\n" + kBanner[1] + "\n" + kBanner[2] + "\n\n" + kBanner[3] + "\n\n");
    m_server->runServer(false);
    print("\n@ your command: ");
    std::string line;
    while (readLine(0, line)) {
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        if (equalsQuit(line))
            break;
        const SLibString command = libOfBytes(line);
        if (detail::equalsNoCase(detail::textOf(command), "debug")) {
            offerDebugger();
        } else if (!command.isEmpty() && !m_server->doCommand(command)) {
            break;
        }
        print(std::string("\n\n") + kWarning + "\n@ your command: ");
    }
    m_server->stopServer();
}

} // namespace CORVAK_NAMESPACE

// ActionAgentServer.cpp — the listening socket, the wait for a proven agent and the exchange.
#include "ActionAgentServer.h"

#include "AgentAuthentication.h"
#include "AgentMessageChannel.h"
#include "AgentMessageProcessor.h"
#include "AgentSettings.h"

#include <platform/Utf8.h>
#include <zavrel/shared/InstallLog.h>

#include <Poco/Net/NetException.h>
#include <Poco/Timespan.h>
#include <Poco/Timestamp.h>

#include <exception>

namespace {

constexpr std::uint16_t kFirstPort = 4520;
constexpr std::uint16_t kPortCount = 20;
constexpr int kBacklog = 64;
constexpr long kAgentStartedStepMs = 500;

std::wstring wide(const std::string& text) { return platform::fromUtf8(text); }

// Binds loopback only, with SO_REUSEADDR (a port whose last connection is in TIME_WAIT binds
// again at once) but never SO_REUSEPORT, which would let another process bind the same port.
bool tryBind(Poco::Net::ServerSocket& socket, const std::string& address, std::uint16_t port, bool ipv6) {
    try {
        const Poco::Net::SocketAddress endpoint(address, port);
        if (ipv6) socket.bind6(endpoint, true, false, true);
        else socket.bind(endpoint, true, false);
        socket.listen(kBacklog);
        return true;
    } catch (const Poco::IOException&) {
        // The network family (EADDRINUSE and the like): the port is taken, try the next one.
    }
    InstallLog::Info(L"Failed to bind to port " + std::to_wstring(port) + L", trying next one.");
    return false;
}

std::shared_ptr<Poco::Net::ServerSocket> searchPorts(const std::string& address, bool ipv6, std::uint16_t& port) {
    for (std::uint16_t candidate = kFirstPort; candidate < kFirstPort + kPortCount; ++candidate) {
        auto socket = std::make_shared<Poco::Net::ServerSocket>();
        if (tryBind(*socket, address, candidate, ipv6)) {
            InstallLog::Info(L"Found free listening port for action agent server: " + std::to_wstring(candidate));
            port = candidate;
            return socket;
        }
    }
    return nullptr;
}

bool ipv4Available() {
    try {
        Poco::Net::StreamSocket probe(Poco::Net::SocketAddress::IPv4);
        return true;
    } catch (const Poco::Exception&) {
        return false;
    }
}

}  // namespace

std::shared_ptr<Poco::Net::ServerSocket> findFreeListeningPort(std::uint16_t& port) {
    // ::1 serves only on a machine where no IPv4 socket can be made at all.
    auto socket = ipv4Available() ? searchPorts("127.0.0.1", false, port) : searchPorts("::1", true, port);
    if (!socket) InstallLog::Error(L"Failed to find a free port.");
    return socket;
}

std::shared_ptr<IActionAgentServer> createAgentServer(std::shared_ptr<IActionContext> context, std::string secret) {
    std::uint16_t port = 0;
    auto socket = findFreeListeningPort(port);
    if (!socket) return nullptr;
    return std::make_shared<SocketActionAgentServer>(port, std::move(socket), std::move(context), std::move(secret));
}

SocketActionAgentServer::SocketActionAgentServer(std::uint16_t port, std::shared_ptr<Poco::Net::ServerSocket> socket,
                                                 std::shared_ptr<IActionContext> context, std::string secret)
    : port_(port),
      context_(std::move(context)),
      listeningSocket_(std::move(socket)),
      listeningAddress_(listeningSocket_->address()),
      secret_(std::move(secret)) {}

std::wstring SocketActionAgentServer::GetConnectionString() { return L"socket:" + std::to_wstring(port_); }

int SocketActionAgentServer::GetActionResult() {
    Poco::FastMutex::ScopedLock lock(resultMutex_);
    return actionResult_;
}

void SocketActionAgentServer::Stop() {
    stopRequested_ = true;
    // Wake a server thread that is still polling for the agent; once the listener is closed the
    // connect fails, which is fine.
    try {
        Poco::Net::StreamSocket wake;
        wake.connect(listeningAddress_, Poco::Timespan(1, 0));
        wake.close();
    } catch (const Poco::Exception&) {
        // The listener is already closed: the server thread is past its wait.
    }
}

void SocketActionAgentServer::WaitUntilListening() { listeningReady_.wait(); }

void SocketActionAgentServer::SetAgentProcessId(unsigned int processId) {
    agentProcessId_ = processId;
    agentStarted_.set();
}

int SocketActionAgentServer::GetStatus() {
    Poco::FastMutex::ScopedLock lock(statusMutex_);
    return status_;
}

void SocketActionAgentServer::SetStatus(int status) {
    Poco::FastMutex::ScopedLock lock(statusMutex_);
    status_ = status;
}

bool SocketActionAgentServer::WaitUntilFinished(long timeoutMs) { return finished_.tryWait(timeoutMs); }

void SocketActionAgentServer::closeListener() {
    try {
        listeningSocket_->close();
    } catch (const Poco::Exception&) {
        // Closing twice is harmless; nothing else can fail here.
    }
}

void SocketActionAgentServer::run() {
    try {
        serve();
    } catch (const std::exception& e) {
        // Not a network fault: the engine's context failed. The status stays NotFinished, so the
        // action fails; the agent's connection closes with this thread.
        InstallLog::Error(L"The action agent server thread ended on an exception: " + wide(e.what()));
    }
    closeListener();
    finished_.set();
}

bool SocketActionAgentServer::authenticate(Poco::Net::StreamSocket& connection) {
    try {
        connection.setReceiveTimeout(Poco::Timespan(static_cast<long>(AgentSettings::handshakeTimeoutMs()) * 1000));
        AgentMessageChannel channel(connection);
        std::wstring text;
        if (!channel.readAgentMessage(text)) return false;
        const auto hello = AgentProtocol::unmarshalFromString(text, nullptr);
        const std::wstring endpoint = wide(connection.address().toString());
        std::wstring nonce;
        if (!AgentAuthentication::verifyHello(hello, secret_, endpoint, nonce)) return false;
        channel.writeAgentMessage(AgentProtocol::marshalToString(AgentAuthentication::makeWelcome(secret_, nonce, endpoint)));
        connection.setReceiveTimeout(Poco::Timespan());
        return true;
    } catch (const Poco::Exception&) {
        return false;  // silent, slow or broken peer
    }
}

void SocketActionAgentServer::serve() {
    AgentMessageProcessor processor(context_);
    listeningReady_.set();
    InstallLog::Trace(L"Socket listener is waiting for Wendra to launch");
    while (!agentStarted_.tryWait(kAgentStartedStepMs)) {
        if (stopRequested_) {
            closeListener();
            SetStatus(Stopped);
            return;
        }
    }
    InstallLog::Trace(L"Socket listener is waiting for Wendra to launch");

    Poco::Net::StreamSocket connection;
    bool proven = false;
    try {
        const Poco::Timestamp start;
        const Poco::Timestamp::TimeDiff limit = static_cast<Poco::Timestamp::TimeDiff>(AgentSettings::connectTimeoutMs()) * 1000;
        while (!proven) {
            const auto remaining = limit - start.elapsed();
            if (remaining <= 0 ||
                !listeningSocket_->poll(Poco::Timespan(remaining), Poco::Net::Socket::SELECT_READ | Poco::Net::Socket::SELECT_ERROR)) {
                InstallLog::Info(L"Server socket timed out without accepting a connection");
                closeListener();
                // The engine thread kills the agent as soon as it sees this status.
                InstallLog::Trace(L"SocketActionAgentServer is killing Wendra");
                SetStatus(TimedOut);
                return;
            }
            connection = listeningSocket_->acceptConnection();
            if (stopRequested_) {
                closeListener();
                SetStatus(Stopped);
                return;
            }
            proven = authenticate(connection);
            if (!proven) {
                InstallLog::Warn(L"Refused a connection to the action agent server that did not prove the agent's secret: " +
                                 wide(connection.peerAddress().toString()));
                connection.close();
            }
        }
        InstallLog::Info(L"Server accepted Wendra connection");
        closeListener();
    } catch (const Poco::Exception& e) {
        InstallLog::Warn(L"Caugh exception while action agent server waiting for connection");
        InstallLog::Warn(wide(e.displayText()));
    }
    if (!proven) return;

    InstallLog::Debug(L"AgentServer connected to: " + wide(connection.peerAddress().toString()));
    if (stopRequested_) {
        SetStatus(Stopped);
        return;
    }
    try {
        AgentMessageChannel channel(connection);
        const auto logger = InstallLogLogger::GetInstallLogLogger();
        std::wstring text;
        while (channel.readAgentMessage(text)) {
            const ProcessingResult result = processor.process(logger, text);
            if (result.type == ProcessingResultType::Reply) {
                channel.writeAgentMessage(result.text);
                continue;
            }
            Poco::FastMutex::ScopedLock lock(resultMutex_);
            actionResult_ = actionResultFromName(result.text, logger);
            break;
        }
    } catch (const Poco::Exception& e) {
        InstallLog::Error(L"Poco Exception: " + wide(e.displayText()));
    }
    SetStatus(Completed);
    InstallLog::Trace(L"The action agent server thread is exiting nicely");
}

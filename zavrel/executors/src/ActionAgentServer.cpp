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

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <exception>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace {

constexpr std::uint16_t kFirstPort = 4520;
constexpr std::uint16_t kPortCount = 20;
constexpr int kBacklog = 64;
constexpr long kAgentStartedStepMs = 500;
// Unproven connections served at once; beyond it the oldest is refused.
constexpr std::size_t kMaxUnprovenConnections = 32;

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

std::shared_ptr<IActionAgentServer> createAgentServer(std::shared_ptr<IActionContext> context, std::string secret,
                                                      AgentServerRole role) {
    std::uint16_t port = 0;
    auto socket = findFreeListeningPort(port);
    if (!socket) return nullptr;
    return std::make_shared<SocketActionAgentServer>(port, std::move(socket), std::move(context), std::move(secret), role);
}

ServedAction serveAgentAction(AgentMessageChannel& channel, AgentMessageProcessor& processor) {
    ServedAction served;
    // The agent sends a log line without waiting for its reply, so an agent that ends right after
    // logging leaves messages behind that a reply can no longer reach. They are served all the
    // same: once a reply cannot be sent, the rest of what the agent sent is read and handed to
    // the context unanswered, up to the end of the connection.
    bool replying = true;
    try {
        const auto logger = InstallLogLogger::GetInstallLogLogger();
        std::wstring text;
        for (;;) {
            // The replies to messages that arrived together go out in one send, before the wait
            // for the next message.
            if (replying && !channel.hasBufferedMessage()) {
                try {
                    channel.flush();
                } catch (const Poco::Exception& e) {
                    replying = false;
                    channel.dropQueued();
                    InstallLog::Debug(L"The action agent no longer takes replies (" + wide(e.displayText()) +
                                      L"); what it sent before is still served.");
                }
            }
            if (!channel.readAgentMessage(text)) break;
            served.started = true;
            const ProcessingResult result = processor.process(logger, text);
            if (result.type == ProcessingResultType::Reply) {
                if (replying) channel.queueAgentMessage(result.text);
                continue;
            }
            served.returned = true;
            served.result = actionResultFromName(result.text, logger);
            // The agent reads the replies to its last log lines after it sent its result; one
            // that is gone by then has reported its result all the same.
            try {
                if (replying) channel.flush();
            } catch (const Poco::Exception& e) {
                InstallLog::Debug(L"The action agent ended before it read its last replies: " + wide(e.displayText()));
            }
            break;
        }
    } catch (const Poco::Net::ConnectionResetException&) {
        // An agent that ends with replies it has not read resets the connection; everything it
        // sent before the reset has been read. How the agent ended tells the rest.
        InstallLog::Debug(L"The action agent's connection was reset.");
    } catch (const Poco::Exception& e) {
        InstallLog::Error(L"Poco Exception: " + wide(e.displayText()));
    }
    return served;
}

AgentServerThread::AgentServerThread(std::shared_ptr<IActionAgentServer> server) : server_(std::move(server)) {
    thread_.start(*server_);
}

AgentServerThread::~AgentServerThread() { stopAndJoin(); }

void AgentServerThread::stopAndJoin() {
    if (!thread_.isRunning()) return;
    server_->Stop();
    thread_.join();
}

SocketActionAgentServer::SocketActionAgentServer(std::uint16_t port, std::shared_ptr<Poco::Net::ServerSocket> socket,
                                                 std::shared_ptr<IActionContext> context, std::string secret,
                                                 AgentServerRole role)
    : port_(port),
      context_(std::move(context)),
      listeningSocket_(std::move(socket)),
      listeningAddress_(listeningSocket_->address()),
      secret_(std::move(secret)),
      role_(role) {}

Poco::Net::StreamSocket SocketActionAgentServer::TakeProvenConnection() {
    Poco::Net::StreamSocket connection = provenConnection_;
    provenConnection_ = Poco::Net::StreamSocket();
    return connection;
}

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

bool SocketActionAgentServer::ActionStarted() { return actionStarted_; }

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

// One connection that has not proven the secret yet.
struct SocketActionAgentServer::UnprovenConnection {
    Poco::Net::StreamSocket socket;
    std::wstring peer;  // taken at accept: a reset socket can no longer name it
    std::chrono::steady_clock::time_point deadline;
    AgentAuthentication::HandshakeFrame frame;
};

void SocketActionAgentServer::refuse(UnprovenConnection& connection) {
    InstallLog::Warn(L"Refused a connection to the action agent server that did not prove the agent's secret: " +
                     connection.peer);
    try {
        connection.socket.close();
    } catch (const Poco::Exception&) {
        // Already reset by the peer: nothing is left to close.
    }
}

bool SocketActionAgentServer::welcome(UnprovenConnection& connection) {
    try {
        const auto hello = AgentProtocol::unmarshalFromString(connection.frame.text(), nullptr);
        const std::wstring endpoint = wide(connection.socket.address().toString());
        std::wstring nonce;
        if (!AgentAuthentication::verifyHello(hello, secret_, endpoint, nonce)) return false;
        connection.socket.setSendTimeout(Poco::Timespan(static_cast<long>(AgentSettings::handshakeTimeoutMs()) * 1000));
        AgentMessageChannel(connection.socket)
            .writeAgentMessage(AgentProtocol::marshalToString(AgentAuthentication::makeWelcome(secret_, nonce, endpoint)));
        connection.socket.setSendTimeout(Poco::Timespan());
        return true;
    } catch (const Poco::Exception&) {
        return false;  // the peer went away before its welcome: it is no agent that can run
    }
}

// Serves every connection that arrives until one proves the secret: each unproven one gets its
// own handshake deadline and frame cap, and none holds up the others, so the real agent is
// proven as soon as its hello arrives whatever other local processes do meanwhile.
int SocketActionAgentServer::waitForProvenAgent(Poco::Net::StreamSocket& agent) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point limit = Clock::now() + std::chrono::milliseconds(AgentSettings::connectTimeoutMs());
    const auto handshakeTime = std::chrono::milliseconds(AgentSettings::handshakeTimeoutMs());
    std::deque<UnprovenConnection> pending;
    auto refuseAll = [&] {
        for (auto& connection : pending) refuse(connection);
        pending.clear();
    };
    for (;;) {
        if (stopRequested_) {
            refuseAll();
            return Stopped;
        }
        const Clock::time_point now = Clock::now();
        for (auto it = pending.begin(); it != pending.end();) {
            if (it->deadline > now) {
                ++it;
                continue;
            }
            refuse(*it);
            it = pending.erase(it);
        }
        if (now >= limit) {
            refuseAll();
            return TimedOut;
        }
        Clock::time_point wake = limit;
        for (const auto& connection : pending) wake = std::min(wake, connection.deadline);
        std::vector<pollfd> watched{{listeningSocket_->impl()->sockfd(), POLLIN, 0}};
        for (const auto& connection : pending) watched.push_back({connection.socket.impl()->sockfd(), POLLIN, 0});
        const auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count() + 1;
        if (::poll(watched.data(), watched.size(), static_cast<int>(waitMs)) < 0 && errno != EINTR)
            throw Poco::Net::NetException("poll of the action agent server's connections failed");

        // Pending connections first: their indexes are those of this poll.
        std::vector<std::size_t> finished;
        for (std::size_t i = 0; i < pending.size(); ++i) {
            if (watched[i + 1].revents == 0) continue;
            UnprovenConnection& connection = pending[i];
            char buffer[AgentAuthentication::kMaxHandshakeFrame];
            const ssize_t received = ::recv(watched[i + 1].fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (received < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            const auto progress = received <= 0 ? AgentAuthentication::HandshakeFrame::Progress::Refused
                                                : connection.frame.add(buffer, static_cast<std::size_t>(received));
            if (progress == AgentAuthentication::HandshakeFrame::Progress::Incomplete) continue;
            if (progress == AgentAuthentication::HandshakeFrame::Progress::Complete && welcome(connection)) {
                agent = connection.socket;
                pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
                refuseAll();
                return Completed;
            }
            finished.push_back(i);
        }
        for (auto it = finished.rbegin(); it != finished.rend(); ++it) {
            refuse(pending[*it]);
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(*it));
        }

        if (watched[0].revents == 0) continue;
        Poco::Net::StreamSocket accepted;
        try {
            accepted = listeningSocket_->acceptConnection();
        } catch (const Poco::Exception& e) {
            // A peer gone before its accept, or no descriptor left: no peer may end the wait for
            // the agent. A short pause keeps a lasting failure from spinning.
            InstallLog::Warn(L"The action agent server could not accept a connection: " + wide(e.displayText()));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // Small messages go out at once: the agent sends log lines without waiting for their
        // replies, and the replies to them go out together, so no send waits for an
        // acknowledgement (Nagle's algorithm would hold each one back until the last is acked).
        try {
            accepted.setNoDelay(true);
        } catch (const Poco::Exception&) {
            // A peer gone at once: its handshake fails below.
        }
        UnprovenConnection connection{accepted, L"", Clock::now() + handshakeTime, {}};
        if (stopRequested_) {
            connection.socket.close();
            refuseAll();
            return Stopped;
        }
        try {
            connection.peer = wide(connection.socket.peerAddress().toString());
        } catch (const Poco::Exception&) {
            connection.peer = L"(a peer that is gone)";
        }
        pending.push_back(std::move(connection));
        // A flood of connections costs at most this many at once: the oldest goes first.
        if (pending.size() > kMaxUnprovenConnections) {
            refuse(pending.front());
            pending.pop_front();
        }
    }
}

void SocketActionAgentServer::serve() {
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
        switch (waitForProvenAgent(connection)) {
            case Completed:
                proven = true;
                InstallLog::Info(L"Server accepted Wendra connection");
                closeListener();
                break;
            case TimedOut:
                InstallLog::Info(L"Server socket timed out without accepting a connection");
                closeListener();
                // The engine thread kills the agent as soon as it sees this status.
                InstallLog::Trace(L"SocketActionAgentServer is killing Wendra");
                SetStatus(TimedOut);
                return;
            default:
                closeListener();
                SetStatus(Stopped);
                return;
        }
    } catch (const Poco::Exception& e) {
        InstallLog::Warn(L"Caugh exception while action agent server waiting for connection");
        InstallLog::Warn(wide(e.displayText()));
    }
    if (!proven) return;

    std::wstring peer;
    try {
        peer = wide(connection.peerAddress().toString());
    } catch (const Poco::Exception&) {
        // The agent sent its hello and gave up before its welcome (the engine was held up past
        // its handshake time): the welcome went out, and the peer reset the connection. That is an
        // agent that ended unproven (the status stays NotFinished), no fault of the engine's.
        InstallLog::Warn(L"The action agent's connection ended right after its welcome; nothing runs over it.");
        return;
    }
    InstallLog::Debug(L"AgentServer connected to: " + peer);
    if (stopRequested_) {
        SetStatus(Stopped);
        return;
    }
    if (role_ == AgentServerRole::ProveOnly) {
        provenConnection_ = connection;
        SetStatus(Completed);
        return;
    }
    AgentMessageProcessor processor(context_);
    AgentMessageChannel channel(connection);
    const ServedAction served = serveAgentAction(channel, processor);
    actionStarted_ = served.started;
    if (served.returned) {
        Poco::FastMutex::ScopedLock lock(resultMutex_);
        actionResult_ = served.result;
    }
    SetStatus(Completed);
    InstallLog::Trace(L"The action agent server thread is exiting nicely");
}

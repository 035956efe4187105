// ActionAgentServer.h — the executor's side of an agent's connection: a listening socket on
// the loopback interface and the thread that waits for the agent, proves it and serves it; and
// the serving of one action's messages, shared by a single agent's server and an agent session.
//
// States of one server (status set once, by the server thread, before it ends):
//   NotFinished --agent proven, exchange over--> Completed
//               --no proven agent in the connect time-out--> TimedOut
//               --Stop() before a proven agent--> Stopped
// Every connection that arrives while the server waits is served at once, each with its own
// handshake deadline and frame cap (AgentAuthentication.h); one that does not prove the
// per-launch secret is closed unserved, and none holds up the others, so the real agent is
// proven as soon as its hello arrives. At most 32 unproven connections are held at once.
// ActionStarted tells a Completed exchange in which the agent ran its action (it sent at least
// one message after the welcome) from one that ended before the run began. The listening socket
// is closed as soon as an agent is proven (or the wait ends), so nothing can connect to it while
// the agent's connection is served. A server made to prove only (AgentServerRole::ProveOnly)
// serves nothing: it ends Completed with the proven connection, which TakeProvenConnection
// hands to an agent session.
//
// Threads: run() on the server thread; the other operations on the engine thread. The context
// is used by the server thread only, while the engine thread waits for the agent.
#pragma once

#include <zavrel/core/action/IActionContext.h>

#include <Poco/Event.h>
#include <Poco/Mutex.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Runnable.h>
#include <Poco/Thread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

enum AgentServerStatus { NotFinished = 0, Completed = 1, TimedOut = 2, Stopped = 3 };

/// What a server does with its proven agent: serve its one action, or only hand the proven
/// connection over (an agent session serves it).
enum class AgentServerRole { ServeOneAction, ProveOnly };

class AgentMessageChannel;
class AgentMessageProcessor;

class IActionAgentServer : public Poco::Runnable {
public:
    ~IActionAgentServer() override = default;
    /// "socket:<port>".
    virtual std::wstring GetConnectionString() = 0;
    /// The result the agent reported; 1 until one arrived.
    virtual int GetActionResult() = 0;
    /// Asks the server thread to give up waiting for the agent.
    virtual void Stop() = 0;
    /// Blocks until the server thread has started serving.
    virtual void WaitUntilListening() = 0;
    /// Tells the server thread the agent's process id; it then waits for the connection.
    virtual void SetAgentProcessId(unsigned int processId) = 0;
    virtual int GetStatus() = 0;
    virtual void SetStatus(int status) = 0;
    /// True once run() has ended, waiting up to `timeoutMs` for it.
    virtual bool WaitUntilFinished(long timeoutMs) = 0;
    /// True once the proven agent sent its first message: its run of the action had begun.
    virtual bool ActionStarted() = 0;
};

/// The first loopback port of 4520 to 4539 that binds (127.0.0.1; ::1 only where no IPv4
/// socket can be made); null, after an Error line, when none does.
std::shared_ptr<Poco::Net::ServerSocket> findFreeListeningPort(std::uint16_t& port);

/// A server over a free port for `context`, accepting only an agent that proves `secret`;
/// null when no port was found. A ProveOnly server takes no context.
std::shared_ptr<IActionAgentServer> createAgentServer(std::shared_ptr<IActionContext> context, std::string secret,
                                                      AgentServerRole role = AgentServerRole::ServeOneAction);

/// What serving one action's messages came to.
struct ServedAction {
    /// The agent sent ACTION_RETURN; `result` is what it reported.
    bool returned = false;
    /// The agent sent at least one message: its run of the action had begun.
    bool started = false;
    std::int32_t result = 1;
};

/// Serves the agent's messages for one action with `processor` until its ACTION_RETURN, the end
/// of the connection or a network error (logged at Error as "Poco Exception: " and its text).
/// An exception of the engine's context passes through; the connection is then out of step.
[[nodiscard]] ServedAction serveAgentAction(AgentMessageChannel& channel, AgentMessageProcessor& processor);

/// Runs a server on a thread of its own; stops and joins it however the owner's scope is left.
class AgentServerThread {
public:
    explicit AgentServerThread(std::shared_ptr<IActionAgentServer> server);
    ~AgentServerThread();
    AgentServerThread(const AgentServerThread&) = delete;
    AgentServerThread& operator=(const AgentServerThread&) = delete;
    /// Asks the server to stop waiting for its agent and waits for the thread to end.
    void stopAndJoin();

private:
    std::shared_ptr<IActionAgentServer> server_;
    Poco::Thread thread_;
};

class SocketActionAgentServer final : public IActionAgentServer {
public:
    SocketActionAgentServer(std::uint16_t port, std::shared_ptr<Poco::Net::ServerSocket> socket,
                            std::shared_ptr<IActionContext> context, std::string secret,
                            AgentServerRole role = AgentServerRole::ServeOneAction);

    void run() override;
    std::wstring GetConnectionString() override;
    int GetActionResult() override;
    void Stop() override;
    void WaitUntilListening() override;
    void SetAgentProcessId(unsigned int processId) override;
    int GetStatus() override;
    void SetStatus(int status) override;
    bool WaitUntilFinished(long timeoutMs) override;
    bool ActionStarted() override;

    /// The address the listening socket is bound to.
    Poco::Net::SocketAddress listeningAddress() const { return listeningAddress_; }
    /// Of a ProveOnly server that ended Completed: the proven connection (once; later calls and
    /// other servers give a closed socket).
    Poco::Net::StreamSocket TakeProvenConnection();

private:
    struct UnprovenConnection;
    void serve();
    /// Completed with `agent` set once a connection proved the secret; TimedOut or Stopped.
    int waitForProvenAgent(Poco::Net::StreamSocket& agent);
    /// Answers a complete hello: true when it proved the secret and the welcome went out.
    bool welcome(UnprovenConnection& connection);
    void refuse(UnprovenConnection& connection);
    void closeListener();

    std::uint16_t port_;
    Poco::Event listeningReady_{Poco::Event::EVENT_MANUALRESET};
    Poco::Event agentStarted_{Poco::Event::EVENT_MANUALRESET};
    Poco::Event finished_{Poco::Event::EVENT_MANUALRESET};
    std::atomic<unsigned int> agentProcessId_{0};
    std::shared_ptr<IActionContext> context_;
    std::shared_ptr<Poco::Net::ServerSocket> listeningSocket_;
    Poco::Net::SocketAddress listeningAddress_;
    std::string secret_;  // never logged
    AgentServerRole role_;
    Poco::Net::StreamSocket provenConnection_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> actionStarted_{false};
    Poco::FastMutex resultMutex_;
    int actionResult_ = 1;
    Poco::FastMutex statusMutex_;
    int status_ = NotFinished;
};

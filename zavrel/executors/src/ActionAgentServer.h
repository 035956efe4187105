// ActionAgentServer.h — the executor's side of one out-of-process attempt: a listening socket
// on the loopback interface and the thread that waits for the agent and serves it.
//
// States of one server (status set once, by the server thread, before it ends):
//   NotFinished --agent proven, exchange over--> Completed
//               --no proven agent in the connect time-out--> TimedOut
//               --Stop() before a proven agent--> Stopped
// A connection that does not prove the per-launch secret (AgentAuthentication.h) is closed
// unserved and the wait for the real agent goes on within the same time-out.
//
// Threads: run() on the server thread; the other operations on the engine thread. The context
// is used by the server thread only, while the engine thread waits for the agent.
#pragma once

#include <zavrel/core/action/IActionContext.h>

#include <Poco/Event.h>
#include <Poco/Mutex.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Runnable.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

enum AgentServerStatus { NotFinished = 0, Completed = 1, TimedOut = 2, Stopped = 3 };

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
};

/// The first loopback port of 4520 to 4539 that binds (127.0.0.1; ::1 only where no IPv4
/// socket can be made); null, after an Error line, when none does.
std::shared_ptr<Poco::Net::ServerSocket> findFreeListeningPort(std::uint16_t& port);

/// A server over a free port for `context`, accepting only an agent that proves `secret`;
/// null when no port was found.
std::shared_ptr<IActionAgentServer> createAgentServer(std::shared_ptr<IActionContext> context, std::string secret);

class SocketActionAgentServer final : public IActionAgentServer {
public:
    SocketActionAgentServer(std::uint16_t port, std::shared_ptr<Poco::Net::ServerSocket> socket,
                            std::shared_ptr<IActionContext> context, std::string secret);

    void run() override;
    std::wstring GetConnectionString() override;
    int GetActionResult() override;
    void Stop() override;
    void WaitUntilListening() override;
    void SetAgentProcessId(unsigned int processId) override;
    int GetStatus() override;
    void SetStatus(int status) override;
    bool WaitUntilFinished(long timeoutMs) override;

    /// The address the listening socket is bound to.
    Poco::Net::SocketAddress listeningAddress() const { return listeningAddress_; }

private:
    void serve();
    bool authenticate(Poco::Net::StreamSocket& connection);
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
    std::atomic<bool> stopRequested_{false};
    Poco::FastMutex resultMutex_;
    int actionResult_ = 1;
    Poco::FastMutex statusMutex_;
    int status_ = NotFinished;
};

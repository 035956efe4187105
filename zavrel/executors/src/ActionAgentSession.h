// ActionAgentSession.h — one long-lived agent process that runs the out-of-process actions of
// the engine's run, one after another, over one proven connection.
//
// A session is started once per agent program (Wendra "session:<port>"), proven with the
// handshake of a single agent, and then, for each action, sent one ACTION_REQUEST (the action,
// the engine's working folder and environment of that moment); the agent takes them over, runs
// the action with its proxy context and answers ACTION_RETURN. The engine's thread that runs the
// action serves its context calls itself, so the action context is used only by that thread.
//
// States of a session:
//   Idle --runAction--> Serving --ACTION_RETURN--> Idle
//                               --the agent ended, or its connection did, before its result-->
//                                 Finished (the agent waited for, or killed after the grace
//                                 time, and reaped)
//   Idle --the agent ended on its own (seen by finished())--> Finished
//   Idle or Finished --end()--> Ended: the engine's side of the connection is shut, the agent
//                                 ends on its own (or is killed after the grace time) and is reaped.
// A Finished session serves nothing more; its owner drops it and starts a new one. An agent
// that serves an action is never killed for taking long: the wait for its answer has no limit.
//
// Error contract: nothing here throws for a failed start, a network fault or an agent's end;
// they come back as the outcomes below. An exception of the engine's context while serving a
// call passes through runAction; the session is then Finished.
#pragma once

#include "ActionAgentServer.h"
#include "AgentMessageChannel.h"
#include "AgentProtocol.h"

#include <platform/PipedProcess.h>
#include <zavrel/core/action/IActionExecuteData.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

/// How an attempt to start a session ended.
enum class SessionStart {
    Started,
    /// No loopback port could be bound.
    NoPort,
    /// The agent program could not be started at all.
    CannotStart,
    /// The agent did not prove itself within the connect time; it was killed.
    TimedOut,
    /// The agent ended before it proved itself.
    EndedUnproven,
};

/// What running one action in a session came to.
struct SessionActionOutcome {
    enum class Kind {
        /// The agent reported a result.
        Returned,
        /// The agent ended (or its connection did) before it began the action.
        NeverRan,
        /// The agent ended (or its connection did) during the action, before its result.
        Crashed,
    };
    Kind kind = Kind::NeverRan;
    std::int32_t result = 1;
    /// For NeverRan and Crashed: how the agent ended, e.g. "ended by signal 6 (SIGABRT)".
    std::wstring agentEnd;
    /// For NeverRan and Crashed: the agent's last output lines, oldest first.
    std::vector<std::wstring> lastOutput;
};

class ActionAgentSession {
public:
    /// Starts the agent program `agentPath` (Windows path) in session mode and waits until it
    /// has proven itself (connect time); null with the reason in `outcome` otherwise. Logs as an
    /// attempt of a single agent does.
    [[nodiscard]] static std::unique_ptr<ActionAgentSession> start(const std::wstring& agentPath, SessionStart& outcome);

    ActionAgentSession(const ActionAgentSession&) = delete;
    ActionAgentSession& operator=(const ActionAgentSession&) = delete;
    /// Ends the session (end()).
    ~ActionAgentSession();

    /// Runs one action: sends its request with the engine's working folder and environment of
    /// this moment and serves the agent's calls on `context` until its result or its end. The
    /// agent's output of the action is logged ("Action agent: " lines at Debug).
    [[nodiscard]] SessionActionOutcome runAction(const std::shared_ptr<IActionContext>& context, IActionExecuteData& data);

    /// True once the agent has ended (or the session failed); `agentEnd` then says how.
    [[nodiscard]] bool finished(std::wstring& agentEnd);

    /// Shuts the engine's side of the connection, waits up to the exit grace time for the agent
    /// to end on its own and kills it after that; returns its exit code (128 plus the signal for
    /// a killed one). Logs nothing (it also runs at the process's end). Later calls return the
    /// same code.
    [[nodiscard]] std::uint32_t end();

    /// Logs what the agent wrote since the last action ("Action agent: " lines at Debug).
    void logPendingOutput();

    /// The agent's process id (0 once it has been waited for).
    int processId() const { return agent_.processId(); }

private:
    ActionAgentSession(platform::PipedChildProcess agent, Poco::Net::StreamSocket connection);
    /// Waits for the agent after its connection ended (killing it after the grace time) and
    /// describes its end.
    void waitForEnd();

    platform::PipedChildProcess agent_;
    Poco::Net::StreamSocket connection_;
    AgentMessageChannel channel_;
    bool ended_ = false;
    std::uint32_t exitCode_ = 0;
    std::wstring agentEnd_;
};

/// The message that asks an agent session for one action, as runAction sends it: the action
/// (the library as a normalized Windows path), the engine's working folder, the folder arguments
/// of `context` and the engine's environment.
AgentProtocol::Message actionRequestMessage(IActionContext& context, IActionExecuteData& data);

/// The sessions of one executor, one per agent program path. Only one action runs in them at a
/// time: a caller holds lock() for its whole action. They end when the owner drops them (the
/// executor lives as long as the process, so at the process's end).
class ActionAgentSessions {
public:
    /// Held by the caller for the whole action.
    std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(mutex_); }

    /// The running session of `agentPath`; null when there is none. A session whose agent has
    /// ended meanwhile, or whose program file has been replaced, is dropped first (logged at
    /// Warn and Info). Call with lock() held.
    ActionAgentSession* find(const std::wstring& agentPath);
    /// Starts a session of `agentPath` (see ActionAgentSession::start) and keeps it. Call with
    /// lock() held.
    ActionAgentSession* start(const std::wstring& agentPath, SessionStart& outcome);
    /// Ends and forgets the session of `agentPath`. Call with lock() held.
    void drop(const std::wstring& agentPath);

private:
    struct Entry {
        std::string programIdentity;
        std::unique_ptr<ActionAgentSession> session;
    };
    std::mutex mutex_;
    std::map<std::wstring, Entry> sessions_;
};

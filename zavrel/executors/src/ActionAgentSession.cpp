// ActionAgentSession.cpp — starting, serving and ending the engine's long-lived agents.
#include "ActionAgentSession.h"

#include "ActionAgentLauncher.h"
#include "AgentAuthentication.h"
#include "AgentMessageProcessor.h"
#include "AgentSettings.h"
#include "InProcActionRunner.h"

#include <platform/CurrentFolder.h>
#include <platform/Environment.h>
#include <platform/Utf8.h>
#include <zavrel/shared/InstallLog.h>

#include <Poco/Net/NetException.h>

#include <cstring>
#include <deque>
#include <sstream>

using namespace AgentProtocol;

namespace {

// While the engine waits for its agent (to prove itself, or for the next message of an action)
// it looks at the agent's process this often: an agent that ended is seen even when something
// else still holds its end of the connection.
constexpr int kAgentCheckMs = 50;
// The output lines an Error line about a crashed agent quotes.
constexpr std::size_t kQuotedOutputLines = 5;

std::wstring text(const std::shared_ptr<std::wstring>& value) { return value ? *value : std::wstring(); }

std::vector<std::wstring> outputLines(const std::string& output) {
    std::vector<std::wstring> lines;
    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);) lines.push_back(platform::fromUtf8(line));
    return lines;
}

void logAgentOutput(const std::vector<std::wstring>& lines) {
    for (const auto& line : lines) InstallLog::Debug(L"Action agent: " + line);
}

std::wstring describeEnd(std::uint32_t exitCode, int signal, bool killed) {
    if (killed) return L"was killed after its connection ended";
    if (signal != 0) {
        const char* name = ::sigabbrev_np(signal);
        return L"ended by signal " + std::to_wstring(signal) + (name ? L" (SIG" + platform::fromUtf8(name) + L")" : L"");
    }
    return L"exited with code " + std::to_wstring(exitCode);
}

}  // namespace

Message actionRequestMessage(IActionContext& context, IActionExecuteData& data) {
    // The arguments the run reads first go with the request: the agent would ask for them before
    // anything else, with nothing between that could change them.
    const ActionFolderArguments folders = readActionFolderArguments(context);
    Message request{kActionRequest,
                    text(data.GetActionId()),
                    text(data.GetSourceType()),
                    normalizedWindowsPath(text(data.GetSourceName())),
                    text(data.GetEntryPoint()),
                    encodeHostText(platform::hostCurrentFolder()),
                    folders.duFolder,
                    folders.engineFolder,
                    folders.actionsFolder};
    for (const std::string& entry : platform::hostEnvironmentEntries()) request.push_back(encodeHostText(entry));
    return request;
}

std::unique_ptr<ActionAgentSession> ActionAgentSession::start(const std::wstring& agentPath, SessionStart& outcome) {
    const std::string secret = AgentAuthentication::makeSecret();
    const auto server = std::dynamic_pointer_cast<SocketActionAgentServer>(
        createAgentServer(nullptr, secret, AgentServerRole::ProveOnly));
    if (!server) {
        outcome = SessionStart::NoPort;
        return nullptr;
    }
    const std::wstring connection = server->GetConnectionString();
    InstallLog::Debug(L"AgentServer listening on port " + connection + L" for remote action process");
    AgentServerThread thread(server);
    InstallLog::Debug(L"Main thread is waiting for listening socket to be ready...");
    server->WaitUntilListening();

    // "session:<port>": the port of the connection string under the session's type.
    const std::string argument = "session" + platform::toUtf8(connection.substr(connection.find(L':')));
    std::uint32_t error = 0;
    platform::PipedChildProcess agent = platform::PipedChildProcess::start(agentPath, {argument}, error);
    if (!agent.valid()) {
        InstallLog::Error(L"Exception was encountered while launching the action process.");
        InstallLog::Error(L"Couldn't start " + agentPath + L" (system error " + std::to_wstring(error) + L")");
        outcome = SessionStart::CannotStart;
        return nullptr;
    }
    // The secret goes over the agent's standard input, never its command line.
    if (!agent.writeInput(secret + "\n")) InstallLog::Warn(L"The action agent closed its standard input early.");
    agent.closeInput();
    server->SetAgentProcessId(static_cast<unsigned int>(agent.processId()));

    std::uint32_t exitCode = 0;
    bool agentEnded = false;
    while (!server->WaitUntilFinished(kAgentCheckMs)) {
        if (agent.waitFor(0, exitCode)) {
            agentEnded = true;
            break;
        }
    }
    thread.stopAndJoin();
    InstallLog::Trace(L"The main zavrel thread has been signaled by the action server thread to continue");

    const int status = server->GetStatus();
    if (status == Completed && !agentEnded) {
        const int processId = agent.processId();
        std::unique_ptr<ActionAgentSession> session(new ActionAgentSession(std::move(agent), server->TakeProvenConnection()));
        InstallLog::Info(L"Action agent session started: " + agentPath + L" (process " + std::to_wstring(processId) + L").");
        outcome = SessionStart::Started;
        return session;
    }
    // Not proven in time (or gone right after): a running agent is killed, as a single agent that
    // did not connect in time is.
    if (!agentEnded) {
        agent.kill();
        exitCode = agent.wait();
    }
    if (exitCode != 0)
        InstallLog::Warn(L"Action execution process terminated with non-zero exit code: " + std::to_wstring(exitCode) + L".");
    logAgentOutput(outputLines(agent.takeOutput()));
    outcome = status == TimedOut ? SessionStart::TimedOut : SessionStart::EndedUnproven;
    return nullptr;
}

ActionAgentSession::ActionAgentSession(platform::PipedChildProcess agent, Poco::Net::StreamSocket connection)
    : agent_(std::move(agent)), connection_(connection), channel_(connection) {
    // The wait for the agent's next message blocks in the receive itself, looking at the agent's
    // process after each period without a byte: one system call per message where a look for
    // bytes already there, a poll and a receive took three.
    channel_.setReceivePeriod(static_cast<int>(kAgentCheckMs), [this] {
        std::wstring ignored;
        return !finished(ignored);
    });
}

ActionAgentSession::~ActionAgentSession() { (void)end(); }

bool ActionAgentSession::finished(std::wstring& agentEnd) {
    if (!ended_ && agent_.valid() && agent_.waitFor(0, exitCode_)) {
        ended_ = true;
        agentEnd_ = describeEnd(exitCode_, agent_.terminationSignal(), false);
    }
    agentEnd = agentEnd_;
    return ended_;
}

void ActionAgentSession::waitForEnd() {
    try {
        connection_.shutdown();
    } catch (const Poco::Exception&) {
        // The connection is already gone: so much the better.
    }
    std::wstring ignored;
    if (finished(ignored)) return;
    bool killed = false;
    if (!agent_.waitFor(AgentSettings::exitGraceMs(), exitCode_)) {
        InstallLog::Warn(L"The action agent is still running after its connection ended; killing it.");
        agent_.kill();
        exitCode_ = agent_.wait();
        killed = true;
    }
    ended_ = true;
    agentEnd_ = describeEnd(exitCode_, agent_.terminationSignal(), killed);
}

SessionActionOutcome ActionAgentSession::runAction(const std::shared_ptr<IActionContext>& context, IActionExecuteData& data) {
    SessionActionOutcome outcome;
    // Whatever the agent wrote since the last action is its own, logged before this one's.
    logAgentOutput(outputLines(agent_.takeOutput()));
    ServedAction served;
    if (!ended_) {
        try {
            channel_.writeAgentMessage(marshalToString(actionRequestMessage(*context, data)));
            AgentMessageProcessor processor(context);
            served = serveAgentAction(channel_, processor);
        } catch (const Poco::Exception&) {
            // The request could not be sent: the agent is gone, and nothing of the action ran.
        } catch (...) {
            // The engine's context failed in the middle of a call: the agent waits for a reply
            // that will never come, so the session is over.
            (void)end();
            throw;
        }
    }
    if (served.returned) {
        logAgentOutput(outputLines(agent_.takeOutput()));
        outcome.kind = SessionActionOutcome::Kind::Returned;
        outcome.result = served.result;
        return outcome;
    }
    // The connection ended without a result: how the agent ended tells the rest.
    waitForEnd();
    std::vector<std::wstring> lines = outputLines(agent_.takeOutput());
    logAgentOutput(lines);
    const std::size_t quoted = std::min(lines.size(), kQuotedOutputLines);
    outcome.lastOutput.assign(lines.end() - static_cast<std::ptrdiff_t>(quoted), lines.end());
    outcome.kind = served.started ? SessionActionOutcome::Kind::Crashed : SessionActionOutcome::Kind::NeverRan;
    outcome.agentEnd = agentEnd_;
    return outcome;
}

std::uint32_t ActionAgentSession::end() {
    if (!ended_) {
        try {
            connection_.shutdown();
        } catch (const Poco::Exception&) {
            // Already gone.
        }
        // The agent reads the end of its connection and exits; one that does not is killed.
        if (agent_.valid() && !agent_.waitFor(AgentSettings::exitGraceMs(), exitCode_)) {
            agent_.kill();
            exitCode_ = agent_.wait();
        }
        ended_ = true;
        agentEnd_ = describeEnd(exitCode_, agent_.terminationSignal(), false);
    }
    try {
        connection_.close();
    } catch (const Poco::Exception&) {
        // Closing twice is harmless.
    }
    return exitCode_;
}

void ActionAgentSession::logPendingOutput() { logAgentOutput(outputLines(agent_.takeOutput())); }

ActionAgentSession* ActionAgentSessions::find(const std::wstring& agentPath) {
    const auto found = sessions_.find(agentPath);
    if (found == sessions_.end()) return nullptr;
    ActionAgentSession& session = *found->second.session;
    std::wstring agentEnd;
    if (session.finished(agentEnd)) {
        session.logPendingOutput();
        InstallLog::Warn(L"The action agent " + agentPath + L" " + agentEnd + L" between actions; a new one is started.");
        sessions_.erase(found);
        return nullptr;
    }
    // The agent's Windows path is mapped once per session; what an action can change is the
    // file it mapped to, which one look at that host path shows.
    if (platform::PipedChildProcess::programIdentityNow(found->second.programIdentity) != found->second.programIdentity) {
        InstallLog::Info(L"The action agent program " + agentPath + L" has changed; its session ends and a new one starts.");
        sessions_.erase(found);
        return nullptr;
    }
    return &session;
}

ActionAgentSession* ActionAgentSessions::start(const std::wstring& agentPath, SessionStart& outcome) {
    const std::string identity = platform::PipedChildProcess::programIdentity(agentPath);
    auto session = ActionAgentSession::start(agentPath, outcome);
    if (!session) return nullptr;
    Entry& entry = sessions_[agentPath];
    entry = Entry{identity, std::move(session)};
    return entry.session.get();
}

void ActionAgentSessions::drop(const std::wstring& agentPath) { sessions_.erase(agentPath); }

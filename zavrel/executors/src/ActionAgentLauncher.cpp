// ActionAgentLauncher.cpp — the engine thread's side of an out-of-process run: attempts,
// server thread, agent process, and the wait that ends however the agent ends.
#include "ActionAgentLauncher.h"

#include "ActionAgentServer.h"
#include "AgentAuthentication.h"
#include "AgentSettings.h"

#include <platform/PipedProcess.h>
#include <platform/Utf8.h>
#include <zavrel/shared/InstallLog.h>

#include <Poco/Thread.h>

#include <algorithm>
#include <sstream>

namespace {

constexpr int kAttempts = 3;
// An action the agent never ran ends as a crash does: "unsupported type", which rolls the DU
// phase back. A failed result would let the walk go on as if the action had answered.
constexpr std::int32_t kCouldNotRunResult = 3;
// The engine thread looks at the server thread this often while the agent runs; the agent's
// own end is noticed at once.
constexpr int kServerCheckMs = 50;

std::wstring text(const std::shared_ptr<std::wstring>& value) { return value ? *value : std::wstring(); }

// Stops and joins the server thread however the attempt is left.
class ServerThread {
public:
    ServerThread(std::shared_ptr<IActionAgentServer> server) : server_(std::move(server)) { thread_.start(*server_); }
    ~ServerThread() { stopAndJoin(); }
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;
    void stopAndJoin() {
        if (!thread_.isRunning()) return;
        server_->Stop();
        thread_.join();
    }

private:
    std::shared_ptr<IActionAgentServer> server_;
    Poco::Thread thread_;
};

// Waits for the agent to end. An agent that keeps running after its connection is over (or
// after the server gave up on it) is killed, so the engine never waits for it for ever.
std::uint32_t waitForAgent(platform::PipedChildProcess& agent, IActionAgentServer& server) {
    std::uint32_t exitCode = 0;
    for (;;) {
        if (agent.waitFor(kServerCheckMs, exitCode)) return exitCode;
        if (!server.WaitUntilFinished(0)) continue;
        if (server.GetStatus() != TimedOut && agent.waitFor(AgentSettings::exitGraceMs(), exitCode)) return exitCode;
        InstallLog::Warn(L"The action agent is still running after its connection ended; killing it.");
        agent.kill();
        return agent.wait();
    }
}

void logAgentOutput(const platform::PipedChildProcess& agent) {
    std::istringstream lines(agent.output());
    for (std::string line; std::getline(lines, line);) InstallLog::Debug(L"Action agent: " + platform::fromUtf8(line));
}

}  // namespace

std::wstring normalizedWindowsPath(std::wstring path) {
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

std::wstring actionAgentPath(const std::wstring& engineFolder, const std::wstring& objectModel) {
    std::wstring path = engineFolder;
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    if (objectModel == L"64") path += L"plat64\\";
    return path + L"Wendra.exe";
}

std::int32_t launchActionAgent(std::shared_ptr<IActionContext> context, std::shared_ptr<IActionExecuteData> data) {
    const std::wstring agentPath = actionAgentPath(text(context->GetArgument(L"$zavrel$folder")), text(data->GetObjectModel()));
    InstallLog::Info(L"Path to action agent executable: " + agentPath);

    for (int attempt = 1;; ++attempt) {
        InstallLog::Info(L"Action connection attempt " + std::to_wstring(attempt));
        const std::string secret = AgentAuthentication::makeSecret();
        const auto server = createAgentServer(context, secret);
        if (!server) {
            InstallLog::Error(L"Couldn't start listening socket.  Returning action failed.");
            return 1;
        }
        const std::wstring connection = server->GetConnectionString();
        InstallLog::Debug(L"AgentServer listening on port " + connection + L" for remote action process");
        ServerThread thread(server);
        const std::vector<std::string> arguments = {
            platform::toUtf8(connection), platform::toUtf8(text(data->GetActionId())),
            platform::toUtf8(text(data->GetSourceType())), platform::toUtf8(normalizedWindowsPath(text(data->GetSourceName()))),
            platform::toUtf8(text(data->GetEntryPoint()))};
        InstallLog::Debug(L"Main thread is waiting for listening socket to be ready...");
        server->WaitUntilListening();

        std::uint32_t error = 0;
        platform::PipedChildProcess agent = platform::PipedChildProcess::start(agentPath, arguments, error);
        const bool launched = agent.valid();
        if (!launched) {
            InstallLog::Error(L"Exception was encountered while launching the action process.");
            InstallLog::Error(L"Couldn't start " + agentPath + L" (system error " + std::to_wstring(error) + L")");
        } else {
            // The secret goes over the agent's standard input, never its command line.
            if (!agent.writeInput(secret + "\n")) InstallLog::Warn(L"The action agent closed its standard input early.");
            agent.closeInput();
            server->SetAgentProcessId(static_cast<unsigned int>(agent.processId()));
            const std::uint32_t exitCode = waitForAgent(agent, *server);
            if (exitCode != 0)
                InstallLog::Warn(L"Action execution process terminated with non-zero exit code: " + std::to_wstring(exitCode) + L".");
            logAgentOutput(agent);
        }
        thread.stopAndJoin();
        InstallLog::Trace(L"The main zavrel thread has been signaled by the action server thread to continue");

        const int status = server->GetStatus();
        // The agent's answer, whatever it was; a crash during the run (no result) stays a failure.
        if (status == Completed && server->ActionStarted()) return server->GetActionResult();
        // Otherwise the action never ran: that is no answer of the action's. A program that could
        // not be started at all will not start on a retry; anything else is tried again.
        const bool retry = launched;
        if (retry && attempt < kAttempts) {
            if (status == TimedOut)
                InstallLog::Warn(L"Attempt to create a connection failed because of a timeout, waiting 30 seconds before retrying");
            else
                InstallLog::Warn(L"Attempt to run the action in the agent failed: the agent ended before it ran the action; "
                                 L"retrying after the pause.");
            Poco::Thread::sleep(AgentSettings::retryPauseMs());
            continue;
        }
        if (status == TimedOut) {
            InstallLog::Error(L"Attempt to create a connection failed, and we will stop retries.  Moving on to next action.");
        } else {
            InstallLog::Error(L"Attempt to create a connection failed.  Moving on to next action");
        }
        InstallLog::Error(L"The action " + text(data->GetActionId()) +
                          L" could not be run in the action agent; it ends as a crashed action (result 3).");
        return kCouldNotRunResult;
    }
}

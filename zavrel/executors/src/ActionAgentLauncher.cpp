// ActionAgentLauncher.cpp — the engine thread's side of an out-of-process run: the attempts,
// each in the running agent session of the agent program or in a new one.
#include "ActionAgentLauncher.h"

#include "ActionAgentSession.h"
#include "AgentSettings.h"

#include <platform/Utf8.h>
#include <zavrel/shared/InstallLog.h>

#include <Poco/Thread.h>

#include <algorithm>
#include <exception>

namespace {

constexpr int kAttempts = 3;
// An action the agent never ran, or ran and did not finish, ends as a crash does: "unsupported
// type", which rolls the DU phase back. A failed result would let the walk go on as if the
// action had answered.
constexpr std::int32_t kCrashedResult = 3;

std::wstring text(const std::shared_ptr<std::wstring>& value) { return value ? *value : std::wstring(); }

std::wstring quoted(const std::vector<std::wstring>& lines) {
    if (lines.empty()) return L" It wrote nothing.";
    std::wstring out = L" Its last output:";
    for (const auto& line : lines) out += L" \"" + line + L"\"";
    return out;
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

std::int32_t launchActionAgent(ActionAgentSessions& sessions, std::shared_ptr<IActionContext> context,
                               std::shared_ptr<IActionExecuteData> data) {
    const std::wstring agentPath = actionAgentPath(text(context->GetArgument(L"$zavrel$folder")), text(data->GetObjectModel()));
    InstallLog::Info(L"Path to action agent executable: " + agentPath);
    const std::wstring actionId = text(data->GetActionId());
    // One action at a time in the sessions: a second caller waits for the first one's action.
    const auto lock = sessions.lock();

    for (int attempt = 1;; ++attempt) {
        InstallLog::Info(L"Action connection attempt " + std::to_wstring(attempt));
        SessionStart start = SessionStart::Started;
        ActionAgentSession* session = sessions.find(agentPath);
        if (session == nullptr) session = sessions.start(agentPath, start);
        if (start == SessionStart::NoPort) {
            InstallLog::Error(L"Couldn't start listening socket.  Returning action failed.");
            return 1;
        }

        if (session != nullptr) {
            SessionActionOutcome outcome;
            try {
                outcome = session->runAction(context, *data);
            } catch (const std::exception& e) {
                // The engine's own context failed while it served a call of the action.
                sessions.drop(agentPath);
                InstallLog::Error(L"The action context failed while it served the action agent: " +
                                  platform::fromUtf8(e.what()) + L"; the action fails.");
                return 1;
            }
            if (outcome.kind == SessionActionOutcome::Kind::Returned) return outcome.result;
            sessions.drop(agentPath);
            if (outcome.kind == SessionActionOutcome::Kind::Crashed) {
                InstallLog::Error(L"The action " + actionId + L" crashed in the action agent: the agent " + outcome.agentEnd +
                                  L" before it reported a result; it ends as a crashed action (result 3)." +
                                  quoted(outcome.lastOutput));
                return kCrashedResult;
            }
            InstallLog::Warn(L"The action agent " + outcome.agentEnd + L" before it began the action." +
                             quoted(outcome.lastOutput));
        }

        // The action never ran: that is no answer of the action's. A program that could not be
        // started at all will not start on a retry; anything else is tried again.
        const bool retry = start != SessionStart::CannotStart;
        if (retry && attempt < kAttempts) {
            if (start == SessionStart::TimedOut)
                InstallLog::Warn(L"Attempt to create a connection failed because of a timeout, waiting 30 seconds before retrying");
            else
                InstallLog::Warn(L"Attempt to run the action in the agent failed: the agent ended before it ran the action; "
                                 L"retrying after the pause.");
            Poco::Thread::sleep(AgentSettings::retryPauseMs());
            continue;
        }
        if (start == SessionStart::TimedOut) {
            InstallLog::Error(L"Attempt to create a connection failed, and we will stop retries.  Moving on to next action.");
        } else {
            InstallLog::Error(L"Attempt to create a connection failed.  Moving on to next action");
        }
        InstallLog::Error(L"The action " + actionId + L" could not be run in the action agent; it ends as a crashed action (result 3).");
        return kCrashedResult;
    }
}

// OutOfProcessTest.cpp — actions run in the agent program through real loopback connections:
// the same context as in the engine, the agent folder by object model, many runs in a row, and
// agents that end, hang up, chatter or cannot start (the agent session itself:
// AgentSessionTest.cpp).
#include "ExecutorTestSupport.h"

#include <zavrel/executors/Kelvash.h>

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>

using executortest::EngineFolder;
using executortest::RecordingContext;

namespace {

struct RunCase {
    const char* name;
    std::wstring library;
    std::wstring entry;
    std::map<std::wstring, std::wstring> arguments;
    bool canceled;
};

// Everything an action can do to its context, without the executor's own lines.
struct Observed {
    std::int32_t result;
    std::vector<std::pair<std::wstring, std::wstring>> properties;
    std::vector<int> percents;
    std::vector<std::wstring> userErrors;
    std::vector<std::pair<Severity, std::wstring>> actionLines;
    bool operator==(const Observed&) const = default;
};

Observed run(const EngineFolder& engine, const RunCase& c, bool inProcess) {
    auto context = engine.context(inProcess);
    for (const auto& [name, value] : c.arguments) context->arguments[name] = value;
    context->canceled = c.canceled;
    Observed observed;
    observed.result = GetKelvash(L"")->ExecuteAction(context, executortest::actionData(c.library, c.entry));
    observed.properties = context->properties;
    observed.percents = context->percents;
    observed.userErrors = context->userErrors;
    for (const auto& line : context->logLines)
        if (line.second.rfind(L"TestActions:", 0) == 0) observed.actionLines.push_back(line);
    return observed;
}

TEST(OutOfProcess, ActionSeesTheSameContextInTheEngineAndInTheAgent) {
    EngineFolder engine;
    const RunCase cases[] = {
        {"arguments, missing ones and results 0 to 3", EngineFolder::kTestActions, L"RecordExecute",
         {{L"Read", L"Known,Missing,$du.dir,Unicode"}, {L"Known", L"value with spaces"}, {L"Unicode", L"\u00e9\U0001F600"}, {L"Result", L"0"}}, false},
        {"result 1", EngineFolder::kTestActions, L"RecordRollback", {{L"Result", L"1"}}, false},
        {"result 2", EngineFolder::kTestActions, L"RecordCleanup", {{L"Result", L"2"}}, false},
        {"result 3", EngineFolder::kTestActions, L"RecordExecute", {{L"Result", L"3"}}, false},
        {"progress and cancel", EngineFolder::kTestActions, L"ReportProgress", {}, true},
        {"progress, not canceled", EngineFolder::kTestActions, L"ReportProgress", {}, false},
        {"user error", EngineFolder::kTestActions, L"RaiseUserError", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Observed inEngine = run(engine, c, true);
        const Observed inAgent = run(engine, c, false);
        // An argument without a value reads as an empty text in the agent; the action's
        // "<null>" marker is the one expected difference.
        Observed expected = inEngine;
        for (auto& [name, value] : expected.properties)
            if (value == L"<null>") value.clear();
        EXPECT_EQ(inAgent, expected);
    }
}

TEST(OutOfProcess, LogLinesReachTheEngineAtTheirSeverity) {
    EngineFolder engine;
    auto context = engine.context();
    EXPECT_EQ(GetKelvash(L"")->ExecuteAction(context, executortest::actionData(EngineFolder::kAgentActions, L"LogLevels")), 0);
    std::vector<std::pair<Severity, std::wstring>> lines;
    for (const auto& line : context->logLines)
        if (line.second.rfind(L"level ", 0) == 0) lines.push_back(line);
    // Below Info nothing crosses; an unknown severity arrives as an error.
    const std::vector<std::pair<Severity, std::wstring>> expected = {
        {Severity::Info, L"level 0"}, {Severity::Info, L"level 1"}, {Severity::Info, L"level 2"},
        {Severity::Warning, L"level 3"}, {Severity::Error, L"level 4"}, {Severity::Error, L"level 9"}};
    EXPECT_EQ(lines, expected);
    // The agent's run reads its folders and logs its steps over the connection, in order.
    EXPECT_TRUE(context->logged(L"Current working dir: "));
    EXPECT_TRUE(context->logged(L"Kelvash: temporarily updating path. Adding to path: C:\\acts\\"));
    EXPECT_TRUE(context->logged(L"Kelvash: entry point returned successfully."));
}

TEST(OutOfProcess, ObjectModel64StartsThePlat64Agent) {
    EngineFolder engine(/*withAgent=*/false, /*withPlat64Agent=*/true);
    testsupport::LogCapture log(engine.root());
    auto context = engine.context();
    context->arguments[L"Result"] = L"2";
    EXPECT_EQ(GetKelvash(L"")->ExecuteAction(context, executortest::actionData(EngineFolder::kTestActions, L"RecordExecute", L"64")), 2);
    EXPECT_TRUE(log.contains("Path to action agent executable: C:\\Zavrel\\plat64\\Wendra.exe"));
    // The engine folder itself has no agent: "32" cannot start one. The action never ran, so it
    // ends as a crash does, without retrying a start that cannot succeed.
    EXPECT_EQ(GetKelvash(L"")->ExecuteAction(engine.context(), executortest::actionData(EngineFolder::kTestActions, L"RecordExecute", L"32")), 3);
    EXPECT_TRUE(log.contains("Exception was encountered while launching the action process."));
    EXPECT_TRUE(log.contains("Attempt to create a connection failed.  Moving on to next action"));
    EXPECT_TRUE(log.contains("Error: The action TestAction could not be run in the action agent; it ends as a crashed action (result 3)."));
    EXPECT_EQ(log.count("Action connection attempt"), 2);
}

TEST(OutOfProcessSeries, HundredActionsInARowFindAPortEveryTime) {
    EngineFolder engine;
    testsupport::LogCapture log(engine.root());
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(GetKelvash(L"")->ExecuteAction(engine.context(), executortest::actionData(EngineFolder::kAgentActions, L"Nothing")), 0);
    }
    EXPECT_EQ(log.count("Failed to find a free port."), 0);
    EXPECT_EQ(log.count("Action agent session started: "), 1);  // one agent served them all
}

TEST(OutOfProcess, AgentThatEndsOrChattersNeverLeavesTheEngineWaiting) {
    EngineFolder engine;
    testsupport::LogCapture log(engine.root());
    const auto start = std::chrono::steady_clock::now();
    // Ends in the middle of the run: no result, the action ends as a crashed one.
    EXPECT_EQ(GetKelvash(L"")->ExecuteAction(engine.context(), executortest::actionData(EngineFolder::kAgentActions, L"ExitMidRun")), 3);
    // Writes far more than a pipe holds: drained, so it finishes.
    EXPECT_EQ(GetKelvash(L"")->ExecuteAction(engine.context(), executortest::actionData(EngineFolder::kAgentActions, L"Chatter")), 0);
    // Throws in the agent: reported as failed, and the agent serves on.
    EXPECT_EQ(GetKelvash(L"")->ExecuteAction(engine.context(), executortest::actionData(EngineFolder::kTestActions, L"Throw")), 1);
    // Function missing in the agent: result 1, run once, the lines reach the engine's context.
    auto context = engine.context();
    EXPECT_EQ(GetKelvash(L"")->ExecuteAction(context, executortest::actionData(EngineFolder::kTestActions, L"Nope")), 1);
    EXPECT_TRUE(context->logged(L"Unable to find function 'Nope' in library 'C:\\acts\\ZavrelTestActions.dll'.\n"));
    int runs = 0;
    for (const auto& line : context->logLines) runs += line.second == L"Kelvash: calling action entry point." ? 1 : 0;
    EXPECT_EQ(runs, 1);
    // Drops its connection and hangs: killed after the grace time, a crashed action.
    EXPECT_EQ(GetKelvash(L"")->ExecuteAction(engine.context(), executortest::actionData(EngineFolder::kAgentActions, L"DropConnectionAndHang")), 3);
    EXPECT_TRUE(log.contains("The action agent is still running after its connection ended; killing it."));
    EXPECT_TRUE(log.contains("Error: The action TestAction crashed in the action agent: the agent was killed after its "
                             "connection ended before it reported a result; it ends as a crashed action (result 3)."));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(log.count("Action connection attempt 2"), 0);
}

}  // namespace

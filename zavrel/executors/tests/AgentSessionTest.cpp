// AgentSessionTest.cpp — one long-lived agent serves the out-of-process actions: a crash ends
// only its action (result 3) and the next action gets a new agent; each action runs in the
// engine's environment and folder of its moment, whatever the action before changed; the agent's
// output is logged with its action; the agent ends with the engine, whether the engine ends or
// is killed (real processes); no listener is left for a local peer once the agent is proven;
// a request that arrives together with the welcome is not lost; every line an action logged
// reaches the engine however the agent ends right after; and a failure of the engine's context
// while it serves a call fails the action and ends its agent.
#include "ActionAgentSession.h"
#include "AgentAuthentication.h"
#include "AgentMessageChannel.h"
#include "AgentMessageProcessor.h"
#include "ProxyActionContext.h"
#include "ExecutorTestSupport.h"

#include <platform/PipedProcess.h>
#include <platform/Utf8.h>
#include <zavrel/executors/Kelvash.h>

#include "LogCapture.h"
#include "MsiTestFiles.h"
#include "ScopedEnvironmentVariable.h"

#include <gtest/gtest.h>

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <sstream>
#include <thread>
#include <unistd.h>

using executortest::EngineFolder;
using executortest::RecordingContext;

namespace {

namespace fs = std::filesystem;

std::shared_ptr<RecordingContext> runAgentAction(const EngineFolder& engine, const std::wstring& entry,
                                                 const std::map<std::wstring, std::wstring>& arguments, std::int32_t expected,
                                                 const std::wstring& library = EngineFolder::kAgentActions) {
    auto context = engine.context();
    for (const auto& [name, value] : arguments) context->arguments[name] = value;
    EXPECT_EQ(GetKelvash(L"")->ExecuteAction(context, executortest::actionData(library, entry)), expected)
        << "action " << std::string(entry.begin(), entry.end());
    return context;
}

// The state of a process as /proc tells it: "" when there is no such process, else its state
// letter ("Z" for one that ended and was not reaped yet).
std::string processState(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return "";
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? "?" : line.substr(close + 2, 1);
}

// True once the process has ended (gone, or a zombie) within `limit`.
bool endsWithin(int pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const std::string state = processState(pid);
        if (state.empty() || state == "Z") return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The TCP ports on which this process holds a listening socket.
std::set<int> ownListeningPorts() {
    std::set<std::string> ownSockets;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = fs::read_symlink(entry.path(), ec).string();
        if (!ec && target.rfind("socket:[", 0) == 0) ownSockets.insert(target.substr(8, target.size() - 9));
    }
    std::set<int> ports;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            if (state == "0A" && ownSockets.count(inode) > 0) ports.insert(std::stoi(local.substr(local.rfind(':') + 1), nullptr, 16));
        }
    }
    return ports;
}

TEST(AgentSession, ActionsShareOneAgentAndACrashEndsOnlyItsAction) {
    EngineFolder engine;
    testsupport::LogCapture log(engine.root());
    // One agent for the actions, apart from the engine, its library loaded once.
    const auto first = runAgentAction(engine, L"ReportProcess", {}, 0);
    const std::wstring agent = first->property(L"Process");
    EXPECT_NE(agent, std::to_wstring(getpid()));
    EXPECT_EQ(first->property(L"Counter"), L"1");
    const auto second = runAgentAction(engine, L"ReportProcess", {}, 0);
    EXPECT_EQ(second->property(L"Process"), agent);
    EXPECT_EQ(second->property(L"Counter"), L"2");
    // An action that failed is the action's answer: the agent serves on.
    EXPECT_EQ(runAgentAction(engine, L"RecordExecute", {{L"Result", L"1"}}, 1, EngineFolder::kTestActions)->property(L"ActionMode"),
              L"execute");
    EXPECT_EQ(runAgentAction(engine, L"ReportProcess", {}, 0)->property(L"Process"), agent);

    struct Crash {
        const char* name;
        const wchar_t* entry;
        const wchar_t* signal;
        const char* agentEnd;  // how the Error line tells the agent's end; null: the sanitizer's
        const char* output;    // a last output line the Error line quotes (the sanitizer's report comes last)
    };
    // A segmentation fault ends the sanitized agent through its report; abort and _exit end it
    // the same way in any build.
    const Crash crashes[] = {
        {"segmentation fault", L"Crash", L"segv", nullptr, nullptr},
        {"abort", L"Crash", L"abort", "the agent ended by signal 6 (SIGABRT)", "crashing by abort"},
        {"_exit in the middle of the run", L"ExitMidRun", L"", "the agent exited with code 0", nullptr},
    };
    std::wstring previous = agent;
    for (const Crash& c : crashes) {
        SCOPED_TRACE(c.name);
        const int errorsBefore = log.count("crashed in the action agent");
        runAgentAction(engine, c.entry, {{L"Signal", c.signal}}, 3);
        EXPECT_EQ(log.count("crashed in the action agent") - errorsBefore, 1);
        const std::string text = log.text();
        const auto line = text.rfind("Error: The action TestAction crashed in the action agent: ");
        ASSERT_NE(line, std::string::npos);
        const std::string error = text.substr(line, text.find('\n', line) - line);
        EXPECT_NE(error.find("before it reported a result; it ends as a crashed action (result 3)."), std::string::npos) << error;
        if (c.agentEnd) {
            EXPECT_NE(error.find(c.agentEnd), std::string::npos) << error;
        }
        if (c.output) {
            EXPECT_NE(error.find(c.output), std::string::npos) << error;
        }
        // The crashed agent was reaped; the next action gets a new one, with its library anew.
        EXPECT_EQ(processState(std::stoi(previous)), "");
        const auto next = runAgentAction(engine, L"ReportProcess", {}, 0);
        EXPECT_NE(next->property(L"Process"), previous);
        EXPECT_EQ(next->property(L"Counter"), L"1");
        previous = next->property(L"Process");
    }

    // An agent that ends between actions is replaced before the next one, which runs at once.
    ASSERT_EQ(::kill(std::stoi(previous), SIGKILL), 0);
    ASSERT_TRUE(endsWithin(std::stoi(previous), std::chrono::seconds(5)));
    const auto replaced = runAgentAction(engine, L"ReportProcess", {}, 0);
    EXPECT_NE(replaced->property(L"Process"), previous);
    EXPECT_TRUE(log.contains("The action agent C:\\Zavrel\\Wendra.exe ended by signal 9 (SIGKILL) between actions; a new one "
                             "is started."));
    EXPECT_EQ(log.count("Action connection attempt 2"), 0);
    EXPECT_EQ(log.count("could not be run in the action agent"), 0);

    // A session whose program file was replaced (renamed over, as an update does) ends before the
    // next action, which runs in the new program; while the file stays, the session serves on.
    const fs::path program = engine.root() / "drives/c/Zavrel/Wendra";
    const fs::path build = fs::canonical(program).parent_path();
    const fs::path copy = engine.root() / "agent2" / "Wendra";
    fs::create_directories(copy.parent_path());
    fs::copy_file(build / "Wendra", copy);
    for (const auto& entry : fs::directory_iterator(build)) {  // the libraries it loads from its own folder
        if (entry.path().extension() == ".so") fs::create_symlink(entry.path(), copy.parent_path() / entry.path().filename());
    }
    fs::create_symlink(copy, engine.root() / "drives/c/Zavrel/Wendra.new");
    fs::rename(engine.root() / "drives/c/Zavrel/Wendra.new", program);
    const auto renewed = runAgentAction(engine, L"ReportProcess", {}, 0);
    EXPECT_NE(renewed->property(L"Process"), replaced->property(L"Process"));
    EXPECT_EQ(renewed->property(L"Counter"), L"1");
    EXPECT_EQ(log.count("The action agent program C:\\Zavrel\\Wendra.exe has changed; its session ends and a new one starts."), 1);
    EXPECT_EQ(runAgentAction(engine, L"ReportProcess", {}, 0)->property(L"Process"), renewed->property(L"Process"));
}

// The agent's process is watched while the engine waits for its next message: an agent that
// ends while another process still holds its connection ends its action then, not when the
// connection ends.
TEST(AgentSession, AnAgentGoneWhileItsConnectionStaysOpenEndsItsAction) {
    EngineFolder engine;
    testsupport::LogCapture log(engine.root());
    const fs::path marker = engine.root() / "holder.pid";
    runAgentAction(engine, L"ExitLeavingTheConnectionOpen", {{L"Marker", marker.wstring()}}, 3);
    int holder = 0;
    std::ifstream(marker) >> holder;
    ASSERT_GT(holder, 0);
    const std::string holderState = processState(holder);  // still running, neither gone nor ended
    EXPECT_TRUE(holderState != "" && holderState != "Z") << "the action waited for the connection to end";
    ::kill(holder, SIGKILL);
    EXPECT_TRUE(log.contains("exited with code 0 before it reported a result")) << log.text();
    EXPECT_EQ(runAgentAction(engine, L"ReportProcess", {}, 0)->property(L"Counter"), L"1");
}

// The database library keeps every package file it opened (and its streams) until the process
// ends. An agent past its limit of package opens renews its program image between two actions:
// the engine sees one process and one session all along, and the agent's holdings stay bounded.
TEST(AgentSession, AnAgentThatOpenedManyPackagesRenewsItselfBetweenActions) {
    EngineFolder engine;
    testsupport::LogCapture log(engine.root());
    const fs::path package = engine.root() / "drives" / "c" / "pkg" / "content.msi";
    fs::create_directories(package.parent_path());
    testsupport::buildMsi(package, "{5A1C0000-0000-4000-8000-000000000001}", {{"Main", "{5A1C0000-0000-4000-8000-000000000002}"}});
    testsupport::ScopedEnvironmentVariable limit("ZAVREL_AGENT_PACKAGE_OPENS", "3");

    std::wstring process;
    int fewest = 1 << 30, most = 0;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        const auto opened = runAgentAction(engine, L"OpenPackage", {{L"Package", L"C:\\pkg\\content.msi"}}, 0);
        EXPECT_EQ(opened->property(L"Opened"), L"0");
        if (round == 0) process = opened->property(L"Process");
        EXPECT_EQ(opened->property(L"Process"), process);
        const int descriptors = std::stoi(opened->property(L"Descriptors"));
        fewest = std::min(fewest, descriptors);
        most = std::max(most, descriptors);
    }
    // Ten opens in one image would hold ten package files; renewed after every third, at most three.
    EXPECT_LE(most - fewest, 2);
    // The renewed image serves on in the engine's environment, with its libraries loaded anew.
    const auto report = runAgentAction(engine, L"ReportProcess", {{L"Variable", L"ZAVREL_AGENT_PACKAGE_OPENS"}}, 0);
    EXPECT_EQ(report->property(L"Process"), process);
    EXPECT_EQ(report->property(L"Variable"), L"3");
    EXPECT_EQ(log.count("Action agent session started"), 1);
    EXPECT_EQ(log.count("between actions"), 0);
    EXPECT_EQ(log.count("could not renew itself"), 0);
}

// A context that takes 200 microseconds over each log line of an action.
struct SlowLoggingContext : RecordingContext {
    void LogMessage(Severity severity, const std::wstring& message) override {
        if (message.rfind(L"line ", 0) == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        RecordingContext::LogMessage(severity, message);
    }
};

// The agent sends log lines without waiting for their replies. Every line an action logged
// reaches the engine, in order, however the agent ends right after: also when it ends with
// replies it has not read, which makes the kernel reset the connection (the pause lets the
// replies arrive before the end). ZAVREL_AGENT_LINE_ROUNDS repeats the cases (default 2).
TEST(AgentSession, EveryLineLoggedBeforeTheAgentEndsReachesTheEngineInOrder) {
    EngineFolder engine;
    testsupport::LogCapture log(engine.root());
    struct Case {
        const char* name;
        const wchar_t* end;
        const wchar_t* pauseMs;
        std::int32_t result;
    };
    const Case cases[] = {
        {"the action returns", L"return", L"0", 0},
        {"_exit right after logging", L"exit", L"0", 3},
        {"_exit with replies unread", L"exit", L"100", 3},
        {"abort right after logging", L"abort", L"0", 3},
        {"segmentation fault with replies unread", L"segv", L"100", 3},
    };
    // More lines than replies may wait unread, so the agent also reads replies in the middle; many
    // lines after the last of those reads, so the agent is gone while the engine still serves them.
    const int lines = 3 * static_cast<int>(ProxyActionContext::kMaxUnreadReplies) + 60;
    const char* roundsText = std::getenv("ZAVREL_AGENT_LINE_ROUNDS");
    const int rounds = roundsText ? std::max(1, std::atoi(roundsText)) : 2;
    int resetsWithRepliesUnread = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            const int resetsBefore = log.count("The action agent's connection was reset.");
            // An engine that takes its time over each line: the agent has ended before the engine
            // has served its last lines, so replies to them can no longer be sent.
            auto context = std::make_shared<SlowLoggingContext>();
            context->arguments = engine.context()->arguments;
            context->arguments[L"Lines"] = std::to_wstring(lines);
            context->arguments[L"Pause"] = c.pauseMs;
            context->arguments[L"End"] = c.end;
            EXPECT_EQ(GetKelvash(L"")->ExecuteAction(context, executortest::actionData(EngineFolder::kAgentActions, L"LogThenEnd")),
                      c.result);
            std::vector<std::wstring> seen;
            for (const auto& [severity, text] : context->logLines)
                if (text.rfind(L"line ", 0) == 0) seen.push_back(text);
            ASSERT_EQ(seen.size(), static_cast<std::size_t>(lines));
            for (int i = 0; i < lines; ++i) ASSERT_EQ(seen[i], L"line " + std::to_wstring(i));
            // The run's own lines before the action are there too.
            EXPECT_TRUE(context->logged(L"Kelvash: calling action entry point."));
            if (std::wstring(c.pauseMs) != L"0") resetsWithRepliesUnread += log.count("The action agent's connection was reset.") - resetsBefore;
        }
    }
    // The unread replies made the agent's end a reset (at least once: on a busy machine the
    // engine may not have answered before the pause ends), and the engine still had every line.
    EXPECT_GT(resetsWithRepliesUnread, 0);
    // A reset is the agent's end, not an error of the engine's.
    EXPECT_EQ(log.count("Poco Exception"), 0);
}

// A context that fails on a given log line or property, as an engine whose log or property bank
// broke would.
struct FailingContext : RecordingContext {
    std::wstring failingLine;
    std::wstring failingProperty;
    void LogMessage(Severity severity, const std::wstring& message) override {
        if (message == failingLine) throw std::runtime_error("the log is gone");
        RecordingContext::LogMessage(severity, message);
    }
    void SetProperty(const std::wstring& name, const std::wstring& value) override {
        if (name == failingProperty) throw std::runtime_error("the property bank is gone");
        RecordingContext::SetProperty(name, value);
    }
};

// The agent does not wait for a log line's reply, so the action can return before the engine has
// served the line: a failure of the engine's context on it still fails the action (never a
// success) and ends its agent; the next action gets a new one.
TEST(AgentSession, AContextThatFailsWhileServingFailsTheActionAndEndsItsAgent) {
    EngineFolder engine;
    testsupport::LogCapture log(engine.root());
    struct Case {
        const char* name;
        const wchar_t* entry;
        std::map<std::wstring, std::wstring> arguments;
        std::wstring failingLine;
        std::wstring failingProperty;
    };
    const Case cases[] = {
        {"a log line, the action returning at once", L"LogThenEnd", {{L"Lines", L"3"}, {L"End", L"return"}}, L"line 2", L""},
        {"a log line among many", L"LogThenEnd", {{L"Lines", L"200"}, {L"End", L"return"}}, L"line 70", L""},
        {"a property", L"ReportProcess", {}, L"", L"Folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring agent = runAgentAction(engine, L"ReportProcess", {}, 0)->property(L"Process");
        auto context = std::make_shared<FailingContext>();
        context->arguments = engine.context()->arguments;
        for (const auto& [name, value] : c.arguments) context->arguments[name] = value;
        context->failingLine = c.failingLine;
        context->failingProperty = c.failingProperty;
        const int failuresBefore = log.count("The action context failed while it served the action agent: ");
        EXPECT_EQ(GetKelvash(L"")->ExecuteAction(context, executortest::actionData(EngineFolder::kAgentActions, c.entry)), 1);
        EXPECT_EQ(log.count("The action context failed while it served the action agent: ") - failuresBefore, 1);
        // Nothing after the failing call was served, and the agent was ended and reaped.
        EXPECT_FALSE(context->logged(L"Kelvash: entry point returned successfully."));
        EXPECT_EQ(processState(std::stoi(agent)), "");
        EXPECT_NE(runAgentAction(engine, L"ReportProcess", {}, 0)->property(L"Process"), agent);
    }
}

TEST(AgentSession, EachActionRunsInTheEnginesEnvironmentAndFolderOfItsMoment) {
    EngineFolder engine;
    const fs::path previous = fs::current_path();
    const fs::path folders[] = {engine.root() / "drives/c/work", engine.root() / "outside the drives"};
    for (const auto& folder : folders) fs::create_directories(folder);
    const char* variable = "ZAVREL_AGENT_TEST_VALUE";
    const std::map<std::wstring, std::wstring> report = {{L"Variable", L"ZAVREL_AGENT_TEST_VALUE"}};
    struct Step {
        const char* name;
        const char* value;  // the engine's value of the variable; null: unset
        fs::path folder;
    };
    // Each step changes the engine's side after the agent has started; between the steps an
    // action changes the variable, PATH and the folder in the agent.
    const Step steps[] = {
        {"value set after the agent started", "set later", folders[0]},
        {"another value, another folder", "set again", folders[1]},
        {"value removed", nullptr, folders[0]},
    };
    runAgentAction(engine, L"Nothing", {}, 0);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        testsupport::ScopedEnvironmentVariable value(variable, step.value);
        fs::current_path(step.folder);
        const auto seen = runAgentAction(engine, L"ReportProcess", report, 0);
        const auto path = runAgentAction(engine, L"ReportPath", {}, 0);
        runAgentAction(engine, L"ChangeProcess", report, 0);
        fs::current_path(previous);
        const std::string expected = step.value ? step.value : "<unset>";
        EXPECT_EQ(seen->property(L"Variable"), std::wstring(expected.begin(), expected.end()));
        EXPECT_EQ(seen->property(L"Folder"), step.folder.wstring());
        // PATH is the engine's, with the library folder in front.
        const std::string enginePath = std::getenv("PATH");
        const std::wstring seenPath = path->property(L"SeenPath");
        const std::wstring tail = L":" + std::wstring(enginePath.begin(), enginePath.end());
        ASSERT_GT(seenPath.size(), tail.size());
        EXPECT_EQ(seenPath.substr(seenPath.size() - tail.size()), tail);
    }
    // All in one agent.
    EXPECT_EQ(runAgentAction(engine, L"ReportProcess", {}, 0)->property(L"Counter"), L"4");
}

TEST(AgentSession, AgentOutputIsLoggedWithItsAction) {
    EngineFolder engine;
    testsupport::LogCapture log(engine.root());
    runAgentAction(engine, L"Print", {{L"Text", L"written by the first action"}}, 0);
    runAgentAction(engine, L"Print", {{L"Text", L"written by the second action"}}, 0);
    const std::string text = log.text();
    const auto firstOutput = text.find("Action agent: written by the first action");
    const auto secondStart = text.find("Action connection attempt 1", text.find("Action connection attempt 1") + 1);
    const auto secondOutput = text.find("Action agent: written by the second action");
    ASSERT_NE(firstOutput, std::string::npos);
    ASSERT_NE(secondStart, std::string::npos);
    ASSERT_NE(secondOutput, std::string::npos);
    EXPECT_LT(firstOutput, secondStart);
    EXPECT_LT(secondStart, secondOutput);
}

TEST(AgentSession, AgentEndsWithTheEngine) {
    EngineFolder engine;
    fs::create_symlink(testprograms::buildFolder() / "KelvashSessionHost", engine.root() / "drives/c/Zavrel/SessionHost");
    const fs::path marker = engine.root() / "hanging";
    struct Case {
        const char* name;
        const char* mode;
        bool killed;  // the engine is killed; else it ends on its own
    };
    // While an action hangs only the end of the engine's thread can end the agent: it reads
    // nothing from its connection then.
    const Case cases[] = {
        {"the engine ends", "exit", false},
        {"the engine is killed while the agent waits", "idle", true},
        {"the engine is killed during an action that never ends", "hang", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(marker);
        std::uint32_t error = 0;
        auto host = platform::PipedChildProcess::start(L"C:\\Zavrel\\SessionHost.exe", {c.mode, marker.string()}, error);
        ASSERT_TRUE(host.valid()) << error;
        host.closeInput();
        int agent = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (agent == 0 && std::chrono::steady_clock::now() < deadline) {
            const std::string output = host.output();
            if (const auto at = output.find("agent "); at != std::string::npos && output.find('\n', at) != std::string::npos)
                agent = std::stoi(output.substr(at + 6));
            else std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_NE(agent, 0) << host.output();
        if (std::string(c.mode) == "hang") {
            while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ASSERT_TRUE(fs::exists(marker));
        }
        if (c.killed) {
            EXPECT_NE(processState(agent), "");
            host.kill();
            host.wait();
            EXPECT_TRUE(endsWithin(agent, std::chrono::seconds(5))) << "state " << processState(agent);
        } else {
            EXPECT_EQ(host.wait(), 0u) << host.output();
            // The engine ended its session and reaped its agent before it ended itself.
            EXPECT_EQ(processState(agent), "");
        }
    }
}

// A context whose SetProperty runs a probe first: the probe runs on the engine's side while the
// action runs in the agent.
struct ProbingContext : RecordingContext {
    std::function<void()> probe;
    void SetProperty(const std::wstring& name, const std::wstring& value) override {
        if (probe) probe();
        RecordingContext::SetProperty(name, value);
    }
};

TEST(AgentSession, NoListenerIsLeftOnceTheAgentIsProven) {
    EngineFolder engine;
    testsupport::LogCapture log(engine.root());
    auto context = std::make_shared<ProbingContext>();
    context->arguments = engine.context()->arguments;
    int port = 0;
    bool probed = false;
    context->probe = [&] {
        if (probed) return;
        probed = true;
        const std::string text = log.text();
        const std::string found = "Found free listening port for action agent server: ";
        const auto at = text.rfind(found);
        ASSERT_NE(at, std::string::npos);
        port = std::stoi(text.substr(at + found.size()));
        // Mid-action the engine holds no listening socket; a peer that connects to the port
        // reaches no server of this engine (someone else may have bound the port meanwhile).
        EXPECT_EQ(ownListeningPorts().count(port), 0u);
        try {
            Poco::Net::StreamSocket peer(Poco::Net::SocketAddress("127.0.0.1", static_cast<Poco::UInt16>(port)));
        } catch (const Poco::Exception&) {
            // refused: nothing listens there
        }
    };
    EXPECT_EQ(GetKelvash(L"")->ExecuteAction(context, executortest::actionData(EngineFolder::kAgentActions, L"ReportProcess")), 0);
    EXPECT_TRUE(probed);
    EXPECT_NE(port, 0);
    EXPECT_EQ(ownListeningPorts().count(port), 0u);
    // The session is untouched by the attempt.
    EXPECT_EQ(runAgentAction(engine, L"ReportProcess", {}, 0)->property(L"Process"), context->property(L"Process"));
    EXPECT_EQ(log.count("Refused a connection"), 0);
}

TEST(AgentSession, RequestSentWithTheWelcomeIsRunOnce) {
    // An executor may send its first request right behind its welcome; when both arrive in one
    // read, the agent must take the welcome alone and run the request.
    EngineFolder engine;
    Poco::Net::ServerSocket listener(Poco::Net::SocketAddress("127.0.0.1", 0));
    const std::string secret = AgentAuthentication::makeSecret();
    std::uint32_t error = 0;
    auto agent = platform::PipedChildProcess::start(EngineFolder::kEngineFolder + L"Wendra.exe",
                                                    {"session:" + std::to_string(listener.address().port())}, error);
    ASSERT_TRUE(agent.valid()) << error;
    ASSERT_TRUE(agent.writeInput(secret + "\n"));
    agent.closeInput();
    ASSERT_TRUE(listener.poll(Poco::Timespan(30, 0), Poco::Net::Socket::SELECT_READ));
    Poco::Net::StreamSocket peer = listener.acceptConnection();
    AgentMessageChannel channel(peer);
    std::wstring hello;
    ASSERT_TRUE(channel.readAgentMessage(hello));
    const std::wstring endpoint = platform::fromUtf8(peer.address().toString());
    std::wstring nonce;
    ASSERT_TRUE(AgentAuthentication::verifyHello(AgentProtocol::unmarshalFromString(hello, nullptr), secret, endpoint, nonce));
    const auto data = executortest::actionData(EngineFolder::kAgentActions, L"ReportProcess");
    auto context = engine.context();
    const std::string both =
        platform::toUtf8(AgentProtocol::marshalToString(AgentAuthentication::makeWelcome(secret, nonce, endpoint))) + '\0' +
        platform::toUtf8(AgentProtocol::marshalToString(actionRequestMessage(*context, *data))) + '\0';
    ASSERT_EQ(peer.sendBytes(both.data(), static_cast<int>(both.size())), static_cast<int>(both.size()));
    AgentMessageProcessor processor(context);
    const ServedAction served = serveAgentAction(channel, processor);
    EXPECT_TRUE(served.returned);
    EXPECT_EQ(served.result, 0);
    EXPECT_EQ(context->property(L"Process"), std::to_wstring(agent.processId()));
    peer.shutdown();
    EXPECT_EQ(agent.wait(), 0u) << agent.output();
}

TEST(AgentSession, EndingASessionLetsTheAgentEndOnItsOwn) {
    EngineFolder engine;
    testsupport::ScopedEnvironmentVariable grace("ZAVREL_AGENT_EXIT_GRACE_MS", "20000");
    SessionStart outcome = SessionStart::NoPort;
    auto session = ActionAgentSession::start(EngineFolder::kEngineFolder + L"Wendra.exe", outcome);
    ASSERT_EQ(outcome, SessionStart::Started);
    ASSERT_TRUE(session);
    const int agent = session->processId();
    auto context = engine.context();
    const auto data = executortest::actionData(EngineFolder::kAgentActions, L"ReportProcess");
    const SessionActionOutcome ran = session->runAction(context, *data);
    EXPECT_EQ(ran.kind, SessionActionOutcome::Kind::Returned);
    EXPECT_EQ(ran.result, 0);
    EXPECT_EQ(context->property(L"Process"), std::to_wstring(agent));
    // The engine's side closes: the agent reads the end and exits 0 well within the grace time.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(session->end(), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_EQ(processState(agent), "");
    std::wstring agentEnd;
    EXPECT_TRUE(session->finished(agentEnd));
    EXPECT_EQ(agentEnd, L"exited with code 0");
}

}  // namespace

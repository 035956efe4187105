// AgentSecurityTest.cpp — who may talk to whom: foreign connections during the wait (silent,
// dripping, flooding), rogue listeners, the IPv6 fallback and the loopback-only listeners, with
// real agents and sockets; and what counts as an action that the agent ran.
#include "ActionAgentServer.h"
#include "AgentAuthentication.h"
#include "AgentMessageChannel.h"
#include "ExecutorTestSupport.h"

#include <platform/PipedProcess.h>
#include <platform/SharedProcess.h>
#include <platform/Utf8.h>
#include <zavrel/executors/Kelvash.h>

#include "LogCapture.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Thread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using executortest::EngineFolder;

namespace {

const std::wstring kAgent = L"C:\\Zavrel\\Wendra.exe";

platform::PipedChildProcess startAgent(const std::vector<std::string>& args, const std::string& secretLine) {
    std::uint32_t error = 0;
    auto agent = platform::PipedChildProcess::start(kAgent, args, error);
    EXPECT_TRUE(agent.valid()) << "error " << error;
    if (agent.valid()) {
        (void)agent.writeInput(secretLine);
        agent.closeInput();
    }
    return agent;
}

std::vector<std::string> agentArgs(int port, const std::string& entry = "RecordExecute") {
    return {"socket:" + std::to_string(port), "TestAction", "sharedlib", "C:\\acts\\ZavrelTestActions.dll", entry};
}

// What a peer receives until the other side closes (or `limitMs` passes).
std::string drain(Poco::Net::StreamSocket& socket, int limitMs = 5000) {
    socket.setReceiveTimeout(Poco::Timespan(static_cast<long>(limitMs) * 1000));
    std::string all;
    char buffer[512];
    try {
        for (int n; (n = socket.receiveBytes(buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<std::size_t>(n));
    } catch (const Poco::Exception&) {
        all += "<timeout>";
    }
    return all;
}

void sendFrame(Poco::Net::StreamSocket& socket, const AgentProtocol::Message& message) {
    AgentMessageChannel(socket).writeAgentMessage(AgentProtocol::marshalToString(message));
}

bool ipv6LoopbackAvailable() {
    try {
        Poco::Net::ServerSocket probe;
        probe.bind6(Poco::Net::SocketAddress("::1", 0), true, false, true);
        return true;
    } catch (const Poco::Exception&) {
        return false;
    }
}

TEST(AgentSecurity, ForeignConnectionsDuringTheWaitAreServedNothing) {
    EngineFolder engine;
    testsupport::LogCapture log(engine.root());
    auto context = engine.context();
    context->arguments[L"Read"] = L"Secret";
    context->arguments[L"Secret"] = L"s3cret";
    const std::string secret = AgentAuthentication::makeSecret();
    auto server = std::dynamic_pointer_cast<SocketActionAgentServer>(createAgentServer(context, secret));
    ASSERT_TRUE(server);
    const auto address = server->listeningAddress();
    EXPECT_TRUE(address.host().isLoopback());
    Poco::Thread thread;
    thread.start(*server);
    server->WaitUntilListening();
    server->SetAgentProcessId(0);  // the foreign peers come first

    // A silent peer, a garbage peer, a peer with a wrong secret and one replaying a proof made
    // for another endpoint, all queued before the real agent.
    const std::wstring endpoint = platform::fromUtf8(address.toString());
    const std::wstring nonce = AgentAuthentication::makeNonce();
    Poco::Net::StreamSocket silent(address), garbage(address), wrongSecret(address), otherEndpoint(address);
    sendFrame(garbage, {L"ACTION_CONTEXT_CALL", L"ActionContext_GetArgument", L"Secret"});
    sendFrame(wrongSecret, AgentAuthentication::makeHello(AgentAuthentication::makeSecret(), nonce, endpoint));
    sendFrame(otherEndpoint, AgentAuthentication::makeHello(secret, nonce, L"[::1]:" + std::to_wstring(address.port())));

    auto agent = startAgent(agentArgs(address.port()), secret + "\n");
    const std::uint32_t exitCode = agent.wait();
    thread.join();
    EXPECT_EQ(exitCode, 0u) << agent.output();
    EXPECT_EQ(server->GetStatus(), Completed);
    EXPECT_EQ(server->GetActionResult(), 0);
    EXPECT_EQ(context->property(L"Seen.Secret"), L"s3cret");
    for (auto* peer : {&silent, &garbage, &wrongSecret, &otherEndpoint}) EXPECT_EQ(drain(*peer), "");
    EXPECT_EQ(log.count("Refused a connection to the action agent server that did not prove the agent's secret"), 4);
    EXPECT_FALSE(log.contains(secret));
}

// A server over a free port, serving on its own thread and told that its agent started.
struct RunningServer {
    explicit RunningServer(std::shared_ptr<IActionContext> context)
        : secret(AgentAuthentication::makeSecret()),
          server(std::dynamic_pointer_cast<SocketActionAgentServer>(createAgentServer(std::move(context), secret))) {
        if (!server) return;
        thread.start(*server);
        server->WaitUntilListening();
        server->SetAgentProcessId(0);
    }
    ~RunningServer() {
        if (thread.isRunning()) {
            server->Stop();
            thread.join();
        }
    }
    std::string secret;
    std::shared_ptr<SocketActionAgentServer> server;
    Poco::Thread thread;
};

TEST(AgentSecurity, PeersThatDripOrFloodNeitherHoldUpTheAgentNorGrowTheEngine) {
    EngineFolder engine;
    testsupport::LogCapture log(engine.root());
    // Long enough that an agent held up behind a peer would show: the old per-read time-out let
    // a peer sending a byte a second hold the server for ever.
    testsupport::ScopedEnvironmentVariable handshake("ZAVREL_AGENT_HANDSHAKE_TIMEOUT_MS", "20000");
    testsupport::ScopedEnvironmentVariable connect("ZAVREL_AGENT_CONNECT_TIMEOUT_MS", "60000");
    auto context = engine.context();
    RunningServer running(context);
    ASSERT_TRUE(running.server);
    const auto address = running.server->listeningAddress();

    // First a peer that drips one byte every 20 ms, never ending its message...
    std::atomic<bool> stop{false};
    Poco::Net::StreamSocket dripping(address);
    std::thread dripper([&] {
        try {
            while (!stop) {
                dripping.sendBytes("7", 1, MSG_NOSIGNAL);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        } catch (const Poco::Exception&) {
            // refused: the server closed it
        }
    });
    // ...then one that sends 32 MiB without a zero byte, as fast as it can.
    std::uint64_t memoryBefore = 0;
    ASSERT_TRUE(platform::privateMemoryBytes(memoryBefore));
    std::size_t flooded = 0;
    {
        Poco::Net::StreamSocket flooding(address);
        const std::string chunk(64 * 1024, 'x');
        try {
            while (flooded < 32u * 1024u * 1024u) {
                const int n = flooding.sendBytes(chunk.data(), static_cast<int>(chunk.size()), MSG_NOSIGNAL);
                if (n <= 0) break;
                flooded += static_cast<std::size_t>(n);
            }
        } catch (const Poco::Exception&) {
            // refused at the frame cap: the server reset the connection
        }
    }
    std::uint64_t memoryAfter = 0;
    ASSERT_TRUE(platform::privateMemoryBytes(memoryAfter));
    EXPECT_LT(flooded, 32u * 1024u * 1024u);
    EXPECT_LT(memoryAfter, memoryBefore + 8u * 1024u * 1024u) << "grew by " << (memoryAfter - memoryBefore);

    // The real agent, while the dripping peer is still pending, is proven and runs at once.
    const auto start = std::chrono::steady_clock::now();
    auto agent = startAgent(agentArgs(address.port()), running.secret + "\n");
    EXPECT_EQ(agent.wait(), 0u) << agent.output();
    running.thread.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_EQ(running.server->GetStatus(), Completed);
    EXPECT_TRUE(running.server->ActionStarted());
    EXPECT_EQ(running.server->GetActionResult(), 0);
    EXPECT_EQ(context->property(L"ActionMode"), L"execute");
    stop = true;
    dripper.join();
    EXPECT_EQ(drain(dripping), "");
    EXPECT_EQ(log.count("Refused a connection to the action agent server that did not prove the agent's secret"), 2);
}

TEST(AgentServer, AgentThatProvedItselfButSentNothingRanNoAction) {
    EngineFolder engine;
    for (const bool sendsACall : {false, true}) {
        SCOPED_TRACE(sendsACall ? "one call, then gone" : "gone after the welcome");
        auto context = engine.context();
        context->arguments[L"Name"] = L"value";
        RunningServer running(context);
        ASSERT_TRUE(running.server);
        const auto address = running.server->listeningAddress();
        {
            Poco::Net::StreamSocket peer(address);
            const std::wstring endpoint = platform::fromUtf8(address.toString());
            const std::wstring nonce = AgentAuthentication::makeNonce();
            sendFrame(peer, AgentAuthentication::makeHello(running.secret, nonce, endpoint));
            AgentMessageChannel channel(peer);
            std::wstring welcome;
            ASSERT_TRUE(channel.readAgentMessage(welcome));
            ASSERT_TRUE(AgentAuthentication::verifyWelcome(AgentProtocol::unmarshalFromString(welcome, nullptr), running.secret,
                                                          nonce, endpoint));
            if (sendsACall) {
                channel.writeAgentMessage(AgentProtocol::marshalToString({L"ACTION_CONTEXT_CALL", L"ActionContext_GetArgument", L"Name"}));
                std::wstring reply;
                ASSERT_TRUE(channel.readAgentMessage(reply));
            }
        }
        running.thread.join();
        EXPECT_EQ(running.server->GetStatus(), Completed);
        EXPECT_EQ(running.server->ActionStarted(), sendsACall);
        EXPECT_EQ(running.server->GetActionResult(), 1);
    }
}

// An agent that sent its hello and gave up before its welcome (the engine was held up past the
// agent's handshake time): the welcome still goes out, and the connection is gone right after.
// That is an agent that ended unproven, a Warn line, not the server's thread ending on an error.
TEST(AgentServer, AgentGoneRightAfterItsHelloIsNoProvenAgentAndNoError) {
    EngineFolder engine;
    testsupport::LogCapture log(engine.root());
    for (const auto role : {AgentServerRole::ProveOnly, AgentServerRole::ServeOneAction}) {
        SCOPED_TRACE(role == AgentServerRole::ProveOnly ? "a session's agent" : "a single agent");
        const std::string secret = AgentAuthentication::makeSecret();
        auto server = std::dynamic_pointer_cast<SocketActionAgentServer>(
            createAgentServer(role == AgentServerRole::ProveOnly ? nullptr : engine.context(), secret, role));
        ASSERT_TRUE(server);
        Poco::Thread thread;
        thread.start(*server);
        server->WaitUntilListening();
        const auto address = server->listeningAddress();
        {
            // Queued before the server may accept: the hello and the close are both there first.
            Poco::Net::StreamSocket peer(address);
            sendFrame(peer, AgentAuthentication::makeHello(secret, AgentAuthentication::makeNonce(),
                                                           platform::fromUtf8(address.toString())));
        }
        server->SetAgentProcessId(0);
        ASSERT_TRUE(server->WaitUntilFinished(10000));
        thread.join();
        EXPECT_NE(server->GetStatus(), Completed);
        EXPECT_FALSE(server->ActionStarted());
    }
    EXPECT_FALSE(log.contains("Error:")) << log.text();
    EXPECT_EQ(log.count("The action agent's connection ended right after its welcome"), 2) << log.text();
}

TEST(AgentSecurity, RogueListenerGetsNoContextAndNoLibraryRuns) {
    EngineFolder engine;
    testsupport::ScopedEnvironmentVariable shortHandshake("ZAVREL_AGENT_HANDSHAKE_TIMEOUT_MS", "300");
    enum class Answer { ForgedWelcome, Nothing, Drip };
    struct Case {
        const char* name;
        Answer answer;
    };
    // The dripping listener sends a byte every 50 ms for 10 s, never ending its message: the
    // agent's one handshake deadline (300 ms) ends the wait, however often bytes arrive.
    for (const Case& c : {Case{"forged welcome", Answer::ForgedWelcome}, Case{"silent listener", Answer::Nothing},
                          Case{"dripping listener", Answer::Drip}}) {
        SCOPED_TRACE(c.name);
        Poco::Net::ServerSocket rogue(Poco::Net::SocketAddress("127.0.0.1", 0));
        std::string afterHello;
        std::wstring hello;
        std::thread listener([&] {
            Poco::Net::StreamSocket peer = rogue.acceptConnection();
            AgentMessageChannel channel(peer);
            (void)channel.readAgentMessage(hello);
            const auto parts = AgentProtocol::unmarshalFromString(hello, nullptr);
            if (c.answer == Answer::ForgedWelcome && parts.size() == 3)
                channel.writeAgentMessage(AgentProtocol::marshalToString(
                    AgentAuthentication::makeWelcome(AgentAuthentication::makeSecret(), parts[1], L"127.0.0.1:1")));
            if (c.answer == Answer::Drip) {
                try {
                    for (int i = 0; i < 200; ++i) {
                        peer.sendBytes("2", 1, MSG_NOSIGNAL);
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    }
                } catch (const Poco::Exception&) {
                    // the agent gave up and closed
                }
            }
            afterHello = drain(peer);
        });
        const auto start = std::chrono::steady_clock::now();
        auto agent = startAgent(agentArgs(rogue.address().port(), "Chatter"), AgentAuthentication::makeSecret() + "\n");
        const std::uint32_t exitCode = agent.wait();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));  // before the drip ends
        listener.join();
        EXPECT_EQ(exitCode, 1u);
        EXPECT_EQ(AgentProtocol::unmarshalFromString(hello, nullptr).at(0), L"AGENT_HELLO");
        EXPECT_EQ(afterHello, "");  // no context call: no argument was read, no line logged
        const std::string output = agent.output();
        EXPECT_NE(output.find("Error: Checking for IPV4 machine"), std::string::npos) << output;
        EXPECT_EQ(output.find("xxxxxxxx"), std::string::npos);  // the action never ran
    }
}

TEST(AgentSecurity, AgentWithoutASecretConnectsNowhere) {
    EngineFolder engine;
    Poco::Net::ServerSocket listener(Poco::Net::SocketAddress("127.0.0.1", 0));
    auto agent = startAgent(agentArgs(listener.address().port()), "");
    EXPECT_EQ(agent.wait(), 1u);
    EXPECT_NE(agent.output().find("Error: No connection secret on standard input; refusing to connect."), std::string::npos);
    EXPECT_FALSE(listener.poll(Poco::Timespan(0), Poco::Net::Socket::SELECT_READ));
}

TEST(AgentSecurity, AgentFallsBackToIpv6OnlyWhenIpv4ConnectFails) {
    if (!ipv6LoopbackAvailable()) GTEST_SKIP() << "no ::1 on this machine";
    EngineFolder engine;
    auto context = engine.context();
    context->arguments[L"Result"] = L"2";
    auto socket = std::make_shared<Poco::Net::ServerSocket>();
    socket->bind6(Poco::Net::SocketAddress("::1", 0), true, false, true);
    socket->listen(64);
    const auto port = socket->address().port();
    const std::string secret = AgentAuthentication::makeSecret();
    SocketActionAgentServer server(port, socket, context, secret);
    Poco::Thread thread;
    thread.start(server);
    server.WaitUntilListening();
    auto agent = startAgent(agentArgs(port), secret + "\n");
    server.SetAgentProcessId(static_cast<unsigned>(agent.processId()));
    EXPECT_EQ(agent.wait(), 0u);
    thread.join();
    EXPECT_EQ(server.GetActionResult(), 2);
    EXPECT_EQ(context->property(L"ActionMode"), L"execute");
    EXPECT_NE(agent.output().find("Error: Checking for IPV4 machine"), std::string::npos);
}

TEST(AgentSecurity, ActionThatFailedIsNeverRunAgainOverIpv6) {
    if (!ipv6LoopbackAvailable()) GTEST_SKIP() << "no ::1 on this machine";
    EngineFolder engine;
    // Listeners on ::1 at every agent port: an agent that tried ::1 would reach one of them.
    std::vector<std::unique_ptr<Poco::Net::ServerSocket>> traps;
    for (Poco::UInt16 port = 4520; port < 4540; ++port) {
        auto trap = std::make_unique<Poco::Net::ServerSocket>();
        try {
            trap->bind6(Poco::Net::SocketAddress("::1", port), true, false, true);
            trap->listen(64);
            traps.push_back(std::move(trap));
        } catch (const Poco::Exception&) {
            // Taken on ::1 by someone else: nothing of ours could connect there either way.
        }
    }
    auto context = engine.context();
    context->arguments[L"Result"] = L"1";
    EXPECT_EQ(GetKelvash(L"")->ExecuteAction(context, executortest::actionData(EngineFolder::kTestActions, L"RecordExecute")), 1);
    int runs = 0;
    for (const auto& [name, value] : context->properties) runs += name == L"ActionMode" ? 1 : 0;
    EXPECT_EQ(runs, 1);
    for (auto& trap : traps) EXPECT_FALSE(trap->poll(Poco::Timespan(0), Poco::Net::Socket::SELECT_READ));
}

TEST(AgentServer, TakesTheNextPortAndListensOnLoopbackOnly) {
    // Other test processes take and free agent ports meanwhile: a round in which a port below
    // ours came free (or one of ours was taken first) shows nothing and is played again.
    for (int round = 0; round < 5; ++round) {
        testsupport::LogCapture log;
        auto context = std::make_shared<executortest::RecordingContext>();
        auto first = std::dynamic_pointer_cast<SocketActionAgentServer>(createAgentServer(context, "s"));
        ASSERT_TRUE(first);
        const auto address = first->listeningAddress();
        EXPECT_TRUE(address.host().isLoopback());
        const Poco::UInt16 firstFree = address.port();
        if (firstFree > 4534) GTEST_SKIP() << "too few free agent ports to test the search";
        first.reset();  // its socket closes
        std::vector<std::unique_ptr<Poco::Net::ServerSocket>> taken;
        try {
            for (Poco::UInt16 port = firstFree; port < firstFree + 5; ++port)
                taken.push_back(std::make_unique<Poco::Net::ServerSocket>(Poco::Net::SocketAddress("127.0.0.1", port)));
        } catch (const Poco::Exception&) {
            continue;
        }
        auto next = createAgentServer(context, "s");
        ASSERT_TRUE(next);
        const std::wstring expected = L"socket:" + std::to_wstring(firstFree + 5);
        if (next->GetConnectionString() != expected && round < 4) continue;
        EXPECT_EQ(next->GetConnectionString(), expected);
        for (Poco::UInt16 port = firstFree; port < firstFree + 5; ++port)
            EXPECT_TRUE(log.contains("Failed to bind to port " + std::to_string(port) + ", trying next one."));
        return;
    }
    GTEST_SKIP() << "the agent ports kept changing hands";
}

// An action that no agent ran is tried three times and then ends as a crash does (3), with an
// Error line: whether the agent never connects, ends before it connects, or gives up its
// handshake (an engine too slow to answer it).
TEST(AgentServer, ActionThatNoAgentRanIsRetriedAndEndsAsACrash) {
    EngineFolder engine;
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        const char* agentScript;  // replaces the agent program; null keeps the real one
        const char* connectTimeoutMs;
        const char* handshakeTimeoutMs;
        const char* lastAttemptLine;
    };
    const Case cases[] = {
        {"never connects", "#!/bin/sh\nread secret\nexec sleep 600\n", "300", nullptr,
         "Attempt to create a connection failed, and we will stop retries.  Moving on to next action."},
        {"ends before it connects", "#!/bin/sh\nread secret\necho 'Error: no way' >&2\nexit 1\n", nullptr, nullptr,
         "Attempt to create a connection failed.  Moving on to next action"},
        {"gives up its handshake", nullptr, nullptr, "0", "Attempt to create a connection failed.  Moving on to next action"},
    };
    const fs::path agent = engine.root() / "drives/c/Zavrel/Wendra";
    const fs::path realAgent = fs::read_symlink(agent);
    testsupport::LogCapture log(engine.root());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int attemptsBefore = log.count("Action connection attempt");
        const int errorsBefore = log.count("could not be run in the action agent");
        testsupport::ScopedEnvironmentVariable connect("ZAVREL_AGENT_CONNECT_TIMEOUT_MS", c.connectTimeoutMs ? c.connectTimeoutMs : "5000");
        testsupport::ScopedEnvironmentVariable handshake("ZAVREL_AGENT_HANDSHAKE_TIMEOUT_MS", c.handshakeTimeoutMs ? c.handshakeTimeoutMs : "2000");
        fs::remove(agent);
        if (c.agentScript) {
            testsupport::writeFile(agent, c.agentScript);
            fs::permissions(agent, fs::perms::owner_all);
        } else {
            fs::create_symlink(realAgent, agent);
        }
        auto context = engine.context();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(GetKelvash(L"")->ExecuteAction(context, executortest::actionData(EngineFolder::kTestActions, L"RecordExecute")), 3);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        EXPECT_EQ(context->property(L"ActionMode"), L"<none>");  // it never ran
        EXPECT_EQ(log.count("Action connection attempt") - attemptsBefore, 3);
        EXPECT_TRUE(log.contains(c.lastAttemptLine));
        EXPECT_EQ(log.count("could not be run in the action agent") - errorsBefore, 1);
    }
    EXPECT_TRUE(log.contains("Error: The action TestAction could not be run in the action agent; it ends as a crashed action (result 3)."));
    // The case that timed out named the time-out before each retry.
    EXPECT_EQ(log.count("Server socket timed out without accepting a connection"), 3);
    EXPECT_EQ(log.count("Attempt to create a connection failed because of a timeout, waiting 30 seconds before retrying"), 2);
}

}  // namespace

// AgentBench.cpp — the cost of crossing to the agent.
//
// 1. One context call through a connected agent connection (the agent's proxy context, the
//    executor's serving loop and message processor, real loopback TCP) beside a bare loopback
//    echo of the same request and reply bytes over the same kind of connection. Goal: within 2x.
// 2. Nine log lines and one argument through the same connection (the lines do not wait for
//    their replies) beside the bare loopback echo of the same ten requests and replies, once in
//    lockstep (what every line cost when each waited for its reply) and once as the agent sends
//    them (the lines at once, then the argument; the replies in one send): the floor of the
//    exchange as it is.
// 3. One no-op action run out of process in the running agent session (the request with the
//    engine's folder and environment, the run's context calls, the result) beside a bare
//    loopback echo of the very messages of that run in lockstep, and beside spawning a program
//    that does nothing (what a process per action costs at the least), and beside the same
//    action in a fresh agent process of its own (the single agent, as started by hand).
// 4. One action of a real action library (Sketto's EnsureFolderExists on a folder that exists:
//    the library and the ones it needs are loaded by the agent, then it checks one folder),
//    and an action making the context calls of a DU bundle install (arguments and log lines in
//    its order, no Windows Installer work), beside the no-op action.
#include "AgentMessageChannel.h"
#include "AgentMessageProcessor.h"
#include "ActionAgentServer.h"
#include "ActionAgentSession.h"
#include "AgentAuthentication.h"
#include "AgentProtocol.h"
#include "ExecutorTestSupport.h"
#include "InProcActionRunner.h"
#include "ProxyActionContext.h"

#include <platform/PipedProcess.h>
#include <platform/Utf8.h>
#include <zavrel/executors/Kelvash.h>

#include <Poco/Net/ServerSocket.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <thread>

namespace {

const std::wstring kArgumentName = L"InstallFolder";
const std::wstring kArgumentValue = L"C:\\Program Files\\Example Product\\";

// A connected loopback pair; the server end is served by `serve` on its own thread.
class Loopback {
public:
    template <typename Serve>
    explicit Loopback(Serve serve) {
        thread_ = std::thread([this, serve] {
            Poco::Net::StreamSocket peer = listener_.acceptConnection();
            peer.setNoDelay(true);
            serve(peer);
        });
        client_.connect(listener_.address());
        client_.setNoDelay(true);
    }
    ~Loopback() {
        client_.shutdownSend();
        thread_.join();
    }
    Poco::Net::StreamSocket& client() { return client_; }

private:
    Poco::Net::ServerSocket listener_{Poco::Net::SocketAddress("127.0.0.1", 0)};
    Poco::Net::StreamSocket client_;
    std::thread thread_;
};

// Reads one zero-ended frame whose bytes are known to be `expected` long.
bool readFrameOf(Poco::Net::StreamSocket& socket, std::size_t expected, std::string& into) {
    into.resize(expected);
    std::size_t have = 0;
    while (have < expected) {
        const int n = socket.receiveBytes(into.data() + have, static_cast<int>(expected - have));
        if (n <= 0) return false;
        have += static_cast<std::size_t>(n);
    }
    return into.back() == '\0';
}

// An engine context that keeps nothing: the lines of a long run would grow a recording one.
struct CountingContext final : IActionContext {
    std::size_t lines = 0;
    void LogMessage(Severity, const std::wstring&) override { ++lines; }
    std::shared_ptr<std::wstring> GetArgument(const std::wstring& name) override {
        return std::make_shared<std::wstring>(name == kArgumentName ? kArgumentValue : std::wstring());
    }
    void SetProperty(const std::wstring&, const std::wstring&) override {}
    void PercentComplete(std::int32_t) override {}
    bool IsCanceled() override { return false; }
};

// The executor's side of an agent connection: the serving loop of a session over `peer`.
void serveEngineSide(Poco::Net::StreamSocket& peer, const std::shared_ptr<IActionContext>& engineContext) {
    AgentMessageProcessor processor(engineContext);
    AgentMessageChannel channel(peer);
    (void)serveAgentAction(channel, processor);  // until the client shuts its side
}

void BM_ContextCallThroughAgentConnection(benchmark::State& state) {
    auto engineContext = std::make_shared<CountingContext>();
    Loopback loopback([engineContext](Poco::Net::StreamSocket& peer) { serveEngineSide(peer, engineContext); });
    ProxyActionContext context(loopback.client());
    for (auto _ : state) {
        auto value = context.GetArgument(kArgumentName);
        if (*value != kArgumentValue) {
            state.SkipWithError("wrong answer");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ContextCallThroughAgentConnection);

constexpr int kLinesPerArgument = 9;
const std::wstring kLogLine = L"Kelvash: temporarily updating path. Adding to path: C:\\Program Files\\Example Product\\actions\\";

void BM_LogLinesAndAnArgumentThroughAgentConnection(benchmark::State& state) {
    auto engineContext = std::make_shared<CountingContext>();
    Loopback loopback([engineContext](Poco::Net::StreamSocket& peer) { serveEngineSide(peer, engineContext); });
    ProxyActionContext context(loopback.client());
    for (auto _ : state) {
        for (int i = 0; i < kLinesPerArgument; ++i) context.LogMessage(Severity::Info, kLogLine);
        auto value = context.GetArgument(kArgumentName);
        if (*value != kArgumentValue) {
            state.SkipWithError("wrong answer");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
    context.readPendingReplies();
}
BENCHMARK(BM_LogLinesAndAnArgumentThroughAgentConnection);

// The frames of BM_LogLinesAndAnArgumentThroughAgentConnection: each request, then its reply.
struct LinesAndArgumentFrames {
    std::string line, lineReply, argument, argumentReply;
    LinesAndArgumentFrames() {
        using namespace AgentProtocol;
        line = platform::toUtf8(marshalToString({kActionContextCall, kCallLogMessage, kSeverityNames[2], kLogLine})) + '\0';
        lineReply = platform::toUtf8(marshalToString({kActionContextReturn, kReturnVoid})) + '\0';
        argument = platform::toUtf8(marshalToString({kActionContextCall, kCallGetArgument, kArgumentName})) + '\0';
        argumentReply = platform::toUtf8(marshalToString({kActionContextReturn, kReturnWstring, kArgumentValue})) + '\0';
    }
};

// The same request and reply bytes, sent and read with plain socket calls.
void BM_LoopbackEchoSameBytes(benchmark::State& state) {
    using namespace AgentProtocol;
    const std::string request = platform::toUtf8(marshalToString({kActionContextCall, kCallGetArgument, kArgumentName})) + '\0';
    const std::string reply = platform::toUtf8(marshalToString({kActionContextReturn, kReturnWstring, kArgumentValue})) + '\0';
    auto readFrame = [](Poco::Net::StreamSocket& socket, std::string& into) {
        char buffer[1024];
        into.clear();
        for (;;) {
            const int n = socket.receiveBytes(buffer, sizeof buffer);
            if (n <= 0) return false;
            into.append(buffer, static_cast<std::size_t>(n));
            if (buffer[n - 1] == '\0') return true;
        }
    };
    Loopback loopback([&](Poco::Net::StreamSocket& peer) {
        std::string frame;
        while (readFrame(peer, frame)) peer.sendBytes(reply.data(), static_cast<int>(reply.size()));
    });
    std::string frame;
    for (auto _ : state) {
        loopback.client().sendBytes(request.data(), static_cast<int>(request.size()));
        if (!readFrame(loopback.client(), frame) || frame != reply) {
            state.SkipWithError("wrong answer");
            break;
        }
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_LoopbackEchoSameBytes);

// The ten requests and replies crossed with plain socket calls, each request waiting for its
// reply.
void BM_LoopbackEchoOfLogLinesInLockstep(benchmark::State& state) {
    const LinesAndArgumentFrames frames;
    Loopback loopback([&frames](Poco::Net::StreamSocket& peer) {
        std::string frame;
        for (;;) {
            for (int i = 0; i < kLinesPerArgument; ++i) {
                if (!readFrameOf(peer, frames.line.size(), frame)) return;
                peer.sendBytes(frames.lineReply.data(), static_cast<int>(frames.lineReply.size()));
            }
            if (!readFrameOf(peer, frames.argument.size(), frame)) return;
            peer.sendBytes(frames.argumentReply.data(), static_cast<int>(frames.argumentReply.size()));
        }
    });
    std::string frame;
    for (auto _ : state) {
        for (int i = 0; i < kLinesPerArgument; ++i) {
            loopback.client().sendBytes(frames.line.data(), static_cast<int>(frames.line.size()));
            if (!readFrameOf(loopback.client(), frames.lineReply.size(), frame) || frame != frames.lineReply) {
                state.SkipWithError("wrong answer");
                return;
            }
        }
        loopback.client().sendBytes(frames.argument.data(), static_cast<int>(frames.argument.size()));
        if (!readFrameOf(loopback.client(), frames.argumentReply.size(), frame) || frame != frames.argumentReply) {
            state.SkipWithError("wrong answer");
            return;
        }
    }
}
BENCHMARK(BM_LoopbackEchoOfLogLinesInLockstep);

// The same bytes as the agent and the executor send them now: each line in a send of its own,
// then the argument; the replies to what arrived together in one send; the client reads all ten
// replies after the argument.
void BM_LoopbackEchoOfLogLinesPipelined(benchmark::State& state) {
    const LinesAndArgumentFrames frames;
    const std::size_t requestBytes = kLinesPerArgument * frames.line.size() + frames.argument.size();
    Loopback loopback([&frames, requestBytes](Poco::Net::StreamSocket& peer) {
        std::vector<char> buffer(AgentMessageChannel::kBufferSize);
        std::string replies;
        for (;;) {
            std::size_t have = 0;
            int linesAnswered = 0;
            while (have < requestBytes) {
                const int n = peer.receiveBytes(buffer.data(), static_cast<int>(buffer.size()));
                if (n <= 0) return;
                have += static_cast<std::size_t>(n);
                replies.clear();
                // Every whole line received so far is answered; the argument last.
                const int lines = static_cast<int>(std::min<std::size_t>(have / frames.line.size(), kLinesPerArgument));
                for (; linesAnswered < lines; ++linesAnswered) replies += frames.lineReply;
                if (have == requestBytes) replies += frames.argumentReply;
                if (!replies.empty()) peer.sendBytes(replies.data(), static_cast<int>(replies.size()));
            }
        }
    });
    const std::size_t replyBytes = kLinesPerArgument * frames.lineReply.size() + frames.argumentReply.size();
    std::string expected;
    for (int i = 0; i < kLinesPerArgument; ++i) expected += frames.lineReply;
    expected += frames.argumentReply;
    std::string got;
    for (auto _ : state) {
        for (int i = 0; i < kLinesPerArgument; ++i)
            loopback.client().sendBytes(frames.line.data(), static_cast<int>(frames.line.size()));
        loopback.client().sendBytes(frames.argument.data(), static_cast<int>(frames.argument.size()));
        if (!readFrameOf(loopback.client(), replyBytes, got) || got != expected) {
            state.SkipWithError("wrong answer");
            return;
        }
    }
}
BENCHMARK(BM_LoopbackEchoOfLogLinesPipelined);

// Runs `entry` of the library `library` out of process, in the agent session the first run
// (before the timing) starts.
void runActionsOutOfProcess(benchmark::State& state, const std::wstring& library, const std::wstring& entry,
                            const std::map<std::wstring, std::wstring>& arguments) {
    executortest::EngineFolder engine;
    const auto build = testprograms::buildFolder();
    for (const char* file : {"libSketto.so", "libTivolt.so"})
        std::filesystem::create_symlink(build / file, engine.root() / "drives/c/acts" / file);
    const auto data = executortest::actionData(library, entry);
    const auto executor = GetKelvash(L"");
    auto run = [&] {
        auto context = engine.context();
        for (const auto& [name, value] : arguments) context->arguments[name] = value;
        return executor->ExecuteAction(context, data);
    };
    if (run() != 0) {
        state.SkipWithError("the action failed");
        return;
    }
    for (auto _ : state) {
        if (run() != 0) {
            state.SkipWithError("the action failed");
            break;
        }
    }
}

// The frames of one no-op action in a session: the engine's request, then each call of the
// agent and the engine's reply, then the agent's result. The calls are the real ones: the
// runner runs the action over a proxy context served by the engine's message processor, with
// the folder arguments of the request, and every frame is recorded.
std::vector<std::string> noOpActionTranscript() {
    using namespace AgentProtocol;
    executortest::EngineFolder engine;
    const auto data = executortest::actionData(executortest::EngineFolder::kAgentActions, L"Nothing");
    auto engineContext = engine.context();
    std::vector<std::string> frames{platform::toUtf8(marshalToString(actionRequestMessage(*engineContext, *data))) + '\0'};
    {
        Loopback loopback([&frames, engineContext](Poco::Net::StreamSocket& peer) {
            AgentMessageProcessor processor(engineContext);
            AgentMessageChannel channel(peer);
            std::wstring text;
            while (channel.readAgentMessage(text)) {
                const std::wstring reply = processor.process(nullptr, text).text;
                frames.push_back(platform::toUtf8(text) + '\0');
                frames.push_back(platform::toUtf8(reply) + '\0');
                channel.writeAgentMessage(reply);
            }
        });
        auto proxy = std::make_shared<ProxyActionContext>(loopback.client());
        // As in a session: the folder arguments came with the request.
        if (InProcActionRunner(data).runActionInProc(proxy, readActionFolderArguments(*engineContext)) != 0) return {};
        proxy->readPendingReplies();
    }
    frames.push_back(platform::toUtf8(marshalToString({kActionReturn, kActionResultNames[0]})) + '\0');
    return frames;
}

// The frames of a no-op action's run, crossed with plain socket calls and no marshalling, no
// processing, in lockstep (each call waits for its reply, as every call once did): the engine's
// side sends the even frames and reads the odd ones, the agent's side the other way round.
void BM_LoopbackEchoOfANoOpActionsMessages(benchmark::State& state) {
    const std::vector<std::string> frames = noOpActionTranscript();
    if (frames.size() < 2 || frames.size() % 2 != 0) {
        state.SkipWithError("no transcript");
        return;
    }
    Loopback loopback([&frames](Poco::Net::StreamSocket& peer) {
        std::string frame;
        for (;;) {
            for (std::size_t i = 0; i < frames.size(); i += 2) {
                if (!readFrameOf(peer, frames[i].size(), frame)) return;
                peer.sendBytes(frames[i + 1].data(), static_cast<int>(frames[i + 1].size()));
            }
        }
    });
    std::string frame;
    for (auto _ : state) {
        for (std::size_t i = 0; i < frames.size(); i += 2) {
            loopback.client().sendBytes(frames[i].data(), static_cast<int>(frames[i].size()));
            if (!readFrameOf(loopback.client(), frames[i + 1].size(), frame) || frame != frames[i + 1]) {
                state.SkipWithError("wrong answer");
                return;
            }
        }
    }
    state.counters["frames"] = static_cast<double>(frames.size());
}
BENCHMARK(BM_LoopbackEchoOfANoOpActionsMessages)->Unit(benchmark::kMillisecond);

void BM_NoOpActionOutOfProcess(benchmark::State& state) {
    runActionsOutOfProcess(state, executortest::EngineFolder::kAgentActions, L"Nothing", {});
}
BENCHMARK(BM_NoOpActionOutOfProcess)->Unit(benchmark::kMillisecond);

// The same no-op action in a fresh agent of its own, as when each action had its process: a
// server on a free port, the agent started with the action's five arguments and its secret, the
// handshake, the run, the result, the agent's end.
void BM_NoOpActionInAFreshAgent(benchmark::State& state) {
    executortest::EngineFolder engine;
    const std::wstring agentPath = executortest::EngineFolder::kEngineFolder + L"Wendra.exe";
    auto runOnce = [&] {
        const std::string secret = AgentAuthentication::makeSecret();
        const auto server = createAgentServer(engine.context(), secret);
        if (!server) return false;
        AgentServerThread thread(server);
        server->WaitUntilListening();
        std::uint32_t error = 0;
        auto agent = platform::PipedChildProcess::start(
            agentPath,
            {platform::toUtf8(server->GetConnectionString()), "TestAction", "sharedlib", "C:\\acts\\KelvashTestActions.dll",
             "Nothing"},
            error);
        if (!agent.valid()) return false;
        (void)agent.writeInput(secret + "\n");
        agent.closeInput();
        server->SetAgentProcessId(static_cast<unsigned int>(agent.processId()));
        while (!server->WaitUntilFinished(50)) {
        }
        thread.stopAndJoin();
        return agent.wait() == 0 && server->GetStatus() == Completed && server->GetActionResult() == 0;
    };
    for (auto _ : state) {
        if (!runOnce()) {
            state.SkipWithError("the action failed");
            break;
        }
    }
}
BENCHMARK(BM_NoOpActionInAFreshAgent)->Unit(benchmark::kMillisecond);

void BM_SkettoActionOutOfProcess(benchmark::State& state) {
    runActionsOutOfProcess(state, L"C:\\acts\\Sketto.dll", L"EnsureFolderExists", {{L"FolderName", L"C:\\acts\\"}});
}
BENCHMARK(BM_SkettoActionOutOfProcess)->Unit(benchmark::kMillisecond);

void BM_BundleCallsActionOutOfProcess(benchmark::State& state) {
    runActionsOutOfProcess(state, executortest::EngineFolder::kAgentActions, L"BundleCalls",
                           {{L"Props", L"INSTALLDIR=\"C:\\Program Files\\Example Product\\payload\\du0001\\\""},
                            {L"PerUser", L"false"},
                            {L"$du.dir", L"C:\\Program Files\\Example Product\\InstallData\\InstallCache\\du0001\\4.0.1.0\\"},
                            {L"$du.id", L"payload.du0001-4.0-core-nu,4.0.1.0"},
                            {L"$logs.folder", L"C:\\Program Files\\Example Product\\InstallData\\logs\\"}});
}
BENCHMARK(BM_BundleCallsActionOutOfProcess)->Unit(benchmark::kMillisecond);

// Starting a program that does nothing, through the same launcher, and waiting for it.
void BM_SpawnDoNothingProgram(benchmark::State& state) {
    executortest::EngineFolder engine;
    std::filesystem::create_symlink("/bin/true", engine.root() / "drives/c/Zavrel/DoNothing");
    for (auto _ : state) {
        std::uint32_t error = 0;
        auto child = platform::PipedChildProcess::start(L"C:\\Zavrel\\DoNothing.exe", {}, error);
        if (!child.valid() || child.wait() != 0) {
            state.SkipWithError("the program did not run");
            break;
        }
    }
}
BENCHMARK(BM_SpawnDoNothingProgram)->Unit(benchmark::kMillisecond);

}  // namespace

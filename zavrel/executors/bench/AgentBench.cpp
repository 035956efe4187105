// AgentBench.cpp — the cost of crossing to the agent.
//
// 1. One context call through a connected agent connection (the agent's proxy context, the
//    executor's channel and message processor, real loopback TCP) beside a bare loopback echo
//    of the same request and reply bytes over the same kind of connection. Goal: within 2x.
// 2. One no-op action run out of process in the running agent session (the request with the
//    engine's folder and environment, the run's context calls, the result) beside a bare
//    loopback echo of the very messages of that run (the protocol's cost), and beside spawning
//    a program that does nothing (what a process per action costs at the least), and beside the
//    same action in a fresh agent process of its own (the single agent, as started by hand).
// 3. One action of a real action library (Sketto's EnsureFolderExists on a folder that exists:
//    the library and the ones it needs are loaded by the agent, then it checks one folder),
//    beside the no-op action of a library that needs nothing.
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

void BM_ContextCallThroughAgentConnection(benchmark::State& state) {
    auto engineContext = std::make_shared<executortest::RecordingContext>();
    engineContext->arguments[kArgumentName] = kArgumentValue;
    Loopback loopback([engineContext](Poco::Net::StreamSocket& peer) {
        AgentMessageProcessor processor(engineContext);
        AgentMessageChannel channel(peer);
        std::wstring text;
        while (channel.readAgentMessage(text)) channel.writeAgentMessage(processor.process(nullptr, text).text);
    });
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

// The frames of one no-op action in a session, in the order they cross: the engine's request,
// then each call of the agent and the engine's reply, then the agent's result. The calls are
// the real ones: the runner runs the action over a proxy context served by the engine's
// message processor, and every frame is recorded.
std::vector<std::string> noOpActionTranscript() {
    using namespace AgentProtocol;
    executortest::EngineFolder engine;
    const auto data = executortest::actionData(executortest::EngineFolder::kAgentActions, L"Nothing");
    std::vector<std::string> frames{platform::toUtf8(marshalToString(actionRequestMessage(*data))) + '\0'};
    {
        auto engineContext = engine.context();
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
        if (InProcActionRunner(data).runActionInProc(proxy) != 0) return {};
    }
    frames.push_back(platform::toUtf8(marshalToString({kActionReturn, kActionResultNames[0]})) + '\0');
    return frames;
}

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

// The frames of a no-op action's run, crossed with plain socket calls and no marshalling, no
// processing: the engine's side sends the even frames and reads the odd ones, the agent's side
// the other way round.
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

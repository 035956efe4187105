// AgentBench.cpp — the cost of crossing to the agent.
//
// 1. One context call through a connected agent connection (the agent's proxy context, the
//    executor's channel and message processor, real loopback TCP) beside a bare loopback echo
//    of the same request and reply bytes over the same kind of connection. Goal: within 2x.
// 2. One no-op action run out of process (server, agent start with its secret, handshake, the
//    run's context calls, result) beside spawning a program that does nothing.
// 3. One action of a real action library (Sketto's EnsureFolderExists on a folder that exists:
//    the library and the ones it needs are loaded by the agent, then it checks one folder),
//    beside the no-op action of a library that needs nothing.
#include "AgentMessageChannel.h"
#include "AgentMessageProcessor.h"
#include "AgentProtocol.h"
#include "ExecutorTestSupport.h"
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

// Runs `entry` of the library `library` out of process.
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

void BM_NoOpActionOutOfProcess(benchmark::State& state) {
    runActionsOutOfProcess(state, executortest::EngineFolder::kAgentActions, L"Nothing", {});
}
BENCHMARK(BM_NoOpActionOutOfProcess)->Unit(benchmark::kMillisecond);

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

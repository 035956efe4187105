// ChildProcessesBench.cpp — RunRedistProgram beside reading the same child's pipe directly:
//   - 100 MB of output (and 25 MB, to show the cost grows linearly), captured and searched for
//     error blocks, beside a bare loop of platform::ChildProcess::readOutput into a byte string;
//     (and beside the same loop followed by one decode into wide text);
//   - a child that exits at once, to show the end of a run is seen without a polling pause.
#include <zavrel/windows/ChildProcesses.h>

#include <platform/Process.h>
#include <platform/Utf8.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Takes every line and keeps none, so the benchmark measures the runner and not a log target.
class CountingLogger final : public ILogger {
public:
    void LogMessage(Severity, const std::wstring&) override { ++lines; }
    long lines = 0;
};

std::wstring writerCommand(std::int64_t megabytes) { return L"zavrel_test_child.exe --write-mb=" + std::to_wstring(megabytes); }

// The reference: the bare read loop over the same child's pipe, and with `decode` the one UTF-8
// decode into wide text that any caller wanting text pays (four bytes per character here).
void readPipeDirectly(benchmark::State& state, bool decode) {
    for (auto _ : state) {
        std::uint32_t error = 0;
        platform::ChildStartOptions options;
        options.captureOutput = true;
        auto child = platform::ChildProcess::start(writerCommand(state.range(0)), options, error);
        if (!child.valid()) {
            state.SkipWithError("the child did not start");
            return;
        }
        std::string bytes;
        std::vector<char> buffer(1 << 16);
        while (!child.outputEnded()) bytes.append(buffer.data(), child.readOutput(buffer.data(), buffer.size(), -1));
        const std::uint32_t code = child.wait();
        if (code != 0 || bytes.size() != static_cast<std::size_t>(state.range(0)) << 20) state.SkipWithError("wrong output");
        if (decode) {
            const std::wstring text = platform::fromUtf8(bytes);
            benchmark::DoNotOptimize(text.data());
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}

void BM_ReadPipeDirectly(benchmark::State& state) { readPipeDirectly(state, false); }
void BM_ReadPipeDirectlyAndDecode(benchmark::State& state) { readPipeDirectly(state, true); }

void BM_RunRedistProgram(benchmark::State& state) {
    auto logger = std::make_shared<CountingLogger>();
    for (auto _ : state) {
        std::wstring commandLine = writerCommand(state.range(0));
        CString output;
        std::vector<CString> first, messages, localized;
        unsigned long code = 1;
        const unsigned long result = RunRedistProgram(logger, commandLine.data(), 7, false, nullptr, &code, nullptr, false, &output,
                                                      CString(), CString(), false, first, messages, localized);
        if (result != 0 || code != 0 || output.GetLength() != static_cast<int>(state.range(0) << 20))
            state.SkipWithError("wrong output");
        benchmark::DoNotOptimize(output.GetString());
    }
    state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}

void BM_RunRedistProgramQuickExit(benchmark::State& state) {
    auto logger = std::make_shared<CountingLogger>();
    for (auto _ : state) {
        std::wstring commandLine = L"zavrel_test_child.exe --exit=0";
        CString output;
        std::vector<CString> first, messages, localized;
        unsigned long code = 1;
        if (RunRedistProgram(logger, commandLine.data(), 7, false, nullptr, &code, nullptr, false, &output, CString(), CString(),
                             false, first, messages, localized) != 0)
            state.SkipWithError("the child failed");
    }
}

}  // namespace

BENCHMARK(BM_ReadPipeDirectly)->Arg(25)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadPipeDirectlyAndDecode)->Arg(25)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RunRedistProgram)->Arg(25)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RunRedistProgramQuickExit)->Unit(benchmark::kMillisecond)->UseRealTime();

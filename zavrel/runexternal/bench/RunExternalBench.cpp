// RunExternalBench.cpp — run_external_executable beside reading the same child's pipe directly:
//   - 100 MB of output (and 25 MB, to show the cost grows linearly) captured as text, beside a
//     bare loop of platform::ChildProcess::readOutput into a byte string;
//     (and beside the same loop followed by one decode into wide text);
//   - a child that exits at once, to show the end of a run is seen without a polling pause.
#include <zavrel/runexternal/RunExternal.h>

#include <platform/Process.h>
#include <platform/Utf8.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::wstring writerArguments(std::int64_t megabytes) { return L"--write-mb=" + std::to_wstring(megabytes); }

// The reference: the bare read loop over the same child's pipe, and with `decode` the one UTF-8
// decode into wide text that any caller wanting text pays (four bytes per character here).
void readPipeDirectly(benchmark::State& state, bool decode) {
    for (auto _ : state) {
        std::uint32_t error = 0;
        platform::ChildStartOptions options;
        options.captureOutput = true;
        auto child = platform::ChildProcess::start(L"zavrel_test_child.exe " + writerArguments(state.range(0)), options, error);
        if (!child.valid()) {
            state.SkipWithError("the child did not start");
            return;
        }
        std::string bytes;
        std::vector<char> buffer(1 << 16);
        while (!child.outputEnded()) bytes.append(buffer.data(), child.readOutput(buffer.data(), buffer.size(), -1));
        if (child.wait() != 0 || bytes.size() != static_cast<std::size_t>(state.range(0)) << 20) state.SkipWithError("wrong output");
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

void BM_RunExternalExecutable(benchmark::State& state) {
    for (auto _ : state) {
        std::wstring output;
        const std::int32_t code = run_external_executable(L"zavrel_test_child.exe", writerArguments(state.range(0)), L"", L"", &output);
        if (code != 0 || output.size() != static_cast<std::size_t>(state.range(0)) << 20) state.SkipWithError("wrong output");
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}

void BM_RunExternalExecutableQuickExit(benchmark::State& state) {
    for (auto _ : state) {
        std::wstring output;
        if (run_external_executable(L"zavrel_test_child.exe", L"--exit=0", L"", L"", &output) != 0) state.SkipWithError("the child failed");
    }
}

}  // namespace

BENCHMARK(BM_ReadPipeDirectly)->Arg(25)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadPipeDirectlyAndDecode)->Arg(25)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RunExternalExecutable)->Arg(25)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RunExternalExecutableQuickExit)->Unit(benchmark::kMillisecond)->UseRealTime();

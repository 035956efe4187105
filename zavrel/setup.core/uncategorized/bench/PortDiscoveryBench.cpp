// PortDiscoveryBench.cpp — the simple upgrade's search for free ports beside bare starts of the
// port tool.
//   - BM_FindUnusedPorts: find_unused_port on 7 ports, each just below a port the benchmark
//     holds, so every search tests the held (busy) port and then the free one above it: 14 tool
//     starts, each result checked;
//   - BM_BareDazzikStarts: the same 14 starts of the same program on the same ports through the
//     child-process runner, nothing else (no start beyond the candidates the search tried), each
//     exit code checked.
// The difference is the search's own cost: parsing, the candidates' command lines and the log.
#include "PortDiscovery.h"

#include <zavrel/runexternal/RunExternal.h>

#include <HeldPort.h>
#include <RecordingActionContext.h>
#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr int kPorts = 7;
const std::wstring kUiFolder = L"C:\\ui\\";

/// A system root with the port tool in C:\ui\ and 7 held ports.
struct Machine {
    Machine() {
        const std::filesystem::path ui = root.path() / "drives" / "c" / "ui";
        std::filesystem::create_directories(ui);
        std::filesystem::create_symlink(testprograms::buildFolder() / "Dazzik", ui / "Dazzik.exe");
        for (int i = 0; i < kPorts; ++i) held.push_back(std::make_unique<testsupport::HeldPort>());
    }
    testsupport::TempSystemRoot root;
    std::vector<std::unique_ptr<testsupport::HeldPort>> held;
};

void BM_FindUnusedPorts(benchmark::State& state) {
    Machine machine;
    std::int64_t starts = 0;
    for (auto _ : state) {
        // A fresh context per discovery, as each action run gets one.
        auto context = std::make_shared<actiontest::RecordingContext>(
            std::map<std::wstring, std::wstring>{{L"SIMPLEUPGRADE_UI_BINARY_DIR", kUiFolder}});
        for (const auto& port : machine.held) {
            std::wstring result;
            const auto outcome = uncategorized::find_unused_port(context, std::to_wstring(port->number() - 1), result);
            if (outcome != uncategorized::PortSearch::Found || result != std::to_wstring(port->number() + 1)) {
                state.SkipWithError("the port above the held one was not found free");
                return;
            }
            benchmark::DoNotOptimize(result.data());
        }
        starts += 2 * kPorts;
    }
    state.counters["tool_starts"] = benchmark::Counter(static_cast<double>(starts), benchmark::Counter::kIsRate);
}

void BM_BareDazzikStarts(benchmark::State& state) {
    Machine machine;
    const std::wstring program = L"\"" + kUiFolder + L"Dazzik.exe\"";
    std::int64_t starts = 0;
    for (auto _ : state) {
        for (const auto& port : machine.held) {
            const std::wstring busy = std::to_wstring(port->number());
            const std::wstring free = std::to_wstring(port->number() + 1);
            if (run_external_executable(program, busy, kUiFolder, busy, nullptr) == 0 ||
                run_external_executable(program, free, kUiFolder, free, nullptr) != 0) {
                state.SkipWithError("the port tool answered wrongly");
                return;
            }
        }
        starts += 2 * kPorts;
    }
    state.counters["tool_starts"] = benchmark::Counter(static_cast<double>(starts), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_BareDazzikStarts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindUnusedPorts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

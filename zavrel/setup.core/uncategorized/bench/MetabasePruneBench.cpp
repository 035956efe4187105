// MetabasePruneBench.cpp — taking down a metabase tree of N keys through the handler (each
// leaf's value deleted, every key left empty pruned) beside the same keys deleted by direct
// Admin Base calls. The goal is near-linear growth: 10x the keys may cost at most 12x the time.
// The tree: /LM/W3SVC/1/ROOT/Bench/g<i/100>/k<i>, one value on each leaf; both sides end with
// the Bench key gone, which is checked after every round. Each benchmark first takes down one
// tree of its size untimed, so every measured round finds the machine database's file and
// caches as an earlier round left them, whichever benchmark ran before it in the process (a
// cold first round would make the small tree look slower, and the ratio better, than it is).
#include "MetabaseHandler.h"

#include <TempSystemRoot.h>

#include <platform/Metabase.h>
#include <platform/Registry.h>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

namespace mb = platform::metabase;

const std::wstring kBench = L"/LM/W3SVC/1/ROOT/Bench";
constexpr int kLeavesPerGroup = 100;

std::wstring groupPath(int i) { return kBench + L"/g" + std::to_wstring(i / kLeavesPerGroup); }
std::wstring leafPath(int i) { return groupPath(i) + L"/k" + std::to_wstring(i); }

bool buildTree(int leaves) {
    mb::Value value;
    value.identifier = 6016;
    value.dataType = mb::DWordData;
    for (int i = 0; i < leaves; ++i)
        if (mb::writeValue(leafPath(i), value) != mb::kOk) return false;
    return true;
}

struct WebServer {
    testsupport::TempSystemRoot root;
    WebServer() {
        (void)platform::registry::writeValue(platform::registry::Hive::LocalMachine,
                                             L"SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters", L"MajorVersion",
                                             platform::registry::Value::dword(6));
    }
};

bool pruneThroughHandler(uncategorized::CMetabaseHandler& handler, int leaves) {
    for (int i = 0; i < leaves; ++i)
        if (!handler.DeleteData(leafPath(i), 6016)) return false;
    return true;
}

void BM_PruneThroughHandler(benchmark::State& state) {
    WebServer server;
    const int leaves = static_cast<int>(state.range(0));
    uncategorized::CMetabaseHandler handler;
    if (!handler.Init()) return state.SkipWithError("no metabase");
    if (!buildTree(leaves) || !pruneThroughHandler(handler, leaves) || mb::keyExists(kBench))
        return state.SkipWithError("untimed first round failed");
    for (auto _ : state) {
        state.PauseTiming();
        if (!buildTree(leaves)) return state.SkipWithError("tree not built");
        state.ResumeTiming();
        if (!pruneThroughHandler(handler, leaves)) return state.SkipWithError("delete failed");
        state.PauseTiming();
        if (mb::keyExists(kBench)) return state.SkipWithError("the tree was not pruned");
        state.ResumeTiming();
    }
    state.counters["us_per_key"] =
        benchmark::Counter(static_cast<double>(leaves), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/// The same keys gone by direct calls: each leaf's value, the leaf, and each group and the
/// Bench key once empty, with no emptiness tests.
void BM_PruneDirect(benchmark::State& state) {
    WebServer server;
    const int leaves = static_cast<int>(state.range(0));
    if (platform::com::initialize() < 0) return state.SkipWithError("no apartment");
    std::shared_ptr<mb::AdminBase> admin;
    if (mb::createAdminBase(mb::kContextAll, admin) != mb::kOk) return state.SkipWithError("no metabase");
    auto removeChild = [&](const std::wstring& parent, const std::wstring& child) {
        std::uint32_t handle = 0;
        if (admin->OpenKey(0, parent, 3, 1000, handle) != mb::kOk) return false;
        const bool done = admin->DeleteKey(handle, child) == mb::kOk;
        return admin->CloseKey(handle) == mb::kOk && done;
    };
    auto prune = [&] {
        for (int i = 0; i < leaves; ++i) {
            std::uint32_t handle = 0;
            if (admin->OpenKey(0, leafPath(i), 3, 1000, handle) != mb::kOk ||
                admin->DeleteData(handle, L"", 6016, mb::AllData) != mb::kOk || admin->CloseKey(handle) != mb::kOk ||
                !removeChild(groupPath(i), L"k" + std::to_wstring(i)))
                return false;
            const bool lastOfGroup = (i + 1) % kLeavesPerGroup == 0 || i + 1 == leaves;
            if (lastOfGroup && !removeChild(kBench, L"g" + std::to_wstring(i / kLeavesPerGroup))) return false;
        }
        return removeChild(L"/LM/W3SVC/1/ROOT", L"Bench");
    };
    if (!buildTree(leaves) || !prune() || mb::keyExists(kBench)) return state.SkipWithError("untimed first round failed");
    for (auto _ : state) {
        state.PauseTiming();
        if (!buildTree(leaves)) return state.SkipWithError("tree not built");
        state.ResumeTiming();
        if (!prune()) return state.SkipWithError("delete failed");
        state.PauseTiming();
        if (mb::keyExists(kBench)) return state.SkipWithError("the tree was not removed");
        state.ResumeTiming();
    }
    admin.reset();
    platform::com::uninitialize();
    state.counters["us_per_key"] =
        benchmark::Counter(static_cast<double>(leaves), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The fastest of the repetitions is the figure to compare on a shared, noisy machine.
double fastest(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

}  // namespace

// The small tree is taken down ten times per measurement, so both sizes are measured over
// seconds, not a fraction of one.
#define PRUNE_BENCHMARK(name)                                                                                        \
    BENCHMARK(name)->Arg(1000)->Iterations(10)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest); \
    BENCHMARK(name)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest)
PRUNE_BENCHMARK(BM_PruneThroughHandler);
PRUNE_BENCHMARK(BM_PruneDirect);

// PropertyBankBench.cpp — reading properties through a basic bank and a three-layer chain,
// beside a plain std::map lookup of the same keys (the reference: no case folding, no copies).
#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/ChainedPropertyBank.h>
#include <zavrel/core/properties/Property.h>

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace {

std::vector<std::wstring> MakeIds(std::size_t count) {
    std::vector<std::wstring> ids;
    ids.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        ids.push_back(L"setup.pkg" + std::to_wstring(i % 40) + L"-4.0-core$Property" + std::to_wstring(i));
    }
    return ids;
}

void BM_LookupRawMap(benchmark::State& state) {
    const auto ids = MakeIds(static_cast<std::size_t>(state.range(0)));
    std::map<std::wstring, std::wstring> map;
    for (const auto& id : ids) map[id] = L"value";
    for (auto _ : state) {
        for (const auto& id : ids) benchmark::DoNotOptimize(map.find(id)->second);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LookupBasicBank(benchmark::State& state) {
    const auto ids = MakeIds(static_cast<std::size_t>(state.range(0)));
    BasicPropertyBank bank;
    for (const auto& id : ids) bank.setValue(id, L"value");
    for (auto _ : state) {
        for (const auto& id : ids) benchmark::DoNotOptimize(bank.getValue(id));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The value sits in the lowest of three layers, so every read asks all three.
void BM_LookupChainBottomLayer(benchmark::State& state) {
    const auto ids = MakeIds(static_cast<std::size_t>(state.range(0)));
    auto bottom = std::make_shared<BasicPropertyBank>();
    for (const auto& id : ids) bottom->setValue(id, L"value");
    const auto chain = ChainedPropertyBank::Create({bottom, std::make_shared<BasicPropertyBank>()},
                                                   std::make_shared<BasicPropertyBank>());
    for (auto _ : state) {
        for (const auto& id : ids) benchmark::DoNotOptimize(chain->getValue(id));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_LookupRawMap)->Arg(100)->Arg(1000);
BENCHMARK(BM_LookupBasicBank)->Arg(100)->Arg(1000);
BENCHMARK(BM_LookupChainBottomLayer)->Arg(100)->Arg(1000);

}  // namespace

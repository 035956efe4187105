// PropertyBankBench.cpp — reading properties through a basic bank and a three-layer chain,
// beside a plain std::map lookup of the same keys (the reference: no case folding, no copies).
//
// Every id has a value of its own, and each side adds up a checksum of every value it read
// (its length and its last character), checked against the expected sum after the timed loop:
// a read that found nothing, or the wrong property, shows as an error.
#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/ChainedPropertyBank.h>
#include <zavrel/core/properties/Property.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

struct Properties {
    std::vector<std::wstring> ids;
    std::vector<std::wstring> values;
    std::uint64_t checksum = 0;  // of one read of every id
};

std::uint64_t checksumOf(const std::wstring& value) {
    return value.empty() ? 0 : value.size() * 0x10000u + static_cast<std::uint64_t>(value.back());
}

Properties MakeProperties(std::size_t count) {
    Properties made;
    made.ids.reserve(count);
    made.values.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        made.ids.push_back(L"setup.pkg" + std::to_wstring(i % 40) + L"-4.0-core$Property" + std::to_wstring(i));
        made.values.push_back(L"value " + std::to_wstring(i));
        made.checksum += checksumOf(made.values.back());
    }
    return made;
}

// Reads every id once per iteration through `read` (the value of one id) and checks the sum.
template <typename Read>
void ReadAll(benchmark::State& state, const Properties& properties, Read read) {
    std::uint64_t sum = 0;
    for (auto _ : state) {
        for (const auto& id : properties.ids) sum += checksumOf(read(id));
        benchmark::DoNotOptimize(sum);
    }
    if (sum != properties.checksum * static_cast<std::uint64_t>(state.iterations())) {
        state.SkipWithError("a read gave the wrong value");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LookupRawMap(benchmark::State& state) {
    const auto properties = MakeProperties(static_cast<std::size_t>(state.range(0)));
    std::map<std::wstring, std::wstring> map;
    for (std::size_t i = 0; i < properties.ids.size(); ++i) map[properties.ids[i]] = properties.values[i];
    ReadAll(state, properties, [&](const std::wstring& id) -> const std::wstring& { return map.find(id)->second; });
}

void BM_LookupBasicBank(benchmark::State& state) {
    const auto properties = MakeProperties(static_cast<std::size_t>(state.range(0)));
    BasicPropertyBank bank;
    for (std::size_t i = 0; i < properties.ids.size(); ++i) bank.setValue(properties.ids[i], properties.values[i]);
    ReadAll(state, properties, [&](const std::wstring& id) { return bank.getValue(id); });
}

// The value sits in the lowest of three layers, so every read asks all three.
void BM_LookupChainBottomLayer(benchmark::State& state) {
    const auto properties = MakeProperties(static_cast<std::size_t>(state.range(0)));
    auto bottom = std::make_shared<BasicPropertyBank>();
    for (std::size_t i = 0; i < properties.ids.size(); ++i) bottom->setValue(properties.ids[i], properties.values[i]);
    const auto chain = ChainedPropertyBank::Create({bottom, std::make_shared<BasicPropertyBank>()},
                                                   std::make_shared<BasicPropertyBank>());
    ReadAll(state, properties, [&](const std::wstring& id) { return chain->getValue(id); });
}

BENCHMARK(BM_LookupRawMap)->Arg(100)->Arg(1000);
BENCHMARK(BM_LookupBasicBank)->Arg(100)->Arg(1000);
BENCHMARK(BM_LookupChainBottomLayer)->Arg(100)->Arg(1000);

}  // namespace

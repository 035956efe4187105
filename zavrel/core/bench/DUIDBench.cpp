// DUIDBench.cpp — parsing and sorting DU ids, beside the same work on plain wide strings.
#include <zavrel/core/model/RefID.h>
#include <zavrel/core/model/RevisionedID.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

namespace {

// Well-formed revisioned id texts of mixed lengths and case, in shuffled order, so parsing
// logs nothing and sorting has real work to do.
std::vector<std::wstring> MakeIdTexts(std::size_t count) {
    static const std::array<const wchar_t*, 4> kLocales{L"core", L"en-us", L"DE", L"ja"};
    static const std::array<const wchar_t*, 3> kModels{L"32", L"64", L"nu"};
    std::vector<std::wstring> texts;
    texts.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // 7919 shares no factor with 100000, so the package numbers stay distinct up to 100000
        // texts. For i = 13 the number is 102947 % 100000 = 2947, and the text is
        // Setup.Pkg2947.Component-4.1-en-us-64,1.13.
        texts.push_back(L"Setup.Pkg" + std::to_wstring(i * 7919 % 100000) + L".Component-4." + std::to_wstring(i % 3) +
                        L"-" + kLocales[i % kLocales.size()] + L"-" + kModels[i % kModels.size()] + L",1." +
                        std::to_wstring(i % 97));
    }
    // The fixed seed gives each benchmark the same texts in the same order, so their times can be
    // compared.
    std::mt19937 random(42);
    std::shuffle(texts.begin(), texts.end(), random);
    return texts;
}

// Reference parse: find the comma and three dashes and cut the parts, as the id does, without
// defaults, logging or case handling.
std::array<std::wstring, 5> SplitPlain(const std::wstring& text) {
    // The search runs backwards from the comma, so dashes further left stay in the first part.
    // Nothing is checked: the text must hold a comma with three dashes before it.
    // Setup.Pkg0.Component-4.0-core-32,1.0 gives Setup.Pkg0.Component, 4.0, core, 32 and 1.0.
    const auto comma = text.rfind(L',');
    const auto p1 = text.rfind(L'-', comma - 1);
    const auto p2 = text.rfind(L'-', p1 - 1);
    const auto p3 = text.rfind(L'-', p2 - 1);
    return {text.substr(0, p3), text.substr(p3 + 1, p2 - p3 - 1), text.substr(p2 + 1, p1 - p2 - 1),
            text.substr(p1 + 1, comma - p1 - 1), text.substr(comma + 1)};
}

void BM_ParsePlainWString(benchmark::State& state) {
    const auto texts = MakeIdTexts(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        for (const auto& text : texts) {
            auto parts = SplitPlain(text);
            // Without this the compiler could drop the parse, as nothing else uses its result.
            benchmark::DoNotOptimize(parts);
        }
    }
    // Counts ids rather than passes, so the report shows ids per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ParseRevisionedID(benchmark::State& state) {
    const auto texts = MakeIdTexts(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        for (const auto& text : texts) {
            RevisionedID id(text);
            benchmark::DoNotOptimize(id);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ParseRefID(benchmark::State& state) {
    auto texts = MakeIdTexts(static_cast<std::size_t>(state.range(0)));
    // Each text is replaced by the text of its RefID before timing starts, so the loop below times
    // the RefID constructor alone.
    for (auto& text : texts) text = RevisionedID(text).GetRefID().w_str();
    for (auto _ : state) {
        for (const auto& text : texts) {
            RefID id(text);
            benchmark::DoNotOptimize(id);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SortPlainWString(benchmark::State& state) {
    const auto texts = MakeIdTexts(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // Sorting works in place, so each pass needs a fresh shuffled copy; otherwise every pass
        // after the first would sort sorted input. The copy is made with the timer stopped.
        state.PauseTiming();
        auto work = texts;
        state.ResumeTiming();
        std::sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work.data());
        // Makes the compiler treat the sorted memory as read, so the writes of the sort cannot be
        // left out.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SortRevisionedID(benchmark::State& state) {
    std::vector<RevisionedID> ids;
    // All ids are parsed here, once, so the timed part holds only the comparisons and moves of the
    // sort.
    for (const auto& text : MakeIdTexts(static_cast<std::size_t>(state.range(0)))) ids.emplace_back(text);
    for (auto _ : state) {
        state.PauseTiming();
        auto work = ids;
        state.ResumeTiming();
        std::sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_ParsePlainWString)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseRevisionedID)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseRefID)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortPlainWString)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortRevisionedID)->Arg(100000)->Unit(benchmark::kMillisecond);

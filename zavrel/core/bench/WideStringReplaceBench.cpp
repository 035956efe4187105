// WideStringReplaceBench.cpp — wide-string replacement beside POCO's own template on the same
// wide text (the reference), for texts of growing size.
#include <zavrel/core/util/WideStringReplace.h>

#include <Poco/String.h>
#include <benchmark/benchmark.h>

#include <string>

namespace {

// Each line adds 39 characters and one newline, so replacing "\n" by "\r\n" grows 8 lines from 312
// to 320 characters.
std::wstring lines(std::int64_t count) {
    std::wstring text;
    for (std::int64_t i = 0; i < count; ++i) text += L"a line of text with a path C:\\dir\\file\n";
    return text;
}

void BM_PocoReplaceInPlace(benchmark::State& state) {
    const std::wstring text = lines(state.range(0));
    const std::wstring from = L"\n", to = L"\r\n";
    for (auto _ : state) {
        // Replacement changes the text in place, so each iteration needs a fresh copy; a reused
        // one would gain another "\r" per line every time. Both benchmarks time this copy.
        std::wstring copy = text;
        Poco::replaceInPlace(copy, from, to);
        benchmark::DoNotOptimize(copy.data());
    }
}
// Runs with 8, 64, 512, 4096 and 8192 lines.
BENCHMARK(BM_PocoReplaceInPlace)->Range(8, 8 << 10);

void BM_WrapperReplaceInPlace(benchmark::State& state) {
    const std::wstring text = lines(state.range(0));
    const std::wstring from = L"\n", to = L"\r\n";
    for (auto _ : state) {
        std::wstring copy = text;
        PocoWrapper::replaceInPlace(copy, from, to);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_WrapperReplaceInPlace)->Range(8, 8 << 10);

}  // namespace

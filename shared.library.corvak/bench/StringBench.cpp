// StringBench.cpp — the build's general string beside the standard string of the same units
// (std::u16string in the 16-bit build, std::string in the 8-bit build), doing the same work on
// the same texts: copy, compare, find and append on 1 KiB and 1 MiB of units.
#include <corvak/SStringClasses.h>

#include <benchmark/benchmark.h>

#include <clocale>
#include <string>

namespace {

using namespace CORVAK_NAMESPACE;
using StdString = std::basic_string<SLibUnit>;

// Counted in units, not bytes: in the 16-bit build 1,024 units take 2,048 bytes.
constexpr int64_t kSmall = 1 << 10;
constexpr int64_t kLarge = 1 << 20;

// A text of n units, letters cycling, ending in the given tail.
StdString makeText(int64_t n, const StdString& tail = {}) {
    StdString text;
    text.reserve(static_cast<std::size_t>(n));
    // Leaves room for the tail, so the result has n units in all; a tail longer than n would be
    // returned alone. The letters run from a to w, so x, y and the hyphen can come only from a
    // tail.
    for (int64_t i = 0; static_cast<int64_t>(text.size()) + static_cast<int64_t>(tail.size()) < n; ++i)
        text.push_back(static_cast<SLibUnit>('a' + i % 23));
    return text + tail;
}

// Widened one character at a time, because the unit may be 8 or 16 bits. The key has 17 units, and
// its hyphens do not occur in the cycling letters, so it cannot match before the tail.
const StdString& key() {
    static const StdString k = [] {
        StdString s;
        for (char c : std::string("needle-at-the-end"))
            s.push_back(static_cast<SLibUnit>(c));
        return s;
    }();
    return k;
}

void setLocale() { std::setlocale(LC_ALL, "C.UTF-8"); }

// --- copy: a new string object holding the same text ----------------------------------------

void BM_CopyStd(benchmark::State& state) {
    const StdString source = makeText(state.range(0));
    for (auto _ : state) {
        // Allocates and copies all units, since a standard string does not share its buffer.
        StdString copy(source);
        benchmark::DoNotOptimize(copy.data());
        if (copy.size() != source.size())
            state.SkipWithError("copy lost units");
    }
}

void BM_CopyOurs(benchmark::State& state) {
    // Built from a zero-terminated pointer, which loses nothing here because makeText produces no
    // zero units.
    const SLibString source(makeText(state.range(0)).c_str());
    for (auto _ : state) {
        SLibString copy(source);
        benchmark::DoNotOptimize(static_cast<const SLibUnit*>(copy));
        // Comparing sizes is cheap and independent of the length, so the check hardly adds to the
        // copy being measured.
        if (copy.getTotalBytes() != source.getTotalBytes())
            state.SkipWithError("copy lost units");
    }
}

// The copy written once: our string pays for its private buffer here.
void BM_CopyAndWriteStd(benchmark::State& state) {
    const StdString source = makeText(state.range(0));
    for (auto _ : state) {
        StdString copy(source);
        copy[0] = SLibUnit('Z');
        benchmark::DoNotOptimize(copy.data());
    }
}

void BM_CopyAndWriteOurs(benchmark::State& state) {
    const SLibString source(makeText(state.range(0)).c_str());
    for (auto _ : state) {
        SLibString copy(source);
        // The write is what forces the copy to have units of its own; compare BM_CopyOurs, where
        // the copy is only read.
        copy.setAt(0u, SLibChar(SLibUnit('Z')));
        benchmark::DoNotOptimize(static_cast<const SLibUnit*>(copy));
        // The source begins with 'a'. Finding 'Z' there would mean that the write went through to
        // a buffer shared with the copy.
        if (static_cast<const SLibUnit*>(source)[0] == SLibUnit('Z'))
            state.SkipWithError("the source was written");
    }
}

// --- compare: two equal-length texts in separate buffers, differing in the last unit ---------

void BM_CompareStd(benchmark::State& state) {
    const StdString a = makeText(state.range(0), StdString(1, SLibUnit('x')));
    const StdString b = makeText(state.range(0), StdString(1, SLibUnit('y')));
    // A standard string copy has its own buffer, so comparing b with c really reads the units.
    const StdString c = b;
    for (auto _ : state) {
        const int order = a.compare(b);
        const bool equal = (b == c);
        benchmark::DoNotOptimize(order);
        benchmark::DoNotOptimize(equal);
        // x sorts before y, so the order must be negative, and that shows only at the last unit:
        // both comparisons have to go through the whole text.
        if (order >= 0 || !equal)
            state.SkipWithError("wrong comparison");
    }
}

void BM_CompareOurs(benchmark::State& state) {
    // All three are built from separate texts. Had c been copied from b, the two might share a
    // buffer and equality could be settled without reading any units.
    const SLibString a(makeText(state.range(0), StdString(1, SLibUnit('x'))).c_str());
    const SLibString b(makeText(state.range(0), StdString(1, SLibUnit('y'))).c_str());
    const SLibString c(makeText(state.range(0), StdString(1, SLibUnit('y'))).c_str());  // own buffer
    for (auto _ : state) {
        const int order = a.compareFast(b);
        const bool equal = (b == c);
        benchmark::DoNotOptimize(order);
        benchmark::DoNotOptimize(equal);
        if (order >= 0 || !equal)
            state.SkipWithError("wrong comparison");
    }
}

// --- find: a key that first occurs at the end of the text -----------------------------------

void BM_FindStd(benchmark::State& state) {
    const StdString text = makeText(state.range(0), key());
    // The key is the tail, so it starts 17 units before the end: at 1,007 for the small text and
    // 1,048,559 for the large one.
    const std::size_t expected = text.size() - key().size();
    for (auto _ : state) {
        const std::size_t at = text.find(key());
        benchmark::DoNotOptimize(at);
        if (at != expected)
            state.SkipWithError("wrong position");
    }
}

void BM_FindOurs(benchmark::State& state) {
    const StdString raw = makeText(state.range(0), key());
    const SLibString text(raw.c_str());
    // The key is converted once before the loop, so only the search is timed.
    const SLibString needle(key().c_str());
    const std::ptrdiff_t expected = static_cast<std::ptrdiff_t>(raw.size() - key().size());
    for (auto _ : state) {
        const SLibString::iterator at = text.find(needle);
        benchmark::DoNotOptimize(at.cursor());
        // find returns an iterator, so the position is its distance from begin(). The text is
        // plain ASCII, one unit per character, which lets it be compared with an offset counted in
        // units.
        if (at - text.begin() != expected)
            state.SkipWithError("wrong position");
    }
}

// --- append: a text built from 64-unit chunks ----------------------------------------------

void BM_AppendStd(benchmark::State& state) {
    const StdString chunk = makeText(64);
    // 16 chunks for the small text and 16,384 for the large one. The sizes must be multiples of
    // 64, or the length check below would fail.
    const int64_t chunks = state.range(0) / 64;
    for (auto _ : state) {
        // No capacity is reserved, so the cost of growing the buffer is part of the measurement,
        // as it is for our string.
        StdString built;
        for (int64_t i = 0; i < chunks; ++i)
            built += chunk;
        benchmark::DoNotOptimize(built.data());
        if (static_cast<int64_t>(built.size()) != state.range(0))
            state.SkipWithError("wrong length");
    }
}

void BM_AppendOurs(benchmark::State& state) {
    const SLibString chunk(makeText(64).c_str());
    const int64_t chunks = state.range(0) / 64;
    for (auto _ : state) {
        SLibString built;
        for (int64_t i = 0; i < chunks; ++i)
            built += chunk;
        benchmark::DoNotOptimize(static_cast<const SLibUnit*>(built));
        // The byte count includes the terminating zero: 1,024 units make 1,025 × 2 = 2,050 bytes
        // in the 16-bit build and 1,025 in the 8-bit build.
        if (static_cast<int64_t>(built.getTotalBytes()) != (state.range(0) + 1) * int64_t(sizeof(SLibUnit)))
            state.SkipWithError("wrong length");
    }
}

// Initialising this constant runs setLocale before main, and so before any benchmark; the value 0
// itself is not used.
const int kLocaleSet = (setLocale(), 0);

} // namespace

// Each Arg becomes state.range(0) of a separate run, so every operation is reported once per text
// size.
BENCHMARK(BM_CopyStd)->Arg(kSmall)->Arg(kLarge);
BENCHMARK(BM_CopyOurs)->Arg(kSmall)->Arg(kLarge);
BENCHMARK(BM_CopyAndWriteStd)->Arg(kSmall)->Arg(kLarge);
BENCHMARK(BM_CopyAndWriteOurs)->Arg(kSmall)->Arg(kLarge);
BENCHMARK(BM_CompareStd)->Arg(kSmall)->Arg(kLarge);
BENCHMARK(BM_CompareOurs)->Arg(kSmall)->Arg(kLarge);
BENCHMARK(BM_FindStd)->Arg(kSmall)->Arg(kLarge);
BENCHMARK(BM_FindOurs)->Arg(kSmall)->Arg(kLarge);
BENCHMARK(BM_AppendStd)->Arg(kSmall)->Arg(kLarge);
BENCHMARK(BM_AppendOurs)->Arg(kSmall)->Arg(kLarge);

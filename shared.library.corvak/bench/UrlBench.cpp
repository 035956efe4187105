// URL text forms beside their references, on the same 1 MB text (about a million characters of
// query-like text with accented letters): the table-1 encoder and the lenient decoder beside
// POCO's URI::encode / URI::decode over the UTF-8 form, and HTMLEncode beside a plain
// table-driven escape loop. Each side's result is checked once before timing (round trip, or
// equality with the reference).
#include <corvak/CNameValuePairs.h>
#include <corvak/SWebEncode.h>

#include <Poco/URI.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace CORVAK_NAMESPACE;

// Counted in UTF-16 units: 1,048,576. Every benchmark here reports its items with this number,
// also where the text is processed as longer UTF-8, so the rates compare per character.
constexpr size_t kChars = 1024 * 1024;

// The piece repeated to kChars units.
std::u16string repeated(const std::u16string& piece) {
    std::u16string t;
    // The piece must not be empty, or this loop would never end.
    while (t.size() < kChars)
        t += piece;
    // The cut may fall anywhere in the piece. The texts below contain no surrogate pairs, so no
    // character is split.
    t.resize(kChars);
    return t;
}

// The percent sign before "&" starts no valid escape, so the round trip holds only if the encoder
// escapes it too.
std::u16string queryText() { return repeated(u"name=Gr\u00fc\u00dfe aus K\u00f6ln&path=/a/b c.txt;rate=50%&id=42 "); }
// Contains all five characters that htmlEscapeTable replaces, besides plain and accented text that
// must pass unchanged.
std::u16string htmlText() { return repeated(u"<a href=\"x?a=1&b='2'\">Gr\u00fc\u00dfe & caf\u00e9</a> plain words here; "); }

std::string utf8Of(const std::u16string& text) {
    const CUTFConverter utf8{SWCharString(text.c_str())};
    // The converter's length includes the terminating null, which is left out here. The bytes are
    // copied because the converter is gone after the return.
    return std::string(reinterpret_cast<const char*>(utf8.getBuffer()), utf8.getLength() - 1);
}

// Every character RFC 3986 reserves, so POCO escapes what table 1 escapes among ASCII.
const std::string kReserved = "!#$&'()*+,/:;=?@[]";

void BM_URLStrEncodeOurs(benchmark::State& state) {
    const SWCharString text(queryText().c_str());
    // The check runs before the timing; an error set here also keeps the loop below from running.
    if (!(CNameValuePairs::URLStrDecode(CNameValuePairs::URLStrEncode(text)) == text))
        state.SkipWithError("round trip failed");
    for (auto _ : state) {
        // The result is created and destroyed in each iteration, so its allocation is part of the
        // measured time, as on the POCO side.
        SWCharString encoded = CNameValuePairs::URLStrEncode(text);
        benchmark::DoNotOptimize(encoded.getNChars());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kChars));
}

void BM_URLEncodePoco(benchmark::State& state) {
    const std::string text = utf8Of(queryText());
    std::string check, back;
    Poco::URI::encode(text, kReserved, check);
    Poco::URI::decode(check, back);
    if (back != text)
        state.SkipWithError("round trip failed");
    for (auto _ : state) {
        // URI::encode appends to its output, so every iteration needs a fresh string; a reused one
        // would keep growing.
        std::string encoded;
        Poco::URI::encode(text, kReserved, encoded);
        benchmark::DoNotOptimize(encoded.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kChars));
}

void BM_URLStrDecodeOurs(benchmark::State& state) {
    const SWCharString text(queryText().c_str());
    // Encoded once outside the timing, so only the decoding is measured.
    const SWCharString encoded = CNameValuePairs::URLStrEncode(text);
    if (!(CNameValuePairs::URLStrDecode(encoded) == text))
        state.SkipWithError("round trip failed");
    for (auto _ : state) {
        SWCharString decoded = CNameValuePairs::URLStrDecode(encoded);
        benchmark::DoNotOptimize(decoded.getNChars());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kChars));
}

void BM_URLDecodePoco(benchmark::State& state) {
    const std::string text = utf8Of(queryText());
    std::string encoded;
    Poco::URI::encode(text, kReserved, encoded);
    std::string check;
    // The last argument makes "+" decode to a space. POCO writes spaces as %20 and kReserved has
    // the plus escaped, so the encoded text contains no "+" to convert.
    Poco::URI::decode(encoded, check, true);
    if (check != text)
        state.SkipWithError("round trip failed");
    for (auto _ : state) {
        std::string decoded;
        Poco::URI::decode(encoded, decoded, true);
        benchmark::DoNotOptimize(decoded.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kChars));
}

// The reference: one replacement text per ASCII unit, looked up in a table.
std::u16string htmlEscapeTable(const std::u16string& text) {
    // Built on the first call and kept; entries without a replacement stay null, meaning that the
    // unit is copied as it is.
    static const char16_t* const* table = [] {
        static const char16_t* entries[128] = {};
        entries['"'] = u"&quot;";
        entries['\''] = u"&#39;";
        entries['<'] = u"&lt;";
        entries['>'] = u"&gt;";
        entries['&'] = u"&amp;";
        return entries;
    }();
    std::u16string out;
    // Leaves little room for growth, so a text with many escapes makes the string reallocate while
    // it is filled; "&" alone grows from one unit to five.
    out.reserve(text.size() + 16);
    for (const char16_t c : text) {
        // The range test has to come first, as the table ends at 127. A unit such as U+00FC (252)
        // is copied without a lookup.
        if (c < 128 && table[c] != nullptr)
            out += table[c];
        else
            out.push_back(c);
    }
    return out;
}

void BM_HTMLEncodeOurs(benchmark::State& state) {
    const std::u16string raw = htmlText();
#if defined(CORVAK_WIDE_UNITS)
    const SLibString text(raw.c_str());
    // The comparison is made in builds with wide units, where both results are UTF-16; the other
    // build encodes the UTF-8 form.
    if (std::u16string(static_cast<const char16_t*>(SWebEncode::HTMLEncode(text))) != htmlEscapeTable(raw))
        state.SkipWithError("differs from the reference");
#else
    const SLibString text(utf8Of(raw).c_str());
#endif
    for (auto _ : state) {
        SLibString encoded = SWebEncode::HTMLEncode(text);
        benchmark::DoNotOptimize(encoded.isEmpty());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kChars));
}

void BM_HTMLEncodeTableLoop(benchmark::State& state) {
    const std::u16string text = htmlText();
    for (auto _ : state) {
        std::u16string encoded = htmlEscapeTable(text);
        benchmark::DoNotOptimize(encoded.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kChars));
}

} // namespace

// Each library function is registered directly before its reference, so the two results stand
// together in the report.
BENCHMARK(BM_URLStrEncodeOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_URLEncodePoco)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_URLStrDecodeOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_URLDecodePoco)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HTMLEncodeOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HTMLEncodeTableLoop)->Unit(benchmark::kMillisecond);

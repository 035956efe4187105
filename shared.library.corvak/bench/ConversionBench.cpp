// Conversions beside the references: UTF-16 <-> UTF-8 and UTF-16 -> code pages 1252 and 932
// beside raw ICU on 1 MB texts (both sides allocate their output and check the result),
// integer formatting beside std::to_chars, byte-buffer appends with and without a growth hint.
#include <corvak/CodeSets.h>
#include <corvak/NeutralString.h>
#include <corvak/SSimpleBuffer.h>

#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <charconv>
#include <memory>
#include <string>

namespace {

using namespace CORVAK_NAMESPACE;

constexpr size_t kUnits = 512 * 1024;  // 1 MB of UTF-16

std::u16string mixedText() {
    // Latin text with accented letters: every unit also exists in code page 1252.
    const std::u16string piece = u"Grüße aus Köln, café crème; ";
    std::u16string t;
    // The loop overshoots and resize cuts the text to exactly 524288 units, possibly inside a
    // piece. That does no harm because every character here is a single UTF-16 unit, so no
    // surrogate pair can be split.
    while (t.size() < kUnits)
        t += piece;
    t.resize(kUnits);
    return t;
}

// Mixes Japanese characters with ASCII letters and digits, so the code page 932 output holds both
// double-byte and single-byte characters. All characters are single UTF-16 units, so the cut to
// length is harmless here too.
std::u16string japaneseText() {
    const std::u16string piece = u"日本語のテキストと漢字、ひらがな。ABC123";
    std::u16string t;
    while (t.size() < kUnits)
        t += piece;
    t.resize(kUnits);
    return t;
}

void BM_Utf16ToUtf8Ours(benchmark::State& state) {
    const std::u16string text = mixedText();
    const SUmbString s(text.c_str());
    for (auto _ : state) {
        // A new buffer in each iteration makes the allocation part of the time, as on the ICU
        // side.
        SSimpleBuffer out;
        if (!CUTFConverter::UTF16ToUTF8(s, out))
            state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(out.getNBytes());
    }
    // The rate counts UTF-16 input bytes, two per unit, while the opposite direction counts UTF-8
    // bytes; compare rates only within one direction.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size() * 2));
}

void BM_Utf16ToUtf8Icu(benchmark::State& state) {
    const std::u16string text = mixedText();
    for (auto _ : state) {
        // One UTF-16 unit needs at most three bytes in UTF-8, so four per unit plus four always
        // suffice, terminator included.
        const int32_t capacity = static_cast<int32_t>(text.size() * 4 + 4);
        // new char[] leaves the memory uninitialized; std::make_unique<char[]> would fill it with
        // zeros and add that to the time.
        std::unique_ptr<char[]> out(new char[static_cast<size_t>(capacity)]);
        int32_t length = 0;
        UErrorCode error = U_ZERO_ERROR;
        // The length is one more than the text, so the terminating NUL is converted as data and is
        // counted in the result.
        u_strToUTF8(out.get(), capacity, &length, text.data(), static_cast<int32_t>(text.size()) + 1, &error);
        if (U_FAILURE(error))
            state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size() * 2));
}

// Converts without the NUL, unlike the benchmark above, and shrinks the string to the length ICU
// reports, so size() is the exact number of UTF-8 bytes.
std::string utf8Of(const std::u16string& text) {
    std::string out(text.size() * 4 + 4, '\0');
    int32_t length = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, text.data(), static_cast<int32_t>(text.size()),
                &error);
    out.resize(static_cast<size_t>(length));
    return out;
}

void BM_Utf8ToUtf16Ours(benchmark::State& state) {
    const std::string utf8 = utf8Of(mixedText());
    for (auto _ : state) {
        SUmbString out;
        if (!CUTFConverter::UTF8ToUTF16(reinterpret_cast<const unsigned char*>(utf8.c_str()), out))
            state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(static_cast<const char16_t*>(out));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(utf8.size()));
}

void BM_Utf8ToUtf16Icu(benchmark::State& state) {
    const std::string utf8 = utf8Of(mixedText());
    for (auto _ : state) {
        // The same work as ours: measure the length, allocate, convert.
        const size_t n = std::strlen(utf8.c_str());
        // UTF-8 never decodes to more UTF-16 units than it has bytes, so n units and one for the
        // NUL are enough.
        const int32_t capacity = static_cast<int32_t>(n + 1);
        std::unique_ptr<UChar[]> out(new UChar[static_cast<size_t>(capacity)]);
        int32_t length = 0;
        UErrorCode error = U_ZERO_ERROR;
        u_strFromUTF8(out.get(), capacity, &length, utf8.c_str(), static_cast<int32_t>(n), &error);
        if (U_FAILURE(error))
            state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(utf8.size()));
}

// The code-page pair starts from the text as each build holds it: 16-bit units in the 16-bit
// build (ICU's ucnv_fromUChars), UTF-8 bytes in the 8-bit build, whose strings are in the locale
// encoding, C.UTF-8 here (ICU's ucnv_convert from UTF-8, what a user holding such text calls).
// Both sides open the converter each time, allocate the output and convert; the bytes of both
// are compared once before timing.
std::u16string codePageText(MBCSCodesetConverter::ExplicitCodeset cs) {
    // Each text must be fully representable in its code page, otherwise substitution characters
    // would enter the comparison. A further code set needs a matching text here and a name in
    // codePageName.
    return cs == MBCSCodesetConverter::CP932 ? japaneseText() : mixedText();
}
const char* codePageName(MBCSCodesetConverter::ExplicitCodeset cs) {
    return cs == MBCSCodesetConverter::CP932 ? "windows-932" : "windows-1252";
}

// ICU's bytes of the text in the code page (without a NUL), or empty on failure.
std::string icuCodePage(const std::u16string& text, const std::string& utf8, const char* name) {
    const int32_t capacity = static_cast<int32_t>(text.size() * 4 + 1);
    std::unique_ptr<char[]> out(new char[static_cast<size_t>(capacity)]);
    UErrorCode error = U_ZERO_ERROR;
#if defined(CORVAK_WIDE_UNITS)
    (void)utf8;
    // If the converter cannot be opened, error is set and the following ICU calls do nothing, so
    // one check at the end covers all steps.
    UConverter* c = ucnv_open(name, &error);
    const int32_t n = ucnv_fromUChars(c, out.get(), capacity, text.data(), static_cast<int32_t>(text.size()), &error);
    ucnv_close(c);
#else
    (void)text;
    const int32_t n =
        ucnv_convert(name, "UTF-8", out.get(), capacity, utf8.data(), static_cast<int32_t>(utf8.size()), &error);
#endif
    // The count is used only on success. The input is never empty, so an empty string clearly
    // means failure to the caller.
    return U_FAILURE(error) ? std::string() : std::string(out.get(), static_cast<size_t>(n));
}

// Converts once before the loop and compares the bytes with ICU's; on a difference the benchmark
// is skipped without timing anything. Inside the loop only a cheap plausibility test remains.
template <MBCSCodesetConverter::ExplicitCodeset cs>
void BM_CodePageOurs(benchmark::State& state) {
    const std::u16string text = codePageText(cs);
    const std::string utf8 = utf8Of(text);
#if defined(CORVAK_WIDE_UNITS)
    const SLibString s(text.c_str());
#else
    const SLibString s(utf8.c_str());
#endif
    const std::string expected = icuCodePage(text, utf8, codePageName(cs));
    {
        const SSimpleBuffer out = MBCSCodesetConverter::TToExplicitCodeset(s, cs);
        // The buffer's size includes a terminating NUL byte that ICU's result lacks, so one is
        // subtracted. The test for zero keeps an empty buffer from wrapping to a huge unsigned
        // length.
        const std::string got(static_cast<const char*>(static_cast<const void*>(static_cast<const unsigned char*>(out))),
                              out.getNBytes() > 0 ? out.getNBytes() - 1 : 0);
        // An empty expectation means that ICU failed; without this test an empty result on our
        // side would count as equal.
        if (expected.empty() || got != expected)
            return state.SkipWithError("our bytes differ from ICU's");
    }
    for (auto _ : state) {
        SSimpleBuffer out = MBCSCodesetConverter::TToExplicitCodeset(s, cs);
        // A 10-byte result starting with '?' is taken as a failure. The converted text has at
        // least one byte for each of its 524288 characters, so a real result cannot match.
        if (out.getNBytes() == 10 && static_cast<const unsigned char*>(out)[0] == '?')
            state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(out.getNBytes());
    }
    // Counts the UTF-16 size even when the input is held as UTF-8, so the rates of both builds and
    // both sides share one basis.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size() * 2));
}

template <MBCSCodesetConverter::ExplicitCodeset cs>
void BM_CodePageIcu(benchmark::State& state) {
    const std::u16string text = codePageText(cs);
    const std::string utf8 = utf8Of(text);
    const char* name = codePageName(cs);
    for (auto _ : state) {
        UErrorCode error = U_ZERO_ERROR;
        const int32_t capacity = static_cast<int32_t>(text.size() * 4 + 1);
        std::unique_ptr<char[]> out(new char[static_cast<size_t>(capacity)]);
#if defined(CORVAK_WIDE_UNITS)
        UConverter* c = ucnv_open(name, &error);
        const int32_t n =
            ucnv_fromUChars(c, out.get(), capacity, text.data(), static_cast<int32_t>(text.size()), &error);
        ucnv_close(c);
#else
        const int32_t n =
            ucnv_convert(name, "UTF-8", out.get(), capacity, utf8.data(), static_cast<int32_t>(utf8.size()), &error);
#endif
        if (U_FAILURE(error))
            state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size() * 2));
}

void BM_FormatIntegerOurs(benchmark::State& state) {
    char out[kIntegerTextUnits];
    long long v = -1234567890123LL;
    for (auto _ : state) {
        const long n = StringConvFromInteger(out, v, 10);
        benchmark::DoNotOptimize(n);
        // The value changes in each iteration, so the compiler cannot compute the text once and
        // reuse it. The std benchmark uses the same start and step and therefore formats the same
        // numbers.
        v += 7;
    }
}

void BM_FormatIntegerStd(benchmark::State& state) {
    char out[kIntegerTextUnits];
    long long v = -1234567890123LL;
    for (auto _ : state) {
        // to_chars writes no terminator, so one place is held back and the NUL is stored at r.ptr
        // afterwards.
        const auto r = std::to_chars(out, out + sizeof out - 1, v, 10);
        *r.ptr = 0;
        benchmark::DoNotOptimize(r.ptr);
        v += 7;
    }
}

void BM_FormatRealOurs(benchmark::State& state) {
    double v = 1234.5678;
    for (auto _ : state) {
        SAsciiString s = NeutralString::FromNumberToAscii(v);
        benchmark::DoNotOptimize(static_cast<const char*>(s));
        v += 0.25;
    }
}

void BM_FormatRealStd(benchmark::State& state) {
    double v = 1234.5678;
    char out[64];
    for (auto _ : state) {
        // Fixed notation with up to 15 significant digits, as the short format writes.
        const auto r = std::to_chars(out, out + sizeof out - 1, v, std::chars_format::general, 15);
        *r.ptr = 0;
        // FromNumberToAscii returns a string object, so this side builds one too; otherwise only
        // our side would pay for it.
        SAsciiString s(out);
        benchmark::DoNotOptimize(static_cast<const char*>(s));
        v += 0.25;
    }
}

// The first argument is the number of 16-byte appends, the second switches the growth hint on. The
// buffer starts empty in each iteration, so all of its growth is measured.
void BM_BufferAppend(benchmark::State& state) {
    const unsigned count = static_cast<unsigned>(state.range(0));
    const bool hinted = state.range(1) != 0;
    const unsigned char piece[16] = {};
    for (auto _ : state) {
        SSimpleBuffer b;
        for (unsigned i = 0; i < count; ++i)
            b.append(piece, sizeof piece, hinted ? 64 * 1024 : SSimpleBuffer::kNoGrowth);
        // 4000 pieces make 64000 bytes, just below the 65536 passed as hint, so even the larger
        // run stays within one hinted step's size.
        if (b.getNBytes() != count * sizeof piece)
            state.SkipWithError("wrong size");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

} // namespace

BENCHMARK(BM_Utf16ToUtf8Ours);
BENCHMARK(BM_Utf16ToUtf8Icu);
BENCHMARK(BM_Utf8ToUtf16Ours);
BENCHMARK(BM_Utf8ToUtf16Icu);
BENCHMARK_TEMPLATE(BM_CodePageOurs, MBCSCodesetConverter::CP1252);
BENCHMARK_TEMPLATE(BM_CodePageIcu, MBCSCodesetConverter::CP1252);
BENCHMARK_TEMPLATE(BM_CodePageOurs, MBCSCodesetConverter::CP932);
BENCHMARK_TEMPLATE(BM_CodePageIcu, MBCSCodesetConverter::CP932);
BENCHMARK(BM_FormatIntegerOurs);
BENCHMARK(BM_FormatIntegerStd);
BENCHMARK(BM_FormatRealOurs);
BENCHMARK(BM_FormatRealStd);
// Each pair is {appends, hinted}. Running 1000 and 4000 with both settings shows whether the cost
// per append rises with the size of the buffer.
BENCHMARK(BM_BufferAppend)->Args({1000, 0})->Args({4000, 0})->Args({1000, 1})->Args({4000, 1});

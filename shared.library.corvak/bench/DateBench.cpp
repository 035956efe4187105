// Formatting and parsing 100,000 time stamps with the pattern "yyyy-MM-dd HH:mm:ss.SSS" in UTC,
// beside ICU's SimpleDateFormat on the same pattern, zone and instants; both sides check their
// results.
#include <corvak/SDateTime.h>

#include <benchmark/benchmark.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace CORVAK_NAMESPACE;

constexpr int kStamps = 100000;
constexpr int64_t kUnixDay = 2440587;  // day number of 1970-01-01

#if defined(CORVAK_WIDE_UNITS)
// Adjacent literals are joined and take the prefix of the first, so the whole text becomes a
// char16_t literal.
#define DT(text) u"" text
#else
#define DT(text) text
#endif

// The stamps lie about 11.4 days apart and the modulus keeps them from 0 to below 4000000000000.
// Stamp 2430 is computed as 4000000000030 and stored as 30.
std::vector<int64_t> instants() {
    std::vector<int64_t> out;
    int64_t ms = 1600000000000;
    for (int i = 0; i < kStamps; ++i, ms += 987654321)
        out.push_back(ms % 4000000000000);
    return out;
}

// Division and remainder split day and time correctly only for values from 0 up, which instants()
// guarantees. 1600000000000 gives day 18518 after the epoch and 44800000 ms, which is 12:26:40.
SDateTime fromUnixMs(int64_t ms) {
    return SDateTime(SDate(static_cast<int32_t>(kUnixDay + ms / 86400000), true), static_cast<int32_t>(ms % 86400000));
}

void BM_SDateTimeFormatParse(benchmark::State& state) {
    const std::vector<int64_t> at = instants();
    const SLibString pattern(DT("yyyy-MM-dd HH:mm:ss.SSS"));
    const STimeZone& utc = STimeZone::TZ_UTC();
    for (auto _ : state) {
        for (const int64_t ms : at) {
            const SDateTime t = fromUnixMs(ms);
            const SLibString text = t.Format(pattern, utc);
            SDateTime back;
            // The pattern includes milliseconds, so nothing is lost in the text and the parsed
            // value must be equal.
            if (!StringToDate(text, back, utc) || back != t)
                state.SkipWithError("round trip failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * kStamps);
}
BENCHMARK(BM_SDateTimeFormatParse)->Unit(benchmark::kMillisecond);

void BM_IcuFormatParse(benchmark::State& state) {
    const std::vector<int64_t> at = instants();
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString(u"yyyy-MM-dd HH:mm:ss.SSS"), icu::Locale::getRoot(), status);
    // The format takes ownership of the zone, so it must not be deleted here. Without this call
    // the machine's default zone would apply.
    format.adoptTimeZone(icu::TimeZone::createTimeZone(u"UTC"));
    if (U_FAILURE(status)) {
        state.SkipWithError("no format");
        return;
    }
    for (auto _ : state) {
        for (const int64_t ms : at) {
            icu::UnicodeString text;
            format.format(static_cast<UDate>(ms), text);
            UErrorCode parseStatus = U_ZERO_ERROR;
            const UDate back = format.parse(text, parseStatus);
            // UDate is a double counting milliseconds; values of this size are exact in it, so
            // comparing for equality is sound.
            if (U_FAILURE(parseStatus) || static_cast<int64_t>(back) != ms)
                state.SkipWithError("round trip failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * kStamps);
}
BENCHMARK(BM_IcuFormatParse)->Unit(benchmark::kMillisecond);

} // namespace

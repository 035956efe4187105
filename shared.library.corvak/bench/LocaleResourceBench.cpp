// A number and a date formatted through the kept locale formatters beside ICU's NumberFormat and
// DateFormat kept by the caller; a resource string read through SResString from the English
// language module beside a std::unordered_map lookup. Both sides produce the same text, which
// is checked before timing.
#include <corvak/SLocale.h>
#include <corvak/SResManager.h>

#include "TempSystemRoot.h"

#include <platform/Registry.h>

#include <benchmark/benchmark.h>
#include <unicode/datefmt.h>
#include <unicode/decimfmt.h>
#include <unicode/gregocal.h>
#include <unicode/numfmt.h>
#include <unicode/timezone.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>

namespace {

using namespace CORVAK_NAMESPACE;

// Copies up to the first zero unit, since only a pointer is passed; the texts compared here hold
// no zero inside.
std::u16string u(const SWCharString& s) { return std::u16string(static_cast<const char16_t*>(s)); }
// Takes the length from the string itself, because getBuffer() does not promise a terminating
// zero.
std::u16string u(const icu::UnicodeString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.getBuffer()), static_cast<std::size_t>(s.length()));
}

// Initialize and UnInitialize bracket the whole run. The framework may call this function several
// times while it settles the iteration count, so each call has to leave the locale state as it
// found it.
void BM_LocaleNumber(benchmark::State& state) {
    SLocale::Initialize();
    SWCharString out;
    SStringConvByLocale::ToString(1234.57, 1033, out, 2);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> icu(icu::NumberFormat::createInstance(icu::Locale("en", "US"), status));
    // ICU's default for en_US drops trailing zeros. A minimum of three digits turns 1234.57 into
    // 1,234.570, and the check below holds the library's text for the argument 2 to exactly that.
    icu->setMinimumFractionDigits(3);
    icu::UnicodeString reference;
    icu->format(1234.57, reference);
    // An error set before the loop makes the framework run no iterations, so two formatters that
    // disagree are never timed against each other.
    if (u(out) != u(reference))
        state.SkipWithError("different texts");
    double value = 1234.57;
    for (auto _ : state) {
        SStringConvByLocale::ToString(value, 1033, out, 2);
        benchmark::DoNotOptimize(out);
    }
    SLocale::UnInitialize();
}

void BM_IcuNumber(benchmark::State& state) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> icu(icu::NumberFormat::createInstance(icu::Locale("en", "US"), status));
    icu->setMinimumFractionDigits(3);
    icu::UnicodeString text;
    double value = 1234.57;
    for (auto _ : state) {
        // format() appends to the string it is given; without the remove() the text would grow by
        // one number per iteration and the timing with it.
        text.remove();
        icu->format(value, text);
        benchmark::DoNotOptimize(text);
    }
}

void BM_LocaleDate(benchmark::State& state) {
    SLocale::Initialize();
    // SDate counts months from 1, so this is 5 March, the same day as the instant and the calendar
    // fields used on the ICU side.
    const SDate date(2024, 3, 5);
    SWCharString out = SLocale::FormatDate(1033, date);
    std::unique_ptr<icu::DateFormat> icu(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, icu::Locale("en", "US")));
    // adoptTimeZone takes ownership of its argument, while getGMT() returns a zone that ICU keeps,
    // hence the clone. GMT is needed because the reference instant is midnight UTC, which a zone
    // west of Greenwich would print as 4 March.
    icu->adoptTimeZone(icu::TimeZone::getGMT()->clone());
    icu::UnicodeString reference;
    icu->format(1709596800000.0, reference);  // 2024-03-05 00:00 UTC
    if (u(out) != u(reference))
        state.SkipWithError("different texts");
    for (auto _ : state) {
        // The result is assigned to the same object each time, so the cost of handing out a string
        // is part of the figure.
        out = SLocale::FormatDate(1033, date);
        benchmark::DoNotOptimize(out);
    }
    SLocale::UnInitialize();
}

void BM_IcuDate(benchmark::State& state) {
    std::unique_ptr<icu::DateFormat> icu(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, icu::Locale("en", "US")));
    icu->adoptTimeZone(icu::TimeZone::getGMT()->clone());
    // The same work as the library: the date's fields set on a calendar, then formatted.
    UErrorCode status = U_ZERO_ERROR;
    // The calendar adopts its own clone of GMT. It must agree with the formatter's zone, or
    // midnight set here would be another moment, possibly another day, when formatted.
    icu::GregorianCalendar calendar(icu::TimeZone::getGMT()->clone(), icu::Locale::getRoot(), status);
    icu::UnicodeString text;
    for (auto _ : state) {
        // clear() drops the fields and time left from before, including the milliseconds, which
        // the six-argument set() does not touch.
        calendar.clear();
        // ICU counts months from 0, so 2 is March.
        calendar.set(2024, 2, 5, 0, 0, 0);
        text.remove();
        icu->format(calendar.getTime(status), text);
        benchmark::DoNotOptimize(text);
    }
}

// For reference only: the kept formatter given the instant itself (no fields to turn into one).
void BM_IcuDateInstantOnly(benchmark::State& state) {
    std::unique_ptr<icu::DateFormat> icu(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, icu::Locale("en", "US")));
    icu->adoptTimeZone(icu::TimeZone::getGMT()->clone());
    icu::UnicodeString text;
    for (auto _ : state) {
        text.remove();
        // Milliseconds since 1970: 19,787 days of 86,400,000 ms each, which is the start of 5
        // March 2024 in UTC.
        icu->format(1709596800000.0, text);
        benchmark::DoNotOptimize(text);
    }
}

// Sets up a system root holding the English module for the life of one benchmark. The root is a
// member, so it exists before the constructor body and is destroyed only after the destructor has
// called Terminate.
struct LanguageModules {
    testsupport::TempSystemRoot root;
    LanguageModules() {
        const auto bin = root.path() / "drives" / "c" / "bin";
        std::filesystem::create_directories(bin);
        std::filesystem::copy_file(std::filesystem::path(CORVAK_LANGUAGE_MODULE_DIR) / "libZumbel140_en.so",
                                   bin / "libZumbel140_en.so");
        // BINDIR names C:\bin, which is the host directory drives/c/bin filled above. The module
        // and this value are both in place before SResManager::Initialize runs.
        platform::registry::Value v;
        v.text = L"C:\\bin";
        (void)platform::registry::writeValue(platform::registry::Hive::LocalMachine,
                                             L"Software\\Quenex Vormil\\Suite Yarvel 4.0\\Shared", L"BINDIR", v);
        SResManager::Initialize();
        SLocale::SetCurrentThreadLocale(1033);
    }
    ~LanguageModules() { SResManager::Terminate(); }
};

void BM_SResStringLookup(benchmark::State& state) {
    // Declared before the text, so the string is destroyed first and Terminate runs last.
    LanguageModules modules;
    SWCharString text = SResString(46183u);
    // The placeholder %1 is expected as it stands: this is the raw resource text with nothing
    // filled in.
    if (u(text) != u"Unable to load %1")
        state.SkipWithError("string not found");
    for (auto _ : state) {
        text = SResString(46183u);
        benchmark::DoNotOptimize(text);
    }
}

void BM_UnorderedMapLookup(benchmark::State& state) {
    std::unordered_map<unsigned, std::u16string> table;
    for (unsigned id = 46000; id < 46200; ++id)
        table.emplace(id, u"text");
    // The loop has already stored 46000 to 46199, so this replaces the value of an existing entry
    // and the table stays at 200 entries.
    table[46183] = u"Unable to load %1";
    SWCharString text;
    for (auto _ : state) {
        // The key is known to be present, so find() is dereferenced without a test against end().
        // The result is built as an SWCharString so that both benchmarks end with the same kind of
        // object.
        text = SWCharString(table.find(46183)->second.c_str());
        benchmark::DoNotOptimize(text);
    }
}

BENCHMARK(BM_LocaleNumber);
BENCHMARK(BM_IcuNumber);
BENCHMARK(BM_LocaleDate);
BENCHMARK(BM_IcuDate);
BENCHMARK(BM_IcuDateInstantOnly);
BENCHMARK(BM_SResStringLookup);
BENCHMARK(BM_UnorderedMapLookup);

} // namespace

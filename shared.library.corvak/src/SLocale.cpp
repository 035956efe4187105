/*
 * Converts between locale numbers and language tags, and asks ICU how a locale writes numbers,
 * dates and times. A locale number holds a primary language in its low 10 bits and a sublanguage
 * in the next 6, both looked up in a table that is parsed once from text rows. Number and date
 * functions resolve 0 to the thread's locale and then borrow an ICU formatter through NumberUse or
 * DateUse. From the first Initialize to the last UnInitialize shared maps keep these formatters
 * and threads clone from them; outside that span a formatter is built for each use.
 */
#include <corvak/SLocale.h>

#include "LanguageTable.h"
#include "LocaleInternal.h"
#include "LibAssert.h"
#include "WideText.h"

#include <unicode/calendar.h>
#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/fieldpos.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uclean.h>

#include <atomic>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace CORVAK_NAMESPACE {

namespace {

using detail::kLanguageRows;
using detail::u16Of;
using detail::wcharOf;
using detail::wcharOfAscii;

// ---- the language table ----

struct Region {
    std::string code;
    unsigned lcid;
};
// One table row. The value is what a tag gets when it names the language without a known region. A
// position in sublanguages is the sublanguage number from bits 10 to 15 of an LCID, so the order
// of the words matters.
struct Language {
    std::string code;
    unsigned value;
    std::vector<std::string> sublanguages;
    std::vector<Region> regions;
};
struct Table {
    std::vector<Language> languages;
    int byPrimary[120];
};

// Builds the table at the first call; concurrent first callers wait for that one build. It does
// not change afterwards, so pointers into it, such as those from languageOfPrimary, stay valid.
const Table& table() {
    static const Table t = [] {
        Table out{};
        for (int& i : out.byPrimary)
            i = -1;
        for (const auto& row : kLanguageRows) {
            Language lang{row.code, row.value, {}, {}};
            std::string word;
            // Splits the words at blanks and flushes the last one at the terminator, which is why
            // the end is tested inside the loop. Doubled blanks add no entry, so they cannot keep
            // a sublanguage number free.
            for (const char* p = row.sublanguages;; ++p) {
                if (*p == ' ' || *p == '\0') {
                    if (!word.empty())
                        lang.sublanguages.push_back(word);
                    word.clear();
                    if (*p == '\0')
                        break;
                } else {
                    word.push_back(*p);
                }
            }
            // Reads items of the form CODE=number parted by single blanks: AT=3079 gives code AT
            // and lcid 3079. Each item must contain an equals sign, since both halves are found
            // from its position.
            for (const char* p = row.regions; *p;) {
                const char* eq = std::strchr(p, '=');
                Region r{std::string(p, eq), static_cast<unsigned>(std::strtoul(eq + 1, nullptr, 10))};
                lang.regions.push_back(r);
                p = std::strchr(eq, ' ');
                if (p == nullptr)
                    break;
                ++p;
            }
            const int index = static_cast<int>(out.languages.size());
            // The ids are decimal numbers parted by commas, so 9,10 would point two slots at the
            // same language. The text may hold digits and commas only, because strtoul has to move
            // forward for the loop to end. Ids of 120 and above are dropped, and a later row that
            // repeats an id takes over the slot.
            for (const char* p = row.primaryIds; *p;) {
                char* end = nullptr;
                const unsigned long id = std::strtoul(p, &end, 10);
                if (id < 120)
                    out.byPrimary[id] = index;
                p = *end == ',' ? end + 1 : end;
            }
            out.languages.push_back(std::move(lang));
        }
        return out;
    }();
    return t;
}

// Null means either a number beyond the array or a slot that no row claimed. Callers choose their
// own fallback: tagOf uses en-US, LCIDToLanguageId the user's language.
const Language* languageOfPrimary(unsigned primary) {
    if (primary >= 120)
        return nullptr;
    const int i = table().byPrimary[primary];
    return i < 0 ? nullptr : &table().languages[static_cast<std::size_t>(i)];
}

std::string lowerAscii(std::string s) {
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string asciiOf(const SWCharString& s) {
    std::string out;
    for (const char16_t* p = s; *p; ++p)
        out.push_back(*p < 128 ? static_cast<char>(*p) : '?');
    return out;
}

std::string tagOf(LCID lcid, bool underscore);

// ---- thread locale ----

thread_local LCID t_threadLocale = 0;

// ---- ICU formatters per (kind, LCID) ----

std::mutex g_initLock;
int g_initCount = 0;

template <class Format>
struct FormatterCache {
    std::mutex lock;
    // Written under the lock but first read without it, as a quick test. formatter repeats the
    // test after locking, because UnInitialize may have run in between.
    std::atomic<bool> present{false};
    std::map<std::pair<int, LCID>, std::unique_ptr<Format>> map;
    // Raised whenever the map is cleared. It starts at 1 while a thread's own record starts at 0,
    // so a thread's first use counts as out of date and begins with empty copies.
    std::atomic<uint64_t> generation{1};
};

FormatterCache<icu::DecimalFormat> g_numbers;
FormatterCache<icu::SimpleDateFormat> g_dates;

// Gives ICU a two-letter language and the country cut from the tag: de-AT becomes de and AT. A tag
// without a country, such as de, passes the language code as the country too.
icu::Locale icuLocaleOf(LCID lcid) {
    const std::string tag = tagOf(lcid, false);
    const std::string language = tag.substr(0, 2);
    const std::string country = tag.size() >= 4 ? tag.substr(3) : language;
    return icu::Locale(language.c_str(), country.c_str());
}

// Kind 0 is a plain number, 1 a currency amount. The result is null, after a report, for another
// kind, an ICU failure or a format that is not a DecimalFormat.
std::unique_ptr<icu::DecimalFormat> createNumber(int kind, LCID lcid) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> f;
    if (kind == 0)
        f.reset(icu::NumberFormat::createInstance(icuLocaleOf(lcid), status));
    else if (kind == 1)
        f.reset(icu::NumberFormat::createCurrencyInstance(icuLocaleOf(lcid), status));
    else {
        CORVAK_REPORT("FALSE");
        return nullptr;
    }
    auto* decimal = dynamic_cast<icu::DecimalFormat*>(f.get());
    if (U_FAILURE(status) || decimal == nullptr) {
        CORVAK_REPORT("FALSE");
        return nullptr;
    }
    f.release();
    return std::unique_ptr<icu::DecimalFormat>(decimal);
}

// Kind 0 is a short date with a medium time, 1 a short date, 2 a medium time. The same numbers are
// part of the cache key and are passed in by patternSeparator, formatFields and fieldOrder.
std::unique_ptr<icu::SimpleDateFormat> createDate(int kind, LCID lcid) {
    std::unique_ptr<icu::DateFormat> f;
    const icu::Locale locale = icuLocaleOf(lcid);
    if (kind == 0)
        f.reset(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kShort, icu::DateFormat::kMedium, locale));
    else if (kind == 1)
        f.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
    else if (kind == 2)
        f.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, locale));
    else {
        CORVAK_REPORT("FALSE");
        return nullptr;
    }
    auto* simple = dynamic_cast<icu::SimpleDateFormat*>(f.get());
    if (simple == nullptr) {
        CORVAK_REPORT("FALSE");
        return nullptr;
    }
    f.release();
    // Callers hand over local fields as a GMT instant (see formatFields).
    simple->adoptTimeZone(icu::TimeZone::getGMT()->clone());
    return std::unique_ptr<icu::SimpleDateFormat>(simple);
}

template <class Format>
std::unique_ptr<Format> createFormatter(int kind, LCID lcid);
template <>
std::unique_ptr<icu::DecimalFormat> createFormatter(int kind, LCID lcid) { return createNumber(kind, lcid); }
template <>
std::unique_ptr<icu::SimpleDateFormat> createFormatter(int kind, LCID lcid) { return createDate(kind, lcid); }

// The caller's own copy of the (kind, LCID) formatter. While the maps live, each thread keeps
// its copy for reuse (formatting never shares an object between threads, and the copy is made
// once per thread instead of once per use); the copies go when the maps go.
template <class Format>
Format* formatter(FormatterCache<Format>& cache, int kind, LCID lcid, std::unique_ptr<Format>& scratch) {
    // What this thread holds for one format type. Keys in missing have failed before, so later
    // calls return null without taking the shared lock.
    struct Kept {
        uint64_t generation = 0;
        std::unordered_map<uint64_t, std::unique_ptr<Format>> copies;
        std::unordered_map<uint64_t, bool> missing;
    };
    thread_local Kept kept;
    const uint64_t generation = cache.generation.load(std::memory_order_acquire);
    const uint64_t key = (uint64_t(static_cast<uint32_t>(kind)) << 32) | lcid;
    // With the maps closed there is nothing to clone from. The formatter is built for this one use
    // and owned by scratch, which the caller must keep alive as long as it uses the returned
    // pointer.
    if (!cache.present.load(std::memory_order_acquire)) {
        scratch = createFormatter<Format>(kind, lcid);
        return scratch.get();
    }
    if (kept.generation != generation) {
        kept.copies.clear();
        kept.missing.clear();
        kept.generation = generation;
    }
    if (const auto it = kept.copies.find(key); it != kept.copies.end())
        return it->second.get();
    if (kept.missing.count(key) != 0)
        return nullptr;
    std::unique_ptr<Format> copy;
    {
        std::lock_guard guard(cache.lock);
        if (!cache.present.load(std::memory_order_relaxed)) {
            scratch = createFormatter<Format>(kind, lcid);
            return scratch.get();
        }
        auto it = cache.map.find({kind, lcid});
        if (it == cache.map.end())
            it = cache.map.emplace(std::make_pair(kind, lcid), createFormatter<Format>(kind, lcid)).first;
        if (it->second != nullptr)
            copy.reset(it->second->clone());
    }
    if (copy == nullptr) {
        kept.missing[key] = true;
        return nullptr;
    }
    // The thread's own map keeps ownership. The pointer stays valid until this thread comes back
    // after a generation change, so it must not be deleted, stored for long or handed to another
    // thread.
    return kept.copies.emplace(key, std::move(copy)).first->second.get();
}

// Holds a formatter for the length of one call. scratch must stay declared before f: members are
// initialised in declaration order, and formatter may fill scratch while f is being initialised. f
// can be null and has to be tested before use.
struct NumberUse {
    std::unique_ptr<icu::DecimalFormat> scratch;
    icu::DecimalFormat* f;
    NumberUse(int kind, LCID lcid) : f(formatter(g_numbers, kind, lcid, scratch)) {}
};
struct DateUse {
    std::unique_ptr<icu::SimpleDateFormat> scratch;
    icu::SimpleDateFormat* f;
    DateUse(int kind, LCID lcid) : f(formatter(g_dates, kind, lcid, scratch)) {}
};

SWCharString wcharOfIcu(const icu::UnicodeString& s) {
    return wcharOf(std::u16string_view(reinterpret_cast<const char16_t*>(s.getBuffer()), static_cast<std::size_t>(s.length())));
}

void reportLcid(const char* pattern, LCID lcid) {
    if (!ShouldAssert())
        return;
    std::string message = pattern;
    const auto at = message.find("%1");
    if (at != std::string::npos)
        message.replace(at, 2, std::to_string(lcid));
    SAssert(__FILE__, __LINE__, "FALSE", message.c_str());
}

// Zero stands for the thread's locale. The value 1024 passes through here and is replaced by the
// user default later, in tagOf.
LCID resolve(LCID lcid) { return lcid == 0 ? SLocale::GetCurrentThreadLocale() : lcid; }

std::string tagOf(LCID lcid, bool underscore) {
    if (lcid == 1024)
        lcid = SLocale::GetUserDefaultLCID();
    const unsigned primary = lcid & 0x3FF;
    const unsigned sub = (lcid >> 10) & 0x3F;
    // This primary number covers two languages, which the sublanguage tells apart: 1044 has sub 1
    // and gives nb-NO, 2068 has sub 2 and gives nn-NO.
    if (primary == 20)
        return sub == 1 ? (underscore ? "nb_NO" : "nb-NO") : (underscore ? "nn_NO" : "nn-NO");
    const Language* lang = languageOfPrimary(primary);
    if (lang == nullptr)
        return underscore ? "en_US" : "en-US";
    if (sub < lang->sublanguages.size()) {
        const std::string& r = lang->sublanguages[sub];
        // A word without capitals is a complete tag and is returned as it stands, whichever
        // separator was asked for. A word with capitals is a region to be appended to the language
        // code.
        if (lowerAscii(r) == r)
            return r;
        return lang->code + (underscore ? "_" : "-") + r;
    }
    // No word exists for this sublanguage. The hyphen form stays a bare language, while the
    // underscore form repeats the code as a country, so de becomes de_DE.
    if (!underscore)
        return lang->code;
    std::string upper = lang->code;
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return lang->code + "_" + upper;
}

bool isBlank(char16_t c) { return c == u' ' || c == 0xA0 || c == 0x202F || c == 0x2007 || c == u'\t' || c == 0x3000; }

} // namespace

// ---- initialisation ----

void SLocale::Initialize() {
    std::lock_guard guard(g_initLock);
    UErrorCode status = U_ZERO_ERROR;
    u_init(&status);
    if (U_FAILURE(status))
        CORVAK_REPORT("U_SUCCESS( status )");
    if (g_initCount++ == 0) {
        {
            std::lock_guard n(g_numbers.lock);
            g_numbers.present = true;
        }
        std::lock_guard d(g_dates.lock);
        g_dates.present = true;
    }
}

void SLocale::UnInitialize() {
    std::lock_guard guard(g_initLock);
    if (g_initCount == 0 || --g_initCount > 0)
        return;
    {
        std::lock_guard n(g_numbers.lock);
        g_numbers.present = false;
        g_numbers.map.clear();
        // Moving the generation along with the clearing tells each thread, at its next use of an
        // open cache, to drop the copies it made from the old map.
        g_numbers.generation.fetch_add(1);
    }
    std::lock_guard d(g_dates.lock);
    g_dates.present = false;
    g_dates.map.clear();
    g_dates.generation.fetch_add(1);
}

// ---- thread locale and language ids ----

LCID SLocale::GetUserDefaultLCID() {
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0')
            continue;
        std::string tag(value);
        tag = tag.substr(0, tag.find_first_of(".@"));
        if (tag == "C" || tag == "POSIX")
            break;
        const LCID lcid = Rfc1766ToLcid(wcharOfAscii(tag.c_str()));
        // 1024 means the tag was not recognised; passing it on would make tagOf call this function
        // again without end. Other values go through their tag once more, so that a bare language
        // ends up with a sublanguage.
        return lcid == 1024 ? 1033 : LanguageIdToLCID(LcidToRfc1766(lcid, false));
    }
    return 1033;
}

LCID SLocale::GetCurrentThreadLocale() { return t_threadLocale == 0 ? GetUserDefaultLCID() : t_threadLocale; }

void SLocale::SetCurrentThreadLocale(LCID lcid) { t_threadLocale = lcid; }

SWCharString SLocale::GetFullLanguageId() {
    const std::string tag = tagOf(GetUserDefaultLCID(), false);
    return tag.empty() ? wcharOfAscii("en") : wcharOfAscii(tag.c_str());
}

SWCharString SLocale::GetShortLanguageId() { return wcharOf(u16Of(GetFullLanguageId()).substr(0, 2)); }

SWCharString SLocale::LCIDToLanguageId(LCID lcid) {
    if (lcid == 1024)
        lcid = GetUserDefaultLCID();
    const unsigned primary = lcid & 0x3FF;
    const unsigned sub = (lcid >> 10) & 0x3F;
    // Chinese keeps its territory: subs 1, 3 and 5 give zh_TW, the rest zh_CN. So 1028 (0x404, sub
    // 1) is zh_TW and 2052 (0x804, sub 2) is zh_CN.
    if (primary == 4)
        return wcharOfAscii(sub == 1 || sub == 3 || sub == 5 ? "zh_TW" : "zh_CN");
    if (primary == 20)
        return wcharOfAscii(sub == 2 ? "nn" : "nb");
    const Language* lang = languageOfPrimary(primary);
    return lang == nullptr ? GetShortLanguageId() : wcharOfAscii(lang->code.c_str());
}

SWCharString SLocale::LcidToRfc1766(LCID lcid, bool underscore) { return wcharOfAscii(tagOf(lcid, underscore).c_str()); }

// Reads the tag in segments, each a run of letters and digits. The first two-letter segment has to
// name a language and sets the value; later two-letter segments are looked up among that
// language's regions and replace it. zh-Hant-TW thus takes zh, passes over the four-letter Hant
// and ends with the LCID of TW if the table lists it. Returns 1024 when no language was found.
LCID SLocale::Rfc1766ToLcid(const SWCharString& tagText) {
    const std::string tag = asciiOf(tagText);
    const auto& langs = table().languages;
    const Language* found = nullptr;
    unsigned value = 0;
    bool any = false;
    bool first = true;
    std::string segment;
    auto lookup = [&]() -> bool {  // false ends the reading
        if (segment.size() != 2)
            return true;
        const std::string key = lowerAscii(segment);
        if (found == nullptr && !any) {
            for (const auto& l : langs)
                if (l.code == key) {
                    found = &l;
                    value = l.value;
                    any = true;
                    return true;
                }
            // An unknown two-letter language ends the reading, so that the region after it is not
            // looked up as a language.
            return false;
        }
        if (found == nullptr)
            return false;
        for (const auto& r : found->regions)
            if (lowerAscii(r.code) == key) {
                value = r.lcid;
                return true;
            }
        // An unknown region also ends the reading, but the value found so far is kept.
        return false;
    };
    // Goes one step past the last character, so that the final segment is closed by a NUL just as
    // others are by a separator.
    for (std::size_t i = 0; i <= tag.size(); ++i) {
        const char c = i < tag.size() ? tag[i] : '\0';
        if (std::isalnum(static_cast<unsigned char>(c))) {
            segment.push_back(static_cast<char>(first ? std::tolower(static_cast<unsigned char>(c))
                                                      : std::toupper(static_cast<unsigned char>(c))));
            continue;
        }
        if (!lookup())
            break;
        segment.clear();
        first = false;
        // These characters end the tag itself: de-DE,en;q=0.5 is read up to the first comma. A
        // hyphen or underscore leads on to the next segment.
        if (c == '\0' || c == ',' || c == ';' || c == '=' || c == '[' || c == ']')
            break;
    }
    if (any)
        return value;
    // Both names have three letters, so the loop above passed over them; here they are compared as
    // whole texts.
    const std::string lower = lowerAscii(tag);
    if (lower == "chs")
        return 2052;
    if (lower == "cht")
        return 1028;
    return 1024;
}

// Gives a bare language sublanguage 1: 9 becomes 9 + 1024 = 1033. The unrecognised result 1024
// already carries sub 1 and comes back unchanged.
LCID SLocale::LanguageIdToLCID(const SWCharString& id) {
    LCID lcid = Rfc1766ToLcid(id);
    if (((lcid >> 10) & 0x3F) == 0)
        lcid = (lcid & ~LCID(0xFC00)) | (LCID(1) << 10);
    return lcid;
}

SWCharString SLocale::GetLanguageFromRfc1766(const SWCharString& tag) { return wcharOf(u16Of(tag).substr(0, 2)); }

// ---- separators ----

namespace {

// Takes the separator from the locale's ICU pattern instead of from formatted text. In "d. M.
// yyyy" the run after d is a full stop and a blank, and M ends the scan. Doubled letters such as
// MM leave the run empty, so the scan goes on. The result has at most four units.
SWCharString patternSeparator(LCID lcid, int kind, const char* fieldLetters) {
    DateUse use(kind, resolve(lcid));
    if (use.f == nullptr) {
        CORVAK_REPORT_MSG("rc", "Unable to retrieve locale-specific calendar information");
        return {};
    }
    icu::UnicodeString pattern;
    use.f->toPattern(pattern);
    // The first run of non-letters between two fields of the pattern (quoted text dropped).
    std::u16string text(reinterpret_cast<const char16_t*>(pattern.getBuffer()), static_cast<std::size_t>(pattern.length()));
    std::u16string sep;
    bool inField = false, started = false;
    for (char16_t c : text) {
        const bool field = c < 128 && std::strchr(fieldLetters, static_cast<char>(c)) != nullptr;
        if (field) {
            if (started && !sep.empty())
                break;
            inField = true;
            started = true;
        } else if (inField && c != u'\'') {
            sep.push_back(c);
        }
    }
    if (sep.size() > 4)
        sep.resize(4);
    return wcharOf(sep);
}

} // namespace

SWCharString SLocale::GetTimeDelimiters(LCID lcid) { return patternSeparator(lcid, 2, "Hhms"); }
SWCharString SLocale::GetDateDelimiters(LCID lcid) { return patternSeparator(lcid, 1, "yMd"); }
SWCharString SLocale::GetTimeDelimiterForFormat(LCID lcid) { return wcharOf(u16Of(GetTimeDelimiters(lcid)).substr(0, 1)); }
SWCharString SLocale::GetDateDelimiterForFormat(LCID lcid) { return wcharOf(u16Of(GetDateDelimiters(lcid)).substr(0, 1)); }

// ---- number properties ----

namespace detail {

// Collects in one call what the getters below fetch singly, and remembers it per thread under the
// same generation rule as the formatter copies. A failed lookup returns a default NumberProperties
// and is not remembered.
NumberProperties numberProperties(LCID lcid, bool currency) {
    lcid = resolve(lcid);
    // While the formatters are kept, each thread keeps the properties it read from its copy.
    const bool kept = g_numbers.present.load(std::memory_order_acquire);
    const uint64_t generation = g_numbers.generation.load(std::memory_order_acquire);
    struct Remembered {
        uint64_t generation = 0;
        std::unordered_map<uint64_t, NumberProperties> byKey;
    };
    thread_local Remembered remembered;
    const uint64_t key = (uint64_t(currency ? 1 : 0) << 32) | lcid;
    if (kept) {
        if (remembered.generation != generation) {
            remembered.byKey.clear();
            remembered.generation = generation;
        }
        if (const auto it = remembered.byKey.find(key); it != remembered.byKey.end())
            return it->second;
    }
    NumberProperties p;
    NumberUse use(currency ? 1 : 0, lcid);
    if (use.f == nullptr) {
        reportLcid("ICU number format error: LCID %1", resolve(lcid));
        return p;
    }
    const icu::DecimalFormatSymbols* symbols = use.f->getDecimalFormatSymbols();
    p.digits = use.f->getMaximumFractionDigits();
    p.leadingZero = use.f->getMinimumIntegerDigits() > 0 ? 1 : 0;
    p.grouping = use.f->getGroupingSize();
    p.decimal = u16Of(wcharOfIcu(symbols->getSymbol(currency ? icu::DecimalFormatSymbols::kMonetarySeparatorSymbol
                                                             : icu::DecimalFormatSymbols::kDecimalSeparatorSymbol)));
    p.thousands = u16Of(wcharOfIcu(symbols->getSymbol(currency ? icu::DecimalFormatSymbols::kMonetaryGroupingSeparatorSymbol
                                                               : icu::DecimalFormatSymbols::kGroupingSeparatorSymbol)));
    if (kept)
        remembered.byKey.emplace(key, p);
    return p;
}

} // namespace detail

int SLocale::GetNumDigitsForNumber(LCID lcid, bool currency) {
    NumberUse use(currency ? 1 : 0, resolve(lcid));
    return use.f == nullptr ? 2 : use.f->getMaximumFractionDigits();
}

int SLocale::GetLeadingZeroForNumber(LCID lcid) {
    NumberUse use(0, resolve(lcid));
    return use.f == nullptr ? 1 : (use.f->getMinimumIntegerDigits() > 0 ? 1 : 0);
}

int SLocale::GetGroupingForNumber(LCID lcid, bool currency) {
    NumberUse use(currency ? 1 : 0, resolve(lcid));
    return use.f == nullptr ? 0 : use.f->getGroupingSize();
}

namespace {

SWCharString symbol(LCID lcid, bool currency, icu::DecimalFormatSymbols::ENumberFormatSymbol numberSymbol,
                    icu::DecimalFormatSymbols::ENumberFormatSymbol currencySymbol, const char* fallback) {
    lcid = resolve(lcid);
    NumberUse use(currency ? 1 : 0, lcid);
    if (use.f == nullptr) {
        reportLcid("ICU number format error: LCID %1", lcid);
        return wcharOfAscii(fallback);
    }
    return wcharOfIcu(use.f->getDecimalFormatSymbols()->getSymbol(currency ? currencySymbol : numberSymbol));
}

} // namespace

SWCharString SLocale::GetDecimalSeparatorForNumber(LCID lcid, bool currency) {
    return symbol(lcid, currency, icu::DecimalFormatSymbols::kDecimalSeparatorSymbol,
                  icu::DecimalFormatSymbols::kMonetarySeparatorSymbol, ".");
}

SWCharString SLocale::GetThousandSeparatorForNumber(LCID lcid, bool currency) {
    return symbol(lcid, currency, icu::DecimalFormatSymbols::kGroupingSeparatorSymbol,
                  icu::DecimalFormatSymbols::kMonetaryGroupingSeparatorSymbol, ",");
}

SWCharString SLocale::GetCurrencySymbol(LCID lcid) {
    return symbol(lcid, true, icu::DecimalFormatSymbols::kCurrencySymbol, icu::DecimalFormatSymbols::kCurrencySymbol, "$");
}

// Sorts the text ICU puts before and after a negative number into a numbered layout, looking in
// the prefix first and then in the suffix. Numbers and currencies have separate numberings: a lone
// minus in front gives 1 for a number, but 5 for a currency whose symbol follows directly.
int SLocale::GetNegativeOrderForNumber(LCID lcid, bool currency) {
    lcid = resolve(lcid);
    NumberUse use(currency ? 1 : 0, lcid);
    if (use.f == nullptr)
        return 1;
    icu::UnicodeString ip, is;
    use.f->getNegativePrefix(ip);
    use.f->getNegativeSuffix(is);
    // Bidirectional marks are formatting hints, not part of the sign's position.
    auto strip = [](const icu::UnicodeString& s) {
        std::u16string out;
        for (int i = 0; i < s.length(); ++i) {
            const char16_t c = s.charAt(i);
            if (c != 0x200E && c != 0x200F && c != 0x061C)
                out.push_back(c);
        }
        return out;
    };
    const std::u16string p = strip(ip), s = strip(is);
    const bool sStartsBlank = !s.empty() && isBlank(s[0]);
    const bool pEndsBlank = !p.empty() && isBlank(p.back());
    if (p.find(u'(') != std::u16string::npos) {
        if (!currency)
            return 0;
        // A parenthesis touching the digits means that the symbol follows them: suffix "€)" gives
        // 4, " €)" gives 15. Otherwise the symbol is in the prefix: "($" gives 0, "($ " gives 14.
        if (p.back() == u'(')
            return sStartsBlank ? 15 : 4;
        return pEndsBlank ? 14 : 0;
    }
    if (const auto minus = p.find(u'-'); minus != std::u16string::npos) {
        // Something stands between the minus and the digits: "-$" gives 1 and "-$ " gives 9. For a
        // plain number, as with "- ", the answer is 2.
        if (minus != p.size() - 1)
            return currency ? (pEndsBlank ? 9 : 1) : 2;
        if (!currency)
            return 1;
        // Here the minus touches the digits. With a symbol before it, "$-" gives 2 and "$ -" gives
        // 12. Without one the suffix decides: "€" gives 5, " €" gives 8.
        if (minus > 0)
            return isBlank(p[minus - 1]) ? 12 : 2;
        return sStartsBlank ? 8 : 5;
    }
    if (const auto close = s.find(u')'); close != std::u16string::npos) {
        if (!currency)
            return 0;
        reportLcid("closing parenthesis without opening, LCID %1", lcid);
        if (close != 0)
            return sStartsBlank ? 15 : 4;
        return 0;
    }
    if (const auto minus = s.find(u'-'); minus != std::u16string::npos) {
        // The minus comes after something else in the suffix: "€-" gives 7, " €-" gives 10, and "
        // -" on a plain number gives 4.
        if (minus > 0)
            return currency ? (sStartsBlank ? 10 : 7) : 4;
        if (!currency)
            return 3;
        // The minus directly follows the digits. With prefix "$" the answer is 3, with "$ " 11.
        // With no prefix, suffix "-€" gives 6 and "- €" gives 13.
        if (!p.empty())
            return pEndsBlank ? 11 : 3;
        return s.size() > 1 && isBlank(s[1]) ? 13 : 6;
    }
    reportLcid("can't parse negative order for numbers for LCID %1", lcid);
    return 1;
}

// ---- dates and times ----

namespace {

// Formats fields that are already local. They are turned into an instant as if they were GMT, and
// the formatter is set to GMT as well, so no second zone shift takes place. When the formatter,
// the calendar or the conversion fails, fallbackValue is printed in UTC with the fixed pattern
// instead.
SWCharString formatFields(LCID lcid, int kind, int year, int month, int day, int hour, int minute, int second,
                          const char* fallbackPattern, const SDateTime& fallbackValue) {
    DateUse use(kind, resolve(lcid));
    UErrorCode status = U_ZERO_ERROR;
    // One GMT calendar per thread turns the local fields into the instant that is formatted.
    thread_local std::unique_ptr<icu::GregorianCalendar> calendar;
    if (calendar == nullptr) {
        auto made = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::getGMT()->clone(), icu::Locale::getRoot(), status);
        if (U_SUCCESS(status))
            calendar = std::move(made);
        status = U_ZERO_ERROR;
    }
    if (use.f != nullptr && calendar != nullptr) {
        {
            UDate instant = 0;
            // ICU's Gregorian calendar changes over from the Julian one in October 1582. From 1583
            // on plain day arithmetic agrees with it; earlier years have to go through the
            // calendar.
            if (year >= 1583) {
                // Gregorian fields: the GMT instant straight from the day number.
                constexpr int64_t kUnixDay = 2440587;  // day number of 1970-01-01
                const int64_t days = SDate(static_cast<int16_t>(year), month, day).GetDayNumber() - kUnixDay;
                // For 1970-01-02 01:00:00 this is day 1 plus 3600 seconds: 86400000 + 3600000 =
                // 90000000 ms. days is 64-bit because the product would leave the int range after
                // 24 days.
                instant = static_cast<UDate>(days * 86400000 + ((hour * 60 + minute) * 60 + second) * 1000);
            } else {
                // Removes the fields a previous call left on this thread's calendar. ICU counts
                // months from 0, hence month - 1.
                calendar->clear();
                calendar->set(year, month - 1, day, hour, minute, second);
                instant = calendar->getTime(status);
            }
            if (U_SUCCESS(status)) {
                icu::UnicodeString out;
                use.f->format(instant, out);
                return wcharOfIcu(out);
            }
        }
    }
    CORVAK_REPORT("FALSE");
    const SLibString text = fallbackValue.Format(
#if defined(CORVAK_WIDE_UNITS)
        detail::wcharOfAscii(fallbackPattern),
#else
        SLibString(fallbackPattern),
#endif
        STimeZone::TZ_UTC());
#if defined(CORVAK_WIDE_UNITS)
    return text;
#else
    return wcharOfAscii(static_cast<const char*>(text));
#endif
}

} // namespace

// Applies the zone here, once, to get the local fields. local repeats them as a UTC value, so that
// the fallback in formatFields shows the same clock time.
SWCharString SLocale::FormatDateTime(LCID lcid, const SDateTime& value, const STimeZone& zone) {
    const SDate d = value.GetDate(zone);
    const int ms = ((value.GetHour(zone) * 60 + value.GetMinute(zone)) * 60 + value.GetSecond()) * 1000;
    const SDateTime local(d.GetYear(), d.GetMonth(), d.GetDay(), ms);
    return formatFields(lcid, 0, d.GetYear(), d.GetMonth(), d.GetDay(), value.GetHour(zone), value.GetMinute(zone),
                        value.GetSecond(), "yyyy/M/d HH:mm:ss", local);
}

SWCharString SLocale::FormatDate(LCID lcid, const SDate& value) {
    const SDateTime local(value.GetYear(), value.GetMonth(), value.GetDay(), 0);
    return formatFields(lcid, 1, value.GetYear(), value.GetMonth(), value.GetDay(), 0, 0, 0, "yyyy/M/d", local);
}

// Puts the time on a fixed date so that the zone can be applied. A shift past midnight moves that
// date but does not show, since just hour, minute and second are passed on.
SWCharString SLocale::FormatTime(LCID lcid, const STime& value, const STimeZone& zone) {
    const SDateTime instant(1900, 1, 1, value.GetUtcMilliseconds());
    const int hour = instant.GetHour(zone), minute = instant.GetMinute(zone), second = instant.GetSecond();
    const SDateTime local(1900, 1, 1, ((hour * 60 + minute) * 60 + second) * 1000);
    return formatFields(lcid, 2, 1900, 1, 1, hour, minute, second, "HH:mm:ss", local);
}

namespace {

enum class NameList { Months, ShortMonths, Weekdays, ShortWeekdays, AmPm };

// index follows ICU's arrays: months from 0, weekdays from 1, AM at 0 and PM at 1. Without a
// formatter or with a bad index the number itself is returned as text: month 0 arrives as index -1
// and comes back as "0".
SWCharString nameAt(NameList list, int index, LCID lcid) {
    DateUse use(0, resolve(lcid));
    if (use.f != nullptr) {
        const icu::DateFormatSymbols* symbols = use.f->getDateFormatSymbols();
        int32_t count = 0;
        const icu::UnicodeString* names = nullptr;
        switch (list) {
        case NameList::Months: names = symbols->getMonths(count); break;
        case NameList::ShortMonths: names = symbols->getShortMonths(count); break;
        case NameList::Weekdays: names = symbols->getWeekdays(count); break;
        case NameList::ShortWeekdays: names = symbols->getShortWeekdays(count); break;
        case NameList::AmPm: names = symbols->getAmPmStrings(count); break;
        }
        // ICU's weekday lists keep an empty slot 0, so Sunday is at 1 as in the callers' indexes.
        const bool valid = index >= 0 && index < count && (list == NameList::AmPm || list == NameList::Months ||
                                                           list == NameList::ShortMonths || index > 0);
        if (names != nullptr && valid)
            return wcharOfIcu(names[index]);
    }
    CORVAK_REPORT("FALSE");
    return wcharOfAscii(std::to_string(list == NameList::Months || list == NameList::ShortMonths ? index + 1 : index).c_str());
}

// Formats the same instant twice and compares where the two fields begin. Returns 1 if a comes
// first, 0 if not, and 2 without a formatter or when the pattern lacks one of the fields. In
// "1/1/70", written month first, the day begins at 2 and the month at 0, so day against month
// gives 0.
int fieldOrder(LCID lcid, int kind, UDateFormatField a, UDateFormatField b) {
    DateUse use(kind, resolve(lcid));
    if (use.f == nullptr)
        return 2;
    icu::FieldPosition pa(a), pb(b);
    icu::UnicodeString out;
    use.f->format(0.0, out, pa);
    // format appends to its output, so the first text has to go or the second position would
    // include its length.
    out.remove();
    use.f->format(0.0, out, pb);
    if (pa.getEndIndex() == 0 || pb.getEndIndex() == 0)
        return 2;
    return pa.getBeginIndex() < pb.getBeginIndex() ? 1 : 0;
}

} // namespace

SWCharString SLocale::GetMonthString(int month, LCID lcid) { return nameAt(NameList::Months, month - 1, lcid); }
SWCharString SLocale::GetShortMonthString(int month, LCID lcid) { return nameAt(NameList::ShortMonths, month - 1, lcid); }
SWCharString SLocale::GetWeekdayString(int index, LCID lcid) { return nameAt(NameList::Weekdays, index, lcid); }
SWCharString SLocale::GetShortWeekdayString(int index, LCID lcid) { return nameAt(NameList::ShortWeekdays, index, lcid); }
SWCharString SLocale::GetBeforeNoonString(LCID lcid) { return nameAt(NameList::AmPm, 0, lcid); }
SWCharString SLocale::GetAfterNoonString(LCID lcid) { return nameAt(NameList::AmPm, 1, lcid); }

// The undecided answer 2 counts as yes, here and in the next two functions.
bool SLocale::PreferDayBeforeMonth(LCID lcid) { return fieldOrder(lcid, 1, UDAT_DATE_FIELD, UDAT_MONTH_FIELD) != 0; }
bool SLocale::PreferDayBeforeYear(LCID lcid) { return fieldOrder(lcid, 1, UDAT_DATE_FIELD, UDAT_YEAR_FIELD) != 0; }
bool SLocale::PreferMonthBeforeYear(LCID lcid) { return fieldOrder(lcid, 1, UDAT_MONTH_FIELD, UDAT_YEAR_FIELD) != 0; }
// Keeps the three answers apart: a 24-hour pattern has no AM/PM field and gives 2. The values of
// OrderPreference have to match those of fieldOrder for this cast to hold.
SLocale::OrderPreference SLocale::PreferAmPmBeforeTime(LCID lcid) {
    return static_cast<OrderPreference>(fieldOrder(lcid, 2, UDAT_AM_PM_FIELD, UDAT_MINUTE_FIELD));
}

} // namespace CORVAK_NAMESPACE

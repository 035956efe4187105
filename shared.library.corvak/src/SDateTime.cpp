// SDateTime.cpp — day numbers, spans, instants, zones (the local one from ICU), formatting,
// parsing and OLE DATE values.
#include <corvak/SDateTime.h>
#include <registrykeys/CompanyRegistry.h>

#include "HostText.h"
#include "LibAssert.h"

#include <unicode/basictz.h>
#include <unicode/dtrule.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/tzrule.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <langinfo.h>
#include <memory>
#include <mutex>
#include <string>

namespace CORVAK_NAMESPACE {
namespace {

// A day without leap seconds. The 64-bit type matters: a day number times this value overflows 32
// bits, as 2440587 days come to about 2.1e14 ms.
constexpr int64_t kDayMs = 86400000;

std::wstring w(const SLibString& s) { return detail::hostWide(s); }
SLibString lib(const std::wstring& s) { return detail::libFromWide(s); }

// Joins a day number and a time of day into one linear count, so that zone offsets can be added as
// plain milliseconds; fromTotal() splits it again.
int64_t totalMs(SDate d, int32_t ms) { return int64_t(d.GetDayNumber()) * kDayMs + ms; }

SDateTime fromTotal(int64_t total) {
    int64_t day = total / kDayMs;
    int64_t ms = total % kDayMs;
    // Division truncates toward zero, so a negative total needs a step down to keep the time
    // within 0 to kDayMs - 1. A total of -1 gives day 0 and ms -1, which becomes day -1 and ms
    // 86399999.
    if (ms < 0) {
        ms += kDayMs;
        --day;
    }
    return SDateTime(SDate(static_cast<int32_t>(day), true), static_cast<int32_t>(ms));
}

// Inverse of SDate::DayNumber(). It works on years that start in March, so that the leap day comes
// last, and converts back at the end. For 2440587: b is 2442125, c is 6685, e is 2441696 and k is
// 14, which gives day 1, month 1, year 1970.
void ymd(int32_t n, int16_t& year, int& month, int& day) {
    const double j = double(n) + 1;
    double b = j;
    // Later values are Gregorian, from 15 October 1582 on, and get the dropped century leap days
    // added back; earlier ones are Julian and need no correction.
    if (j > 2299160) {
        const double a = std::trunc((j - 1867216.25) / 36524.25);
        b = j + 1 + a - std::trunc(a / 4);
    }
    // There is no year 0. Up to 31 December of year -1 the constant is 366 smaller, which moves
    // the result back one year, so the day before 1 January of year 1 reads as year -1.
    b = b > 1721423 ? b + 1524 : b + 1158;
    const double c = std::trunc((b - 122.1) / 365.25);
    const double e = std::trunc(c * 365.25);
    const double k = std::trunc((b - e) / 30.6001);
    day = static_cast<int>(b - e - std::trunc(k * 30.6001));
    month = static_cast<int>(k < 13.5 ? k - 1 : k - 13);
    year = static_cast<int16_t>(month > 2.5 ? c - 4716 : c - 4715);
}

// Day of the month of a rule in a year: the week-th day of week, week 5 the last one.
int ruleDay(int16_t year, const STimeZone::Rule& r) {
    // Weekday of the first of the month, 0 for Sunday, by the same formula as
    // SDate::GetDayOfWeek().
    const int first = (SDate::DayNumber(year, r.month, 1) + 2) % 7;
    int day = r.dayOfWeek >= first ? 1 + (r.dayOfWeek - first) : 8 + (r.dayOfWeek - first);
    day += 7 * (r.week - 1);
    // Week 5 can run past the end of the month and then steps back to the last such weekday. For
    // Sundays in November 2024 the first is the 3rd, 3 + 28 is 31, and the result is the 24th.
    while (day > SDate::DaysInMonth(year, r.month))
        day -= 7;
    return day;
}

// The result is wall-clock time on the linear scale, with no offset applied. InDST() adds the
// offset that suits the comparison it makes.
int64_t ruleInstant(int16_t year, const STimeZone::Rule& r) {
    return int64_t(SDate::DayNumber(year, r.month, ruleDay(year, r))) * kDayMs + (r.hour * 60 + r.minute) * 60000;
}

} // namespace

// ---- STimeSpan ----

void STimeSpan::Set(int32_t days, int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds) {
    // Components must share one sign, with zero fitting either, so that a span has a single
    // direction.
    if (!((days >= 0 && hours >= 0 && minutes >= 0 && seconds >= 0 && milliseconds >= 0) ||
          (days <= 0 && hours <= 0 && minutes <= 0 && seconds <= 0 && milliseconds <= 0)))
        CORVAK_REPORT("((nDays >= 0) && (nHours >= 0) && (nMinutes >= 0) && (nSeconds >= 0) && (nMilliseconds >= 0)) || "
                      "((nDays <= 0) && (nHours <= 0) && (nMinutes <= 0) && (nSeconds <= 0) && (nMilliseconds <= 0))");
    // Widening days first keeps the whole chain in 64 bits. One day and two hours give 26 * 60 *
    // 60 * 1000 = 93600000.
    m_ms = ((((int64_t(days) * 24 + hours) * 60 + minutes) * 60 + seconds) * 1000) + milliseconds;
}

// ---- SDate ----

bool SDate::IsLeapYear(int16_t year) noexcept {
    // Julian rule before the calendar change: 1500 is a leap year here, while 1700 is not under
    // the Gregorian rule below.
    if (year < 1582)
        return year % 4 == 0;
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int SDate::DaysInMonth(int16_t year, int month) noexcept {
    static const int kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Zero marks a month that does not exist; Set() and the clamping constructor test for it.
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kLengths[month - 1];
}

// Day count that SDate stores. It does not check its arguments, so Set() validates first. For
// 1970-01-01, f is 1969 and g is 13: 718685 + 492 + 428 + 1 + 1720994 - 13 = 2440587.
int32_t SDate::DayNumber(int16_t year, int month, int day) noexcept {
    // Year -1 directly precedes year 1, so negative years move up by one to close the gap in the
    // arithmetic.
    int64_t f = year < 0 ? year + 1 : year;
    int64_t g = month;
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year.
    if (month <= 2) {
        f -= 1;
        g = month + 12;
    }
    int64_t correction = 0;
    // Packs the date as yyyymmdd to compare it with 15 October 1582, the first Gregorian day. From
    // there the correction removes the century leap days: for 2024, c is 20 and the correction is
    // 2 - 20 + 5 = -13.
    if ((f * 100 + g) * 100 + day >= 15821015) {
        const int64_t c = f / 100;
        correction = 2 - c + c / 4;
    }
    return static_cast<int32_t>(365 * f + f / 4 + static_cast<int64_t>(std::trunc(30.6001 * double(g + 1))) + day +
                                1720994 + correction);
}

SDate::SDate(int16_t year, int month, int day) { Set(year, month, day); }

SDate::SDate(int16_t year, int month, int day, bool clamp) {
    const int length = DaysInMonth(year, month);
    // Clamping covers only days that some month has: 30 February 2023 becomes the 28th, while day
    // 32 stays as it is and is refused by Set().
    if (clamp && length > 0 && day > length && day <= 31)
        day = length;
    Set(year, month, day);
}

// The gate for dates given as year, month and day: anything that is not a calendar date becomes
// InvalidDate, with no report. Year 0 is refused because the numbering has none.
void SDate::Set(int16_t year, int month, int day) {
    const int length = DaysInMonth(year, month);
    if (length == 0 || year == 0) {
        m_day = InvalidDate;
        return;
    }
    // Day 100 is a special request for the last day of the month.
    if (day == 100)
        day = length;
    if (day < 1 || day > length) {
        m_day = InvalidDate;
        return;
    }
    m_day = DayNumber(year, month, day);
}

void SDate::GetYearMonthDay(int16_t& year, int& month, int& day) const {
    if (!IsValid())
        CORVAK_REPORT("IsValid()");
    ymd(m_day, year, month, day);
}

int16_t SDate::GetYear() const { int16_t y; int m, d; GetYearMonthDay(y, m, d); return y; }
int SDate::GetMonth() const { int16_t y; int m, d; GetYearMonthDay(y, m, d); return m; }
int SDate::GetDay() const { int16_t y; int m, d; GetYearMonthDay(y, m, d); return d; }

int SDate::GetDayOfWeek() const {
    if (!IsValid())
        CORVAK_REPORT("IsValid()");
    // The second modulo keeps the result within 0 (Sunday) to 6 for negative day numbers too.
    return static_cast<int>(((int64_t(m_day) + 2) % 7 + 7) % 7);
}

int SDate::GetWeekOfMonth(int firstDayOfWeek) const {
    int16_t y; int m, d;
    GetYearMonthDay(y, m, d);
    const int w1 = SDate(y, m, 1).GetDayOfWeek();
    // Counts the cells that precede the day in a calendar grid whose rows start on firstDayOfWeek.
    // For 10 March 2024, w1 is 5: with Sunday first, (5 + 9) / 7 + 1 = 3; with Monday first, (4 +
    // 9) / 7 + 1 = 2.
    return ((w1 - firstDayOfWeek + 7) % 7 + d - 1) / 7 + 1;
}

int SDate::GetNumDaysInCurMonth() const {
    int16_t y; int m, d;
    GetYearMonthDay(y, m, d);
    return DaysInMonth(y, m);
}

SDate SDate::operator+(STimeSpan span) const noexcept {
    if (!IsValid())
        return *this;
    // Only whole days count, truncated toward zero: a span of 36 hours moves the date by one day,
    // and -36 hours moves it back by one. An invalid date passes through unchanged.
    return SDate(static_cast<int32_t>(m_day + span.GetTotalMilliseconds() / kDayMs), true);
}

SDate SDate::operator-(STimeSpan span) const noexcept { return *this + STimeSpan(-span.GetTotalMilliseconds()); }

// Subtracts the raw day numbers with no validity check, so both dates must be valid for the span
// to mean anything.
STimeSpan SDate::operator-(SDate other) const noexcept { return STimeSpan((int64_t(m_day) - other.m_day) * kDayMs); }

// ---- STimeZone ----

STimeZone::STimeZone(int16_t standardOffset)
    : m_standardName(lib(L"XST")), m_standardOffset(standardOffset), m_daylightName(lib(L"XDT")),
      m_daylightOffset(static_cast<int16_t>(standardOffset - 60)) {}

// Empty text asks for the machine's own zone, which is how TZ_Local() gets its data; other text is
// in the form that GetRules() writes.
STimeZone::STimeZone(const SLibString& text) {
    if (text.isEmpty())
        readSystemZone();
    else
        parse(text);
}

namespace {

// A number as the zone text writes it: a run of digits and '-', negative when any '-' is in it.
int16_t readNumber(const std::wstring& t, size_t& i) {
    // With no digit at the position the result is 0 and i does not move, so callers look at the
    // next character to find out whether the text went on as expected.
    bool negative = false;
    int value = 0;
    while (i < t.size() && (std::iswdigit(static_cast<wint_t>(t[i])) || t[i] == L'-')) {
        if (t[i] == L'-')
            negative = true;
        else
            value = value * 10 + (t[i] - L'0');
        ++i;
    }
    return static_cast<int16_t>(negative ? -value : value);
}

void skipSpaces(const std::wstring& t, size_t& i) {
    while (i < t.size() && t[i] == L' ')
        ++i;
}

// Reads month.week.day with an optional /hour:minute, as in 3.2.0/02:00. Each ++i steps over the
// separator just checked. When a dot is missing it returns false with r partly filled.
bool readRule(const std::wstring& t, size_t& i, STimeZone::Rule& r) {
    r.month = static_cast<uint8_t>(readNumber(t, i));
    if (i >= t.size() || t[i] != L'.')
        return false;
    r.week = static_cast<uint8_t>(readNumber(t, ++i));
    if (i >= t.size() || t[i] != L'.')
        return false;
    r.dayOfWeek = static_cast<uint8_t>(readNumber(t, ++i));
    // The time of day may be left out and is then 02:00.
    r.hour = 2;
    r.minute = 0;
    if (i < t.size() && t[i] == L'/') {
        r.hour = static_cast<uint8_t>(readNumber(t, ++i));
        if (i < t.size() && t[i] == L':')
            r.minute = static_cast<uint8_t>(readNumber(t, ++i));
    }
    return true;
}

// Writes the form that readRule() reads, so the two must change together.
std::wstring ruleText(const STimeZone::Rule& r) {
    wchar_t text[64];
    std::swprintf(text, 64, L"%d.%d.%d/%02d:%02d", r.month, r.week, r.dayOfWeek, r.hour, r.minute);
    return text;
}

} // namespace

// Full form: name, offset, daylight name, change; start rule, end rule.
// "EST,300,EDT,-60;3.2.0/02:00,11.1.0/02:00" gives a standard offset of 300 and a daylight offset
// of 240. The text may stop after an earlier part, and what was read until then stays in force.
void STimeZone::parse(const SLibString& text) {
    const std::wstring t = w(text);
    const size_t comma = t.find(L',');
    m_standardName = lib(t.substr(0, comma));
    m_daylightName = m_standardName;
    if (comma == std::wstring::npos)
        return;
    size_t i = comma + 1;
    skipSpaces(t, i);
    // Offsets are minutes to add to local time to get UTC, so zones west of Greenwich are
    // positive.
    m_standardOffset = readNumber(t, i);
    m_daylightOffset = m_standardOffset;
    if (i >= t.size())
        return;
    ++i;
    skipSpaces(t, i);
    // npos is the largest size_t, so min() picks whichever separator comes first and gives npos
    // only when neither is present.
    const size_t nameEnd = std::min(t.find(L',', i), t.find(L';', i));
    m_daylightName = lib(t.substr(i, nameEnd == std::wstring::npos ? std::wstring::npos : nameEnd - i));
    m_dst = true;
    // Without an explicit change, daylight time is one hour ahead of standard time, which makes
    // the offset 60 minutes smaller.
    m_daylightOffset = static_cast<int16_t>(m_standardOffset - 60);
    i = nameEnd == std::wstring::npos ? t.size() : nameEnd;
    if (i < t.size() && t[i] == L',') {
        ++i;
        skipSpaces(t, i);
        // The text holds the change relative to the standard offset, not the daylight offset
        // itself: 300 and -60 give 240. GetRules() writes the same difference.
        if (i < t.size() && (std::iswdigit(static_cast<wint_t>(t[i])) || t[i] == L'-'))
            m_daylightOffset = static_cast<int16_t>(m_standardOffset + readNumber(t, i));
    }
    if (i < t.size() && t[i] == L';') {
        ++i;
        // The end rule is read only after a complete start rule and a comma, so a broken start
        // leaves m_end untouched.
        if (readRule(t, i, m_start) && i < t.size() && t[i] == L',')
            readRule(t, ++i, m_end);
    }
}

SLibString STimeZone::GetRules() const {
    std::wstring out = w(m_standardName) + L"," + std::to_wstring(m_standardOffset);
    if (m_dst)
        out += L"," + w(m_daylightName) + L"," + std::to_wstring(m_daylightOffset - m_standardOffset) + L";" +
               ruleText(m_start) + L"," + ruleText(m_end);
    return lib(out);
}

namespace {

// A rule of ICU's annual transition in this library's form; localShift moves the rule's time
// into the local time the rule is read in (standard time for the start, daylight for the end).
STimeZone::Rule fromIcuRule(const icu::DateTimeRule& r, int16_t year, int32_t localShiftMs) {
    // ICU counts months from 0 and weekdays from 1 for Sunday; this library counts months from 1
    // and weekdays from 0, hence the shifts by one. Week 5 stands for the last such weekday of the
    // month.
    STimeZone::Rule out{};
    out.month = static_cast<uint8_t>(r.getRuleMonth() + 1);
    const int length = SDate::DaysInMonth(year, out.month);
    switch (r.getDateRuleType()) {
    case icu::DateTimeRule::DOW:
        // ICU counts from the end of the month with negative weeks, and any of them becomes week
        // 5.
        out.week = static_cast<uint8_t>(r.getRuleWeekInMonth() < 0 ? 5 : r.getRuleWeekInMonth());
        out.dayOfWeek = static_cast<uint8_t>(r.getRuleDayOfWeek() - 1);
        break;
    case icu::DateTimeRule::DOW_GEQ_DOM:
        // "On or after day N": N = 8 gives (8 - 1) / 7 + 1 = week 2. When the seven days from N
        // reach the end of the month, as with 25 in March, it is the last week.
        out.week = static_cast<uint8_t>(r.getRuleDayOfMonth() + 6 >= length ? 5 : (r.getRuleDayOfMonth() - 1) / 7 + 1);
        out.dayOfWeek = static_cast<uint8_t>(r.getRuleDayOfWeek() - 1);
        break;
    case icu::DateTimeRule::DOW_LEQ_DOM:
        // "On or before day N": the seven-day window ends at N, so 14 gives (14 - 7) / 7 + 1 =
        // week 2, and a window that ends with the month is the last week.
        out.week = static_cast<uint8_t>(r.getRuleDayOfMonth() >= length ? 5 : (r.getRuleDayOfMonth() - 7) / 7 + 1);
        out.dayOfWeek = static_cast<uint8_t>(r.getRuleDayOfWeek() - 1);
        break;
    case icu::DateTimeRule::DOM: {
        // A fixed date has no weekday form of its own, so it is expressed by the weekday it falls
        // on in the given year. The 15th becomes the third such weekday; the match holds for that
        // year.
        const SDate d(year, out.month, r.getRuleDayOfMonth());
        out.week = static_cast<uint8_t>((r.getRuleDayOfMonth() - 1) / 7 + 1);
        out.dayOfWeek = static_cast<uint8_t>(d.IsValid() ? d.GetDayOfWeek() : 0);
        break;
    }
    }
    // The shift can push the time below zero or past midnight; the double modulo brings it back
    // into one day.
    const int32_t ms = ((r.getRuleMillisInDay() + localShiftMs) % 86400000 + 86400000) % 86400000;
    out.hour = static_cast<uint8_t>(ms / 3600000);
    out.minute = static_cast<uint8_t>(ms / 60000 % 60);
    return out;
}

std::wstring icuText(const icu::UnicodeString& s) {
    std::wstring out;
    for (int32_t i = 0; i < s.length(); ++i)
        out.push_back(static_cast<wchar_t>(s.charAt(i)));
    return out;
}

} // namespace

// Fills the zone from ICU in stages: names and standard offset first, then daylight data. Each
// early return leaves a usable zone without daylight time, because m_dst turns true only at the
// very end.
void STimeZone::readSystemZone() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    if (!zone)
        return;
    icu::UnicodeString name;
    zone->getDisplayName(false, icu::TimeZone::SHORT, icu::Locale::getEnglish(), name);
    m_standardName = lib(icuText(name));
    zone->getDisplayName(true, icu::TimeZone::SHORT, icu::Locale::getEnglish(), name);
    m_daylightName = lib(icuText(name));
    // ICU gives milliseconds to add to UTC, the opposite sign of this class: -18000000 becomes
    // 300.
    m_standardOffset = static_cast<int16_t>(-zone->getRawOffset() / 60000);
    m_daylightOffset = m_standardOffset;
    m_dst = false;
    // Only ICU's BasicTimeZone can report its transition rules; for another kind the standard
    // offset is all that is used.
    auto* basic = dynamic_cast<icu::BasicTimeZone*>(zone.get());
    if (basic == nullptr)
        return;
    const auto now = std::chrono::system_clock::now();
    const UDate nowMs = static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
    icu::InitialTimeZoneRule* initial = nullptr;
    icu::AnnualTimeZoneRule* standardRule = nullptr;
    icu::AnnualTimeZoneRule* daylightRule = nullptr;
    UErrorCode status = U_ZERO_ERROR;
    basic->getSimpleRulesNear(nowMs, initial, standardRule, daylightRule, status);
    // ICU hands ownership of the three rules to the caller. Wrapping them before the status check
    // frees them on the early return as well.
    std::unique_ptr<icu::InitialTimeZoneRule> a(initial);
    std::unique_ptr<icu::AnnualTimeZoneRule> b(standardRule);
    std::unique_ptr<icu::AnnualTimeZoneRule> c(daylightRule);
    // ICU leaves both annual rules null for a zone that has no daylight time now.
    if (U_FAILURE(status) || standardRule == nullptr || daylightRule == nullptr)
        return;
    m_daylightOffset = static_cast<int16_t>(m_standardOffset - daylightRule->getDSTSavings() / 60000);
    // Takes the UTC date on purpose: this code can run while TZ_Local() is still building its
    // static object, and asking for that zone here would re-enter the initialisation.
    const int16_t year = SDateTime::GetCurrentDateTime().GetUtcDate().GetYear();
    // Moves a rule's time into the clock in force just before the change. A start at 01:00 UTC
    // with standard offset -60 becomes 02:00; an end at 01:00 UTC with daylight offset -120
    // becomes 03:00. Wall time needs no shift, nor does standard time for the start.
    const auto shift = [&](const icu::DateTimeRule& r, int16_t offsetMinutes, bool end) -> int32_t {
        switch (r.getTimeRuleType()) {
        case icu::DateTimeRule::UTC_TIME:
            return -offsetMinutes * 60000;
        case icu::DateTimeRule::STANDARD_TIME:
            return end ? (m_standardOffset - m_daylightOffset) * 60000 : 0;
        default:
            return 0;
        }
    };
    m_start = fromIcuRule(*daylightRule->getRule(), year, shift(*daylightRule->getRule(), m_standardOffset, false));
    m_end = fromIcuRule(*standardRule->getRule(), year, shift(*standardRule->getRule(), m_daylightOffset, true));
    m_dst = true;
}

const STimeZone& STimeZone::TZ_Local() {
    // Built on first use and kept for the life of the process, so a later change of the system's
    // zone goes unnoticed. GetTimeT() compares against this object's address.
    static const STimeZone zone{SLibString()};
    return zone;
}

const STimeZone& STimeZone::TZ_UTC() {
    // The text ends after the offset, so parse() returns before it would turn daylight time on.
    static const STimeZone zone{lib(L"UTC,0")};
    return zone;
}

// isUtc tells whether the instant's fields hold UTC or the zone's wall clock. The constructor from
// wall-clock parts passes false, since it does not know the offset yet.
bool STimeZone::InDST(const SDateTime& instant, bool isUtc) const {
    if (!m_dst || !instant.IsValid())
        return false;
    const int16_t year = instant.GetUtcDate().GetYear();
    const int64_t at = totalMs(instant.GetUtcDate(), instant.GetUtcTime());
    // The start rule is in standard time. In UTC terms, 02:00 with offset 300 is 07:00. In
    // wall-clock terms the limit moves to 03:00, so a time in the skipped hour, such as 02:30,
    // counts as standard.
    const int64_t start = ruleInstant(year, m_start) +
                          int64_t(isUtc ? m_standardOffset : m_standardOffset - m_daylightOffset) * 60000;
    // The end rule is already in daylight time, so the wall-clock comparison needs no shift. An
    // hour that occurs twice, such as 01:30 before a 02:00 end, counts as daylight.
    const int64_t end = ruleInstant(year, m_end) + int64_t(isUtc ? m_daylightOffset : 0) * 60000;
    // South of the equator daylight time spans the new year, so it covers the beginning and the
    // end of the year instead of the middle.
    if (end < start)
        return at < end || at >= start;
    return start <= at && at < end;
}

// The span to subtract from UTC to get local time; localOf() uses it that way, and code going from
// local to UTC adds it.
STimeSpan STimeZone::UTCOffset(const SDateTime& instant) const {
    if (m_standardOffset == 0 && !m_dst)
        return STimeSpan();
    return STimeSpan(int64_t(InDST(instant) ? m_daylightOffset : m_standardOffset) * 60000);
}

STimeSpan STimeZone::UTCOffset() const { return UTCOffset(SDateTime::GetCurrentDateTime()); }

SLibString STimeZone::GetName(const SDateTime& instant) const {
    return InDST(instant) ? m_daylightName : m_standardName;
}

// ---- SDateTime ----

SDateTime::SDateTime(int16_t year, int month, int day, int32_t msOfDay)
    : m_date(year, month, day), m_time(msOfDay >= 0 && msOfDay < kDayMs ? msOfDay : INT32_MIN) {}

// Takes wall-clock parts in the zone and stores UTC. Parts outside their range, including second
// 60, end the constructor early with the members at their defaults, so callers check IsValid().
SDateTime::SDateTime(int16_t year, int month, int day, int hour, int minute, int second, int millisecond,
                     const STimeZone& zone) {
    const SDate date(year, month, day);
    if (!date.IsValid() || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        millisecond < 0 || millisecond > 999)
        return;
    const SDateTime local(date, ((hour * 60 + minute) * 60 + second) * 1000 + millisecond);
    // Picks the offset by the wall-clock time itself: noon on 10 July in a zone with offsets 300
    // and 240 uses 240 and is stored as 16:00 UTC.
    const int16_t offset = zone.InDST(local, false) ? zone.DaylightOffset() : zone.StandardOffset();
    *this = fromTotal(totalMs(local.m_date, local.m_time) + int64_t(offset) * 60000);
}

namespace {

// The result's fields hold local time although the type normally holds UTC. Read its parts
// directly; converting it again would apply the offset twice.
SDateTime localOf(const SDateTime& t, const STimeZone& zone) {
    return fromTotal(int64_t(t.GetUtcDate().GetDayNumber()) * kDayMs + t.GetUtcTime() -
                     zone.UTCOffset(t).GetTotalMilliseconds());
}

} // namespace

SDate SDateTime::GetDate(const STimeZone& zone) const { return localOf(*this, zone).m_date; }
int16_t SDateTime::GetYear(const STimeZone& zone) const { return GetDate(zone).GetYear(); }
int SDateTime::GetMonth(const STimeZone& zone) const { return GetDate(zone).GetMonth(); }
int SDateTime::GetDay(const STimeZone& zone) const { return GetDate(zone).GetDay(); }
int SDateTime::GetDayOfWeek(const STimeZone& zone) const { return GetDate(zone).GetDayOfWeek(); }
int SDateTime::GetHour(const STimeZone& zone) const { return localOf(*this, zone).m_time / 3600000; }
int SDateTime::GetMinute(const STimeZone& zone) const { return localOf(*this, zone).m_time / 60000 % 60; }
// Seconds and milliseconds need no zone, because offsets are whole minutes.
int SDateTime::GetSecond() const { return m_time / 1000 % 60; }
int SDateTime::GetMillisecond() const { return m_time % 1000; }

// Date and time move separately, so a value with only one valid half still has that half updated.
// The remainder is under a day in either direction, so one carry is enough: 23:00 plus 2 hours
// gives 01:00 and the next day, 00:30 minus 1 hour gives 23:30 and the day before.
SDateTime& SDateTime::operator+=(STimeSpan span) noexcept {
    const int64_t ms = span.GetTotalMilliseconds();
    if (m_date.IsValid())
        m_date = SDate(static_cast<int32_t>(m_date.GetDayNumber() + ms / kDayMs), true);
    if (m_time != INT32_MIN) {
        int64_t t = int64_t(m_time) + ms % kDayMs;
        if (t >= kDayMs) {
            t -= kDayMs;
            if (m_date.IsValid())
                m_date = SDate(m_date.GetDayNumber() + 1, true);
        } else if (t < 0) {
            t += kDayMs;
            if (m_date.IsValid())
                m_date = SDate(m_date.GetDayNumber() - 1, true);
        }
        m_time = static_cast<int32_t>(t);
    }
    return *this;
}

STimeSpan SDateTime::operator-(const SDateTime& other) const {
    if (!(IsValid() && other.IsValid()))
        CORVAK_REPORT("IsValid() && datetime.IsValid()");
    return STimeSpan((int64_t(m_date.GetDayNumber()) - other.m_date.GetDayNumber()) * kDayMs +
                     (int64_t(m_time) - other.m_time));
}

namespace {

class TestingRegistry : public CompanyRegistry {
public:
    TestingRegistry() : CompanyRegistry(lib(L"TESTING"), true) {}
};

// Text that does not start with a number counts as 0, so a missing or empty setting has no effect.
// Anything after the digits is ignored.
int64_t signedNumber(const SLibString& text) {
    const std::wstring t = w(text);
    if (t.empty())
        return 0;
    wchar_t* end = nullptr;
    const long long v = std::wcstoll(t.c_str(), &end, 10);
    return end == t.c_str() ? 0 : v;
}

} // namespace

SDateTime SDateTime::GetCurrentDateTime() {
    // Read once per process: whether the TESTING key moves the clock.
    static const bool testing = signedNumber(TestingRegistry().ReadValue(lib(L"CheckTestingTimeOffset"))) != 0;
    const auto now = std::chrono::system_clock::now();
    int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // The offset is in seconds and is read again on each call, so the clock can be moved while the
    // process runs; only the on/off switch is fixed.
    if (testing)
        ms += signedNumber(TestingRegistry().ReadValue(lib(L"TestingTimeOffset"))) * 1000;
    // 1970-01-01 is day number 2440587.
    return fromTotal(int64_t(2440587) * kDayMs + ms);
}

// ---- names ----

namespace {

// The names follow the process's current locale. The text is copied at once, since a later
// nl_langinfo or setlocale call may overwrite it.
SLibString langinfo(nl_item item) {
    const char* text = nl_langinfo(item);
#if defined(CORVAK_WIDE_UNITS)
    SLibString out;
    if (text == nullptr || !out.fromMBCS(text))
        return SLibString();
    return out;
#else
    return SLibString(text ? text : "");
#endif
}

} // namespace

// Relies on the day items being consecutive and starting with Sunday, which matches
// GetDayOfWeek(). An index out of range gives an empty string; the month names below count from 1
// instead.
SLibString SDateTimeString::GetShortDay(int d) { return d >= 0 && d <= 6 ? langinfo(ABDAY_1 + d) : SLibString(); }
SLibString SDateTimeString::GetLongDay(int d) { return d >= 0 && d <= 6 ? langinfo(DAY_1 + d) : SLibString(); }
SLibString SDateTimeString::GetShortMonth(int m) { return m >= 1 && m <= 12 ? langinfo(ABMON_1 + m - 1) : SLibString(); }
SLibString SDateTimeString::GetLongMonth(int m) { return m >= 1 && m <= 12 ? langinfo(MON_1 + m - 1) : SLibString(); }
// The locale has one pair of markers, so the short and long forms are the same. Locales with a
// 24-hour clock may have them empty.
SLibString SDateTimeString::GetShortAM(bool pm) { return langinfo(pm ? PM_STR : AM_STR); }
SLibString SDateTimeString::GetLongAM(bool pm) { return langinfo(pm ? PM_STR : AM_STR); }

// Walks the pattern by runs of one letter, where the run's length selects the form: on 5 March
// 2024, yyyy-MM-dd gives 2024-03-05. Case matters, as M is the month and m the minute. Other
// characters are copied.
SLibString SDateTime::Format(const SLibString& pattern, const STimeZone& zone) const {
    const std::wstring p = w(pattern);
    const bool dateOk = m_date.IsValid();
    const bool timeOk = m_time != INT32_MIN;
    SDateTime local = *this;
    // A zone shift can carry across midnight, so it needs both halves; a value with only one is
    // printed as stored.
    if (dateOk && timeOk)
        local = localOf(*this, zone);
    int16_t year = 0;
    int month = 0, day = 0;
    if (dateOk)
        ymd(local.m_date.GetDayNumber(), year, month, day);
    const int ms = local.m_time;
    std::wstring out;
    // Pads the digits and then puts the sign in front, so -5 at width 2 becomes -05.
    const auto number = [&](long v, size_t width) {
        std::wstring digits = std::to_wstring(v < 0 ? -v : v);
        while (digits.size() < width)
            digits.insert(digits.begin(), L'0');
        out += (v < 0 ? L"-" : L"") + digits;
    };
    for (size_t i = 0; i < p.size();) {
        const wchar_t c = p[i];
        // Text in quotes is copied without them, so letters inside are not taken as fields. An
        // unclosed quote takes the rest of the pattern.
        if (c == L'\'' || c == L'"') {
            const size_t close = p.find(c, i + 1);
            out += p.substr(i + 1, close == std::wstring::npos ? std::wstring::npos : close - i - 1);
            i = close == std::wstring::npos ? p.size() : close + 1;
            continue;
        }
        size_t n = 1;
        while (i + n < p.size() && p[i + n] == c)
            ++n;
        const bool dateField = c == L'd' || c == L'M' || c == L'y' || c == L'g';
        const bool timeField = c == L'H' || c == L'h' || c == L'm' || c == L's' || c == L'S' || c == L't';
        if (!dateField && !timeField) {
            out.append(n, c);
            i += n;
            continue;
        }
        i += n;
        // A field whose half of the value is invalid prints nothing, while the literal text around
        // it stays.
        if ((dateField && !dateOk) || (timeField && !timeOk))
            continue;
        const size_t width = n >= 2 ? 2 : 1;
        switch (c) {
        case L'H': number(ms / 3600000, width); break;
        // The 12-hour clock has no hour 0: midnight and noon print as 12, and 13:00 as 1.
        case L'h': { const int h = ms / 3600000 % 12; number(h == 0 ? 12 : h, width); break; }
        case L'm': number(ms / 60000 % 60, width); break;
        case L's': number(ms / 1000 % 60, width); break;
        // One S prints the plain number and two or more print three digits, so 7 ms is 7 or 007.
        case L'S': number(ms % 1000, n >= 2 ? 3 : 1); break;
        case L't': out += w(n >= 2 ? SDateTimeString::GetLongAM(ms >= 43200000) : SDateTimeString::GetShortAM(ms >= 43200000)); break;
        case L'd':
            if (n <= 2)
                number(day, width);
            else
                out += w(n == 3 ? SDateTimeString::GetShortDay(local.m_date.GetDayOfWeek())
                                : SDateTimeString::GetLongDay(local.m_date.GetDayOfWeek()));
            break;
        case L'M':
            if (n <= 2)
                number(month, width);
            else
                out += w(n == 3 ? SDateTimeString::GetShortMonth(month) : SDateTimeString::GetLongMonth(month));
            break;
        case L'y':
            // Two digits come from the remainder, so 2005 gives 05 for yy; three or more letters
            // print the full year unpadded.
            if (n <= 2)
                number(year % 100, width);
            else
                number(year, 1);
            break;
        case L'g': out += year > 0 ? L"A.D." : L"B.C."; break;
        }
    }
    return lib(out);
}

// ---- OLE DATE ----

SDateTime SDateTime::FromOleDate(double value, const STimeZone& zone) {
    // Half a millisecond expressed in days, added away from zero, so that the truncation further
    // down rounds to the nearest millisecond.
    const double nudged = value + (value >= 0 ? 5.787037037037037e-9 : -5.787037037037037e-9);
    const int64_t i = static_cast<int64_t>(nudged);
    // Day 0 of an OLE DATE is 30 December 1899, day number 2415018. As a check, 1970-01-01 is DATE
    // 25569, and the sum is 2440587.
    int64_t n = i + 2415018;
    // DATE runs the Gregorian calendar backward without a break, while SDate is Julian before 15
    // October 1582. The shifts here and below keep year, month and day the same in both, not the
    // elapsed days. GetOleDate() applies the opposite shifts, so change them together.
    if (n <= 2299149)
        n = i + 2415028;
    if (n < 1757653) {
        n -= 12;
    } else if (n < 2268992) {
        // Before 1 March 1500 the gap between the calendars shrinks by three days for every 400
        // years; 146097 and 36524 are the days in 400 and in 100 Gregorian years.
        const int64_t r = 2305516 - n;
        n = n - 3 * (r / 146097) - (r % 146097 - (r % 146097 != 0 ? 1 : 0)) / 36524;
    }
    // A negative DATE counts days backward but its time forward, so the fraction is used without
    // its sign: -1.25 is 06:00 on 29 December 1899.
    const double a = std::fabs(nudged);
    const int32_t ms = static_cast<int32_t>(std::trunc((a - std::floor(a)) * 86400000.0));
    int16_t y;
    int m, d;
    ymd(static_cast<int32_t>(n), y, m, d);
    return SDateTime(y, m, d, ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000, zone);
}

double SDateTime::GetOleDate(const STimeZone& zone) const {
    // The 0 returned here is also a real DATE, midnight on 30 December 1899, so callers that must
    // tell them apart check IsValid() first.
    if (!IsValid()) {
        CORVAK_REPORT_MSG("0", "Input SDateTime value is NULL or not valid");
        return 0;
    }
    const SDateTime local = localOf(*this, zone);
    int64_t n = local.m_date.GetDayNumber();
    const int64_t t = local.m_time;
    // Goes from Julian to Gregorian day counts. For 1 January 1400, n is 2232407, r is 73108 and
    // two days are added; e is then -182609, and the 10 taken off below make it -182619.
    if (n < 1757641) {
        n += 12;
    } else if (n < 2268992) {
        const int64_t r = 2305515 - n;
        n = n + (r % 146100) / 36525 + 3 * (r / 146100);
    }
    int64_t e = n - 2415018;
    if (n < 2299160)
        e -= 10;
    // For day 0 and earlier the time is subtracted, so it moves away from zero as the format
    // requires: day -1 at 06:00 is -1.25.
    return e > 0 ? double(e) + double(t) / 86400000.0 : double(e) - double(t) / 86400000.0;
}

// ---- parsing ----

bool StringToYMD(const SLibString& text, int16_t& year, int8_t& month, int8_t& day, int8_t& hour, int8_t& minute,
                 int8_t& second, int16_t& millisecond) {
    // Parts the text does not reach stay at -1, which is how StringToDate() tells a missing part
    // from a zero.
    year = millisecond = -1;
    month = day = hour = minute = second = -1;
    const std::wstring t = w(text);
    size_t i = 0;
    while (i < t.size() && std::iswspace(static_cast<wint_t>(t[i])))
        ++i;
    // Digits only; false when none or the value does not fit the limit.
    const auto digits = [&](long limit, long& out) {
        const size_t from = i;
        long v = 0;
        while (i < t.size() && t[i] >= L'0' && t[i] <= L'9') {
            v = v * 10 + (t[i] - L'0');
            // Stops on the digit that breaks the limit, so i stays inside the text and the callers
            // below report failure instead of an early end.
            if (v > limit)
                return false;
            ++i;
        }
        out = v;
        return i > from;
    };
    long v = 0;
    if (!digits(32767, v))
        return false;
    year = static_cast<int16_t>(v);
    int8_t* parts[] = {&month, &day, &hour, &minute, &second};
    for (int8_t* part : parts) {
        // Skips one separator without checking which it is, so 2024-03-05 and 2024/03/05 read
        // alike.
        if (i < t.size())
            ++i;
        // Running out of text is fine and leaves the remaining parts at -1, so "2024-03" succeeds
        // with no day. A character that is not a digit, or a value over 127, fails. Calendar
        // ranges are left to SDateTime.
        if (!digits(127, v))
            return i >= t.size();
        *part = static_cast<int8_t>(v);
    }
    if (i < t.size())
        ++i;
    // The fraction is read as a whole number of milliseconds, so .250 is 250 and .5 is 5. Text
    // after it is ignored.
    if (!digits(32767, v))
        return i >= t.size();
    millisecond = static_cast<int16_t>(v);
    return true;
}

// Accepts a date alone, taken as midnight in the zone, or a date with hour, minute and second; an
// hour without the other two is refused. The flags tell which parts were present, and impossible
// dates fail through IsValid().
bool StringToDate(const SLibString& text, SDateTime& out, bool& hasMilliseconds, bool& hasTime, const STimeZone& zone) {
    int16_t year, millisecond;
    int8_t month, day, hour, minute, second;
    hasMilliseconds = hasTime = false;
    if (!StringToYMD(text, year, month, day, hour, minute, second, millisecond) || year < 0 || month < 0 || day < 0)
        return false;
    if (hour < 0) {
        out = SDateTime(year, month, day, 0, 0, 0, 0, zone);
        return out.IsValid();
    }
    hasTime = true;
    if (minute < 0 || second < 0)
        return false;
    hasMilliseconds = millisecond >= 0;
    out = SDateTime(year, month, day, hour, minute, second, millisecond >= 0 ? millisecond : 0, zone);
    return out.IsValid();
}

bool StringToDate(const SLibString& text, SDateTime& out, const STimeZone& zone) {
    bool ms = false, time = false;
    return StringToDate(text, out, ms, time, zone);
}

} // namespace CORVAK_NAMESPACE

namespace CORVAK_NAMESPACE {

namespace {

// Brings any count into 0 to kDayMs - 1, negative ones included: -3600000 becomes 82800000, which
// is 23:00.
int32_t wrapDay(int64_t ms) { return static_cast<int32_t>(((ms % kDayMs) + kDayMs) % kDayMs); }

// The offset in force now, not on some other date, because an STime has no date. Setting and
// reading must both use it: an STime kept across a daylight change then reads an hour different.
int64_t currentLocalOffsetMs() { return STimeZone::TZ_Local().UTCOffset().GetTotalMilliseconds(); }

} // namespace

SDate SDate::GetCurrentDate(const STimeZone& zone) { return SDateTime::GetCurrentDateTime().GetDate(zone); }

SLibString SDate::Format(const SLibString& pattern) const {
    // With time 0 and UTC no offset is applied, so the date cannot slip to a neighbouring day.
    // Time fields in the pattern print midnight.
    return SDateTime(*this, 0).Format(pattern, STimeZone::TZ_UTC());
}

SLibString SDateTimeString::GetEra() { return lib(L"A.D."); }

// ---- STime ----

STime::STime(int hour, int minute, int second, int millisecond) {
    if (!(hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 && millisecond >= 0 &&
          millisecond < 1000)) {
        CORVAK_REPORT("false");
        return;
    }
    // Stores the UTC time of day and drops any carry into the next day: 22:00 with an offset of
    // 240 minutes is 26:00, kept as 02:00.
    m_ms = wrapDay(((hour * 60 + minute) * 60 + second) * int64_t(1000) + millisecond + currentLocalOffsetMs());
}

void STime::Set(int hour, int minute, int second, int millisecond) {
    if (!((hour < 24) && (minute < 60) && (second < 60) && (millisecond < 1000)) || hour < 0 || minute < 0 ||
        second < 0 || millisecond < 0) {
        CORVAK_REPORT("(hour < 24) && (minute < 60) && (second < 60) && (millisecond < 1000)");
        // Bad input overwrites the old value, so a failed Set() does not leave the earlier time in
        // place.
        m_ms = InvalidTime;
        return;
    }
    m_ms = wrapDay(((hour * 60 + minute) * 60 + second) * int64_t(1000) + millisecond + currentLocalOffsetMs());
}

STime STime::FromUtcMilliseconds(int32_t ms) noexcept {
    STime t;
    // Out-of-range input is dropped without a report and the default-constructed STime is
    // returned.
    if (ms >= 0 && ms < kDayMs)
        t.m_ms = ms;
    return t;
}

STime STime::GetCurrentTime() { return FromUtcMilliseconds(SDateTime::GetCurrentDateTime().GetUtcTime()); }

int STime::GetHour() const { return wrapDay(m_ms - currentLocalOffsetMs()) / 3600000; }
int STime::GetMinute() const { return wrapDay(m_ms - currentLocalOffsetMs()) / 60000 % 60; }
void STime::GetHourMinuteSecond(int& hour, int& minute, int& second) const {
    const int32_t local = wrapDay(m_ms - currentLocalOffsetMs());
    hour = local / 3600000;
    minute = local / 60000 % 60;
    second = local / 1000 % 60;
}
int STime::GetSecond() const { return m_ms / 1000 % 60; }
int STime::GetMillisecond() const { return m_ms % 1000; }

STime STime::operator+(STimeSpan span) const noexcept {
    if (!IsValid())
        return *this;
    // Wraps around midnight and forgets the day: 23:00 plus 2 hours is 01:00. Reducing the span
    // first keeps the sum small.
    return FromUtcMilliseconds(wrapDay(int64_t(m_ms) + span.GetTotalMilliseconds() % kDayMs));
}

// Orders by wall clock in the zone, not by the stored UTC value. With an offset of 240 minutes,
// 01:00 UTC is 21:00 and 05:00 UTC is 01:00, so the first sorts later. One offset serves both
// sides.
int STimeComparison(STime a, STime b, const STimeZone& zone) {
    const int64_t offset = zone.UTCOffset().GetTotalMilliseconds();
    const int32_t x = wrapDay(a.GetUtcMilliseconds() - offset);
    const int32_t y = wrapDay(b.GetUtcMilliseconds() - offset);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// These operators use the current local offset, so the order of two values can change when
// daylight time starts or ends. Do not rely on them for containers that stay sorted over a long
// time.
bool STime::operator<(STime o) const { return STimeComparison(*this, o, STimeZone::TZ_Local()) < 0; }
bool STime::operator>(STime o) const { return STimeComparison(*this, o, STimeZone::TZ_Local()) > 0; }
bool STime::operator<=(STime o) const { return STimeComparison(*this, o, STimeZone::TZ_Local()) <= 0; }
bool STime::operator>=(STime o) const { return STimeComparison(*this, o, STimeZone::TZ_Local()) >= 0; }

SLibString STime::Format(const SLibString& pattern, const STimeZone& zone) const {
    // An STime has no date, and SDateTime needs one to format, so today's date in the zone stands
    // in. Date fields in the pattern print that day.
    const SDate today = SDate::GetCurrentDate(zone);
    const int32_t local = wrapDay(m_ms - currentLocalOffsetMs());
    int16_t y;
    int m, d;
    today.GetYearMonthDay(y, m, d);
    // Building and formatting in the same zone cancel out, so outside a daylight change the clock
    // printed is the local one worked out above.
    const SDateTime t(y, m, d, local / 3600000, local / 60000 % 60, local / 1000 % 60, local % 1000, zone);
    return t.Format(pattern, zone);
}

// ---- conversions ----

bool SDateTime::GetSYSTEMTIME(SYSTEMTIME* out, const STimeZone& zone) const {
    if (out == nullptr) {
        CORVAK_REPORT("FALSE");
        return false;
    }
    sicSDateTimeToSYSTEMTIME(*this, *out, zone);
    return true;
}

int64_t SDateTime::GetTimeT(const STimeZone& zone) const {
    // Compares addresses, so an equal copy of the local zone is reported too. The conversion ends
    // in mktime, which knows only the process's own zone.
    if (&zone != &STimeZone::TZ_Local())
        CORVAK_REPORT("&tZone == &STimeZone::TZ_Local()");
    return sicSDateTimeToTime_t(*this, zone);
}

SDateTime sicSYSTEMTIMEToSDateTime(const SYSTEMTIME* st, const STimeZone& zone) {
    if (st == nullptr) {
        CORVAK_REPORT_MSG("FALSE", "pST is NULL");
        return SDateTime();
    }
    return SDateTime(static_cast<int16_t>(st->wYear), st->wMonth, st->wDay, st->wHour, st->wMinute, st->wSecond,
                     st->wMilliseconds, zone);
}

void sicSDateTimeToSYSTEMTIME(const SDateTime& t, SYSTEMTIME& out, const STimeZone& zone) {
    // Cleared before the validity check, so an invalid value gives all zeros and no leftovers from
    // the caller's structure.
    out = SYSTEMTIME{};
    if (!t.IsValid()) {
        CORVAK_REPORT("IsValid()");
        return;
    }
    const SDate date = t.GetDate(zone);
    int16_t y;
    int m, d;
    date.GetYearMonthDay(y, m, d);
    out.wYear = static_cast<uint16_t>(y);
    out.wMonth = static_cast<uint16_t>(m);
    out.wDay = static_cast<uint16_t>(d);
    out.wDayOfWeek = static_cast<uint16_t>(date.GetDayOfWeek());
    out.wHour = static_cast<uint16_t>(t.GetHour(zone));
    out.wMinute = static_cast<uint16_t>(t.GetMinute(zone));
    out.wSecond = static_cast<uint16_t>(t.GetSecond());
    out.wMilliseconds = static_cast<uint16_t>(t.GetMillisecond());
}

SDateTime sicTmToSDateTime(const std::tm* tm, const STimeZone& zone) {
    if (tm == nullptr) {
        CORVAK_REPORT_MSG("FALSE", "pTm is NULL");
        return SDateTime();
    }
    // A tm counts years from 1900 and months from 0. Its tm_isdst is not consulted; the zone's
    // rules decide. A leap second, tm_sec 60, is refused by the constructor.
    return SDateTime(static_cast<int16_t>(tm->tm_year + 1900), tm->tm_mon + 1, tm->tm_mday, tm->tm_hour, tm->tm_min,
                     tm->tm_sec, 0, zone);
}

void sicSDateTimeToTm(const SDateTime& t, std::tm& out, const STimeZone& zone) {
    out = std::tm{};
    SYSTEMTIME st;
    sicSDateTimeToSYSTEMTIME(t, st, zone);
    // The call above has already reported an invalid value; returning here keeps the tm zeroed
    // instead of computing from a zero year.
    if (!t.IsValid())
        return;
    out.tm_year = st.wYear - 1900;
    out.tm_mon = st.wMonth - 1;
    out.tm_mday = st.wDay;
    out.tm_hour = st.wHour;
    out.tm_min = st.wMinute;
    out.tm_sec = st.wSecond;
    out.tm_wday = st.wDayOfWeek;
    // Days since 1 January, counted from 0, so 1 March 2024 gives 60.
    out.tm_yday = t.GetDate(zone).GetDayNumber() - SDate(static_cast<int16_t>(st.wYear), 1, 1).GetDayNumber();
    out.tm_isdst = zone.InDST(t) ? 1 : 0;
}

SDateTime sicTime_tToSDateTime(int64_t t, const STimeZone& zone) {
    // -1 is the error value of the time functions, so the last second before 1970 in UTC cannot be
    // converted.
    if (t == -1) {
        CORVAK_REPORT_MSG("FALSE", "time_t is invalid");
        return SDateTime();
    }
    const std::time_t value = static_cast<std::time_t>(t);
    std::tm local{};
    // localtime_r splits the value in the process's own zone, and the fields are then read in the
    // given zone; the instant is kept only where the two agree.
    if (localtime_r(&value, &local) == nullptr)
        return SDateTime();
    return sicTmToSDateTime(&local, zone);
}

// Goes through wall-clock fields and mktime, which reads them in the process's zone. Milliseconds
// are lost, and the 0 for an invalid value equals the start of 1970.
int64_t sicSDateTimeToTime_t(const SDateTime& t, const STimeZone& zone) {
    if (!t.IsValid()) {
        CORVAK_REPORT_MSG("0", "Input SDateTime value is NULL or not valid");
        return 0;
    }
    std::tm tm{};
    sicSDateTimeToTm(t, tm, zone);
    // Lets mktime decide about daylight time from its own zone data, replacing the flag that
    // sicSDateTimeToTm() has set.
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

SDateTime sicDATEToSDateTime(double value, const STimeZone& zone) { return SDateTime::FromOleDate(value, zone); }
double sicSDateTimeToDATE(const SDateTime& t, const STimeZone& zone) { return t.GetOleDate(zone); }

SLibString sicDATEToUTCString(double value, const STimeZone& zone) {
    // The DATE is taken as local time in the zone and printed in UTC: 25569.5 with an offset of
    // 300 minutes gives 1970-01-01 17:00:00.
    return SDateTime::FromOleDate(value, zone).Format(lib(L"yyyy-MM-dd HH:mm:ss"), STimeZone::TZ_UTC());
}

} // namespace CORVAK_NAMESPACE

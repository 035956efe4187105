// CalendarTime.cpp — UTC and local calendar views and their conversions.
//
// A UtcTime converts back with timegm: its fields are UTC whatever the host's zone. Only
// offsetHelper reads the fields as local time, on purpose: the zone offset is the distance
// between the two readings of the same fields.
#include <tralvo/simpletime/CalendarTime.h>
#include <tralvo/simpletime/Clock.h>
#include <tralvo/simpletime/Exceptions.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <ctime>
#include <iomanip>
#include <ostream>

namespace SimpleTime400 {
namespace {

// A time as whole seconds for the C calendar functions, plus the milliseconds they cannot carry.
struct Split {
    std::time_t seconds;
    std::int32_t milliseconds;
};

// Both parts are cut towards zero and have the sign of the time: 1234.9 ms gives 1 s and 234 ms,
// -1500 ms gives -1 s and -500 ms. Fractions of a millisecond are lost.
Split split(const PhysicalTime& t) {
    const double ms = t.since_epoch().raw();
    const double wholeSeconds = std::trunc(ms / 1000.0);
    return {static_cast<std::time_t>(wholeSeconds), static_cast<std::int32_t>(std::trunc(ms - wholeSeconds * 1000.0))};
}

// Fills a tm for mktime or timegm. isDst is passed through: 0 means standard time, a positive
// value daylight saving, and -1 lets mktime decide. Ranges of day, hour, minute and second are not
// checked here.
std::tm fields(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour, std::int32_t minute,
               std::int32_t second, std::int32_t isDst) {
    // tm counts years from 1900 and months from 0: a field that cannot be shifted so does not
    // name a time.
    if (year < INT_MIN + 1900 || month == INT_MIN) throw IncorrectUtcTime();
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = isDst;
    return tm;
}

// The counterpart of split: the milliseconds bypass the C library and are added back here.
PhysicalTime fromSeconds(std::time_t seconds, std::int32_t millisecond) {
    return PhysicalTime(Second * static_cast<double>(seconds) + Millisecond * static_cast<double>(millisecond));
}

// mktime and timegm answer -1 both for failure and for 1969-12-31 23:59:59; only a failure
// sets errno.
bool convertedLocal(std::tm& tm, std::time_t& out) {
    errno = 0;
    out = std::mktime(&tm);
    return out != static_cast<std::time_t>(-1) || errno == 0;
}

bool convertedUtc(std::tm& tm, std::time_t& out) {
    errno = 0;
    out = timegm(&tm);
    return out != static_cast<std::time_t>(-1) || errno == 0;
}

void printFields(std::ostream& os, const Separator& s, std::int32_t year, std::int32_t month, std::int32_t day,
                 std::int32_t hour, std::int32_t minute, std::int32_t second, std::int32_t millisecond) {
    // The width holds for one output item and is set again for each field, while the fill
    // character stays on the stream and has to be put back to a blank afterwards. Millisecond 7
    // prints as 007.
    os.fill('0');
    os << std::setw(4) << year << s.date << std::setw(2) << month << s.date << std::setw(2) << day << s.dateTime
       << std::setw(2) << hour << s.time << std::setw(2) << minute << s.time << std::setw(2) << second
       << s.fraction << std::setw(3) << millisecond;
    os.fill(' ');
}

}  // namespace

UtcTime::UtcTime(std::int32_t y, std::int32_t mo, std::int32_t d, std::int32_t h, std::int32_t mi, std::int32_t s,
                 std::int32_t ms)
    : year(y), month(mo), day(d), hour(h), minute(mi), second(s), millisecond(ms) {}

// gmtime_r writes into the local tm and returns null when the year does not fit, which becomes an
// exception.
UtcTime::UtcTime(const PhysicalTime& t) {
    const Split parts = split(t);
    std::tm tm{};
    if (gmtime_r(&parts.seconds, &tm) == nullptr) throw IncorrectUtcTime();
    *this = UtcTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, parts.milliseconds);
}

// timegm normalizes fields that are out of range, so January 32 converts as February 1 instead of
// failing.
PhysicalTime UtcTime::physicalTime() const {
    std::tm tm = fields(year, month, day, hour, minute, second, 0);
    std::time_t seconds;
    if (!convertedUtc(tm, seconds)) throw IncorrectUtcTime();
    return fromSeconds(seconds, millisecond);
}

// Reads the UTC fields as if they were local time. The result is not the instant this object
// names; local_offset needs it for its subtraction.
PhysicalTime UtcTime::offsetHelper(std::int32_t isDst) const {
    std::tm tm = fields(year, month, day, hour, minute, second, isDst);
    std::time_t seconds;
    if (!convertedLocal(tm, seconds)) throw IncorrectUtcTime();
    return fromSeconds(seconds, millisecond);
}

void UtcTime::print(std::ostream& os, const Separator& s) const {
    printFields(os, s, year, month, day, hour, minute, second, millisecond);
}

LocalTime::LocalTime(std::int32_t y, std::int32_t mo, std::int32_t d, std::int32_t h, std::int32_t mi,
                     std::int32_t s, std::int32_t ms, std::int32_t isDst)
    : dst(isDst), year(y), month(mo), day(d), hour(h), minute(mi), second(s), millisecond(ms) {}

// The daylight saving flag is kept with the fields, because the hour that repeats when clocks go
// back is ambiguous without it.
LocalTime::LocalTime(const PhysicalTime& t) {
    const Split parts = split(t);
    std::tm tm{};
    if (localtime_r(&parts.seconds, &tm) == nullptr) throw IncorrectUtcTime();
    *this = LocalTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                      parts.milliseconds, tm.tm_isdst);
}

// -1 means unknown. mktime then settles the question and writes its answer into tm_isdst; the
// member stays -1, so the next call works it out again.
std::int32_t LocalTime::isDst() const {
    if (dst != -1) return dst;
    std::tm tm = fields(year, month, day, hour, minute, second, -1);
    std::time_t seconds;
    if (!convertedLocal(tm, seconds)) throw IncorrectUtcTime();
    return tm.tm_isdst;
}

PhysicalTime LocalTime::physicalTime() const {
    std::tm tm = fields(year, month, day, hour, minute, second, dst);
    std::time_t seconds;
    if (!convertedLocal(tm, seconds)) throw IncorrectUtcTime();
    return fromSeconds(seconds, millisecond);
}

void LocalTime::print(std::ostream& os, const Separator& s) const {
    printFields(os, s, year, month, day, hour, minute, second, millisecond);
}

// The offset is positive east of UTC. At 12:00 UTC in a zone one hour ahead, the fields 12:00 read
// as local time name 11:00 UTC, and 12:00 minus 11:00 gives one hour.
Duration local_offset() {
    PhysicalTime now;
    clock().now(now);
    // Whole seconds only: both readings below drop the same milliseconds.
    now = PhysicalTime(seconds(whole_seconds(now.since_epoch())));
    // The flag of the present local time is passed along so that the second reading uses the
    // daylight saving state in force now.
    return now - UtcTime(now).offsetHelper(LocalTime(now).isDst());
}

std::ostream& operator<<(std::ostream& os, const PhysicalTime& t) {
    // Times before the default PhysicalTime are printed as a duration since the epoch, not as a
    // calendar date.
    if (t < PhysicalTime()) return os << t.since_epoch();
    UtcTime(t).print(os);
    return os;
}

}  // namespace SimpleTime400

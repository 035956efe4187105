// SDateTime.h — the library's calendar and clock values: SDate (a day number, Julian calendar
// up to 1582-10-04, Gregorian from 1582-10-15), STimeSpan (signed milliseconds), SDateTime (an
// instant in UTC), STimeZone (standard and daylight offsets with yearly rules), pattern
// formatting, text parsing and the OLE DATE conversions.
//
// Offsets are minutes to add to local time to get UTC (positive west of Greenwich).
#pragma once

#include <corvak/SStringClasses.h>

#include <cstdint>
#include <ctime>

namespace CORVAK_NAMESPACE {

// The Windows SYSTEMTIME fields (day of week 0 = Sunday).
struct SYSTEMTIME {
    uint16_t wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};

class CORVAK_API STimeSpan {
public:
    STimeSpan() noexcept = default;
    explicit STimeSpan(int64_t milliseconds) noexcept : m_ms(milliseconds) {}
    STimeSpan(int32_t days, int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds = 0) {
        Set(days, hours, minutes, seconds, milliseconds);
    }
    void Set(int32_t days, int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds = 0);

    STimeSpan operator+(STimeSpan o) const noexcept { return STimeSpan(m_ms + o.m_ms); }
    STimeSpan operator-(STimeSpan o) const noexcept { return STimeSpan(m_ms - o.m_ms); }
    STimeSpan& operator+=(STimeSpan o) noexcept { m_ms += o.m_ms; return *this; }
    STimeSpan& operator-=(STimeSpan o) noexcept { m_ms -= o.m_ms; return *this; }
    bool operator==(STimeSpan o) const noexcept { return m_ms == o.m_ms; }
    bool operator!=(STimeSpan o) const noexcept { return m_ms != o.m_ms; }
    bool operator<(STimeSpan o) const noexcept { return m_ms < o.m_ms; }
    bool operator>(STimeSpan o) const noexcept { return m_ms > o.m_ms; }
    bool operator<=(STimeSpan o) const noexcept { return m_ms <= o.m_ms; }
    bool operator>=(STimeSpan o) const noexcept { return m_ms >= o.m_ms; }

    int32_t GetDays() const noexcept { return static_cast<int32_t>(m_ms / 86400000); }
    int32_t GetHours() const noexcept { return static_cast<int32_t>((m_ms % 86400000) / 3600000); }
    int32_t GetMinutes() const noexcept { return static_cast<int32_t>((m_ms % 3600000) / 60000); }
    int32_t GetSeconds() const noexcept { return static_cast<int32_t>((m_ms % 60000) / 1000); }
    int32_t GetMilliseconds() const noexcept { return static_cast<int32_t>(m_ms % 1000); }
    int32_t GetTotalHours() const noexcept { return static_cast<int32_t>(m_ms / 3600000); }
    int32_t GetTotalMinutes() const noexcept { return static_cast<int32_t>(m_ms / 60000); }
    int64_t GetTotalSeconds() const noexcept { return m_ms / 1000; }
    int64_t GetTotalMilliseconds() const noexcept { return m_ms; }

private:
    int64_t m_ms = 0;
};

class CORVAK_API SDate {
public:
    static constexpr int32_t InvalidDate = INT32_MIN;

    SDate() noexcept = default;
    // Month outside 1-12, day 0 or past the month's end give an invalid date; day 100 is the
    // month's last day. With clamp, days up to 31 past the month's end become its last day.
    SDate(int16_t year, int month, int day);
    SDate(int16_t year, int month, int day, bool clamp);
    explicit SDate(int32_t dayNumber, bool) noexcept : m_day(dayNumber) {}
    void Set(int16_t year, int month, int day);

    bool IsValid() const noexcept { return m_day != InvalidDate; }
    int32_t GetDayNumber() const noexcept { return m_day; }
    void GetYearMonthDay(int16_t& year, int& month, int& day) const;
    int16_t GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetDayOfWeek() const;  // 0 = Sunday
    int GetWeekOfMonth(int firstDayOfWeek = 0) const;
    int GetNumDaysInCurMonth() const;

    SDate operator+(STimeSpan span) const noexcept;
    SDate operator-(STimeSpan span) const noexcept;
    STimeSpan operator-(SDate other) const noexcept;
    bool operator==(SDate o) const noexcept { return m_day == o.m_day; }
    bool operator!=(SDate o) const noexcept { return m_day != o.m_day; }
    bool operator<(SDate o) const noexcept { return m_day < o.m_day; }
    bool operator>(SDate o) const noexcept { return m_day > o.m_day; }
    bool operator<=(SDate o) const noexcept { return m_day <= o.m_day; }
    bool operator>=(SDate o) const noexcept { return m_day >= o.m_day; }

    // Today in the zone; the date at 00:00 formatted in UTC.
    static SDate GetCurrentDate(const class STimeZone& zone);
    SLibString Format(const SLibString& pattern) const;

    static bool IsLeapYear(int16_t year) noexcept;
    static int DaysInMonth(int16_t year, int month) noexcept;
    static int32_t DayNumber(int16_t year, int month, int day) noexcept;

private:
    int32_t m_day = InvalidDate;
};

class SDateTime;

class CORVAK_API STimeZone {
public:
    struct Rule {
        uint8_t month, week, dayOfWeek, hour, minute;
    };

    // "XST" / "XDT", daylight offset - 60, rules 3.2.0 and 11.1.0 at 02:00.
    STimeZone(int16_t standardOffset = 0);
    // The empty text reads the system's zone; other text is parsed ("name,offset[,dst[,delta]][;rules]").
    explicit STimeZone(const SLibString& text);

    static const STimeZone& TZ_Local();
    static const STimeZone& TZ_UTC();

    bool InDST(const SDateTime& instant, bool isUtc = true) const;
    STimeSpan UTCOffset(const SDateTime& instant) const;
    STimeSpan UTCOffset() const;
    bool DSTEnabled() const noexcept { return m_dst; }
    int16_t StandardOffset() const noexcept { return m_standardOffset; }
    int16_t DaylightOffset() const noexcept { return m_daylightOffset; }
    SLibString GetName(const SDateTime& instant) const;
    SLibString GetRules() const;

private:
    void parse(const SLibString& text);
    void readSystemZone();

    SLibString m_standardName;
    int16_t m_standardOffset = 0;
    SLibString m_daylightName;
    int16_t m_daylightOffset = 0;
    bool m_dst = false;
    Rule m_start{3, 2, 0, 2, 0};
    Rule m_end{11, 1, 0, 2, 0};
};

class CORVAK_API SDateTime {
public:
    SDateTime() noexcept = default;
    SDateTime(SDate date, int32_t msOfDay) noexcept : m_date(date), m_time(msOfDay) {}
    // Local wall time in the zone.
    SDateTime(int16_t year, int month, int day, int hour, int minute, int second, int millisecond,
              const STimeZone& zone);
    // UTC.
    SDateTime(int16_t year, int month, int day, int32_t msOfDay);

    bool IsValid() const noexcept { return m_date.IsValid() && m_time != INT32_MIN; }
    SDate GetUtcDate() const noexcept { return m_date; }
    int32_t GetUtcTime() const noexcept { return m_time; }

    SDate GetDate(const STimeZone& zone) const;
    int16_t GetYear(const STimeZone& zone) const;
    int GetMonth(const STimeZone& zone) const;
    int GetDay(const STimeZone& zone) const;
    int GetDayOfWeek(const STimeZone& zone) const;
    int GetHour(const STimeZone& zone) const;
    int GetMinute(const STimeZone& zone) const;
    int GetSecond() const;
    int GetMillisecond() const;

    SDateTime& operator+=(STimeSpan span) noexcept;
    SDateTime& operator-=(STimeSpan span) noexcept { return *this += STimeSpan(-span.GetTotalMilliseconds()); }
    SDateTime operator+(STimeSpan span) const noexcept { SDateTime t(*this); return t += span; }
    SDateTime operator-(STimeSpan span) const noexcept { SDateTime t(*this); return t -= span; }
    STimeSpan operator-(const SDateTime& other) const;
    bool operator==(const SDateTime& o) const noexcept { return m_date == o.m_date && m_time == o.m_time; }
    bool operator!=(const SDateTime& o) const noexcept { return !(*this == o); }
    bool operator<(const SDateTime& o) const noexcept {
        return m_date < o.m_date || (m_date == o.m_date && m_time < o.m_time);
    }
    bool operator>(const SDateTime& o) const noexcept { return o < *this; }
    bool operator<=(const SDateTime& o) const noexcept { return !(o < *this); }
    bool operator>=(const SDateTime& o) const noexcept { return !(*this < o); }

    // The system clock in UTC, moved by the testing offset when the TESTING key switches it on.
    static SDateTime GetCurrentDateTime();
    // Pattern fields H h m s d M y S t g; quoted text copied; other characters as they are.
    SLibString Format(const SLibString& pattern, const STimeZone& zone) const;

    // OLE DATE values, read and written as local time in the zone.
    static SDateTime FromOleDate(double value, const STimeZone& zone);
    double GetOleDate(const STimeZone& zone) const;
    // The local fields in the zone; false (an assertion) for a null out.
    bool GetSYSTEMTIME(SYSTEMTIME* out, const STimeZone& zone) const;
    // Seconds since 1970 through the C library's mktime of the local fields (local zone only).
    int64_t GetTimeT(const STimeZone& zone) const;

private:
    SDate m_date;
    int32_t m_time = INT32_MIN;
};

// A time of day: milliseconds since midnight UTC. Built from and read as local time of the
// local zone at its current offset.
class CORVAK_API STime {
public:
    static constexpr int32_t InvalidTime = INT32_MIN;

    STime() noexcept = default;
    STime(int hour, int minute, int second, int millisecond = 0);
    void Set(int hour, int minute, int second, int millisecond = 0);
    static STime FromUtcMilliseconds(int32_t ms) noexcept;
    static STime GetCurrentTime();

    bool IsValid() const noexcept { return m_ms != InvalidTime; }
    int32_t GetUtcMilliseconds() const noexcept { return m_ms; }
    int GetHour() const;
    int GetMinute() const;
    void GetHourMinuteSecond(int& hour, int& minute, int& second) const;
    int GetSecond() const;
    int GetMillisecond() const;

    STime operator+(STimeSpan span) const noexcept;
    STime operator-(STimeSpan span) const noexcept { return *this + STimeSpan(-span.GetTotalMilliseconds()); }
    STimeSpan operator-(STime other) const noexcept { return STimeSpan(int64_t(m_ms) - other.m_ms); }
    bool operator==(STime o) const noexcept { return m_ms == o.m_ms; }
    bool operator!=(STime o) const noexcept { return m_ms != o.m_ms; }
    bool operator<(STime o) const;
    bool operator>(STime o) const;
    bool operator<=(STime o) const;
    bool operator>=(STime o) const;
    // Today's local date with this time, formatted in the zone.
    SLibString Format(const SLibString& pattern, const STimeZone& zone) const;

private:
    int32_t m_ms = InvalidTime;
};

// -1, 0 or 1 for two times of day compared as local times of the zone.
CORVAK_API int STimeComparison(STime a, STime b, const STimeZone& zone);

// Conversions with the Windows and C library time types, as local time in the zone.
CORVAK_API SDateTime sicSYSTEMTIMEToSDateTime(const SYSTEMTIME* st, const STimeZone& zone);
CORVAK_API void sicSDateTimeToSYSTEMTIME(const SDateTime& t, SYSTEMTIME& out, const STimeZone& zone);
CORVAK_API SDateTime sicTmToSDateTime(const std::tm* tm, const STimeZone& zone);
CORVAK_API void sicSDateTimeToTm(const SDateTime& t, std::tm& out, const STimeZone& zone);
CORVAK_API SDateTime sicTime_tToSDateTime(int64_t t, const STimeZone& zone);
CORVAK_API int64_t sicSDateTimeToTime_t(const SDateTime& t, const STimeZone& zone);
CORVAK_API SDateTime sicDATEToSDateTime(double value, const STimeZone& zone);
CORVAK_API double sicSDateTimeToDATE(const SDateTime& t, const STimeZone& zone);
// The DATE read in the zone, "yyyy-MM-dd HH:mm:ss" in UTC.
CORVAK_API SLibString sicDATEToUTCString(double value, const STimeZone& zone);

// Weekday and month names and AM/PM designators of the current C locale; empty out of range.
class CORVAK_API SDateTimeString {
public:
    static SLibString GetShortDay(int d);
    static SLibString GetLongDay(int d);
    static SLibString GetShortMonth(int m);
    static SLibString GetLongMonth(int m);
    static SLibString GetShortAM(bool pm);
    static SLibString GetLongAM(bool pm);
    static SLibString GetEra();
};

CORVAK_API bool StringToYMD(const SLibString& text, int16_t& year, int8_t& month, int8_t& day, int8_t& hour,
                            int8_t& minute, int8_t& second, int16_t& millisecond);
CORVAK_API bool StringToDate(const SLibString& text, SDateTime& out, bool& hasMilliseconds, bool& hasTime,
                             const STimeZone& zone);
CORVAK_API bool StringToDate(const SLibString& text, SDateTime& out, const STimeZone& zone);

} // namespace CORVAK_NAMESPACE

// CalendarTime.h — calendar views of a point in time: UtcTime and LocalTime.
//
// Both are made only from points at or after the epoch. A UtcTime converts back as UTC; a
// LocalTime converts back in the host's time zone with its daylight-saving flag. Conversions
// the C library refuses throw IncorrectUtcTime.
#pragma once

#include <tralvo/TralvoExport.h>
#include <tralvo/simpletime/PhysicalTime.h>

#include <cstdint>
#include <iosfwd>

namespace SimpleTime400 {

/// The four separators of the print form: date, date-time, time, fraction.
struct TRALVO_API Separator {
    char date = '/';
    char dateTime = ' ';
    char time = ':';
    char fraction = '.';
};

class TRALVO_API UtcTime {
public:
    using Separator = SimpleTime400::Separator;

    /// 1970-01-01 00:00:00.000.
    UtcTime() = default;
    UtcTime(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour, std::int32_t minute,
            std::int32_t second, std::int32_t millisecond);
    /// The UTC calendar fields of `t` (seconds and milliseconds truncated).
    explicit UtcTime(const PhysicalTime& t);

    /// The point in time these UTC fields name.
    PhysicalTime physicalTime() const;
    /// The point in time these fields name when read as local time with the given
    /// daylight-saving flag; the distance to physicalTime() is the zone offset.
    PhysicalTime offsetHelper(std::int32_t isDst) const;
    void print(std::ostream& os, const Separator& separator = Separator()) const;

    std::int32_t year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
};

class TRALVO_API LocalTime {
public:
    using Separator = SimpleTime400::Separator;

    /// 1970-01-01 00:00:00.000, daylight saving unknown.
    LocalTime() = default;
    LocalTime(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour, std::int32_t minute,
              std::int32_t second, std::int32_t millisecond, std::int32_t isDst);
    /// The local calendar fields of `t` with the zone's daylight-saving flag.
    explicit LocalTime(const PhysicalTime& t);

    /// The stored flag; when unknown (-1), what the C library says for these fields.
    std::int32_t isDst() const;
    /// The point in time these local fields name, converted with the stored flag.
    PhysicalTime physicalTime() const;
    void print(std::ostream& os, const Separator& separator = Separator()) const;

    std::int32_t dst = -1;
    std::int32_t year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
};

/// The local zone's offset from UTC at the current time (positive east of Greenwich).
TRALVO_API Duration local_offset();

}  // namespace SimpleTime400

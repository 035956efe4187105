// RecordColumns.h — the column values the GLF and plain writers share (internal).
#pragma once

#include "LoggerInfo.h"

#include <tralvo/context/Step.h>

#include <cstdint>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace Tralvo400::Columns {

/// The local time of a record.
struct LocalNow {
    int year, month, day, hour, minute, second, millisecond;
    /// Offset from UTC in seconds, daylight saving included.
    long offset;
};
LocalNow local_now();

// A record's short columns (time, numbers, level names, separators) are composed in a buffer
// on the stack through a local pointer and appended to the record text in one call, so the
// fixed part of a record costs no call into the string per character. Each put_ function writes
// at `p` and returns the position after what it wrote; the caller's buffer holds the bounded
// items it puts (kRunCapacity bytes are enough for every run of the writers).
inline constexpr std::size_t kRunCapacity = 192;

inline char* put(char* p, char c) {
    *p = c;
    return p + 1;
}
/// A name of the library's tables (levels, importance, severity, scope tag: a few bytes).
inline char* put(char* p, const char* name) {
    while (*name != '\0') *p++ = *name++;
    return p;
}
/// `value` (0 or more) in `count` decimal digits, zero-padded (higher digits are cut).
inline char* put_digits(char* p, long value, int count) {
    for (int i = count - 1; i >= 0; --i, value /= 10) p[i] = static_cast<char>('0' + value % 10);
    return p + count;
}
/// `value` in decimal right-aligned in `width` blanks (at most 20), "-" before a negative one;
/// longer numbers are not cut.
inline char* put_right(char* p, std::int64_t value, std::size_t width) {
    char d[21];
    std::size_t at = sizeof d;
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    do {
        d[--at] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) d[--at] = '-';
    for (std::size_t n = sizeof d - at; n < width; ++n) *p++ = ' ';
    for (; at < sizeof d; ++at) *p++ = d[at];
    return p;
}
/// The record time as the writers show it: year (4 digits), `date`, month, `date`, day,
/// `between`, hour ":" minute ":" second (2 digits each), `beforeMs`, milliseconds (3 digits).
inline char* put_time(char* p, const LocalNow& t, char date, char between, char beforeMs) {
    p = put_digits(p, t.year, 4);
    *p++ = date;
    p = put_digits(p, t.month, 2);
    *p++ = date;
    p = put_digits(p, t.day, 2);
    *p++ = between;
    p = put_digits(p, t.hour, 2);
    *p++ = ':';
    p = put_digits(p, t.minute, 2);
    *p++ = ':';
    p = put_digits(p, t.second, 2);
    *p++ = beforeMs;
    return put_digits(p, t.millisecond, 3);
}

/// The widths of the context columns.
struct Widths {
    explicit Widths(const Config& config);
    int major, minor, names, ids, actors, administrator;
};

/// The context variable or setting `key`, empty when unset.
const std::string& value_of(const std::map<std::string, std::string>& map, const std::string& key);
/// The administrator column: "[" setting "]" before the configured administrator when the
/// context carries an ADMINISTRATOR setting.
std::string administrator(const LoggerInfo& record);
/// The step's name or id in its print form.
std::string name_text(const Context::Step& step);
std::string id_text(const Context::Step& step);

/// The source position line "<At>: Tralvo message <rank>" and a line end, appended to `out`.
void location(std::string& out, const At& at, int rank, const char* what = ": Tralvo message ");
/// The lost-nested-trace lines that end a record whose nested trace was dropped, appended to
/// `out`: a line end, the position line of the nested message (when the event has a file) and
/// "### Tralvo: Incorrect usage: NestedTrace Lost ###".
void nested_lost(std::string& out, const At& at, int rank);

}  // namespace Tralvo400::Columns

// RecordColumns.h — the column values the GLF and plain writers share (internal).
#pragma once

#include "LoggerInfo.h"

#include <tralvo/context/Step.h>

#include <cstdint>
#include <map>
#include <ostream>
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

/// `text` right-aligned in `width` blanks (no padding for 0 or less; longer texts are not cut).
void pad(std::ostream& os, std::string_view text, int width);
inline void pad(std::ostream& os, std::uint32_t number, int width) { pad(os, std::to_string(number), width); }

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

/// The source position line "<At>: Tralvo message <rank>" and a line end.
void location(std::ostream& os, const At& at, int rank, const char* what = ": Tralvo message ");
/// The same text as location(), appended to `out`.
void location(std::string& out, const At& at, int rank, const char* what = ": Tralvo message ");
/// The lost-nested-trace lines that end a record whose nested trace was dropped.
void nested_lost(std::ostream& os, const At& at, int rank);

}  // namespace Tralvo400::Columns

/*
 * Computes the column values that record writers put into their lines: local time, column widths,
 * administrator, step texts and source positions. Most functions return a fresh value, while the
 * position functions append to the caller's string. The only state kept between calls is a
 * per-thread cache of the broken-down local time.
 */
#include "RecordColumns.h"

#include <tralvo/Debug.h>

#include "Data.h"

#include <chrono>
#include <ctime>
#include <sstream>

namespace Tralvo400::Columns {

LocalNow local_now() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // The broken-down local time of the thread's last record, reused within the same second
    // while the C library's zone stays the one it was computed in (tzset changes these).
    struct Cache {
        std::time_t seconds = -1;
        const char* zone0 = nullptr;
        const char* zone1 = nullptr;
        long offset = 0;
        std::tm tm{};
    };
    thread_local Cache cache;
    // The zone is compared by tzname pointers and offset, not by name text. The null pointers and
    // -1 in a new cache force the first computation.
    if (seconds != cache.seconds || tzname[0] != cache.zone0 || tzname[1] != cache.zone1 || timezone != cache.offset) {
        std::tm fresh{};
        localtime_r(&seconds, &fresh);
        cache.tm = fresh;
        cache.seconds = seconds;
        cache.zone0 = tzname[0];
        cache.zone1 = tzname[1];
        cache.offset = timezone;
    }
    const std::tm& tm = cache.tm;
    // The remainder is negative for times before 1970: -250 becomes 750 in the result.
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    return {tm.tm_year + 1900, tm.tm_mon + 1,  tm.tm_mday,           tm.tm_hour,
            tm.tm_min,         tm.tm_sec,      static_cast<int>(ms < 0 ? ms + 1000 : ms), tm.tm_gmtoff};
}

Widths::Widths(const Config& config) {
    const DisplayConfig& d = config.display;
    major = d.major_steps_display_width();
    minor = d.minor_steps_display_width();
    names = d.workflow_names_display_width();
    ids = d.workflow_ids_display_width();
    actors = d.actors_display_width();
    // Widths 0 to 63 are kept; a negative or larger one becomes 63, so both -1 and 70 give 63.
    administrator = actors < 0 || actors > 63 ? 63 : actors;
}

const std::string& value_of(const std::map<std::string, std::string>& map, const std::string& key) {
    // Allocated once and not freed, so the returned reference stays valid even while static
    // objects are being destroyed.
    static const std::string* const empty = new std::string;
    const auto it = map.find(key);
    return it != map.end() ? it->second : *empty;
}

std::string administrator(const LoggerInfo& record) {
    const char* configured = record.config.display.administrator();
    if (record.context == nullptr) return configured;
    const std::string& setting = value_of(record.context->settings(), "ADMINISTRATOR");
    if (setting.empty()) return configured;
    // Setting "X" with configured "bob" gives "[X]bob".
    return "[" + setting + "]" + configured;
}

std::string name_text(const Context::Step& step) {
    std::ostringstream os;
    step.name.print(os);
    return os.str();
}

std::string id_text(const Context::Step& step) {
    std::ostringstream os;
    step.id.print(os);
    return os.str();
}

void location(std::string& out, const At& at, int rank, const char* what) {
    const auto text_or_dash = [](const char* text) { return text == nullptr || *text == '\0' ? "-" : text; };
    // With all three parts null the position is a single dash. If only unit is set, the plain form
    // gives "-:0:-" for a line below 1.
    if (at.file == nullptr && at.func == nullptr && at.unit == nullptr) {
        out += '-';
    } else {
        const std::string line = std::to_string(at.line < 1 ? 0 : at.line);
        if (Debug::is_java_at_format()) {
            out.append("at ").append(text_or_dash(at.func)).append(1, '(').append(text_or_dash(at.file));
            out.append(1, ':').append(line).append(1, ')');
        } else {
            out.append(text_or_dash(at.file)).append(1, ':').append(line).append(1, ':').append(text_or_dash(at.func));
        }
    }
    out.append(what).append(std::to_string(static_cast<unsigned>(rank))).append(1, '\n');
}

void nested_lost(std::string& out, const At& at, int rank) {
    out += '\n';
    // location ends with a line feed, so the ### text starts its own line with or without a
    // position.
    if (at.file != nullptr) location(out, at, rank, ": Tralvo nested message ");
    out += "### Tralvo: Incorrect usage: NestedTrace Lost ###";
}

}  // namespace Tralvo400::Columns

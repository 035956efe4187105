#include "LogFileLog.h"

#include "Data.h"
#include "RecordColumns.h"

#include <tralvo/Settings.h>

#include <cstdio>
#include <exception>
#include <sstream>
#include <string_view>

namespace Tralvo400 {

LogFileLog::LogFileLog(const DerodInfo& info) : LogFileBase(info) {}
LogFileLog::~LogFileLog() = default;

namespace {

/// `text` with CR, LF and backslash written as "\\r", "\\n" and "\\\\".
void escaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\\': out += "\\\\"; break;
            default: out += c;
        }
    }
}

}  // namespace

void LogFileLog::write_head() {
    std::ostream& raw = out();
    start_record_stream(esc_, escBuf_, raw);

    // The head is composed in one buffer and written with one call.
    std::string& h = head_;
    h.clear();
    const LoggerInfo& r = record();
    const EventInfo& e = r.event;
    const At& at = e.at();
    const FieldMask mask = r.config.display.display_mask();
    const auto on = [mask](int b) { return (mask >> b & 1U) != 0; };
    const bool exception = std::uncaught_exceptions() > 0;
    if ((at.file != nullptr || at.func != nullptr) &&
        (exception || static_cast<int>(e.severity()) > 0 || (mask & 0x0F000000U) != 0)) {
        std::ostringstream location;
        at.print(location);
        escaped(h, location.str());
        h += ": Tralvo message ";
        h += std::to_string(static_cast<unsigned>(rank()));
        h += '\n';
    }

    const Columns::LocalNow t = Columns::local_now();
    char text[96];
    int n = std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour,
                          t.minute, t.second, t.millisecond);
    h.append(text, static_cast<std::size_t>(n));
    if (on(1)) {
        n = std::snprintf(text, sizeof text, "%03u", static_cast<unsigned>(rank()) % 100U);
        h.append(text, static_cast<std::size_t>(n));
    }
    n = std::snprintf(text, sizeof text, "|%s|%s|%s|%5d|%4u|%s|", imp_text(static_cast<std::int32_t>(e.importance())),
                      sev_text(static_cast<std::int32_t>(e.severity())), exception ? "X" : " ",
                      environment().process_id, static_cast<unsigned>(Context::current_thread_id()),
                      scope_tag_text(e.scope_tag()));
    h.append(text, static_cast<std::size_t>(n));

    if ((mask & 0x003FFF80U) == 0) {
        h.append(14, '|');
    } else {
        const Columns::Widths w(r.config);
        const Context::Data* c = r.context;
        const auto column = [&](int b, std::string_view value, int width) {
            if (on(b)) {
                if (width > 0 && value.size() < static_cast<std::size_t>(width))
                    h.append(static_cast<std::size_t>(width) - value.size(), ' ');
                escaped(h, value);
            }
            h += '|';
        };
        const auto step_text = [c](const Context::Step* step, bool id) {
            if (c == nullptr) return std::string();
            return id ? Columns::id_text(*step) : Columns::name_text(*step);
        };
        column(8, c ? std::to_string(c->major_tick()) : std::string(), w.major);
        column(9, c ? std::to_string(c->minor_tick()) : std::string(), w.minor);
        column(10, c ? std::to_string(c->major_depth()) : std::string(), w.major);
        column(11, c ? std::to_string(c->minor_depth()) : std::string(), w.minor);
        column(12, step_text(c ? &c->root() : nullptr, false), w.names);
        column(13, step_text(c ? &c->root() : nullptr, true), w.ids);
        column(14, step_text(c ? &c->caller() : nullptr, false), w.names);
        column(15, step_text(c ? &c->caller() : nullptr, true), w.ids);
        column(16, step_text(c ? &c->callee() : nullptr, false), w.names);
        column(17, step_text(c ? &c->callee() : nullptr, true), w.ids);
        column(18, c ? Columns::value_of(c->vars(), "USER") : std::string(), w.actors);
        column(19, c ? c->architect() : std::string(), w.actors);
        column(20, c ? c->developer() : std::string(), w.actors);
        column(21, Columns::administrator(r), w.administrator);
    }
    if (on(27) && at.unit != nullptr && *at.unit != '\0') {
        h += '[';
        escaped(h, at.unit);
        h += ']';
    }
    raw.write(h.data(), static_cast<std::streamsize>(h.size()));
}

void LogFileLog::write_tail() {
    if (nested_lost()) Columns::nested_lost(out(), record().event.at(), rank());
    out().put('\n');
    out().flush();
}

}  // namespace Tralvo400

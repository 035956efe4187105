/*
 * Composes a plain text record in one string, with bars between its columns, and writes it in one
 * piece. write_head() adds an optional location line, a block of short fields and the context
 * columns that the display mask enables; the caller's message follows through the escaping stream,
 * and write_tail() ends the line. A disabled column loses its content but keeps its bar, so later
 * columns stay in place.
 */
#include "LogFileLog.h"

#include "Data.h"
#include "RecordColumns.h"

#include <tralvo/Settings.h>

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace Tralvo400 {

LogFileLog::LogFileLog(const DerodInfo& info) : LogFileBase(info) {}
LogFileLog::~LogFileLog() = default;

namespace {

/// `text` with CR, LF and backslash written as "\\r", "\\n" and "\\\\".
void escaped(std::string& out, std::string_view text) {
    // Runs without a special character are appended whole.
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = from + find_first_of3(text.data() + from, text.size() - from, '\r', '\n', '\\');
        out.append(text.data() + from, at - from);
        if (at == text.size()) break;
        out += '\\';
        // The backslash is doubled so that a path such as C:\new, written as C:\\new, cannot be
        // mistaken for text with a line feed in it.
        out += text[at] == '\r' ? 'r' : text[at] == '\n' ? 'n' : '\\';
        from = at + 1;
    }
}

}  // namespace

void LogFileLog::write_head() {
    // The record is composed in one text and reaches the file whole in write_tail.
    std::string& h = record_text();
    h.clear();
    start_record_stream(esc_, escBuf_, h);

    const LoggerInfo& r = record();
    const EventInfo& e = r.event;
    const At& at = e.at();
    const FieldMask mask = r.config.display.display_mask();
    // Tests bit b of the mask, counted from 0; the shift binds tighter than the `&`.
    const auto on = [mask](int b) { return (mask >> b & 1U) != 0; };
    const bool exception = std::uncaught_exceptions() > 0;
    // The location goes on a line of its own ahead of the record. It needs a known file or
    // function, and also an exception in flight, a severity above 0 or one of the mask bits 24 to
    // 27.
    if ((at.file != nullptr || at.func != nullptr) &&
        (exception || static_cast<int>(e.severity()) > 0 || (mask & 0x0F000000U) != 0)) {
        // "<position>: Tralvo message <rank>": only the position can hold characters to escape.
        std::string& location = location_;
        location.clear();
        Columns::location(location, at, rank());
        location.pop_back();  // the line end, written unescaped
        escaped(h, location);
        h += '\n';
    }

    // Time (and rank), importance, severity, exception mark, process and thread id, scope tag.
    using namespace Columns;
    char run[kRunCapacity];
    char* p = put_time(run, local_now(), '/', ' ', '.');
    // Only the last two decimal digits of the rank are kept, in a field of three: rank 107 shows
    // as 7. The unsigned cast rules out a negative remainder.
    if (on(1)) p = put_digits(p, static_cast<long>(static_cast<unsigned>(rank()) % 100U), 3);
    p = put(put(p, '|'), imp_text(static_cast<std::int32_t>(e.importance())));
    p = put(put(p, '|'), sev_text(static_cast<std::int32_t>(e.severity())));
    p = put(put(p, '|'), exception ? 'X' : ' ');
    p = put_right(put(p, '|'), environment().process_id, 5);
    p = put_right(put(p, '|'), static_cast<std::uint32_t>(Context::current_thread_id()), 4);
    p = put(put(put(p, '|'), scope_tag_text(e.scope_tag())), '|');
    h.append(run, static_cast<std::size_t>(p - run));

    // The constant covers bits 7 to 21. With all of them off, the columns of bits 8 to 21 are
    // empty and only their 14 bars are written, as many as the other branch gives.
    if ((mask & 0x003FFF80U) == 0) {
        h.append(14, '|');
    } else {
        const Columns::Widths w(r.config);
        const Context::Data* c = r.context;
        const auto column = [&](int b, std::string_view value, int width) {
            if (on(b)) {
                // Padding goes by the length before escaping, so a value with escaped characters
                // comes out wider than its column.
                if (width > 0 && value.size() < static_cast<std::size_t>(width))
                    h.append(static_cast<std::size_t>(width) - value.size(), ' ');
                escaped(h, value);
            }
            h += '|';
        };
        if (c == nullptr) {
            // Without a call context every enabled column is empty, padded to its width.
            const int widths[] = {w.major, w.minor, w.major, w.minor, w.names, w.ids, w.names,
                                  w.ids,   w.names, w.ids,   w.actors, w.actors, w.actors};
            // Bars are counted and appended in runs. With only bit 10 on and width 3, two bars are
            // written, then three blanks, then the remaining 11, which makes 13 for bits 8 to 20.
            std::size_t bars = 0;
            for (int b = 8; b <= 20; ++b) {
                const int width = widths[b - 8];
                if (on(b) && width > 0) {
                    h.append(bars, '|');
                    h.append(static_cast<std::size_t>(width), ' ');
                    bars = 0;
                }
                ++bars;
            }
            h.append(bars, '|');
        } else {
            column(8, std::to_string(c->major_tick()), w.major);
            column(9, std::to_string(c->minor_tick()), w.minor);
            column(10, std::to_string(c->major_depth()), w.major);
            column(11, std::to_string(c->minor_depth()), w.minor);
            // column() would drop the text of a disabled column anyway; testing the bit here saves
            // building it.
            column(12, on(12) ? Columns::name_text(c->root()) : std::string(), w.names);
            column(13, on(13) ? Columns::id_text(c->root()) : std::string(), w.ids);
            column(14, on(14) ? Columns::name_text(c->caller()) : std::string(), w.names);
            column(15, on(15) ? Columns::id_text(c->caller()) : std::string(), w.ids);
            column(16, on(16) ? Columns::name_text(c->callee()) : std::string(), w.names);
            column(17, on(17) ? Columns::id_text(c->callee()) : std::string(), w.ids);
            column(18, Columns::value_of(c->vars(), "USER"), w.actors);
            column(19, c->architect(), w.actors);
            column(20, c->developer(), w.actors);
        }
        // Stands after both branches, so the fourteenth bar is written with or without a context.
        column(21, on(21) ? Columns::administrator(r) : std::string(), w.administrator);
    }
    // An empty unit is skipped as well, so that no bare "[]" appears before the message.
    if (on(27) && at.unit != nullptr && *at.unit != '\0') {
        h += '[';
        escaped(h, at.unit);
        h += ']';
    }
}

void LogFileLog::write_tail() {
    std::string& h = record_text();
    if (nested_lost()) Columns::nested_lost(h, record().event.at(), rank());
    // This line feed ends the record; those inside the message were turned into text by the
    // escaping stream.
    h += '\n';
    write_record();
}

}  // namespace Tralvo400

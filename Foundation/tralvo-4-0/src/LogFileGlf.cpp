/*
 * Composes each GLF record in one string and sends it to the file in a single write. open_record()
 * puts the header into a new file, write_head() builds the columns up to the last bar, the
 * caller's message follows through the escaping stream, and write_tail() adds the record
 * separator. The columns come in the order the header names them, so a change to one must be made
 * in the other. Values that may hold special characters pass through escaped(), while separators
 * and generated fields are appended directly.
 */
#include "LogFileGlf.h"

#include "Data.h"
#include "PemsaManager.h"
#include "RecordColumns.h"

#include <tralvo/Settings.h>

#include <cstdint>
#include <exception>
#include <random>
#include <string>
#include <string_view>

namespace Tralvo400 {

namespace {

const char* trace_name(std::int32_t level) {
    static const char* const names[] = {"Error", "Information", "Path", "Debug"};
    // A level outside 0 to 3 gives a blank instead of reading past the table.
    return level >= 0 && level <= 3 ? names[level] : " ";
}

const char* log_name(std::int32_t level) {
    static const char* const names[] = {"Fatal", "Error", "Warning", "Information"};
    return level >= 0 && level <= 3 ? names[level] : " ";
}

/// 16 random bytes as a GUID text: groups of 8, 4, 4, 4 and 12 digits, each byte low half first.
char* put_guid(char* p) {
    // One engine per thread, seeded on first use, so record ids need no lock.
    thread_local std::mt19937_64 engine{std::random_device{}()};
    static const char digits[] = "0123456789abcdef";
    for (int half = 0; half < 2; ++half) {
        const std::uint64_t v = engine();
        for (int j = 0; j < 8; ++j) {
            const int i = half * 8 + j;  // the byte's index in the GUID
            if (i == 4 || i == 6 || i == 8 || i == 10) *p++ = '-';
            // Takes byte j of the 64-bit value, lowest first. A byte 0x4f is written as "f4", and
            // 32 digits with 4 dashes make 36 characters.
            const auto byte = static_cast<unsigned>(v >> (8 * j)) & 0xFFu;
            *p++ = digits[byte & 0xF];
            *p++ = digits[byte >> 4];
        }
    }
    return p;
}

}  // namespace

LogFileGlf::LogFileGlf(const DerodInfo& info) : LogFileBase(info) {}
LogFileGlf::~LogFileGlf() = default;

// The codes declared here, 30, 124 and 27, must stay equal to the bytes that write_tail(), the
// column code and escaped() put out, or a reader would split the records wrongly.
void LogFileGlf::write_file_header(std::ostream& os) {
    os << "FILE_TYPE:DAAA96DE-B0FB-4c6e-AF7B-A445F5BF9BE2\n"
          "ENCODING:UTF-8\n"
          "RECORD_SEPARATOR:30\n"
          "COLUMN_SEPARATOR:124\n"
          "ESC_CHARACTER:27\n"
          "COLUMNS:Location|Guid|Time|Tzone|Trace|Log|Importance|Severity|Exception|DeviceName|ProcessID|"
          "ThreadID|ThreadName|ScopeTag|MajorTick|MinorTick|MajorDepth|MinorDepth|RootName|RootID|CallerName|"
          "CallerID|CalleeName|CalleeID|ActionID|BrenqRootContextID|BrenqTransaction|BrenqConnection|"
          "BrenqCounter|User|ArchitectComponent|DeveloperComponent|Administrator|Unit|TolvComponent|Text\n"
          "SEVERITY_MAP: |None| |Success|W|Warning|E|Error|A|Assertion\n"
          "HEADER_END\n";
}

void LogFileGlf::open_record() {
    // The base goes first: it creates the output that out() refers to and decides whether a header
    // is needed.
    LogFileBase::open_record();
    if (needs_header()) write_file_header(out());
}

namespace {

/// `text` with 27 before each 27, 30 and 124.
void escaped(std::string& out, std::string_view text) {
    // Runs without a special character are appended whole.
    std::size_t from = 0;
    for (;;) {
        // For "a|b" the first pass appends "a", then 27 and the bar; the second finds nothing
        // special, appends "b" and ends the loop.
        const std::size_t at = from + find_glf_special(text.data() + from, text.size() - from);
        out.append(text.data() + from, at - from);
        if (at == text.size()) break;
        out += '\x1b';
        out += text[at];
        from = at + 1;
    }
}

/// `text` escaped, right-aligned in `width` blanks.
void padded(std::string& out, std::string_view text, int width) {
    // The width counts the text before escaping, and a longer text is not cut. "ab|" in width 5
    // gets 2 blanks and takes 6 bytes, since the bar gains a 27.
    if (width > 0 && text.size() < static_cast<std::size_t>(width))
        out.append(static_cast<std::size_t>(width) - text.size(), ' ');
    escaped(out, text);
}

}  // namespace

void LogFileGlf::write_head() {
    // The record is composed in one text and reaches the file whole in write_tail.
    std::string& h = record_text();
    h.clear();
    start_record_stream(esc_, escBuf_, h);
    const LoggerInfo& r = record();
    const EventInfo& e = r.event;
    const At& at = e.at();
    if (at.file != nullptr || at.func != nullptr) {
        // A member serves as scratch space, so its memory is reused from record to record;
        // write_tail() borrows it as well.
        std::string& location = location_;
        location.clear();
        Columns::location(location, at, rank());
        escaped(h, location);
    }
    // Record id, time, zone, levels, importance, severity and exception mark.
    using namespace Columns;
    char run[kRunCapacity];
    // This bar closes the location column, which stays empty when neither file nor function is
    // known. Fields of limited length are gathered in `run` and appended to the record together.
    char* p = put(run, '|');
    p = put_guid(p);
    p = put(p, '|');
    const LocalNow t = local_now();
    p = put_time(p, t, ' ', ' ', ':');
    // The sign is split off so that the divisions work on a positive number: an offset of -19800
    // seconds gives '-', 5 hours and 30 minutes.
    const long offset = t.offset < 0 ? -t.offset : t.offset;
    p = put(put(p, '|'), t.offset < 0 ? '-' : '+');
    p = put_digits(put_digits(p, offset / 3600 % 100, 2), offset % 3600 / 60, 2);
    p = put(put(p, '|'), trace_name(static_cast<std::int32_t>(e.traceSeverity())));
    p = put(put(p, '|'), log_name(static_cast<std::int32_t>(e.log_level())));
    p = put(put(p, '|'), imp_text(static_cast<std::int32_t>(e.importance())));
    p = put(put(p, '|'), sev_text(static_cast<std::int32_t>(e.severity())));
    // 'X' marks a record written while the stack is unwinding for an exception, for example from a
    // destructor.
    p = put(put(put(p, '|'), std::uncaught_exceptions() > 0 ? 'X' : ' '), '|');
    h.append(run, static_cast<std::size_t>(p - run));
    escaped(h, r.device_name);
    // "|%5d|%4u||": process and thread id right-aligned; the thread name is always empty.
    p = put_right(put(run, '|'), environment().process_id, 5);
    p = put_right(put(p, '|'), static_cast<std::uint32_t>(Context::current_thread_id()), 4);
    p = put(put(put(put(p, '|'), '|'), scope_tag_text(e.scope_tag())), '|');
    h.append(run, static_cast<std::size_t>(p - run));

    const Columns::Widths w(r.config);
    const Context::Data* c = r.context;
    const auto column = [&h](std::string_view value, int width) {
        padded(h, value, width);
        h += '|';
    };
    // Both branches must write the same 18 columns: 11 + 4 + 3 with a context, 10 + 5 + 3 without.
    // Otherwise the columns after them would shift against the header.
    if (c != nullptr) {
        column(std::to_string(c->major_tick()), w.major);
        column(std::to_string(c->minor_tick()), w.minor);
        column(std::to_string(c->major_depth()), w.major);
        column(std::to_string(c->minor_depth()), w.minor);
        column(Columns::name_text(c->root()), w.names);
        column(Columns::id_text(c->root()), w.ids);
        column(Columns::name_text(c->caller()), w.names);
        column(Columns::id_text(c->caller()), w.ids);
        column(Columns::name_text(c->callee()), w.names);
        column(Columns::id_text(c->callee()), w.ids);
        column(Columns::value_of(c->vars(), "ActionID"), w.ids);
        // The identifiers the statistics library reports for the thread's active record: root
        // context, transaction, connection and counter; empty without an active record.
        const std::string& passport = c->passport();
        // Element 2 is read before element 1 because the header puts the root context column ahead
        // of the transaction.
        for (const int element : {2, 1, 3, 4})
            column(passport.empty() ? std::string() : Pemsa::read_passport_element(passport, element), w.ids);
        column(Columns::value_of(c->vars(), "USER"), w.actors);
        column(c->architect(), w.actors);
        column(c->developer(), w.actors);
    } else {
        // Empty columns padded to their widths; the five id columns are not padded.
        const auto blank = [&h](int width) {
            if (width > 0) h.append(static_cast<std::size_t>(width), ' ');
            h += '|';
        };
        for (const int width : {w.major, w.minor, w.major, w.minor, w.names, w.ids, w.names, w.ids, w.names, w.ids})
            blank(width);
        h.append(5, '|');
        for (int i = 0; i < 3; ++i) blank(w.actors);
    }
    column(Columns::administrator(r), w.administrator);
    if (at.unit != nullptr) escaped(h, at.unit);
    h += '|';
    // This text fills the column before the last one. The streamed message is the last column and
    // has no bar after it, as the record separator ends it.
    if (e.text() != nullptr) escaped(h, e.text());
    h += '|';
}

void LogFileGlf::write_tail() {
    std::string& h = record_text();
    if (nested_lost()) {
        std::string& lost = location_;
        lost.clear();
        Columns::nested_lost(lost, record().event.at(), rank());
        escaped(h, lost);
    }
    // Appended raw: 0x1e is the 30 that the header declares as record separator, and escaping it
    // would make it part of the text.
    h += "\x1e\n";
    write_record();
}

}  // namespace Tralvo400

#include "LogFileGlf.h"

#include "Data.h"
#include "PemsaManager.h"
#include "RecordColumns.h"

#include <tralvo/Settings.h>

#include <cstdio>
#include <exception>
#include <random>
#include <sstream>
#include <string_view>

namespace Tralvo400 {

namespace {

const char* trace_name(std::int32_t level) {
    static const char* const names[] = {"Error", "Information", "Path", "Debug"};
    return level >= 0 && level <= 3 ? names[level] : " ";
}

const char* log_name(std::int32_t level) {
    static const char* const names[] = {"Fatal", "Error", "Warning", "Information"};
    return level >= 0 && level <= 3 ? names[level] : " ";
}

/// 16 random bytes as a GUID text: groups of 8, 4, 4, 4 and 12 digits, each byte low half first.
void write_guid(std::string& out) {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    static const char digits[] = "0123456789abcdef";
    unsigned char bytes[16];
    for (int i = 0; i < 16; i += 8) {
        const std::uint64_t v = engine();
        for (int j = 0; j < 8; ++j) bytes[i + j] = static_cast<unsigned char>(v >> (8 * j));
    }
    char text[36];
    int at = 0;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text[at++] = '-';
        text[at++] = digits[bytes[i] & 0xF];
        text[at++] = digits[bytes[i] >> 4];
    }
    out.append(text, 36);
}

}  // namespace

LogFileGlf::LogFileGlf(const DerodInfo& info) : LogFileBase(info) {}
LogFileGlf::~LogFileGlf() = default;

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
    LogFileBase::open_record();
    if (needs_header()) write_file_header(out());
}

namespace {

/// `text` with 27 before each 27, 30 and 124.
void escaped(std::string& out, std::string_view text) {
    // Runs without a special character are appended whole.
    std::size_t from = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c != 27 && c != 30 && c != 124) continue;
        out.append(text.data() + from, at - from);
        out += '\x1b';
        from = at;
    }
    out.append(text.data() + from, text.size() - from);
}

/// `text` escaped, right-aligned in `width` blanks.
void padded(std::string& out, std::string_view text, int width) {
    if (width > 0 && text.size() < static_cast<std::size_t>(width))
        out.append(static_cast<std::size_t>(width) - text.size(), ' ');
    escaped(out, text);
}

}  // namespace

void LogFileGlf::write_head() {
    std::ostream& raw = out();
    start_record_stream(esc_, escBuf_, raw);

    // The head is composed in one buffer and written with one call.
    std::string& h = head_;
    h.clear();
    const LoggerInfo& r = record();
    const EventInfo& e = r.event;
    const At& at = e.at();
    if (at.file != nullptr || at.func != nullptr) {
        std::string& location = location_;
        location.clear();
        Columns::location(location, at, rank());
        escaped(h, location);
    }
    h += '|';
    write_guid(h);
    h += '|';
    const Columns::LocalNow t = Columns::local_now();
    const auto digits = [&h](long v, int count) {
        char d[8];
        for (int i = count - 1; i >= 0; --i, v /= 10) d[i] = static_cast<char>('0' + v % 10);
        h.append(d, static_cast<std::size_t>(count));
    };
    digits(t.year, 4);
    h += ' ';
    digits(t.month, 2);
    h += ' ';
    digits(t.day, 2);
    h += ' ';
    digits(t.hour, 2);
    h += ':';
    digits(t.minute, 2);
    h += ':';
    digits(t.second, 2);
    h += ':';
    digits(t.millisecond, 3);
    h += '|';
    const long offset = t.offset < 0 ? -t.offset : t.offset;
    h += t.offset < 0 ? '-' : '+';
    digits(offset / 3600 % 100, 2);
    digits(offset % 3600 / 60, 2);
    h += '|';
    h += trace_name(static_cast<std::int32_t>(e.traceSeverity()));
    h += '|';
    h += log_name(static_cast<std::int32_t>(e.log_level()));
    h += '|';
    h += imp_text(static_cast<std::int32_t>(e.importance()));
    h += '|';
    h += sev_text(static_cast<std::int32_t>(e.severity()));
    h += '|';
    h += std::uncaught_exceptions() > 0 ? 'X' : ' ';
    h += '|';
    escaped(h, r.device_name);
    // "|%5d|%4u||": process and thread id right-aligned; the thread name is always empty.
    const auto right = [&h](const std::string& value, std::size_t width) {
        if (value.size() < width) h.append(width - value.size(), ' ');
        h += value;
    };
    h += '|';
    right(std::to_string(environment().process_id), 5);
    h += '|';
    right(std::to_string(static_cast<std::uint32_t>(Context::current_thread_id())), 4);
    h += "||";
    h += scope_tag_text(e.scope_tag());
    h += '|';

    const Columns::Widths w(r.config);
    const Context::Data* c = r.context;
    const auto column = [&h](std::string_view value, int width) {
        padded(h, value, width);
        h += '|';
    };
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
        for (const int element : {2, 1, 3, 4})
            column(passport.empty() ? std::string() : Pemsa::read_passport_element(passport, element), w.ids);
        column(Columns::value_of(c->vars(), "USER"), w.actors);
        column(c->architect(), w.actors);
        column(c->developer(), w.actors);
    } else {
        for (const int width : {w.major, w.minor, w.major, w.minor, w.names, w.ids, w.names, w.ids, w.names, w.ids})
            column("", width);
        h.append(5, '|');
        for (int i = 0; i < 3; ++i) column("", w.actors);
    }
    column(Columns::administrator(r), w.administrator);
    if (at.unit != nullptr) escaped(h, at.unit);
    h += '|';
    if (e.text() != nullptr) escaped(h, e.text());
    h += '|';
    raw.write(h.data(), static_cast<std::streamsize>(h.size()));
}

void LogFileGlf::write_tail() {
    const LoggerInfo& r = record();
    if (nested_lost()) Columns::nested_lost(esc_, r.event.at(), rank());
    out().put('\x1e');
    esc_ << '\n';
    out().flush();
}

}  // namespace Tralvo400

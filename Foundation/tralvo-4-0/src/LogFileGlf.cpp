#include "LogFileGlf.h"

#include "Data.h"
#include "RecordColumns.h"

#include <tralvo/Settings.h>

#include <cstdio>
#include <exception>
#include <random>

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
void write_guid(std::ostream& os) {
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
    os.write(text, 36);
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

void LogFileGlf::write_head() {
    std::ostream& raw = out();
    escBuf_.target(raw.rdbuf());
    esc_.clear();
    esc_.precision(6);
    esc_.width(0);
    esc_.fill(' ');
    esc_.flags(std::ios_base::fmtflags());

    const LoggerInfo& r = record();
    const EventInfo& e = r.event;
    const At& at = e.at();
    if (at.file != nullptr || at.func != nullptr) Columns::location(esc_, at, rank());
    raw.put('|');
    write_guid(esc_);
    raw.put('|');
    const Columns::LocalNow t = Columns::local_now();
    char text[64];
    int n = std::snprintf(text, sizeof text, "%04d %02d %02d %02d:%02d:%02d:%03d", t.year, t.month, t.day, t.hour,
                          t.minute, t.second, t.millisecond);
    esc_.write(text, n);
    raw.put('|');
    const long offset = t.offset < 0 ? -t.offset : t.offset;
    n = std::snprintf(text, sizeof text, "%c%02ld%02ld", t.offset < 0 ? '-' : '+', offset / 3600, offset % 3600 / 60);
    esc_.write(text, n);
    raw.put('|');
    esc_ << trace_name(static_cast<std::int32_t>(e.traceSeverity()));
    raw.put('|');
    esc_ << log_name(static_cast<std::int32_t>(e.log_level()));
    raw.put('|');
    esc_ << imp_text(static_cast<std::int32_t>(e.importance()));
    raw.put('|');
    esc_ << sev_text(static_cast<std::int32_t>(e.severity()));
    raw.put('|');
    esc_ << (std::uncaught_exceptions() > 0 ? "X" : " ");
    raw.put('|');
    esc_ << r.device_name;
    raw.put('|');
    Columns::pad(esc_, std::to_string(environment().process_id), 5);
    raw.put('|');
    Columns::pad(esc_, std::to_string(static_cast<std::uint32_t>(Context::current_thread_id())), 4);
    raw.put('|');
    raw.put('|');  // thread name: always empty
    esc_ << scope_tag_text(e.scope_tag());
    raw.put('|');

    const Columns::Widths w(r.config);
    const Context::Data* c = r.context;
    const auto column = [&](std::string_view text, int width) {
        Columns::pad(esc_, text, width);
        raw.put('|');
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
        // The statistics record's identifiers are reported only through the statistics bridge.
        for (int i = 0; i < 4; ++i) column("", w.ids);
        column(Columns::value_of(c->vars(), "USER"), w.actors);
        column(c->architect(), w.actors);
        column(c->developer(), w.actors);
    } else {
        for (const int width : {w.major, w.minor, w.major, w.minor, w.names, w.ids, w.names, w.ids, w.names, w.ids})
            column("", width);
        for (int i = 0; i < 5; ++i) column("", 0);
        for (int i = 0; i < 3; ++i) column("", w.actors);
    }
    column(Columns::administrator(r), w.administrator);
    if (at.unit != nullptr) esc_ << at.unit;
    raw.put('|');
    if (e.text() != nullptr) esc_ << e.text();
    raw.put('|');
}

void LogFileGlf::write_tail() {
    const LoggerInfo& r = record();
    if (nested_lost()) Columns::nested_lost(esc_, r.event.at(), rank());
    out().put('\x1e');
    esc_ << '\n';
    out().flush();
}

}  // namespace Tralvo400

// Config.cpp — the device configuration and its configuration-language print form.
#include <tralvo/Config.h>

#include "Echo.h"

#include <cstring>
#include <ostream>

namespace Tralvo400 {
namespace {

// Prints a Config as text in the configuration language. Settings are compared with a freshly
// built default Config and left out when equal, while administrator and console are left out when
// empty. The name tables here are indexed by bit number, so the order of their entries decides
// which name printMask() gives to a bit.
const char* const kFeatureNames[] = {"feature_regular", "feature_context", "feature_admin"};
const char* const kAssignNames[] = {"assign_trace_severity", "assign_log_severity", "assign_scope_only",
                                    "assign_feature_mask", "assign_append"};
// The position of a name is its bit in display_mask: time is bit 0, rank bit 1, and src_unit, the
// last, bit 27. Inserting a name in the middle would shift the names of the bits after it.
const char* const kFieldNames[] = {
    "time",        "rank",        "importance", "severity",  "exc",       "pid",           "tid",
    "scope",       "major_tick",  "minor_tick", "major_depth", "minor_depth", "root_name", "root_id",
    "caller_name", "caller_id",   "callee_name", "callee_id", "user",      "architect",     "developer",
    "administrator", "console",   "msg",        "src_file",  "src_line",  "src_func",      "src_unit"};

// Writes a mask as a statement spread over several lines. The setting text ends in an opened
// comment, so the number is only a remark and the value is built from the names below it. With
// kFeatureNames, 5 gives "// = 5", then "| feature_regular" and "| feature_admin", then the
// closing semicolon. A bit without a name shows up in the number alone.
template <std::size_t N>
void printMask(std::ostream& os, const char* setting, std::uint32_t value, const char* const (&names)[N],
               const char* prefix) {
    os << '\n' << setting << value;
    for (std::size_t bit = 0; bit < N; ++bit)
        if (value & (1u << bit)) os << "\n  | " << prefix << names[bit];
    os << "\n  ;";
}

const char* boolText(bool v) { return v ? "true" : "false"; }

}  // namespace

Config::Config() = default;

void Config::print(std::ostream& os) const {
    const Config d;
    os << "// config\n// ______";
    if (activation.trace_severity().default_level() != d.activation.trace_severity().default_level())
        os << "\ntrace_severity   = '" << activation.trace_severity().default_level() << "';";
    if (activation.log_severity().default_level() != d.activation.log_severity().default_level())
        os << "\nlog_severity     = '" << activation.log_severity().default_level() << "';";
    if (activation.feature_mask() != d.activation.feature_mask())
        printMask(os, "feature_mask = 0          // = ", static_cast<std::uint32_t>(activation.feature_mask()),
                  kFeatureNames, "");
    if (eval.assign_mask() != d.eval.assign_mask())
        printMask(os, "assign_mask = 0           // = ", eval.assign_mask(), kAssignNames, "");
    if (activation.scope_only() != d.activation.scope_only())
        os << "\n\nscope_only    = " << boolText(activation.scope_only()) << ';';
    if (logfile.size() != d.logfile.size()) os << "\nsize          = " << logfile.size() << ';';
    if (logfile.keep_num() != d.logfile.keep_num()) os << "\nkeep_num      = " << logfile.keep_num() << ';';
    if (logfile.always_close() != d.logfile.always_close())
        os << "\nalways_close  = " << boolText(logfile.always_close()) << ';';
    if (logfile.append() != d.logfile.append()) os << "\nappend        = " << boolText(logfile.append()) << ';';
    // The texts are compared by content, since the two Config objects may hold equal strings at
    // different addresses.
    if (std::strcmp(logfile.logext(), d.logfile.logext()) != 0)
        os << "\nlog_ext       = \"" << Echo::escaped(logfile.logext()) << "\";";
    if (std::strcmp(logfile.logdir(), d.logfile.logdir()) != 0)
        os << "\nlog_dir       = \"" << Echo::escaped(logfile.logdir()) << "\";";
    if (*display.administrator() != '\0')
        os << "\n\nadministrator = \"" << Echo::escaped(display.administrator()) << "\";";
    if (*display.console() != '\0') os << "\n\nconsole       = \"" << Echo::escaped(display.console()) << "\";";
    if (display.display_mask() != d.display.display_mask())
        printMask(os, "display_mask = 0          // = ", display.display_mask(), kFieldNames, "field_");
    // The widths are gathered in a table first, so that the blank line before the group can be
    // left out when none of them differs.
    const struct {
        const char* name;
        signed char value, byDefault;
    } widths[] = {
        {"major_steps_display_width    = ", display.major_steps_display_width(), d.display.major_steps_display_width()},
        {"minor_steps_display_width    = ", display.minor_steps_display_width(), d.display.minor_steps_display_width()},
        {"workflow_names_display_width = ", display.workflow_names_display_width(),
         d.display.workflow_names_display_width()},
        {"workflow_ids_display_width   = ", display.workflow_ids_display_width(),
         d.display.workflow_ids_display_width()},
        {"actors_display_width         = ", display.actors_display_width(), d.display.actors_display_width()}};
    bool anyWidth = false;
    for (const auto& w : widths) anyWidth = anyWidth || w.value != w.byDefault;
    if (anyWidth) {
        os << '\n';
        // Without the cast, a signed char would be streamed as a character: a width of 10 would
        // print a line feed.
        for (const auto& w : widths)
            if (w.value != w.byDefault) os << '\n' << w.name << static_cast<int>(w.value) << ';';
    }
}

std::ostream& operator<<(std::ostream& os, const Config& c) {
    c.print(os);
    return os;
}

}  // namespace Tralvo400

// ConfigWords.cpp — the predefined words of the configuration language: constants, facts of
// the process and the device, and the setting names.
#include "ConfigLexer.h"

#include <tralvo/Settings.h>

#include <strings.h>
#include <unistd.h>

#include <string_view>
#include <unordered_map>

namespace Tralvo400 {

namespace {

// Each value names a word whose meaning is worked out when the word is read, not when the table is
// built. A new one needs two additions: an entry in make_words and a case in the switch of
// word_lexeme that fills the number or the text.
enum class Fact { Cxx, Java, Pullable, MainDevice, DataModel, Pid, DeviceId, PeriodS, Host, Process, Name, MainName, Language, ConfigFile };

// One table entry. The token is always set; the meaning then sits in value, in text, or, when
// isFact is true, behind fact. While isFact is false, the Cxx in fact is a mere filler and is not
// looked at. The text pointer is not owned, so it has to point at something that lives as long as
// the table, as the string literals here do.
struct Word {
    int token;
    std::int32_t value = 0;
    const char* text = nullptr;
    bool isFact = false;
    Fact fact = Fact::Cxx;
};

#ifdef NDEBUG
constexpr bool kRelease = true;
#else
constexpr bool kRelease = false;
#endif

using Map = std::unordered_map<std::string_view, Word>;

// Builds the table of predefined words. Its keys are views that do not own their characters, which
// works because each key is a string literal; a key made from a temporary string would dangle.
// Entries are written by assignment, so a word listed twice would silently take the meaning given
// last.
Map make_words() {
    using L = ConfigLexer;
    Map m;
    auto constant = [&](std::initializer_list<const char*> words, int token, std::int32_t value) {
        for (const char* w : words) m[w] = Word{token, value};
    };
    auto text = [&](std::initializer_list<const char*> words, const char* value) {
        for (const char* w : words) m[w] = Word{L::VAL_STR, 0, value};
    };
    // Stores just the token and which fact to ask for; the value stays 0 and the text null until
    // word_lexeme fills the lexeme.
    auto fact = [&](std::initializer_list<const char*> words, int token, Fact f) {
        for (const char* w : words) m[w] = Word{token, 0, nullptr, true, f};
    };
    constant({"false"}, L::VAL_BOOL, 0);
    constant({"true"}, L::VAL_BOOL, 1);
    // Both words follow NDEBUG as it stood when this source was compiled, so exactly one of them
    // is 1.
    constant({"release"}, L::VAL_BOOL, kRelease);
    constant({"debug"}, L::VAL_BOOL, !kRelease);
    // The library presents itself as a 64-bit Windows build.
    constant({"windows", "win64"}, L::VAL_BOOL, 1);
    constant({"win32", "unix", "solaris", "aix", "hpux", "linux"}, L::VAL_BOOL, 0);
    fact({"cxx"}, L::VAL_BOOL, Fact::Cxx);
    fact({"java"}, L::VAL_BOOL, Fact::Java);
    fact({"pullable"}, L::VAL_BOOL, Fact::Pullable);
    fact({"main_device"}, L::VAL_BOOL, Fact::MainDevice);
    fact({"data_model"}, L::VAL_INT, Fact::DataModel);
    fact({"pid"}, L::VAL_INT, Fact::Pid);
    fact({"device_id"}, L::VAL_INT, Fact::DeviceId);
    fact({"period_s"}, L::VAL_INT, Fact::PeriodS);
    text({"sq", "single_quote"}, "'");
    text({"dq", "double_quote"}, "\"");
    text({"nl", "new_line"}, "\n");
    text({"stdout"}, "-");
    text({"stderr"}, "--");
    text({"oskind"}, "MSWin32");
    text({"compile_option"}, kRelease ? "release" : "debug");
    fact({"host"}, L::VAL_STR, Fact::Host);
    fact({"process"}, L::VAL_STR, Fact::Process);
    fact({"name", "device_name"}, L::VAL_STR, Fact::Name);
    fact({"main_device_name"}, L::VAL_STR, Fact::MainName);
    fact({"language"}, L::VAL_STR, Fact::Language);
    fact({"config_file"}, L::VAL_STR, Fact::ConfigFile);
    const char* imp[] = {"xs", "s", "m", "l", "xl"};
    // The position in the list is the value: xs is 0, m is 2 and xl is 4. Reordering the names
    // would change what existing configurations mean.
    for (int i = 0; i < 5; ++i) constant({imp[i]}, L::VAL_IMP, i);
    constant({"success"}, L::VAL_SEV, 0);
    constant({"warning"}, L::VAL_SEV, 1);
    constant({"error", "fatal"}, L::VAL_SEV, 2);
    constant({"assert"}, L::VAL_SEV, 3);
    const char* levels[] = {"none", "low", "medium", "high"};
    for (int i = 0; i < 4; ++i) constant({levels[i]}, L::VAL_LOG_LEVEL, i);
    // Here 0 already means fatal, so log_none needs a value below it and takes -1. The trace
    // levels follow the same pattern, with trace_error at 0 and trace_none at -1.
    constant({"log_fatal"}, L::VAL_QUENEX_LOG_LEVEL, 0);
    constant({"log_error"}, L::VAL_QUENEX_LOG_LEVEL, 1);
    constant({"log_warn", "log_warning"}, L::VAL_QUENEX_LOG_LEVEL, 2);
    constant({"log_info", "log_information"}, L::VAL_QUENEX_LOG_LEVEL, 3);
    constant({"log_none"}, L::VAL_QUENEX_LOG_LEVEL, -1);
    constant({"trace_error"}, L::VAL_QUENEX_TRACE_LEVEL, 0);
    constant({"trace_info", "trace_information"}, L::VAL_QUENEX_TRACE_LEVEL, 1);
    constant({"trace_path"}, L::VAL_QUENEX_TRACE_LEVEL, 2);
    constant({"trace_debug"}, L::VAL_QUENEX_TRACE_LEVEL, 3);
    constant({"trace_none"}, L::VAL_QUENEX_TRACE_LEVEL, -1);
    constant({"feature_regular"}, L::VAL_INT, 1);
    constant({"feature_context"}, L::VAL_INT, 2);
    constant({"feature_admin"}, L::VAL_INT, 4);
    constant({"feature_none"}, L::VAL_INT, 0);
    // Feature values are bits that can be added up: 6 is context 2 plus admin 4, and 7 adds
    // regular 1.
    constant({"feature_non_regular"}, L::VAL_INT, 6);
    constant({"feature_all"}, L::VAL_INT, 7);
    constant({"assign_quenex_trace_level"}, L::VAL_INT, 1);
    constant({"assign_quenex_log_level"}, L::VAL_INT, 2);
    // The value 3 is the trace bit 1 and the log bit 2 together, so this word selects both levels.
    // In the same way assign_all is 3 + 4 + 8 + 16 = 31.
    constant({"assign_log_level"}, L::VAL_INT, 3);
    constant({"assign_scope_only"}, L::VAL_INT, 4);
    constant({"assign_feature_mask"}, L::VAL_INT, 8);
    constant({"assign_append"}, L::VAL_INT, 16);
    constant({"assign_none"}, L::VAL_INT, 0);
    constant({"assign_all"}, L::VAL_INT, 31);
    struct Field {
        const char* field;
        const char* mask;
        std::int32_t value;
    };
    // The single fields come first, one bit each from 0x1 to 0x8000000, and the named groups after
    // them are unions of those bits. For example, field_process is 0x63: time 0x1, rank 0x2, pid
    // 0x20 and tid 0x40. The 28 bits together give 0xFFFFFFF, which still fits a positive 32-bit
    // integer. A new single field therefore also has to be added to the groups it belongs to,
    // field_all among them.
    static constexpr Field kFields[] = {
        {"field_time", "time_mask", 0x1}, {"field_rank", "rank_mask", 0x2},
        {"field_importance", "importance_mask", 0x4}, {"field_severity", "severity_mask", 0x8},
        {"field_exc", "exc_mask", 0x10}, {"field_pid", "pid_mask", 0x20}, {"field_tid", "tid_mask", 0x40},
        {"field_scope", "scope_mask", 0x80}, {"field_major_tick", "major_tick_mask", 0x100},
        {"field_minor_tick", "minor_tick_mask", 0x200}, {"field_major_depth", "major_depth_mask", 0x400},
        {"field_minor_depth", "minor_depth_mask", 0x800}, {"field_root_name", "root_name_mask", 0x1000},
        {"field_root_id", "root_id_mask", 0x2000}, {"field_caller_name", "caller_name_mask", 0x4000},
        {"field_caller_id", "caller_id_mask", 0x8000}, {"field_callee_name", "callee_name_mask", 0x10000},
        {"field_callee_id", "callee_id_mask", 0x20000}, {"field_user", "user_mask", 0x40000},
        {"field_architect", "architect_mask", 0x80000}, {"field_developer", "developer_mask", 0x100000},
        {"field_administrator", "consultant_mask", 0x200000}, {"field_console", "console_mask", 0x400000},
        {"field_msg", "msg_mask", 0x800000}, {"field_src_file", "src_file_mask", 0x1000000},
        {"field_src_line", "src_line_mask", 0x2000000}, {"field_src_func", "src_func_mask", 0x4000000},
        {"field_src_unit", "src_unit_mask", 0x8000000},
        {"field_none", "none_mask", 0x0}, {"field_os", "os_mask", 0x60}, {"field_process", "process_mask", 0x63},
        {"field_diagnostic", "diagnostic_mask", 0x1C}, {"field_major_steps", "major_steps_mask", 0x500},
        {"field_minor_steps", "minor_steps_mask", 0xA00}, {"field_steps", "steps_mask", 0xF00},
        {"field_tick", "tick_mask", 0x380}, {"field_depth", "depth_mask", 0xC80},
        {"field_root", "root_mask", 0x3000}, {"field_caller", "caller_mask", 0xC000},
        {"field_callee", "callee_mask", 0x30000}, {"field_workflow", "workflow_mask", 0x3FF80},
        {"field_workflow_names", "workflow_names_mask", 0x15000},
        {"field_workflow_ids", "workflow_ids_mask", 0x2A000}, {"field_actors", "actors_mask", 0x3C0000},
        {"field_debug", "debug_mask", 0xF000000}, {"field_all", "all_mask", 0xFFFFFFF},
    };
    // Both spellings of a row get the same number, so a configuration may use either.
    for (const Field& f : kFields) constant({f.field, f.mask}, L::VAL_INT, f.value);
    return m;
}

// The table is built on the first call and is constant afterwards. Initialisation of a local
// static is thread-safe, so lexers on several threads can share it without a lock.
const Map& words() {
    static const Map m = make_words();
    return m;
}

// Gives a setting name a token of its own for each type, distinct from the token of a plain value
// of that type, so the grammar can tell a name that may be assigned to from a value.
int lhs_token(ConfigType type) {
    switch (type) {
        case ConfigType::Bool: return ConfigLexer::VAL_BOOL_LHS;
        case ConfigType::Int: return ConfigLexer::VAL_INT_LHS;
        case ConfigType::Str: return ConfigLexer::VAL_STR_LHS;
        case ConfigType::Imp: return ConfigLexer::VAL_IMP_LHS;
        case ConfigType::Sev: return ConfigLexer::VAL_SEV_LHS;
        case ConfigType::LogLevel: return ConfigLexer::VAL_LOG_LEVEL_LHS;
        case ConfigType::QuenexLogLevel: return ConfigLexer::VAL_QUENEX_LOG_LEVEL_LHS;
        case ConfigType::QuenexTraceLevel: return ConfigLexer::VAL_QUENEX_TRACE_LEVEL_LHS;
    }
    // Reached just when the type matches no case above; such a setting would be read as an integer
    // one.
    return ConfigLexer::VAL_INT_LHS;
}

}  // namespace

// Looks a word up in three places, and the first hit wins: keywords, then settings, then the
// predefined words. A setting therefore hides a predefined word of the same name, while a setting
// named like a keyword cannot be reached from here.
ConfigLexer::Lexeme ConfigLexer::word_lexeme(const std::string& word, Location where) {
    Lexeme l;
    l.where = where;
    static const std::unordered_map<std::string_view, int> keywords = [] {
        std::unordered_map<std::string_view, int> k;
        // The order has to match the consecutive KWD_ tokens that start at KWD_IF: "else" becomes
        // KWD_IF + 1 and "from_subunit" KWD_IF + 23. A name inserted in one place but not the
        // other shifts the tokens after it, and the loop bound of 24 has to follow the length of
        // the list.
        const char* names[] = {"if", "else", "echo", "print", "eprint", "warn", "die", "system", "bool", "int",
                               "string", "getenv", "load", "starts_with", "ends_with", "contains", "file", "line",
                               "func", "unit", "tolv_component", "from_file", "from_file_and_line", "from_subunit"};
        for (int i = 0; i < 24; ++i) k[names[i]] = KWD_IF + i;
        return k;
    }();
    if (auto k = keywords.find(word); k != keywords.end()) {
        l.token = k->second;
        return l;
    }
    if (LhsAny* lhs = settings_.find(word)) {
        l.token = lhs_token(lhs->type());
        l.lhs = lhs;
        return l;
    }
    const auto it = words().find(word);
    // The line after this one reads the entry found, so this path relies on error not returning.
    if (it == words().end()) error("unexpected identifier '" + word + "'", where.first, where.first);
    const Word& w = it->second;
    l.token = w.token;
    l.number = w.value;
    if (w.text != nullptr) l.text = w.text;
    if (!w.isFact) return l;
    const Environment& env = environment();
    // Marks text taken from the process, the device or the defaults, as opposed to text fixed in
    // the table. Numeric and boolean facts leave the mark false.
    l.fromOutside = w.token == VAL_STR;
    switch (w.fact) {
        case Fact::Cxx: l.number = strcasecmp(info_.language().c_str(), "Cxx") == 0; break;
        case Fact::Java: l.number = strcasecmp(info_.language().c_str(), "Java") == 0; break;
        case Fact::Pullable: l.number = info_.pullable(); break;
        // The main device is recognised by its id being 1, not by its name.
        case Fact::MainDevice: l.number = info_.id().value() == 1; break;
        case Fact::DataModel: l.number = env.data_model; break;
        case Fact::Pid: l.number = static_cast<std::int32_t>(::getpid()); break;
        case Fact::DeviceId: l.number = info_.id().value(); break;
        // The fraction is dropped: a period of 2.5 seconds reads as 2, and one below a second as
        // 0.
        case Fact::PeriodS: l.number = static_cast<std::int32_t>(info_.period() / SimpleTime400::Duration::Second); break;
        case Fact::Host: l.text = env.host_name; break;
        case Fact::Process: l.text = env.process_name; break;
        case Fact::Name: l.text = info_.name(); break;
        case Fact::MainName: l.text = defaults().device_name; break;
        case Fact::Language: l.text = info_.language(); break;
        case Fact::ConfigFile: l.text = info_.configfile(); break;
    }
    return l;
}

}  // namespace Tralvo400

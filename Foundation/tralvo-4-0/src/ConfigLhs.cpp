// ConfigLhs.cpp — the settings of the configuration language.
#include "ConfigLhs.h"

#include "ConfigLexer.h"

#include <platform/HostPath.h>

#include <cstdio>
#include <iostream>
#include <sstream>

namespace Tralvo400 {

// Binds each setting word of the language to the Config calls that read and change it. The
// ConfigSettings constructor makes the objects, find() hands one out by name, and the parser casts
// it to the Lhs of its type and calls get or set. A set either goes straight to a Config setter,
// first passes the assign mask check in LhsWithAssignMaskBase, which then calls do_set, or just
// warns through the lexer. The output and error files are settings too, held by value in
// ConfigSettings and reached by name through FileNameLhs.
LhsAny::~LhsAny() = default;

// The mask is read anew at each assignment, so an earlier assign_mask statement in the same script
// already counts. With bits_ 3 and mask 1, 3 & ~1 leaves 2 and the change is refused; with mask 7
// nothing is left and do_set runs. A subclass cannot bypass the test, because set is final.
template <class T>
void LhsWithAssignMaskBase<T>::set(const T& value) {
    const auto mask = static_cast<int>(this->config_.eval.assign_mask());
    if ((bits_ & ~mask) != 0) {
        lexer_.warning("change to " + name_ + " is prohibited by the current assign_mask");
        return;
    }
    do_set(value);
}

// The value is dropped, so reading the setting after an assignment still gives the fixed value
// passed to the constructor.
template <class T>
void LhsForWarning<T>::set(const T&) {
    lexer_.warning(name_ + " is no longer supported. Use quenex_trace_level or quenex_log_level instead");
}

// The bodies of set are visible in this file alone, so each T used with these templates must be
// instantiated here, or other files fail to link.
template class LhsWithAssignMaskBase<bool>;
template class LhsWithAssignMaskBase<int>;
template class LhsForWarning<bool>;
template class LhsForWarning<int>;

// ---- output files ----

OutputFileLhs::OutputFileLhs(bool errorFile, std::string name)
    : Lhs<std::string>(ConfigType::Str), errorFile_(errorFile), name_(std::move(name)) {}

// Closes the file even when the name stays the same, so the next write opens it again and
// truncates what was written before. Clearing fellBack_ gives the new name its own attempt to
// open.
void OutputFileLhs::set(const std::string& name) {
    file_.reset();
    fellBack_ = false;
    name_ = name;
}

// Opens the file on the first write and flushes after every text, so the file is current even if
// the process ends soon after. Binary mode keeps line ends as the script wrote them.
void OutputFileLhs::write(const std::string& text) {
    const bool toStderr = name_ == "--" || (fellBack_ && errorFile_);
    const bool toStdout = name_ == "-" || (fellBack_ && !errorFile_);
    if (!toStderr && !toStdout) {
        if (!file_) {
            file_ = std::make_unique<std::ofstream>(platform::toHostPath(std::string_view(name_)),
                                                    std::ios::out | std::ios::trunc | std::ios::binary);
            if (!file_->is_open()) {
                file_.reset();
                // After this, one of the two tests at the top holds, so the nested call goes to
                // the standard stream and the recursion is one level deep. The name is kept, so
                // get() still returns what the script asked for, and later writes do not try the
                // file again.
                fellBack_ = true;
                write(text);
                return;
            }
        }
        *file_ << text << std::flush;
        return;
    }
    std::FILE* stream = toStderr ? stderr : stdout;
    // Written by length, so a zero byte inside the text does not cut it short.
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

namespace {

using Type = ConfigType;

// ---- plain settings ----

class KeepLhs : public LhsBase<bool> {
public:
    explicit KeepLhs(Config& c) : LhsBase(Type::Bool, c) {}
    bool get() override { return config_.logfile.keep(); }
    void set(const bool& v) override { config_.logfile.keep(v); }
};

class AlwaysCloseLhs : public LhsBase<bool> {
public:
    explicit AlwaysCloseLhs(Config& c) : LhsBase(Type::Bool, c) {}
    bool get() override { return config_.logfile.always_close(); }
    void set(const bool& v) override { config_.logfile.always_close(v); }
};

class AppendLhs : public LhsWithAssignMaskBase<bool> {
public:
    // Needs bit 16 in the assign mask: with mask 15, 16 & ~15 is 16 and the change is refused.
    AppendLhs(Config& c, ConfigLexer& l) : LhsWithAssignMaskBase(Type::Bool, c, l, "append", 16) {}
    bool get() override { return config_.logfile.append(); }
    void do_set(const bool& v) override { config_.logfile.append(v); }
};

class ScopeOnlyLhs : public LhsWithAssignMaskBase<bool> {
public:
    ScopeOnlyLhs(Config& c, ConfigLexer& l) : LhsWithAssignMaskBase(Type::Bool, c, l, "scope_only", 4) {}
    bool get() override { return config_.activation.scope_only(); }
    void do_set(const bool& v) override { config_.activation.scope_only(v); }
};

/// An int setting read and written through two member functions of the Config.
template <class Get, class Set>
class IntLhs : public LhsBase<int> {
public:
    // Both arguments are callables that take the Config as their first argument. They are kept by
    // value, while the Config is held by reference and must outlive this object.
    IntLhs(Config& c, Get get, Set set) : LhsBase(Type::Int, c), get_(get), set_(set) {}
    int get() override { return get_(config_); }
    void set(const int& v) override { set_(config_, v); }

private:
    Get get_;
    Set set_;
};
// Deduces the types of the two lambdas, which cannot be written out by hand, and returns the base
// pointer so that every setting fits in one list.
template <class Get, class Set>
std::unique_ptr<LhsAny> int_lhs(Config& c, Get get, Set set) {
    return std::make_unique<IntLhs<Get, Set>>(c, get, set);
}

class FeatureMaskLhs : public LhsWithAssignMaskBase<int> {
public:
    FeatureMaskLhs(Config& c, ConfigLexer& l) : LhsWithAssignMaskBase(Type::Int, c, l, "feature_mask", 8) {}
    int get() override { return config_.activation.feature_mask(); }
    void do_set(const int& v) override { config_.activation.feature_mask(v); }
};

/// log_level, quenex_log_level and quenex_trace_level: set for the current predicate.
class LevelLhs : public LhsWithAssignMaskBase<int> {
public:
    // `reads` is the fixed value that get() returns, because a level is stored per predicate and
    // there is no single value to read back.
    LevelLhs(Type type, Config& c, ConfigLexer& l, const char* name, int bits, int reads)
        : LhsWithAssignMaskBase(type, c, l, name, bits), reads_(reads) {}
    // Does not follow assignments: after quenex_log_level is set to 1, the assignment expression
    // itself still has the value 3.
    int get() override { return reads_; }
    // The predicate is the one in force at this very statement, null if there is none, so a later
    // predicate statement affects just the levels set after it. The default case serves
    // QuenexTraceLevel.
    void do_set(const int& v) override {
        const BoolFunction* p = lexer_.current_predicate();
        switch (type()) {
            case Type::LogLevel:
                config_.activation.log_level_with_pred(static_cast<LogLevel>(v), p);
                break;
            case Type::QuenexLogLevel: config_.activation.log_severity(v, p); break;
            default: config_.activation.trace_severity(v, p); break;
        }
    }

private:
    int reads_;
};

// ---- texts ----

class BoundedStringLhsBase : public LhsBase<std::string> {
public:
    // Leaves a subclass just two Config calls to supply, read and store.
    explicit BoundedStringLhsBase(Config& c) : LhsBase(Type::Str, c) {}
    std::string get() override { return read(); }
    void set(const std::string& v) override { store(v); }

protected:
    virtual std::string read() = 0;
    virtual void store(const std::string& v) = 0;
};

class LogExtLhs : public BoundedStringLhsBase {
public:
    using BoundedStringLhsBase::BoundedStringLhsBase;
    std::string read() override { return config_.logfile.logext(); }
    void store(const std::string& v) override { config_.logfile.logext(v); }
};

class LogDirLhs : public BoundedStringLhsBase {
public:
    using BoundedStringLhsBase::BoundedStringLhsBase;
    std::string read() override { return config_.logfile.logdir(); }
    // The setter's result is discarded, so nothing is reported here; a script can read log_dir
    // back to see what was kept.
    void store(const std::string& v) override { (void)config_.logfile.logdir(v); }
};

class AdministratorLhs : public BoundedStringLhsBase {
public:
    using BoundedStringLhsBase::BoundedStringLhsBase;
    std::string read() override { return config_.display.administrator(); }
    void store(const std::string& v) override { config_.display.administrator(v); }
};

class ConsoleLhs : public BoundedStringLhsBase {
public:
    using BoundedStringLhsBase::BoundedStringLhsBase;
    std::string read() override { return config_.display.console(); }
    void store(const std::string& v) override { config_.display.console(v); }
};

class TestHookLhs : public BoundedStringLhsBase {
public:
    TestHookLhs(Config& c, ConfigLexer& l) : BoundedStringLhsBase(c), lexer_(l) {}
    std::string read() override { return std::string(); }
    void store(const std::string& v) override {
        std::istringstream in(v);
        int n = 0;
        // A failed extraction can leave something other than 0, for instance the largest int on
        // overflow, so the number is reset. "1 abc" gives 1, "abc" gives 0.
        if (!(in >> n)) n = 0;
        lexer_.warning("Test framework not compiled in. Result: " + std::to_string(n) + ":" +
                       (n == 1 ? "fail: testhook not compiled in." : "fail:unknown test number"));
    }

private:
    ConfigLexer& lexer_;
};

// Assigning any value, whatever it is, writes the about text and a newline to the output file;
// nothing is stored.
class AboutLhs : public Lhs<std::string> {
public:
    explicit AboutLhs(ConfigLexer& l) : Lhs(Type::Str), lexer_(l) {}
    std::string get() override { return lexer_.about(); }
    void set(const std::string&) override { lexer_.output_file().write(lexer_.about() + "\n"); }

private:
    ConfigLexer& lexer_;
};

/// Forwards to one of the parse's two output files, which the parse owns.
class FileNameLhs : public Lhs<std::string> {
public:
    // The list owns its entries by pointer while the two files are plain members, so this
    // forwarder gives a file a name in the list without a second owner.
    explicit FileNameLhs(OutputFileLhs& file) : Lhs(Type::Str), file_(file) {}
    std::string get() override { return file_.get(); }
    void set(const std::string& v) override { file_.set(v); }

private:
    OutputFileLhs& file_;
};

}  // namespace

// A lexer has its ConfigSettings as a member and may still be under construction here, so the
// objects must just keep the references and not call through them. The files are declared before
// the list, so the forwarders are destroyed before the files they refer to.
ConfigSettings::ConfigSettings(Config& c, ConfigLexer& l, const std::string& errorFile)
    : output(false, "-"), error(true, errorFile) {
    auto add = [&](const char* name, std::unique_ptr<LhsAny> lhs) { named.emplace_back(name, std::move(lhs)); };
    add("active", std::make_unique<LhsForWarning<bool>>(Type::Bool, c, l, "active", false));
    add("alert", std::make_unique<LhsForWarning<bool>>(Type::Bool, c, l, "alert", false));
    add("keep", std::make_unique<KeepLhs>(c));
    add("keep_num", int_lhs(c, [](Config& x) { return x.logfile.keep_num(); },
                            [](Config& x, int v) { x.logfile.keep_num(v); }));
    add("always_close", std::make_unique<AlwaysCloseLhs>(c));
    add("append", std::make_unique<AppendLhs>(c, l));
    add("scope_only", std::make_unique<ScopeOnlyLhs>(c, l));
    add("size", int_lhs(c, [](Config& x) { return static_cast<int>(x.logfile.size()); },
                        [](Config& x, int v) {
                            // A negative size counts as 0 (stored as 1), not as a huge unsigned value.
                            x.logfile.size(v < 0 ? 0u : static_cast<std::uint32_t>(v));
                        }));
    add("display_mask", int_lhs(c, [](Config& x) { return static_cast<int>(x.display.display_mask()); },
                                [](Config& x, int v) { x.display.display_mask(static_cast<FieldMask>(v)); }));
    add("major_steps_display_width", int_lhs(c, [](Config& x) { return int{x.display.major_steps_display_width()}; },
                                             [](Config& x, int v) { x.display.major_steps_display_width(v); }));
    add("minor_steps_display_width", int_lhs(c, [](Config& x) { return int{x.display.minor_steps_display_width()}; },
                                             [](Config& x, int v) { x.display.minor_steps_display_width(v); }));
    add("workflow_names_display_width",
        int_lhs(c, [](Config& x) { return int{x.display.workflow_names_display_width()}; },
                [](Config& x, int v) { x.display.workflow_names_display_width(v); }));
    add("workflow_ids_display_width",
        int_lhs(c, [](Config& x) { return int{x.display.workflow_ids_display_width()}; },
                [](Config& x, int v) { x.display.workflow_ids_display_width(v); }));
    add("actors_display_width", int_lhs(c, [](Config& x) { return int{x.display.actors_display_width()}; },
                                        [](Config& x, int v) { x.display.actors_display_width(v); }));
    add("feature_mask", std::make_unique<FeatureMaskLhs>(c, l));
    // Not guarded by the mask itself, so a script can narrow or widen it at any point.
    add("assign_mask", int_lhs(c, [](Config& x) { return static_cast<int>(x.eval.assign_mask()); },
                               [](Config& x, int v) { x.eval.assign_mask(static_cast<AssignMask>(v)); }));
    // The value -1 prints as blanks when the parser turns it into text.
    add("importance", std::make_unique<LhsForWarning<int>>(Type::Imp, c, l, "importance", -1));
    add("severity", std::make_unique<LhsForWarning<int>>(Type::Sev, c, l, "severity", -1));
    // Bits 3 combine those of the next two settings: with mask 2, quenex_log_level may change, but
    // log_level and quenex_trace_level are refused.
    add("log_level", std::make_unique<LevelLhs>(Type::LogLevel, c, l, "log_level", 3, 0));
    add("quenex_log_level", std::make_unique<LevelLhs>(Type::QuenexLogLevel, c, l, "quenex_log_level", 2, 3));
    add("quenex_trace_level", std::make_unique<LevelLhs>(Type::QuenexTraceLevel, c, l, "quenex_trace_level", 1, 3));
    add("about", std::make_unique<AboutLhs>(l));
    add("output_file", std::make_unique<FileNameLhs>(output));
    add("error_file", std::make_unique<FileNameLhs>(error));
    add("log_ext", std::make_unique<LogExtLhs>(c));
    add("log_dir", std::make_unique<LogDirLhs>(c));
    add("administrator", std::make_unique<AdministratorLhs>(c));
    // A second name for the administrator field: assigning either changes what both read.
    add("consultant", std::make_unique<AdministratorLhs>(c));
    add("console", std::make_unique<ConsoleLhs>(c));
    add("testhook", std::make_unique<TestHookLhs>(c, l));
}

ConfigSettings::~ConfigSettings() = default;

// Exact, case-sensitive match over the list in order. The pointer is borrowed and stays valid as
// long as this object, which covers the tokens and values that carry it.
LhsAny* ConfigSettings::find(const std::string& word) const {
    for (const auto& [name, lhs] : named)
        if (name == word) return lhs.get();
    return nullptr;
}

}  // namespace Tralvo400

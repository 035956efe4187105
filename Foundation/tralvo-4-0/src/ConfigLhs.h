// ConfigLhs.h — the settings a configuration script reads and assigns (internal).
//
// One object per setting and parse, bound to the parse's working Config. Reads never fail;
// assignments clamp through the Config setters, or are refused with a warning (assign mask,
// retired settings), never with an error.
#pragma once

#include <tralvo/Config.h>
#include <tralvo/Function.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

namespace Tralvo400 {

class ConfigLexer;

/// The value types of the configuration language.
enum class ConfigType : std::uint8_t { Bool, Int, Str, Imp, Sev, LogLevel, QuenexLogLevel, QuenexTraceLevel };

/// A setting of any type; the parser casts to the Lhs of its type.
class LhsAny {
public:
    explicit LhsAny(ConfigType type) : type_(type) {}
    virtual ~LhsAny();
    ConfigType type() const { return type_; }

private:
    ConfigType type_;
};

/// A setting with a value of type T (bool, int, std::string); the importance, severity and
/// level types are held as int with their ConfigType.
template <class T>
class Lhs : public LhsAny {
public:
    using LhsAny::LhsAny;
    virtual T get() = 0;
    virtual void set(const T& value) = 0;
};

template <class T>
class LhsBase : public Lhs<T> {
public:
    LhsBase(ConfigType type, Config& config) : Lhs<T>(type), config_(config) {}

protected:
    Config& config_;
};

/// Refused, with a warning, unless the working Config's assign mask holds all of its bits.
template <class T>
class LhsWithAssignMaskBase : public LhsBase<T> {
public:
    LhsWithAssignMaskBase(ConfigType type, Config& config, ConfigLexer& lexer, std::string name, int bits)
        : LhsBase<T>(type, config), lexer_(lexer), name_(std::move(name)), bits_(bits) {}
    void set(const T& value) final;

protected:
    virtual void do_set(const T& value) = 0;
    ConfigLexer& lexer_;

private:
    std::string name_;
    int bits_;
};

/// A retired setting: reads its fixed value, warns on assignment and changes nothing.
template <class T>
class LhsForWarning : public LhsBase<T> {
public:
    LhsForWarning(ConfigType type, Config& config, ConfigLexer& lexer, std::string name, T fixed)
        : LhsBase<T>(type, config), lexer_(lexer), name_(std::move(name)), fixed_(fixed) {}
    T get() override { return fixed_; }
    void set(const T& value) override;

private:
    ConfigLexer& lexer_;
    std::string name_;
    T fixed_;
};

/// The output file or the error file of a parse: opened (replacing earlier contents) on the
/// first line written, closed when the name changes or the parse ends. "-" is standard
/// output, "--" standard error; a file that does not open falls back to the standard stream.
class OutputFileLhs : public Lhs<std::string> {
public:
    OutputFileLhs(bool errorFile, std::string name);
    std::string get() override { return name_; }
    void set(const std::string& name) override;
    /// Writes `text` as it is.
    void write(const std::string& text);

private:
    bool errorFile_;
    std::string name_;
    std::unique_ptr<std::ofstream> file_;
    bool fellBack_ = false;
};

/// Every setting of one parse, made with it.
struct ConfigSettings {
    ConfigSettings(Config& config, ConfigLexer& lexer, const std::string& errorFile);
    ~ConfigSettings();
    /// The setting named `word`, or null.
    LhsAny* find(const std::string& word) const;

    OutputFileLhs output;
    OutputFileLhs error;
    std::vector<std::pair<std::string, std::unique_ptr<LhsAny>>> named;
};

}  // namespace Tralvo400

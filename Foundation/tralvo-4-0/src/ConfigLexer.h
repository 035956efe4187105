// ConfigLexer.h — scanner and parser of the device configuration language (internal).
//
// One object per parse. The script is read from a stream, cut into tokens and parsed by
// recursive descent; every statement acts on the working Config at the moment it is
// recognised, governed by the execution flag (only the chosen branch of an `if`, `?:`, `||` or
// `&&` has effects, both are parsed). An error writes one line to the error file and abandons
// the parse by throwing Error; the caller then keeps its Config. Nothing here is
// process-wide, so two devices parse at once.
#pragma once

#include <tralvo/Config.h>
#include <tralvo/Function.h>
#include <tralvo/admin/DeviceInfo.h>

#include "ConfigLhs.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tralvo400 {

class ConfigLexer {
public:
    struct Position {
        int line = 1;
        int column = 1;
    };
    /// A failed parse: the message and where it was found.
    class Error : public std::runtime_error {
    public:
        Error(const std::string& message, Position first, Position last)
            : std::runtime_error(message), first(first), last(last) {}
        Position first;
        Position last;
    };

    // Token numbers.
    enum Token : int {
        END = 0,
        VAL_BOOL = 258, VAL_INT, VAL_STR, VAL_IMP, VAL_SEV, VAL_LOG_LEVEL, VAL_QUENEX_LOG_LEVEL, VAL_QUENEX_TRACE_LEVEL,
        VAL_BOOL_LHS, VAL_INT_LHS, VAL_STR_LHS, VAL_IMP_LHS, VAL_SEV_LHS, VAL_LOG_LEVEL_LHS, VAL_QUENEX_LOG_LEVEL_LHS,
        VAL_QUENEX_TRACE_LEVEL_LHS,
        KWD_IF, KWD_ELSE, KWD_ECHO, KWD_PRINT, KWD_EPRINT, KWD_WARN, KWD_DIE, KWD_SYSTEM, KWD_BOOL, KWD_INT, KWD_STRING,
        KWD_GETENV, KWD_LOAD, KWD_STARTS_WITH, KWD_ENDS_WITH, KWD_CONTAINS, KWD_FILE, KWD_LINE, KWD_FUNC, KWD_UNIT,
        KWD_TOLV_COMPONENT, KWD_FROM_FILE, KWD_FROM_FILE_AND_LINE, KWD_FROM_SUBUNIT,
        TK_EQ, TK_OPEQ, TK_QUESTION, TK_COLON, TK_DOT, TK_OROR, TK_ANDAND, TK_OR, TK_XOR, TK_AND, TK_NOTEQUAL, TK_EQUAL,
        TK_LESS, TK_LESSEQUAL, TK_MORE, TK_MOREEQUAL, TK_SHIFT, TK_MINUS, TK_PLUS, TK_TIMES, TK_DIV, TK_MOD, TK_NOT,
        TK_COMPL, TK_OPENPAREN, TK_CLOSEPAREN, TK_OPENBRACE, TK_CLOSEBRACE, TK_OPENBRACKET, TK_CLOSEBRACKET, TK_SEMI,
        TK_COMMA,
        PREC_LOW, PREC_UNARY, TK_PLUSPLUS, TK_MINUSMINUS, PREC_HIGH
    };

    struct Location {
        Position first;
        Position last;
    };
    /// A token with its value.
    struct Lexeme {
        int token = END;
        std::int32_t number = 0;  // bool, int, importance, severity, level, op= kind, shift kind
        std::string text;
        bool fromOutside = false;  // the text comes from the environment, a setting or a fact
        LhsAny* lhs = nullptr;
        Location where;
    };

    /// Bounds that keep a hostile script from exhausting the process.
    static constexpr int kMaxDepth = 400;
    static constexpr std::size_t kMaxText = 64 * 1024;

    /// `mayRunCommands`: whether `system` and `load` may act (the process's switch and a
    /// trusted source).
    ConfigLexer(std::istream& in, Config& config, const Admin::DeviceInfo& info, bool mayRunCommands);
    ~ConfigLexer();
    ConfigLexer(const ConfigLexer&) = delete;
    ConfigLexer& operator=(const ConfigLexer&) = delete;

    /// Parses the whole script into the working Config; throws Error.
    void run();
    /// The next token (the scanner alone).
    Lexeme next_token();

    /// The parse of a device configuration: all or nothing into `config`.
    static bool parse(const Admin::DeviceInfo& info, Config& config, std::istream& in, bool mayRunCommands);
    /// The process's opt-in switch for `system` and `load` (Qo_TRACE_CONFIG_COMMANDS=1), read once.
    static bool commands_switch();

    /// One warning line in the error file; the parse goes on.
    void warning(const std::string& message);
    /// One error line in the error file; abandons the parse.
    [[noreturn]] void error(const std::string& message, Position first, Position last);
    [[noreturn]] void error(const std::string& message) { error(message, position(), position()); }

    Position position() const { return {line_, column_}; }
    const BoolFunction* current_predicate() const { return predicate_; }
    OutputFileLhs& output_file() { return settings_.output; }
    const std::string& about() const { return about_; }

private:
    struct Value;

    // Scanner.
    int peekc(std::size_t ahead = 0) {
        return begin_ + ahead < buffer_.size() ? static_cast<unsigned char>(buffer_[begin_ + ahead]) : refill(ahead);
    }
    int refill(std::size_t ahead);
    void advance(std::size_t n);
    bool starts(const char* text);
    void newline(std::size_t n);
    std::size_t line_end_at(std::size_t ahead);
    Lexeme make(int token, std::size_t length, std::int32_t number = 0);
    Lexeme scan_word();
    Lexeme scan_c_string();
    Lexeme scan_verbatim_string();
    void skip_comment();
    void append_text(std::string& s, char c);
    Lexeme word_lexeme(const std::string& word, Location where);

    // Parser.
    const Lexeme& peek();
    Lexeme take();
    bool at(int token) { return peek().token == token; }
    Lexeme expect(int token);
    [[noreturn]] void syntax_error(const Lexeme& at);
    [[noreturn]] void syntax_error_here() { syntax_error(peek()); }
    void statements(bool inBlock);
    void statement();
    void void_statement();
    std::string arg_str(const char* after, bool& fromOutside);
    Value expression();
    Value conditional();
    Value binary(int minLevel);
    Value unary();
    Value postfix();
    Value primary();
    Value assignments(Value lhs);
    Value read_lhs(LhsAny* lhs, const Location& where);
    void predicate_statement();
    struct PredValue;
    PredValue pred_expression();
    PredValue pred_binary(int minLevel);
    PredValue pred_unary();
    PredValue pred_primary();
    void push(bool b);
    void pop();
    void enter();
    void leave() { --depth_; }
    std::string bounded(std::string text);

    // Scanner state.
    std::istream& in_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    bool inputDone_ = false;
    int line_ = 1;
    int column_ = 1;

    // Parser state.
    Config& config_;
    Admin::DeviceInfo info_;
    bool mayRunCommands_;
    bool flag_ = true;
    std::vector<bool> flags_;
    const BoolFunction* predicate_ = nullptr;
    std::vector<const BoolFunction*> predicates_;
    FunctionFactory factory_;
    std::vector<const char*> context_;  // the message of the innermost error production
    std::optional<Lexeme> lookahead_;
    Position lastEnd_;
    int depth_ = 0;
    std::string about_;
    ConfigSettings settings_;
};

}  // namespace Tralvo400

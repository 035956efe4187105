// ConfigLexer.cpp — the scanner of the configuration language and the parse entry.
#include "ConfigLexer.h"

#include <tralvo/Settings.h>
#include <tralvo/log/BuildTag.h>

#include "Echo.h"
#include "SettingsReader.h"

#include <cstdio>
#include <cstring>
#include <sstream>

namespace Tralvo400 {

namespace {

// Turns the bytes of a configuration text into tokens and runs a whole parse over them. parse()
// works on a copy of the Config and hands it over only when run() ends without an exception.
// next_token() skips blanks and comments, then recognises words, strings, quoted levels, numbers
// and operators by their first character. refill() keeps unread bytes in a buffer whose current
// byte is at begin_, while advance() and newline() move begin_ together with the column and line
// that messages report. Lexical errors go through error(), which reports and throws.
constexpr std::size_t kChunk = 16384;

// These tests take an int so that the -1 for end of input is simply no match, and they accept
// ASCII only, whatever the locale.
bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a character that passed is_hex(). Setting bit 0x20 folds capitals to small letters: 'B'
// becomes 'b', which gives 1 + 10 = 11.
int hex_value(int c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

struct Keyword {
    const char* word;
    int token;
};
constexpr Keyword kKeywords[] = {
    {"if", ConfigLexer::KWD_IF}, {"else", ConfigLexer::KWD_ELSE}, {"echo", ConfigLexer::KWD_ECHO},
    {"print", ConfigLexer::KWD_PRINT}, {"eprint", ConfigLexer::KWD_EPRINT}, {"warn", ConfigLexer::KWD_WARN},
    {"die", ConfigLexer::KWD_DIE}, {"system", ConfigLexer::KWD_SYSTEM}, {"bool", ConfigLexer::KWD_BOOL},
    {"int", ConfigLexer::KWD_INT}, {"string", ConfigLexer::KWD_STRING}, {"getenv", ConfigLexer::KWD_GETENV},
    {"load", ConfigLexer::KWD_LOAD}, {"starts_with", ConfigLexer::KWD_STARTS_WITH},
    {"ends_with", ConfigLexer::KWD_ENDS_WITH}, {"contains", ConfigLexer::KWD_CONTAINS},
    {"file", ConfigLexer::KWD_FILE}, {"line", ConfigLexer::KWD_LINE}, {"func", ConfigLexer::KWD_FUNC},
    {"unit", ConfigLexer::KWD_UNIT}, {"tolv_component", ConfigLexer::KWD_TOLV_COMPONENT},
    {"from_file", ConfigLexer::KWD_FROM_FILE}, {"from_file_and_line", ConfigLexer::KWD_FROM_FILE_AND_LINE},
    {"from_subunit", ConfigLexer::KWD_FROM_SUBUNIT},
};

// One word that may stand between single quotes, with the token kind and number it yields.
// Different words may share a number, as log_warn and log_warning both give 2.
struct Literal {
    const char* text;  // between the quotes
    int token;
    std::int32_t value;
};
constexpr Literal kLevelLiterals[] = {
    {"<<", ConfigLexer::VAL_IMP, 0}, {"<=", ConfigLexer::VAL_IMP, 1}, {"==", ConfigLexer::VAL_IMP, 2},
    {">=", ConfigLexer::VAL_IMP, 3}, {">>", ConfigLexer::VAL_IMP, 4},
    {" ", ConfigLexer::VAL_SEV, 0}, {"S", ConfigLexer::VAL_SEV, 0}, {"W", ConfigLexer::VAL_SEV, 1},
    {"E", ConfigLexer::VAL_SEV, 2}, {"F", ConfigLexer::VAL_SEV, 2}, {"A", ConfigLexer::VAL_SEV, 3},
    {"None", ConfigLexer::VAL_LOG_LEVEL, 0}, {"Low", ConfigLexer::VAL_LOG_LEVEL, 1},
    {"Medium", ConfigLexer::VAL_LOG_LEVEL, 2}, {"High", ConfigLexer::VAL_LOG_LEVEL, 3},
    {"log_fatal", ConfigLexer::VAL_QUENEX_LOG_LEVEL, 0}, {"log_error", ConfigLexer::VAL_QUENEX_LOG_LEVEL, 1},
    {"log_warn", ConfigLexer::VAL_QUENEX_LOG_LEVEL, 2}, {"log_warning", ConfigLexer::VAL_QUENEX_LOG_LEVEL, 2},
    {"log_info", ConfigLexer::VAL_QUENEX_LOG_LEVEL, 3}, {"log_information", ConfigLexer::VAL_QUENEX_LOG_LEVEL, 3},
    {"log_none", ConfigLexer::VAL_QUENEX_LOG_LEVEL, -1},
    {"trace_error", ConfigLexer::VAL_QUENEX_TRACE_LEVEL, 0}, {"trace_info", ConfigLexer::VAL_QUENEX_TRACE_LEVEL, 1},
    {"trace_information", ConfigLexer::VAL_QUENEX_TRACE_LEVEL, 1},
    {"trace_path", ConfigLexer::VAL_QUENEX_TRACE_LEVEL, 2}, {"trace_debug", ConfigLexer::VAL_QUENEX_TRACE_LEVEL, 3},
    {"trace_none", ConfigLexer::VAL_QUENEX_TRACE_LEVEL, -1},
};

// The value tells apart operators that share a token: "<<" and ">>" are both TK_SHIFT, with 0 and
// 1, and "+=" is TK_OPEQ with 1.
struct Operator {
    const char* text;
    int token;
    std::int32_t value;
};
// Longest texts first, so the first match is the longest.
constexpr Operator kOperators[] = {
    {"<<=", ConfigLexer::TK_OPEQ, 8}, {">>=", ConfigLexer::TK_OPEQ, 9},
    {"-=", ConfigLexer::TK_OPEQ, 0}, {"+=", ConfigLexer::TK_OPEQ, 1}, {"*=", ConfigLexer::TK_OPEQ, 2},
    {"/=", ConfigLexer::TK_OPEQ, 3}, {"%=", ConfigLexer::TK_OPEQ, 4}, {"&=", ConfigLexer::TK_OPEQ, 5},
    {"|=", ConfigLexer::TK_OPEQ, 6}, {"^=", ConfigLexer::TK_OPEQ, 7},
    {"&&", ConfigLexer::TK_ANDAND, 0}, {"||", ConfigLexer::TK_OROR, 0}, {"!=", ConfigLexer::TK_NOTEQUAL, 0},
    {"==", ConfigLexer::TK_EQUAL, 0}, {"<=", ConfigLexer::TK_LESSEQUAL, 0}, {">=", ConfigLexer::TK_MOREEQUAL, 0},
    {"<<", ConfigLexer::TK_SHIFT, 0}, {">>", ConfigLexer::TK_SHIFT, 1}, {"--", ConfigLexer::TK_MINUSMINUS, 0},
    {"++", ConfigLexer::TK_PLUSPLUS, 0},
    {"=", ConfigLexer::TK_EQ, 0}, {"?", ConfigLexer::TK_QUESTION, 0}, {":", ConfigLexer::TK_COLON, 0},
    {".", ConfigLexer::TK_DOT, 0}, {"^", ConfigLexer::TK_XOR, 0}, {"&", ConfigLexer::TK_AND, 0},
    {"|", ConfigLexer::TK_OR, 0}, {"<", ConfigLexer::TK_LESS, 0}, {">", ConfigLexer::TK_MORE, 0},
    {"-", ConfigLexer::TK_MINUS, 0}, {"+", ConfigLexer::TK_PLUS, 0}, {"*", ConfigLexer::TK_TIMES, 0},
    {"/", ConfigLexer::TK_DIV, 0}, {"%", ConfigLexer::TK_MOD, 0}, {"!", ConfigLexer::TK_NOT, 0},
    {"~", ConfigLexer::TK_COMPL, 0}, {"(", ConfigLexer::TK_OPENPAREN, 0}, {")", ConfigLexer::TK_CLOSEPAREN, 0},
    {"{", ConfigLexer::TK_OPENBRACE, 0}, {"}", ConfigLexer::TK_CLOSEBRACE, 0},
    {"[", ConfigLexer::TK_OPENBRACKET, 0}, {"]", ConfigLexer::TK_CLOSEBRACKET, 0},
    {";", ConfigLexer::TK_SEMI, 0}, {",", ConfigLexer::TK_COMMA, 0},
};

std::string position_text(ConfigLexer::Position p) {
    return "line " + std::to_string(p.line) + "." + std::to_string(p.column);
}

}  // namespace

ConfigLexer::ConfigLexer(std::istream& in, Config& config, const Admin::DeviceInfo& info, bool mayRunCommands)
    : in_(in),
      config_(config),
      info_(info),
      mayRunCommands_(mayRunCommands),
      settings_(config, *this, info.configfile() + ".err") {
    std::ostringstream about;
    about << "Tralvo 4.0 trace library " << BuildTag();
    about_ = about.str();
}

ConfigLexer::~ConfigLexer() = default;

// The environment is consulted on the first call only, and the answer holds for the rest of the
// process. The default is off.
bool ConfigLexer::commands_switch() {
    static const bool on = Tralvo_getenv_bool("CONFIG_COMMANDS", false);
    return on;
}

bool ConfigLexer::parse(const Admin::DeviceInfo& info, Config& config, std::istream& in, bool mayRunCommands) {
    // All changes go to this copy, so a parse that fails halfway leaves the caller's config as it
    // was.
    Config working = config;
    try {
        // Commands need both the caller's consent and the process-wide switch; either one alone is
        // not enough.
        ConfigLexer lexer(in, working, info, mayRunCommands && commands_switch());
        lexer.run();
        if (in.bad()) lexer.error("wrong syntax");
    } catch (const Error&) {
        // error() has written its message before throwing, so nothing more is reported here.
        return false;
    } catch (const std::exception& e) {
        // Nothing from inside a parse (memory, a library's exception) leaves it half applied.
        Echo::error(std::string("configuration parse failed: ") + e.what());
        return false;
    }
    config = working;
    return true;
}

// ---- output ----

void ConfigLexer::warning(const std::string& message) {
    settings_.error.write("warning: " + Echo::escaped(message) + ": at " + position_text(position()) + "\n");
}

void ConfigLexer::error(const std::string& message, Position first, Position last) {
    const bool before = first.line < last.line || (first.line == last.line && first.column < last.column);
    const std::string place =
        before ? "between " + position_text(first) + " and " + position_text(last) : "at " + position_text(first);
    settings_.error.write("error: " + Echo::escaped(message) + ": " + place + "\n");
    throw Error(message, first, last);
}

// ---- scanner ----

int ConfigLexer::refill(std::size_t ahead) {
    while (begin_ + ahead >= buffer_.size()) {
        if (inputDone_) return -1;
        // Consumed bytes are dropped only when they make up at least half the buffer, so that the
        // remainder is not moved on every read. With 16384 bytes and begin_ at 16380, the last 4
        // move to the front and begin_ becomes 0; `ahead` stays valid because it is relative to
        // begin_.
        if (begin_ > 0 && begin_ >= buffer_.size() / 2) {  // keep the buffer from growing with the input
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(begin_));
            begin_ = 0;
        }
        const std::size_t had = buffer_.size();
        buffer_.resize(had + kChunk);
        std::streamsize got = 0;
        if (in_.good()) {
            in_.read(buffer_.data() + had, static_cast<std::streamsize>(kChunk));
            got = in_.gcount();
        }
        // Cuts the buffer back to what was really read; otherwise the zero bytes from the resize
        // would be scanned as input. A short read is not yet the end: the next round gets nothing
        // and sets inputDone_.
        buffer_.resize(had + static_cast<std::size_t>(got));
        if (in_.bad()) {
            // Set before the throw, so that a later look past the buffer gives -1 and does not
            // read the failed stream again.
            inputDone_ = true;
            error("input in flex scanner failed");
        }
        if (got == 0) inputDone_ = true;
    }
    // The cast keeps bytes from 0x80 up positive, so they cannot be mistaken for the -1 at the
    // end.
    return static_cast<unsigned char>(buffer_[begin_ + ahead]);
}

// Only for bytes within one line; line ends must go through newline(), or the reported positions
// drift. Columns count bytes, and a tab counts as one.
void ConfigLexer::advance(std::size_t n) {
    begin_ += n;
    column_ += static_cast<int>(n);
}

bool ConfigLexer::starts(const char* text) {
    for (std::size_t i = 0; text[i] != 0; ++i)
        if (peekc(i) != static_cast<unsigned char>(text[i])) return false;
    return true;
}

// Gives the length of the line end at that place, or 0 if there is none. A carriage return
// followed by a line feed is one line end of 2 bytes, so it raises the line number once.
std::size_t ConfigLexer::line_end_at(std::size_t ahead) {
    const int c = peekc(ahead);
    if (c == '\n') return 1;
    if (c == '\r') return peekc(ahead + 1) == '\n' ? 2 : 1;
    return 0;
}

void ConfigLexer::newline(std::size_t n) {
    begin_ += n;
    ++line_;
    column_ = 1;
}

// Consumes the token while building it. The range ends just past the last byte: 3 bytes at column
// 5 give columns 5 to 8.
ConfigLexer::Lexeme ConfigLexer::make(int token, std::size_t length, std::int32_t number) {
    Lexeme l;
    l.token = token;
    l.number = number;
    l.where.first = position();
    advance(length);
    l.where.last = position();
    return l;
}

// The check comes before the append, so a text of exactly kMaxText bytes is accepted and the next
// byte raises the error.
void ConfigLexer::append_text(std::string& s, char c) {
    if (s.size() >= kMaxText) error("string literal longer than " + std::to_string(kMaxText) + " bytes");
    s += c;
}

// Each round either skips something and starts over, returns a lexeme, or throws. The order
// matters: comments are tested before operators, or "//" would come out as two TK_DIV.
ConfigLexer::Lexeme ConfigLexer::next_token() {
    for (;;) {
        const int c = peekc();
        if (c < 0) {
            Lexeme end;
            end.where = {position(), position()};
            return end;
        }
        if (c == ' ' || c == '\t') {
            advance(1);
            continue;
        }
        if (const std::size_t n = line_end_at(0)) {
            newline(n);
            continue;
        }
        // Stops in front of the line end, which the next round hands to newline() so that the line
        // is counted.
        if (c == '#' || (c == '/' && peekc(1) == '/')) {
            while (peekc() >= 0 && peekc() != '\n' && peekc() != '\r') advance(1);
            continue;
        }
        if (c == '/' && peekc(1) == '*') {
            skip_comment();
            continue;
        }
        if (is_digit(c)) {
            std::size_t n = 0;
            // Held in 64 bits so that the multiplication cannot overflow before the mask is
            // applied. 4294967297 yields 1, and 4294967295 yields -1 after the cast to signed. A
            // minus sign is a token of its own.
            std::uint64_t v = 0;
            while (is_digit(peekc(n))) {
                // Numbers beyond 32 bits keep their low 32 bits.
                v = (v * 10 + static_cast<std::uint64_t>(peekc(n) - '0')) & 0xFFFFFFFFull;
                ++n;
            }
            return make(VAL_INT, n, static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
        }
        if (is_letter(c)) return scan_word();
        if (c == '"') {
            advance(1);
            return scan_c_string();
        }
        if (c == '@' && peekc(1) == '"') {
            advance(2);
            return scan_verbatim_string();
        }
        if (c == '\'') {
            const Literal* best = nullptr;
            for (const Literal& lit : kLevelLiterals) {
                const std::size_t n = std::strlen(lit.text);
                // The closing quote must follow directly, which keeps 'log_warn' from matching the
                // start of 'log_warning'. A match takes both quotes along: '<=' is 4 bytes long
                // and gives VAL_IMP with 1. If nothing matches, no operator starts with a quote
                // either, and the scan ends in the error below.
                if ((best == nullptr || n > std::strlen(best->text)) && peekc(n + 1) == '\'') {
                    bool same = true;
                    for (std::size_t i = 0; same && i < n; ++i) same = peekc(i + 1) == static_cast<unsigned char>(lit.text[i]);
                    if (same) best = &lit;
                }
            }
            if (best != nullptr) return make(best->token, std::strlen(best->text) + 2, best->value);
        }
        for (const Operator& op : kOperators)
            if (static_cast<unsigned char>(op.text[0]) == c && starts(op.text))
                return make(op.token, std::strlen(op.text), op.value);
        error(std::string("unexpected token '") + static_cast<char>(c) + "'");
    }
}

void ConfigLexer::skip_comment() {
    advance(2);
    for (;;) {
        const int c = peekc();
        if (c < 0) error("eof in /* ... */ multi line comment");
        if (c == '*' && peekc(1) == '/') {
            advance(2);
            return;
        }
        if (const std::size_t n = line_end_at(0)) newline(n);
        else advance(1);
    }
}

ConfigLexer::Lexeme ConfigLexer::scan_word() {
    std::string word;
    const Position first = position();
    std::size_t n = 0;
    // Only looks ahead; the word is consumed in one step afterwards, so `first` still marks its
    // start. Exactly 256 bytes pass, and a 257th raises the error.
    for (int c = peekc(); is_letter(c) || is_digit(c) || c == '_'; c = peekc(++n)) {
        if (n >= 256) error("identifier longer than 256 bytes");
        word += static_cast<char>(c);
    }
    advance(n);
    return word_lexeme(word, {first, position()});
}

// Starts after the opening quote and decodes escapes until the closing one. A bare line end is an
// error, while one behind a backslash becomes part of the text.
ConfigLexer::Lexeme ConfigLexer::scan_c_string() {
    std::string s;
    for (;;) {
        const int c = peekc();
        if (c < 0) error("eof in string literal \"" + s + "\"");
        if (c == '"') return [&] {
            Lexeme l = make(VAL_STR, 1);
            l.text = std::move(s);
            return l;
        }();
        if (line_end_at(0) != 0) error("unterminated string literal \"" + s + "\"");
        if (c != '\\') {
            append_text(s, static_cast<char>(c));
            advance(1);
            continue;
        }
        const int e = peekc(1);
        if (e < 0) {
            // A backslash as the last byte of the input is echoed, then the input has ended.
            std::fputc('\\', stdout);
            advance(1);
            error("eof in string literal \"" + s + "\"");
        }
        if (const std::size_t n = line_end_at(1)) {
            // The line end is kept as a single line feed, even if it was two bytes in the input.
            // The backslash moves only begin_, since newline() resets the column anyway.
            append_text(s, '\n');
            begin_ += 1;
            newline(n);
            continue;
        }
        static const char kSimple[] = "abfnrtv";
        static const char kBytes[] = {7, 8, 12, 10, 13, 9, 11};
        // The index in kSimple picks the byte in kBytes: 'n' is at 3, which gives 10. A zero byte
        // is ruled out first because strchr would find the terminator and the index would run past
        // kBytes.
        if (const char* p = e != 0 ? std::strchr(kSimple, e) : nullptr) {
            append_text(s, kBytes[p - kSimple]);
            advance(2);
        } else if (e == '\\' || e == '\'' || e == '"' || e == '?') {
            append_text(s, static_cast<char>(e));
            advance(2);
        } else if (e >= '0' && e <= '7') {
            // Takes one to three octal digits; n starts at 1 to count the backslash, so it ends as
            // the length of the escape. \101 gives 65, and \777 is 511, cut to 255.
            int v = 0;
            std::size_t n = 1;
            while (n <= 3 && peekc(n) >= '0' && peekc(n) <= '7') v = v * 8 + (peekc(n++) - '0');
            append_text(s, static_cast<char>(v & 0xFF));
            advance(n);
        } else if (e == 'x' && is_hex(peekc(2))) {
            // Takes at most two hex digits, so \x414 is the byte 65 followed by the character 4.
            // An \x without a hex digit falls through to the error.
            int v = hex_value(peekc(2));
            std::size_t n = 3;
            if (is_hex(peekc(3))) v = v * 16 + hex_value(peekc(n++));
            append_text(s, static_cast<char>(v));
            advance(n);
        } else {
            error(std::string("incorrect string escape sequence '\\") + static_cast<char>(e) + "' after \"" + s + "\"");
        }
    }
}

// Starts after the @ and the opening quote. Backslashes are ordinary characters here, and a
// doubled quote stands for one: @"a""b" gives a"b.
ConfigLexer::Lexeme ConfigLexer::scan_verbatim_string() {
    std::string s;
    for (;;) {
        const int c = peekc();
        if (c < 0) error("eof in @\"\" string literal \"" + s + "\"");
        if (c == '"') {
            if (peekc(1) == '"') {
                append_text(s, '"');
                advance(2);
                continue;
            }
            Lexeme l = make(VAL_STR, 1);
            l.text = std::move(s);
            return l;
        }
        if (const std::size_t n = line_end_at(0)) {
            // Line ends are allowed in this form, and each is stored as one line feed whichever
            // way the input writes it.
            append_text(s, '\n');
            newline(n);
            continue;
        }
        append_text(s, static_cast<char>(c));
        advance(1);
    }
}

}  // namespace Tralvo400

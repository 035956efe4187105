// ConfigParser.cpp — the grammar and meaning of the configuration language.
//
// Recursive descent with one token of lookahead, fetched only when needed (so `die` and the
// warnings report the place just after what was parsed). Statements act while they are
// parsed; the execution flag decides whether their effects happen. An error inside a
// construct that has its own message (an argument in parentheses, the right side of an
// assignment, ...) is reported with the message of the innermost such construct.
#include "ConfigLexer.h"

#include <tralvo/vevador/DLHandle.h>

#include <cstdlib>
#include <cstring>

namespace Tralvo400 {

// Parses and executes a script in one pass, without building a tree for ordinary expressions.
// run() loops over statements, and expressions descend from conditional through binary, unary and
// postfix to primary, each handing up a Value. flag_, changed by push and pop around each branch,
// decides whether settings, files and commands are touched. Bracketed predicates take a separate
// chain of pred_ methods that builds function objects with factory_ and leaves the result in
// predicate_, where the level settings pick it up. Each enter, push and context_ entry is undone
// on the normal path, while an error throws past them and ends the parse.
struct ConfigLexer::Value {
    ConfigType type = ConfigType::Int;
    // Holds every type except Str: truth values as 0 or 1, the others as their int.
    std::int32_t number = 0;
    std::string text;
    // Marks text that came from outside the script; concatenation and string() pass it on, and
    // `system` refuses a command that carries it.
    bool fromOutside = false;
    // Set while the value still names a setting, which is what makes it assignable; operators that
    // compute a new value clear it.
    LhsAny* lhs = nullptr;
    Location where;
};

// `kind` tells which of the three casts is valid. The accessors do not check it, so callers must
// test `kind` before they use b(), s() or i().
struct ConfigLexer::PredValue {
    enum Kind { Bool, Str, Int } kind = Bool;
    const FunctionBase* f = nullptr;
    const BoolFunction* b() const { return static_cast<const BoolFunction*>(f); }
    const StrFunction* s() const { return static_cast<const StrFunction*>(f); }
    const IntFunction* i() const { return static_cast<const IntFunction*>(f); }
};

namespace {

using Type = ConfigType;

// Level values can be assigned, but the parser refuses to compare, convert or concatenate them.
bool is_level(Type t) { return t == Type::LogLevel || t == Type::QuenexLogLevel || t == Type::QuenexTraceLevel; }

Type value_type(int token) {
    switch (token) {
        case ConfigLexer::VAL_BOOL: return Type::Bool;
        case ConfigLexer::VAL_STR: return Type::Str;
        case ConfigLexer::VAL_IMP: return Type::Imp;
        case ConfigLexer::VAL_SEV: return Type::Sev;
        case ConfigLexer::VAL_LOG_LEVEL: return Type::LogLevel;
        case ConfigLexer::VAL_QUENEX_LOG_LEVEL: return Type::QuenexLogLevel;
        case ConfigLexer::VAL_QUENEX_TRACE_LEVEL: return Type::QuenexTraceLevel;
        default: return Type::Int;
    }
}

// Just the int case looks at `opeq`, because assignments() accepts op= for int settings alone.
const char* assign_message(Type t, bool opeq) {
    switch (t) {
        case Type::Bool: return "after bool lhs =";
        case Type::Int: return opeq ? "after int lhs op=" : "after int lhs =";
        case Type::Str: return "after str lhs =";
        case Type::Imp: return "after imp lhs =";
        case Type::Sev: return "after sev lhs =";
        case Type::LogLevel: return "after log_level lhs =";
        case Type::QuenexLogLevel: return "after quenex_log_level lhs =";
        case Type::QuenexTraceLevel: return "after quenex_trace_level lhs =";
    }
    return "syntax error";
}

// Index into the table for 0 to 4, so 3 gives ">="; -1, the value of the retired importance
// setting, gives two blanks to keep the width.
std::string imp_string(std::int32_t v) {
    static const char* const kText[] = {"<<", "<=", "==", ">=", ">>"};
    return v >= 0 && v <= 4 ? kText[v] : v == -1 ? "  " : "??";
}
std::string sev_string(std::int32_t v) {
    static const char* const kText[] = {" ", "W", "E", "A"};
    return v >= 0 && v <= 3 ? kText[v] : v == -1 ? " " : "?";
}

// Keeps the low 32 bits, so 2147483648 becomes -2147483648.
std::int32_t wrap(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

/// Integer operators of the language; `/` and `%` by zero are checked by the caller.
std::int32_t int_op(int op, std::int32_t a, std::int32_t b) {
    // Add, subtract and shift left work on unsigned copies, because signed overflow is undefined
    // in C++ while unsigned arithmetic wraps.
    const auto ua = static_cast<std::uint32_t>(a), ub = static_cast<std::uint32_t>(b);
    switch (op) {
        case 0: return wrap(ua - ub);
        case 1: return wrap(ua + ub);
        // The 64-bit product of two 32-bit values cannot overflow; wrap then cuts it down.
        case 2: return wrap(static_cast<std::int64_t>(a) * b);
        case 3: return b == -1 ? wrap(0u - ua) : a / b;  // the most negative value / -1 wraps to itself
        // Any remainder by -1 is 0. Computing it for the most negative value would be undefined,
        // so the division is avoided.
        case 4: return b == -1 ? 0 : a % b;
        case 5: return a & b;
        case 6: return a | b;
        case 7: return a ^ b;
        // The count is taken modulo 32, as a shift by the full width or more is undefined: 33
        // shifts by 1, and -1 shifts by 31.
        case 8: return wrap(ua << (ub % 32));
        case 9: return a >> (ub % 32);
        default: return 0;
    }
}

/// The op= kind for a binary operator token (or -1).
int op_kind(int token, std::int32_t shiftKind) {
    // The numbers are the case labels of int_op, and an op= token carries the same numbers, so the
    // two functions and the scanner must change together.
    switch (token) {
        case ConfigLexer::TK_MINUS: return 0;
        case ConfigLexer::TK_PLUS: return 1;
        case ConfigLexer::TK_TIMES: return 2;
        case ConfigLexer::TK_DIV: return 3;
        case ConfigLexer::TK_MOD: return 4;
        case ConfigLexer::TK_AND: return 5;
        case ConfigLexer::TK_OR: return 6;
        case ConfigLexer::TK_XOR: return 7;
        // One token stands for both shifts; its number tells them apart, 0 for left and anything
        // else for right.
        case ConfigLexer::TK_SHIFT: return shiftKind == 0 ? 8 : 9;
        default: return -1;
    }
}

/// Binding levels of the binary operators, loosest first.
int level_of(int token) {
    // 0 means the token is not a binary operator and ends the operand loop. is_comparison relies
    // on levels 6 and 7, and the predicate parser uses 8 and 9 directly, so renumbering must reach
    // them too.
    switch (token) {
        case ConfigLexer::TK_OROR: return 1;
        case ConfigLexer::TK_ANDAND: return 2;
        case ConfigLexer::TK_OR: return 3;
        case ConfigLexer::TK_XOR: return 4;
        case ConfigLexer::TK_AND: return 5;
        case ConfigLexer::TK_EQUAL:
        case ConfigLexer::TK_NOTEQUAL: return 6;
        case ConfigLexer::TK_LESS:
        case ConfigLexer::TK_LESSEQUAL:
        case ConfigLexer::TK_MORE:
        case ConfigLexer::TK_MOREEQUAL: return 7;
        case ConfigLexer::TK_SHIFT: return 8;
        case ConfigLexer::TK_PLUS:
        case ConfigLexer::TK_MINUS: return 9;
        case ConfigLexer::TK_TIMES:
        case ConfigLexer::TK_DIV:
        case ConfigLexer::TK_MOD: return 10;
        default: return 0;
    }
}

// Only the sign of `sign` counts, so the result of std::string::compare can be passed as it is.
// The default is >=, and callers must pass a comparison token.
bool compare(int token, int sign) {
    switch (token) {
        case ConfigLexer::TK_EQUAL: return sign == 0;
        case ConfigLexer::TK_NOTEQUAL: return sign != 0;
        case ConfigLexer::TK_LESS: return sign < 0;
        case ConfigLexer::TK_LESSEQUAL: return sign <= 0;
        case ConfigLexer::TK_MORE: return sign > 0;
        default: return sign >= 0;
    }
}

Comparison comparison_of(int token) {
    switch (token) {
        case ConfigLexer::TK_EQUAL: return CmpEqual;
        case ConfigLexer::TK_NOTEQUAL: return CmpNotEqual;
        case ConfigLexer::TK_LESS: return CmpLess;
        case ConfigLexer::TK_LESSEQUAL: return CmpLessEqual;
        case ConfigLexer::TK_MORE: return CmpGreater;
        default: return CmpGreaterEqual;
    }
}

bool is_comparison(int token) { return level_of(token) == 6 || level_of(token) == 7; }

/// The whole string as one int with an optional sign, blanks around it allowed; else 0.
std::int32_t int_of_text(const std::string& s) {
    std::size_t i = 0, n = s.size();
    while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
    while (n > i && (s[n - 1] == ' ' || s[n - 1] == '\t')) --n;
    // Empty or blank text counts as 0, and so does a sign with no digits after it.
    if (i == n) return 0;
    bool negative = false;
    if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
    if (i == n) return 0;
    std::int64_t v = 0;
    for (; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9') return 0;
        v = v * 10 + (s[i] - '0');
        // Tested after each digit, so v stays far below the 64-bit limit however long the text is.
        // 2147483648 is let through here because it is valid with a minus sign.
        if (v > 2147483648LL) return 0;
    }
    v = negative ? -v : v;
    // Rejects the one positive value left over: "2147483648" gives 0, while "-2147483648" gives
    // the most negative int.
    return v > 2147483647LL ? 0 : static_cast<std::int32_t>(v);
}

}  // namespace

// ---- tokens ----

const ConfigLexer::Lexeme& ConfigLexer::peek() {
    // The reference points into lookahead_ and is dead after the next take(), so callers copy what
    // they need first.
    if (!lookahead_) lookahead_.emplace(next_token());
    return *lookahead_;
}

// Moves the token out before the slot is cleared, and records its end in lastEnd_, from which the
// parser builds the source range of a composed value.
ConfigLexer::Lexeme ConfigLexer::take() {
    peek();
    Lexeme l = std::move(*lookahead_);
    lookahead_.reset();
    lastEnd_ = l.where.last;
    return l;
}

ConfigLexer::Lexeme ConfigLexer::expect(int token) {
    if (!at(token)) syntax_error_here();
    return take();
}

// `keep = ;` is thus reported as "after bool lhs =", since assignments() pushed that text before
// it parsed the right side.
void ConfigLexer::syntax_error(const Lexeme& at) {
    error(context_.empty() ? "syntax error" : context_.back(), at.where.first, at.where.last);
}

void ConfigLexer::enter() {
    // Nesting is bounded, so a hostile script cannot exhaust the stack.
    if (++depth_ > kMaxDepth) {
        // A pair of parentheses costs two levels, one in primary and one in conditional, so the
        // limit of 400 allows just under 200 nested pairs.
        --depth_;
        error("wrong syntax", peek().where.first, peek().where.last);
    }
}

// Text over the limit ends the parse and is not shortened; exactly 65536 bytes still pass.
std::string ConfigLexer::bounded(std::string text) {
    if (text.size() > kMaxText) error("string longer than " + std::to_string(kMaxText) + " bytes");
    return text;
}

// Combining with the current flag keeps everything inside a skipped branch skipped: push(true)
// while flag_ is false stores false.
void ConfigLexer::push(bool b) {
    flag_ = b && flag_;
    flags_.push_back(flag_);
}

// Returns to the flag of the enclosing branch, or to true at the outermost level, where the parse
// began.
void ConfigLexer::pop() {
    if (!flags_.empty()) flags_.pop_back();
    flag_ = flags_.empty() ? true : flags_.back();
}

// ---- statements ----

void ConfigLexer::run() { statements(false); }

void ConfigLexer::statements(bool inBlock) {
    for (;;) {
        const int t = peek().token;
        if (t == END) {
            // The input ended before the closing brace of a block.
            if (inBlock) syntax_error_here();
            return;
        }
        if (t == TK_CLOSEBRACE) {
            // The brace is left for statement() to take, after it has restored the predicate.
            if (inBlock) return;
            syntax_error_here();
        }
        statement();
    }
}

void ConfigLexer::statement() {
    enter();
    switch (peek().token) {
        case TK_SEMI: take(); break;
        case KWD_IF: {
            take();
            expect(TK_OPENPAREN);
            const Value cond = expression();
            if (cond.type != Type::Bool) syntax_error_here();
            expect(TK_CLOSEPAREN);
            // Both branches are parsed, so a syntax error in the skipped one still fails the
            // script.
            push(cond.number != 0);
            statement();
            pop();
            // An inner `if` looks for its `else` before the outer one gets here, so an `else`
            // belongs to the nearest `if`.
            if (at(KWD_ELSE)) {
                take();
                push(cond.number == 0);
                statement();
                pop();
            }
            break;
        }
        case TK_OPENBRACE: {
            take();
            // Gives predicates block scope: one set between the braces is replaced at the closing
            // brace by the one that was in force before the block.
            predicates_.push_back(predicate_);
            statements(true);
            predicate_ = predicates_.back();
            predicates_.pop_back();
            take();
            break;
        }
        case TK_OPENBRACKET: predicate_statement(); break;
        case KWD_ECHO:
        case KWD_PRINT:
        case KWD_EPRINT:
        case KWD_WARN:
        case KWD_DIE:
        case KWD_SYSTEM:
            // The effect happens before the semicolon is checked, so echo("a") without one still
            // writes its line and then fails.
            void_statement();
            expect(TK_SEMI);
            break;
        default:
            // Assignments are expressions and arrive here; a bare value is accepted and dropped.
            expression();
            expect(TK_SEMI);
            break;
    }
    leave();
}

std::string ConfigLexer::arg_str(const char* after, bool& fromOutside) {
    context_.push_back(after);
    expect(TK_OPENPAREN);
    // Replaces the entry instead of adding one, so errors up to the parenthesis name the keyword
    // and later ones name the argument.
    context_.back() = "after '('";
    const Value v = expression();
    // For a level value the position reported is that of the value itself; for other wrong types
    // it is the next token.
    if (v.type != Type::Str) syntax_error(is_level(v.type) ? Lexeme{END, 0, {}, false, nullptr, v.where} : peek());
    expect(TK_CLOSEPAREN);
    context_.pop_back();
    fromOutside = v.fromOutside;
    return v.text;
}

void ConfigLexer::void_statement() {
    const int kw = take().token;
    bool fromOutside = false;
    switch (kw) {
        case KWD_ECHO: {
            const std::string s = arg_str("after 'echo'", fromOutside);
            // `echo` adds the newline itself; `print` and `eprint` below write the text unchanged.
            if (flag_) settings_.output.write(s + "\n");
            break;
        }
        case KWD_PRINT:
        case KWD_EPRINT: {
            const std::string s = arg_str("after 'print' or 'eprint'", fromOutside);
            if (flag_) (kw == KWD_PRINT ? settings_.output : settings_.error).write(s);
            break;
        }
        case KWD_WARN: {
            const std::string s = arg_str("after 'warn'", fromOutside);
            if (flag_) warning(s);
            break;
        }
        case KWD_DIE: {
            const std::string s = arg_str("after 'die'", fromOutside);
            if (flag_) error(s);
            break;
        }
        default: {
            const std::string s = arg_str("after 'system'", fromOutside);
            // A skipped `system` ends here, before the two checks, so it gives no warning either.
            if (!flag_) break;
            if (!mayRunCommands_) {
                warning("system is not run: commands from configuration scripts are off (Qo_TRACE_CONFIG_COMMANDS)");
            } else if (fromOutside) {
                warning("system is not run: a command must not be built from the environment, settings or facts");
            } else {
                (void)std::system(s.c_str());
            }
            break;
        }
    }
}

// ---- expressions ----

ConfigLexer::Value ConfigLexer::expression() { return conditional(); }

ConfigLexer::Value ConfigLexer::conditional() {
    enter();
    Value cond = binary(1);
    if (!at(TK_QUESTION)) {
        leave();
        return cond;
    }
    if (cond.type != Type::Bool) syntax_error_here();
    take();
    const bool c = cond.number != 0;
    // The two sides get opposite flags, so only the chosen one assigns or writes.
    push(c);
    Value a = expression();
    pop();
    expect(TK_COLON);
    push(!c);
    // Recursing into conditional makes the operator group to the right: a ? b : c ? d : e reads as
    // a ? b : (c ? d : e).
    Value b = conditional();
    pop();
    // The types must agree whichever side is chosen, so the type of the result does not depend on
    // the condition.
    if (a.type != b.type) syntax_error_here();
    Value r = c ? std::move(a) : std::move(b);
    // The result is a plain value, even if the chosen side named a setting, and cannot be assigned
    // to.
    r.lhs = nullptr;
    r.where = {cond.where.first, lastEnd_};
    leave();
    return r;
}

// Takes operators of at least minLevel and parses each right operand one level tighter, except for
// comparisons of truth values. In 1 + 2 * 3 the right side of + is read with level 10 and takes 2
// * 3, giving 7. In 8 - 3 - 2 it stops at the second minus, so the result is (8 - 3) - 2 = 3.
ConfigLexer::Value ConfigLexer::binary(int minLevel) {
    Value left = unary();
    for (;;) {
        const Lexeme& op = peek();
        const int level = level_of(op.token);
        if (level == 0 || level < minLevel) return left;
        // Copied now, because take() below clears the token that `op` refers to.
        const int token = op.token;
        const std::int32_t shiftKind = op.number;
        if (token == TK_OROR || token == TK_ANDAND) {
            if (left.type != Type::Bool) syntax_error_here();
            take();
            const bool l = left.number != 0;
            // The right side acts only if it can still decide the result: after `true ||` or
            // `false &&` it is parsed for syntax and types with its effects off.
            push(token == TK_OROR ? !l : l);
            const Value right = binary(level + 1);
            pop();
            if (right.type != Type::Bool) syntax_error_here();
            left.number = token == TK_OROR ? (l || right.number != 0) : (l && right.number != 0);
        } else if (is_comparison(token)) {
            if (is_level(left.type)) syntax_error_here();
            take();
            // A comparison of truth values takes everything to its right.
            const Value right = left.type == Type::Bool ? expression() : binary(level + 1);
            if (right.type != left.type) syntax_error_here();
            int sign = 0;
            if (left.type == Type::Str) {
                // In a skipped branch the texts of settings were not read, so there is nothing
                // meaningful to compare; the result is false, but its type is still right for the
                // checks that follow.
                if (!flag_) {
                    left.number = 0;
                    left.type = Type::Bool;
                    left.lhs = nullptr;
                    left.where.last = lastEnd_;
                    continue;
                }
                sign = left.text.compare(right.text);
            } else {
                sign = left.number < right.number ? -1 : left.number > right.number ? 1 : 0;
            }
            left.number = compare(token, sign);
        } else if (token == TK_PLUS && left.type == Type::Str) {
            // The chain runs left to right with operands of level 10, so "a" + 1 + 2 gives "a12"
            // and "a" + 2 * 3 gives "a6".
            take();
            const Value right = binary(level + 1);
            std::string add;
            switch (right.type) {
                case Type::Bool: add = right.number ? "true" : "false"; break;
                case Type::Int: add = std::to_string(right.number); break;
                case Type::Str: add = right.text; break;
                case Type::Imp: add = imp_string(right.number); break;
                case Type::Sev: add = sev_string(right.number); break;
                default: syntax_error_here();
            }
            // The limit is checked at each step, so a long chain cannot build a text beyond it
            // first.
            if (flag_) left.text = bounded(left.text + add);
            // One marked operand is enough to mark the whole text.
            left.fromOutside = left.fromOutside || right.fromOutside;
            left.lhs = nullptr;
            left.where.last = lastEnd_;
            continue;
        } else {
            if (left.type != Type::Int) syntax_error_here();
            take();
            const Value right = binary(level + 1);
            if (right.type != Type::Int) syntax_error_here();
            const int kind = op_kind(token, shiftKind);
            // Must come before int_op, which divides without a check of its own.
            if ((kind == 3 || kind == 4) && right.number == 0) error("division by zero", right.where.first, right.where.last);
            left.number = int_op(kind, left.number, right.number);
        }
        // Shared end of the operators that yield a number or truth value; concatenation keeps its
        // Str type and skips it with `continue`.
        left.type = is_comparison(token) || token == TK_OROR || token == TK_ANDAND ? Type::Bool : Type::Int;
        left.lhs = nullptr;
        left.fromOutside = false;
        left.where.last = lastEnd_;
    }
}

ConfigLexer::Value ConfigLexer::unary() {
    const int t = peek().token;
    if (t != TK_NOT && t != TK_MINUS && t != TK_PLUS && t != TK_COMPL && t != TK_PLUSPLUS && t != TK_MINUSMINUS)
        return postfix();
    enter();
    const Location start = take().where;
    // Recursing takes one prefix operator at a time, so !!b and - -1 work; the operand ends before
    // any binary operator, and -2 + 5 gives 3.
    Value v = unary();
    if (t == TK_NOT) {
        if (v.type != Type::Bool) syntax_error_here();
        v.number = v.number == 0;
    } else if (t == TK_PLUSPLUS || t == TK_MINUSMINUS) {
        if (v.lhs == nullptr || v.type != Type::Int) syntax_error_here();
        auto* lhs = static_cast<Lhs<int>*>(v.lhs);
        if (flag_) lhs->set(int_op(t == TK_PLUSPLUS ? 1 : 0, lhs->get(), 1));
        // Read back after the change, because a setter may clamp or refuse it. The value keeps its
        // lhs, so the result can be incremented again.
        v.number = lhs->get();
        v.where.first = start.first;
        leave();
        return v;
    } else {
        if (v.type != Type::Int) syntax_error_here();
        // Negated as unsigned, so the most negative value wraps to itself and causes no overflow.
        if (t == TK_MINUS) v.number = wrap(0u - static_cast<std::uint32_t>(v.number));
        if (t == TK_COMPL) v.number = ~v.number;
    }
    v.lhs = nullptr;
    v.where.first = start.first;
    leave();
    return v;
}

ConfigLexer::Value ConfigLexer::postfix() {
    Value v = primary();
    while ((at(TK_PLUSPLUS) || at(TK_MINUSMINUS)) && v.lhs != nullptr && v.type == Type::Int) {
        const bool up = take().token == TK_PLUSPLUS;
        auto* lhs = static_cast<Lhs<int>*>(v.lhs);
        if (flag_) {
            // The value of the expression is the one before the change, unlike the prefix form.
            v.number = lhs->get();
            lhs->set(int_op(up ? 1 : 0, v.number, 1));
        } else {
            v.number = 0;
        }
        // Ends the loop after one step: the old value is no longer a setting, so a second ++ is
        // left to the caller.
        v.lhs = nullptr;
        v.where.last = lastEnd_;
    }
    return v;
}

ConfigLexer::Value ConfigLexer::read_lhs(LhsAny* lhs, const Location& where) {
    Value v;
    v.type = lhs->type();
    v.lhs = lhs;
    v.where = where;
    if (v.type == Type::Bool) v.number = static_cast<Lhs<bool>*>(lhs)->get();
    else if (v.type == Type::Str) {
        // Every text setting counts as outside text, even if this script assigned it a literal a
        // moment ago.
        v.fromOutside = true;
        if (flag_) v.text = static_cast<Lhs<std::string>*>(lhs)->get();
    } else v.number = static_cast<Lhs<int>*>(lhs)->get();
    return v;
}

ConfigLexer::Value ConfigLexer::assignments(Value v) {
    // The result of an assignment still names its setting, so a further = can follow. A plain
    // value has no lhs and leaves the token to the caller.
    while (v.lhs != nullptr && (at(TK_EQ) || (at(TK_OPEQ) && v.type == Type::Int))) {
        const Lexeme op = take();
        const bool opeq = op.token == TK_OPEQ;
        context_.push_back(assign_message(v.type, opeq));
        enter();
        // Takes everything to the right, including another assignment: keep_num = size = 5 sets
        // size first and then gives keep_num the value that size reads back.
        const Value r = expression();
        leave();
        // As in arg_str, a level value is reported at its own place and any other mismatch at the
        // next token.
        if (r.type != v.type) syntax_error(is_level(r.type) ? Lexeme{END, 0, {}, false, nullptr, r.where} : peek());
        context_.pop_back();
        if (opeq && (op.number == 3 || op.number == 4) && r.number == 0)
            error("division by zero", r.where.first, r.where.last);
        if (flag_) {
            if (v.type == Type::Bool) static_cast<Lhs<bool>*>(v.lhs)->set(r.number != 0);
            else if (v.type == Type::Str) static_cast<Lhs<std::string>*>(v.lhs)->set(r.text);
            else {
                auto* lhs = static_cast<Lhs<int>*>(v.lhs);
                // The old value is fetched after the right side has run, so a change made there to
                // the same setting is included.
                lhs->set(opeq ? int_op(op.number, lhs->get(), r.number) : r.number);
            }
        }
        // The value of the assignment is what the setting holds now, which can differ from the
        // right side when the setter clamps or the assign mask refuses.
        Value again = read_lhs(v.lhs, {v.where.first, lastEnd_});
        v = std::move(again);
    }
    return v;
}

ConfigLexer::Value ConfigLexer::primary() {
    enter();
    Value v;
    const Location start = peek().where;
    v.where = start;
    switch (peek().token) {
        case VAL_BOOL:
        case VAL_INT:
        case VAL_STR:
        case VAL_IMP:
        case VAL_SEV:
        case VAL_LOG_LEVEL:
        case VAL_QUENEX_LOG_LEVEL:
        case VAL_QUENEX_TRACE_LEVEL: {
            Lexeme l = take();
            v.type = value_type(l.token);
            v.number = l.number;
            v.text = std::move(l.text);
            v.fromOutside = l.fromOutside;
            break;
        }
        case VAL_BOOL_LHS:
        case VAL_INT_LHS:
        case VAL_STR_LHS:
        case VAL_IMP_LHS:
        case VAL_SEV_LHS:
        case VAL_LOG_LEVEL_LHS:
        case VAL_QUENEX_LOG_LEVEL_LHS:
        case VAL_QUENEX_TRACE_LEVEL_LHS: {
            const Lexeme l = take();
            // The assignment is completed here, at operand level, so 1 + size = 3 reads as 1 +
            // (size = 3).
            v = assignments(read_lhs(l.lhs, l.where));
            break;
        }
        case TK_OPENPAREN: {
            take();
            context_.push_back("after '('");
            v = expression();
            expect(TK_CLOSEPAREN);
            context_.pop_back();
            v.where = {start.first, lastEnd_};
            // Parentheses keep the lhs, so (size) = 3 still assigns.
            if (v.lhs != nullptr) v = assignments(std::move(v));
            break;
        }
        case KWD_BOOL:
        case KWD_INT:
        case KWD_STRING: {
            const int kw = take().token;
            context_.push_back(kw == KWD_BOOL ? "missing '(' after 'bool'"
                               : kw == KWD_INT ? "missing '(' after 'int'"
                                               : "missing '(' after 'string'");
            expect(TK_OPENPAREN);
            context_.back() = kw == KWD_BOOL ? "after 'bool ('" : kw == KWD_INT ? "after 'int ('" : "after 'string ('";
            const Value x = expression();
            // Importance and severity convert to text only, and levels do not convert at all.
            const bool ok = x.type == Type::Bool || x.type == Type::Int || x.type == Type::Str ||
                            (kw == KWD_STRING && (x.type == Type::Imp || x.type == Type::Sev));
            if (!ok) syntax_error_here();
            expect(TK_CLOSEPAREN);
            context_.pop_back();
            if (kw == KWD_BOOL) {
                // Only the empty text, "false" and "0" count as false, so "00" and "no" are true.
                // Any text in a skipped branch gives false.
                v.type = Type::Bool;
                v.number = x.type == Type::Str ? (flag_ && !x.text.empty() && x.text != "false" && x.text != "0")
                                               : x.number != 0;
            } else if (kw == KWD_INT) {
                v.type = Type::Int;
                v.number = x.type == Type::Str ? (flag_ ? int_of_text(x.text) : 0) : x.number;
                // Brings a truth value to exactly 0 or 1.
                if (x.type == Type::Bool) v.number = x.number != 0;
            } else {
                v.type = Type::Str;
                // A conversion to string does not remove the mark of its argument.
                v.fromOutside = x.fromOutside;
                if (flag_) {
                    switch (x.type) {
                        case Type::Bool: v.text = x.number ? "true" : "false"; break;
                        case Type::Int: v.text = std::to_string(x.number); break;
                        case Type::Imp: v.text = imp_string(x.number); break;
                        case Type::Sev: v.text = sev_string(x.number); break;
                        default: v.text = x.text; break;
                    }
                }
            }
            v.where.last = lastEnd_;
            break;
        }
        case KWD_GETENV: {
            take();
            bool ignored = false;
            // The mark of the name can be ignored, since the result is marked in any case.
            const std::string name = arg_str("after 'getenv'", ignored);
            v.type = Type::Str;
            v.fromOutside = true;
            if (flag_) {
                const char* value = std::getenv(name.c_str());
                // An unset variable reads as empty text; one over the length limit ends the parse.
                v.text = bounded(value != nullptr ? value : "");
            }
            v.where.last = lastEnd_;
            break;
        }
        case KWD_LOAD: {
            take();
            bool fromOutside = false;
            const std::string name = arg_str("after 'load'", fromOutside);
            // A skipped or refused load yields false, as number keeps its initial 0.
            v.type = Type::Bool;
            if (flag_) {
                if (!mayRunCommands_) {
                    warning("load is not run: loading libraries from configuration scripts is off (Qo_TRACE_CONFIG_COMMANDS)");
                } else {
                    VEVador400::Portable::DLHandle handle;
                    v.number = handle.open(name);
                }
            }
            v.where.last = lastEnd_;
            break;
        }
        default: syntax_error_here();
    }
    leave();
    return v;
}

// ---- predicates ----

void ConfigLexer::predicate_statement() {
    take();
    // Empty brackets remove the current predicate, so the levels that follow are set without one.
    if (at(TK_CLOSEBRACKET)) {
        take();
        predicate_ = nullptr;
        return;
    }
    const PredValue e = pred_expression();
    if (e.kind != PredValue::Bool) syntax_error_here();
    expect(TK_CLOSEBRACKET);
    // Set whatever the execution flag: a predicate is part of the script's structure.
    predicate_ = intern_function(*e.b());
}

ConfigLexer::PredValue ConfigLexer::pred_expression() { return pred_binary(1); }

// Mirrors binary(), but combines function objects and computes no result here. The execution flag
// plays no part.
ConfigLexer::PredValue ConfigLexer::pred_binary(int minLevel) {
    enter();
    PredValue left = pred_unary();
    for (;;) {
        const int token = peek().token;
        const int level = level_of(token);
        // Level 9 and up admits + - * / %. The bitwise and shift operators are unknown here and
        // end the expression, so the caller then fails on them.
        const bool known = token == TK_OROR || token == TK_ANDAND || is_comparison(token) || level >= 9;
        if (!known || level < minLevel) break;
        take();
        if (token == TK_OROR || token == TK_ANDAND) {
            const PredValue right = pred_binary(level + 1);
            if (left.kind != PredValue::Bool || right.kind != PredValue::Bool) syntax_error_here();
            left.f = token == TK_OROR ? factory_.make_or(left.b(), right.b()) : factory_.make_and(left.b(), right.b());
        } else if (is_comparison(token)) {
            // A comparison of truth values takes everything to its right.
            const PredValue right = left.kind == PredValue::Bool ? pred_expression() : pred_binary(8);
            if (right.kind != left.kind) syntax_error_here();
            // For numbers and texts the right side was read from level 8, above the comparisons:
            // in `line > 10 + 5 && x` it is 10 + 5, and && is left to the loop.
            const Comparison kind = comparison_of(token);
            if (left.kind == PredValue::Bool) left.f = factory_.make_compare(kind, left.b(), right.b());
            else if (left.kind == PredValue::Str) left.f = factory_.make_compare(kind, left.s(), right.s());
            else left.f = factory_.make_compare(kind, left.i(), right.i());
            // The result is a truth value whatever was compared, so a further comparison takes the
            // first branch above.
            left.kind = PredValue::Bool;
        } else {
            const PredValue right = pred_binary(level + 1);
            if (left.kind != PredValue::Int || right.kind != PredValue::Int) syntax_error_here();
            switch (token) {
                case TK_PLUS: left.f = factory_.make_add(left.i(), right.i()); break;
                case TK_MINUS: left.f = factory_.make_sub(left.i(), right.i()); break;
                case TK_TIMES: left.f = factory_.make_mul(left.i(), right.i()); break;
                case TK_DIV: left.f = factory_.make_div(left.i(), right.i()); break;
                default: left.f = factory_.make_mod(left.i(), right.i()); break;
            }
        }
    }
    leave();
    return left;
}

ConfigLexer::PredValue ConfigLexer::pred_unary() {
    const int t = peek().token;
    // Differs from unary(), where ! covers one operand: !false && false is !(false && false),
    // true, in a predicate, but false in an ordinary expression.
    if (t == TK_NOT) {
        take();
        // `!` applies to everything to its right.
        const PredValue v = pred_expression();
        if (v.kind != PredValue::Bool) syntax_error_here();
        return {PredValue::Bool, factory_.make_not(v.b())};
    }
    // Here -2 + 5 is -(2 + 5) = -7, while an ordinary expression gives 3. Level 9 stops the
    // operand before a comparison.
    if (t == TK_MINUS || t == TK_PLUS) {
        take();
        // So does unary `-`, over the arithmetic to its right.
        const PredValue v = pred_binary(9);
        if (v.kind != PredValue::Int) syntax_error_here();
        return t == TK_PLUS ? v : PredValue{PredValue::Int, factory_.make_neg(v.i())};
    }
    PredValue v = pred_primary();
    // A text test turns the value into a truth value, which ends the loop, so tests cannot be
    // chained on one text.
    while (v.kind == PredValue::Str && at(TK_DOT)) {
        take();
        const int method = peek().token;
        if (method != KWD_STARTS_WITH && method != KWD_ENDS_WITH && method != KWD_CONTAINS) syntax_error_here();
        take();
        expect(TK_OPENPAREN);
        const PredValue arg = pred_expression();
        if (arg.kind != PredValue::Str) syntax_error_here();
        expect(TK_CLOSEPAREN);
        v.f = method == KWD_STARTS_WITH ? factory_.make_starts_with(v.s(), arg.s())
              : method == KWD_ENDS_WITH ? factory_.make_ends_with(v.s(), arg.s())
                                        : factory_.make_contains(v.s(), arg.s());
        v.kind = PredValue::Bool;
    }
    return v;
}

ConfigLexer::PredValue ConfigLexer::pred_primary() {
    // Refers to the lookahead token, so it must not be used once take() has run; the default case
    // uses it before anything is taken.
    const Lexeme& t = peek();
    switch (t.token) {
        case VAL_BOOL: return {PredValue::Bool, factory_.make_const(take().number != 0)};
        case VAL_INT: return {PredValue::Int, factory_.make_const(static_cast<int>(take().number))};
        case VAL_STR: return {PredValue::Str, factory_.make_const(take().text)};
        case KWD_FILE: take(); return {PredValue::Str, factory_.make_file()};
        case KWD_FUNC: take(); return {PredValue::Str, factory_.make_func()};
        case KWD_UNIT: take(); return {PredValue::Str, factory_.make_unit()};
        case KWD_TOLV_COMPONENT: take(); return {PredValue::Str, factory_.make_tolv_component()};
        case KWD_LINE: take(); return {PredValue::Int, factory_.make_line()};
        case KWD_FROM_FILE:
        case KWD_FROM_SUBUNIT: {
            const int kw = take().token;
            // The argument may be any predicate expression of text type, not just a literal.
            expect(TK_OPENPAREN);
            const PredValue s = pred_expression();
            if (s.kind != PredValue::Str) syntax_error_here();
            expect(TK_CLOSEPAREN);
            return {PredValue::Bool, kw == KWD_FROM_FILE ? factory_.make_from_file(s.s()) : factory_.make_from_subunit(s.s())};
        }
        case KWD_FROM_FILE_AND_LINE: {
            take();
            expect(TK_OPENPAREN);
            const PredValue s = pred_expression();
            if (s.kind != PredValue::Str) syntax_error_here();
            // The arguments are one text and two numbers, in this order, each checked before the
            // next comma.
            expect(TK_COMMA);
            const PredValue a = pred_expression();
            if (a.kind != PredValue::Int) syntax_error_here();
            expect(TK_COMMA);
            const PredValue b = pred_expression();
            if (b.kind != PredValue::Int) syntax_error_here();
            expect(TK_CLOSEPAREN);
            return {PredValue::Bool, factory_.make_from_file_and_line(s.s(), a.i(), b.i())};
        }
        case TK_OPENPAREN: {
            take();
            // Keeps the kind of the inner value, so a text in parentheses can still be followed by
            // a dot and a test.
            const PredValue v = pred_expression();
            expect(TK_CLOSEPAREN);
            return v;
        }
        // Settings also end up here, as a predicate accepts none. The message is the plain "syntax
        // error", because context_ is empty between statements and the predicate methods add
        // nothing to it.
        default: syntax_error(t);
    }
}

}  // namespace Tralvo400

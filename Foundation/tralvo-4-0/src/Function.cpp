// Function.cpp — the factory, the intern table and the evaluator of compiled conditions.
#include <tralvo/EventInfo.h>
#include <tralvo/Function.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <set>

namespace Tralvo400 {

namespace {

enum Op : std::uint8_t {
    OpCmpBool = 0, OpCmpInt = 1, OpCmpStr = 2, OpBool = 3, OpInt = 4, OpStr = 5, OpAnd = 6, OpOr = 7, OpNot = 8,
    OpAdd = 9, OpSub = 10, OpMul = 11, OpDiv = 12, OpMod = 13, OpNeg = 14, OpStartsWith = 15, OpEndsWith = 16,
    OpContains = 17, OpFile = 18, OpLine = 19, OpFunc = 20, OpUnit = 21, OpComponent = 22, OpFromFile = 23,
    OpFromFileAndLine = 24, OpFromSubunit = 25
};

using Code = FunctionBase::Code;

Code join(std::initializer_list<const FunctionBase*> parts, std::initializer_list<std::uint8_t> tail) {
    Code code;
    for (const FunctionBase* p : parts) code.insert(code.end(), p->code().begin(), p->code().end());
    code.insert(code.end(), tail);
    return code;
}

bool compared(int sign, std::uint8_t kind) {
    switch (kind) {
        case CmpEqual: return sign == 0;
        case CmpNotEqual: return sign != 0;
        case CmpLess: return sign < 0;
        case CmpLessEqual: return sign <= 0;
        case CmpGreater: return sign > 0;
        case CmpGreaterEqual: return sign >= 0;
        default: return false;
    }
}

int sign_of(std::int32_t a, std::int32_t b) {
    // The sign of the 32-bit difference a - b (wrapping as the machine does).
    const auto d = static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

union Slot {
    bool b;
    std::int32_t i;
    const char* s;
};

/// Small fixed stack for the common case, growing on the heap past it.
class Stack {
public:
    void push_bool(bool v) { grow().b = v; }
    void push_int(std::int32_t v) { grow().i = v; }
    void push_str(const char* v) { grow().s = v; }
    Slot pop() { return size_ > 0 ? at(--size_) : Slot{}; }
    Slot bottom() { return size_ > 0 ? at(0) : Slot{}; }

private:
    Slot& at(std::size_t i) { return i < kInline ? inline_[i] : heap_[i - kInline]; }
    Slot& grow() {
        if (size_ >= kInline && heap_.size() < size_ + 1 - kInline) heap_.resize(size_ + 1 - kInline);
        return at(size_++);
    }
    static constexpr std::size_t kInline = 16;
    Slot inline_[kInline] = {};
    std::vector<Slot> heap_;
    std::size_t size_ = 0;
};

const char* text_or_empty(const char* s) { return s != nullptr ? s : ""; }

Slot run(const Code& code, const EventInfo& event) {
    Stack st;
    const std::size_t n = code.size();
    std::size_t pos = 0;
    while (pos < n) {
        const std::uint8_t op = code[pos++];
        switch (op) {
            case OpCmpBool:
            case OpCmpInt:
            case OpCmpStr: {
                const std::uint8_t kind = pos < n ? code[pos++] : 0xFF;
                const Slot b = st.pop(), a = st.pop();
                int sign = 0;
                if (op == OpCmpBool) sign = static_cast<int>(a.b) - static_cast<int>(b.b);
                else if (op == OpCmpInt) sign = sign_of(a.i, b.i);
                else sign = std::strcmp(text_or_empty(a.s), text_or_empty(b.s));
                st.push_bool(compared(sign, kind));
                break;
            }
            case OpBool: st.push_bool(pos < n && code[pos++] != 0); break;
            case OpInt: {
                std::uint32_t v = 0;
                for (int k = 0; k < 4 && pos < n; ++k) v |= static_cast<std::uint32_t>(code[pos++]) << (8 * k);
                st.push_int(static_cast<std::int32_t>(v));
                break;
            }
            case OpStr: {
                const char* s = reinterpret_cast<const char*>(code.data() + pos);
                while (pos < n && code[pos] != 0) ++pos;
                if (pos < n) ++pos;  // the terminating zero
                st.push_str(s);
                break;
            }
            case OpAnd: { const bool b = st.pop().b, a = st.pop().b; st.push_bool(a && b); break; }
            case OpOr: { const bool b = st.pop().b, a = st.pop().b; st.push_bool(a || b); break; }
            case OpNot: st.push_bool(!st.pop().b); break;
            case OpAdd:
            case OpSub:
            case OpMul:
            case OpDiv:
            case OpMod: {
                const auto b = static_cast<std::uint32_t>(st.pop().i), a = static_cast<std::uint32_t>(st.pop().i);
                std::uint32_t r = 0;
                const auto sa = static_cast<std::int32_t>(a), sb = static_cast<std::int32_t>(b);
                if (op == OpAdd) r = a + b;
                else if (op == OpSub) r = a - b;
                else if (op == OpMul) r = a * b;
                // Division by zero gives 0; the most negative value divided by -1 wraps to itself.
                else if (sb == 0) r = 0;
                else if (sb == -1) r = op == OpDiv ? 0u - a : 0u;
                else r = static_cast<std::uint32_t>(op == OpDiv ? sa / sb : sa % sb);
                st.push_int(static_cast<std::int32_t>(r));
                break;
            }
            case OpNeg: st.push_int(static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(st.pop().i))); break;
            case OpStartsWith:
            case OpEndsWith:
            case OpContains: {
                const char* b = text_or_empty(st.pop().s);
                const char* a = text_or_empty(st.pop().s);
                const std::size_t la = std::strlen(a), lb = std::strlen(b);
                bool r = false;
                if (op == OpStartsWith) r = lb <= la && std::memcmp(a, b, lb) == 0;
                else if (op == OpEndsWith) r = lb <= la && std::memcmp(a + la - lb, b, lb) == 0;
                else r = std::strstr(a, b) != nullptr;
                st.push_bool(r);
                break;
            }
            case OpFile: st.push_str(text_or_empty(event.at().file)); break;
            case OpLine: st.push_int(event.at().line); break;
            case OpFunc: st.push_str(text_or_empty(event.at().func)); break;
            case OpUnit: st.push_str(text_or_empty(event.at().unit)); break;
            case OpComponent: st.push_str(""); break;  // events carry no component name
            case OpFromFile: st.push_bool(file_matches(st.pop().s, event.at().file)); break;
            case OpFromFileAndLine: {
                const std::int32_t last = st.pop().i, first = st.pop().i;
                const char* pattern = st.pop().s;
                const int line = event.at().line;
                st.push_bool(line >= first && line <= last && file_matches(pattern, event.at().file));
                break;
            }
            case OpFromSubunit: st.push_bool(unit_matches(st.pop().s, event.at().unit)); break;
            default: break;  // unknown opcodes are skipped
        }
    }
    return st.bottom();
}

struct ByCode {
    using is_transparent = void;
    bool operator()(const std::unique_ptr<FunctionBase>& a, const std::unique_ptr<FunctionBase>& b) const {
        return a->code() < b->code();
    }
    bool operator()(const std::unique_ptr<FunctionBase>& a, const Code& b) const { return a->code() < b; }
    bool operator()(const Code& a, const std::unique_ptr<FunctionBase>& b) const { return a < b->code(); }
};

struct InternTable {
    std::mutex lock;
    // One set per result type, so equal code of different types stays apart.
    std::set<std::unique_ptr<FunctionBase>, ByCode> sets[3];
};

InternTable& intern_table() {
    static InternTable* table = new InternTable;  // kept for the life of the process
    return *table;
}

template <class T>
const Function<T>* intern(const Function<T>& f, int which) {
    InternTable& t = intern_table();
    std::lock_guard guard(t.lock);
    auto& set = t.sets[which];
    auto it = set.find(f.code());
    if (it == set.end()) it = set.insert(std::make_unique<Function<T>>(f.code())).first;
    return static_cast<const Function<T>*>(it->get());
}

}  // namespace

FunctionBase::~FunctionBase() = default;

FunctionFactory::FunctionFactory() = default;
FunctionFactory::~FunctionFactory() = default;

template <class T>
const Function<T>* FunctionFactory::keep(Code code) {
    auto f = std::make_unique<Function<T>>(std::move(code));
    const Function<T>* result = f.get();
    made_.push_back(std::move(f));
    return result;
}

const BoolFunction* FunctionFactory::make_const(bool value) { return keep<bool>({OpBool, static_cast<std::uint8_t>(value ? 1 : 0)}); }
const IntFunction* FunctionFactory::make_const(int value) {
    const auto v = static_cast<std::uint32_t>(value);
    return keep<int>({OpInt, static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                      static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)});
}
const StrFunction* FunctionFactory::make_const(const std::string& text) {
    Code code{OpStr};
    // A text ends at its first zero byte, as the evaluator reads it.
    code.insert(code.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::strlen(text.c_str())));
    code.push_back(0);
    return keep<char const*>(std::move(code));
}
const StrFunction* FunctionFactory::make_file() { return keep<char const*>({OpFile}); }
const IntFunction* FunctionFactory::make_line() { return keep<int>({OpLine}); }
const StrFunction* FunctionFactory::make_func() { return keep<char const*>({OpFunc}); }
const StrFunction* FunctionFactory::make_unit() { return keep<char const*>({OpUnit}); }
const StrFunction* FunctionFactory::make_tolv_component() { return keep<char const*>({OpComponent}); }
const BoolFunction* FunctionFactory::make_compare(Comparison kind, const BoolFunction* a, const BoolFunction* b) {
    return keep<bool>(join({a, b}, {OpCmpBool, kind}));
}
const BoolFunction* FunctionFactory::make_compare(Comparison kind, const IntFunction* a, const IntFunction* b) {
    return keep<bool>(join({a, b}, {OpCmpInt, kind}));
}
const BoolFunction* FunctionFactory::make_compare(Comparison kind, const StrFunction* a, const StrFunction* b) {
    return keep<bool>(join({a, b}, {OpCmpStr, kind}));
}
const BoolFunction* FunctionFactory::make_and(const BoolFunction* a, const BoolFunction* b) { return keep<bool>(join({a, b}, {OpAnd})); }
const BoolFunction* FunctionFactory::make_or(const BoolFunction* a, const BoolFunction* b) { return keep<bool>(join({a, b}, {OpOr})); }
const BoolFunction* FunctionFactory::make_not(const BoolFunction* a) { return keep<bool>(join({a}, {OpNot})); }
const IntFunction* FunctionFactory::make_add(const IntFunction* a, const IntFunction* b) { return keep<int>(join({a, b}, {OpAdd})); }
const IntFunction* FunctionFactory::make_sub(const IntFunction* a, const IntFunction* b) { return keep<int>(join({a, b}, {OpSub})); }
const IntFunction* FunctionFactory::make_mul(const IntFunction* a, const IntFunction* b) { return keep<int>(join({a, b}, {OpMul})); }
const IntFunction* FunctionFactory::make_div(const IntFunction* a, const IntFunction* b) { return keep<int>(join({a, b}, {OpDiv})); }
const IntFunction* FunctionFactory::make_mod(const IntFunction* a, const IntFunction* b) { return keep<int>(join({a, b}, {OpMod})); }
const IntFunction* FunctionFactory::make_neg(const IntFunction* a) { return keep<int>(join({a}, {OpNeg})); }
const BoolFunction* FunctionFactory::make_starts_with(const StrFunction* a, const StrFunction* b) { return keep<bool>(join({a, b}, {OpStartsWith})); }
const BoolFunction* FunctionFactory::make_ends_with(const StrFunction* a, const StrFunction* b) { return keep<bool>(join({a, b}, {OpEndsWith})); }
const BoolFunction* FunctionFactory::make_contains(const StrFunction* a, const StrFunction* b) { return keep<bool>(join({a, b}, {OpContains})); }
const BoolFunction* FunctionFactory::make_from_file(const StrFunction* pattern) { return keep<bool>(join({pattern}, {OpFromFile})); }
const BoolFunction* FunctionFactory::make_from_file_and_line(const StrFunction* pattern, const IntFunction* first,
                                                             const IntFunction* last) {
    return keep<bool>(join({pattern, first, last}, {OpFromFileAndLine}));
}
const BoolFunction* FunctionFactory::make_from_subunit(const StrFunction* pattern) { return keep<bool>(join({pattern}, {OpFromSubunit})); }

const BoolFunction* intern_function(const BoolFunction& f) { return intern(f, 0); }
const IntFunction* intern_function(const IntFunction& f) { return intern(f, 1); }
const StrFunction* intern_function(const StrFunction& f) { return intern(f, 2); }

bool execute_function(const BoolFunction& f, const EventInfo& event) { return run(f.code(), event).b; }
int execute_function(const IntFunction& f, const EventInfo& event) { return run(f.code(), event).i; }
const char* execute_function(const StrFunction& f, const EventInfo& event) { return text_or_empty(run(f.code(), event).s); }

bool file_matches(const char* pattern, const char* file) {
    if (pattern == nullptr || file == nullptr) return false;
    std::size_t p = std::strlen(pattern), f = std::strlen(file);
    while (p > 0) {
        if (f == 0) return false;
        const char pc = pattern[--p], fc = file[--f];
        if (is_separator(pc) ? !is_separator(fc) : pc != fc) return false;
    }
    return f == 0 || is_separator(file[f - 1]) || is_separator(pattern[0]);
}

bool unit_matches(const char* pattern, const char* unit) {
    if (pattern == nullptr || unit == nullptr) return false;
    std::size_t i = 0;
    for (; pattern[i] != 0; ++i) {
        const auto pc = static_cast<unsigned char>(pattern[i]), uc = static_cast<unsigned char>(unit[i]);
        if (uc == 0) return false;
        if (std::ispunct(pc) ? !std::ispunct(uc) : pc != uc) return false;
    }
    // An empty pattern matches every unit.
    return unit[i] == 0 || std::ispunct(static_cast<unsigned char>(unit[i])) ||
           (i > 0 && std::ispunct(static_cast<unsigned char>(pattern[i - 1]))) || i == 0;
}

}  // namespace Tralvo400

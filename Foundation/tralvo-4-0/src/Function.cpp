// Function.cpp — the factory, the intern table and the evaluator of compiled conditions.
#include <tralvo/EventInfo.h>
#include <tralvo/Function.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <set>

namespace Tralvo400 {

namespace {

// Opcodes of the compiled code, which is postfix: operands come before their operator. The
// comparison line == 10 is stored as 19, 4, 10, 0, 0, 0, 1 and the kind byte. The numbers index
// the jump table in run, so a new or moved opcode needs the same change there and in decode.
enum Op : std::uint8_t {
    OpCmpBool = 0, OpCmpInt = 1, OpCmpStr = 2, OpBool = 3, OpInt = 4, OpStr = 5, OpAnd = 6, OpOr = 7, OpNot = 8,
    OpAdd = 9, OpSub = 10, OpMul = 11, OpDiv = 12, OpMod = 13, OpNeg = 14, OpStartsWith = 15, OpEndsWith = 16,
    OpContains = 17, OpFile = 18, OpLine = 19, OpFunc = 20, OpUnit = 21, OpComponent = 22, OpFromFile = 23,
    OpFromFileAndLine = 24, OpFromSubunit = 25
};

using Code = FunctionBase::Code;

// Copies the code of the parts in the given order and puts the operator bytes last, which yields
// postfix code. The result holds no reference to the parts, but none of them may be null.
Code join(std::initializer_list<const FunctionBase*> parts, std::initializer_list<std::uint8_t> tail) {
    Code code;
    for (const FunctionBase* p : parts) code.insert(code.end(), p->code().begin(), p->code().end());
    code.insert(code.end(), tail);
    return code;
}

// Turns a three-way result into the answer for one comparison kind; a kind without a case gives
// false.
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

// The union carries no tag, so each opcode must read the member its operand was written to. The
// typed parameters of the factory methods keep the operands of the code they build in line with
// that.
union Slot {
    bool b;
    std::int32_t i;
    const char* s;
};

const char* text_or_empty(const char* s) { return s != nullptr ? s : ""; }

/// The file match for a pattern of `p` bytes.
bool file_matches_n(const char* pattern, std::size_t p, const char* file) {
    // An event may have no file, and then no pattern matches, not even an empty one.
    if (file == nullptr) return false;
    std::size_t f = std::strlen(file);
    if (p > f) return false;  // the file would run out before all of the pattern matched
    // A pattern that starts with a separator brings its own boundary: "/b.cpp" matches "/a/b.cpp"
    // although the byte before the match is "a".
    const bool leadingSeparator = p > 0 && is_separator(pattern[0]);
    // Compares from the end, taking slash and backslash as equal. The length test above keeps f
    // from running below zero.
    while (p > 0) {
        const char pc = pattern[--p], fc = file[--f];
        if (pc != fc && !(is_separator(pc) && is_separator(fc))) return false;
    }
    // The match must start at a path boundary: "b.cpp" matches "b.cpp" and "a/b.cpp", but not
    // "ab.cpp", where "a" stands before the match.
    return f == 0 || is_separator(file[f - 1]) || leadingSeparator;
}

}  // namespace

/// The code decoded once, when the function is made: one instruction per opcode with its
/// operands read, unknown opcodes dropped, and the deepest stack the code can reach.
struct FunctionProgram {
    // The field i holds the value of a bool or int constant, or the pattern length of a fused file
    // test; s points into the code bytes and is not owned.
    struct Ins {
        std::uint8_t op;
        std::uint8_t kind;
        std::int32_t i;
        const char* s;
    };
    // Pairs fused when decoded: a text constant and from_file; an int constant and a comparison.
    static constexpr std::uint8_t kFromFileConst = 26;
    // The fused numbers follow the last opcode of the code format. A byte of 26 to 28 in the code
    // itself is dropped by decode as unknown, so these instructions arise only from decode.
    static constexpr std::uint8_t kCmpIntConst = 27;
    static constexpr std::uint8_t kDone = 28;
    std::vector<Ins> ins;
    std::size_t maxDepth = 0;
};

namespace {

// The instructions keep pointers into the buffer of code, so that buffer must outlive the program
// and must not change.
std::shared_ptr<const FunctionProgram> decode(const Code& code) {
    auto p = std::make_shared<FunctionProgram>();
    const std::size_t n = code.size();
    std::size_t pos = 0, depth = 0;
    // Follows the stack depth the way run changes it: popping an empty stack leaves it at zero.
    // With depth 1, a binary operator gives 0 + 1 = 1.
    const auto effect = [&](std::size_t pops, std::size_t pushes) {
        depth = (depth > pops ? depth - pops : 0) + pushes;
        p->maxDepth = std::max(p->maxDepth, depth);
    };
    while (pos < n) {
        FunctionProgram::Ins in{code[pos++], 0, 0, nullptr};
        switch (in.op) {
            case OpCmpBool:
            case OpCmpInt:
            // A comparison cut off before its kind byte gets 0xFF as its kind.
            case OpCmpStr: in.kind = pos < n ? code[pos++] : 0xFF; effect(2, 1); break;
            case OpBool: in.i = pos < n && code[pos++] != 0; effect(0, 1); break;
            case OpInt: {
                std::uint32_t v = 0;
                // The low byte comes first, so 44, 1, 0, 0 reads as 300. If the code ends early,
                // the missing high bytes stay zero.
                for (int k = 0; k < 4 && pos < n; ++k) v |= static_cast<std::uint32_t>(code[pos++]) << (8 * k);
                in.i = static_cast<std::int32_t>(v);
                effect(0, 1);
                break;
            }
            case OpStr:
                in.s = reinterpret_cast<const char*>(code.data() + pos);
                while (pos < n && code[pos] != 0) ++pos;
                if (pos < n) ++pos;  // the terminating zero
                else in.s = "";      // cut code: no terminated text to point at
                effect(0, 1);
                break;
            case OpAnd: case OpOr: case OpAdd: case OpSub: case OpMul: case OpDiv: case OpMod:
            case OpStartsWith: case OpEndsWith: case OpContains: effect(2, 1); break;
            case OpNot: case OpNeg: case OpFromFile: case OpFromSubunit: effect(1, 1); break;
            case OpFile: case OpLine: case OpFunc: case OpUnit: case OpComponent: effect(0, 1); break;
            case OpFromFileAndLine: effect(3, 1); break;
            default: continue;  // unknown opcodes are skipped
        }
        // Fusing rewrites the instruction already stored and drops the new one, which saves a push
        // and a jump per evaluation. The depth was counted before, so maxDepth may be larger than
        // needed but not too small.
        if (!p->ins.empty()) {
            FunctionProgram::Ins& last = p->ins.back();
            if (last.op == OpStr && in.op == OpFromFile) {
                last.op = FunctionProgram::kFromFileConst;
                // The length is measured once here, so run need not walk the pattern for every
                // event.
                last.i = static_cast<std::int32_t>(std::strlen(last.s));
                continue;
            }
            // Only a constant on the right side fuses, because it must be the instruction just
            // before the comparison: line > 10 does, 10 < line does not.
            if (last.op == OpInt && in.op == OpCmpInt) {
                last.op = FunctionProgram::kCmpIntConst;
                last.kind = in.kind;
                continue;
            }
        }
        p->ins.push_back(in);
    }
    // The loop in run has no end test; this closing instruction is what stops it, even for empty
    // code.
    p->ins.push_back({FunctionProgram::kDone, 0, 0, nullptr});
    return p;
}

// Addition, subtraction and multiplication run on unsigned values, where overflow wraps; on signed
// values it would be undefined.
std::int32_t arithmetic(std::uint8_t op, std::int32_t sa, std::int32_t sb) {
    const auto a = static_cast<std::uint32_t>(sa), b = static_cast<std::uint32_t>(sb);
    switch (op) {
        case OpAdd: return static_cast<std::int32_t>(a + b);
        case OpSub: return static_cast<std::int32_t>(a - b);
        case OpMul: return static_cast<std::int32_t>(a * b);
        default: break;
    }
    // Division by zero gives 0; the most negative value divided by -1 wraps to itself.
    if (sb == 0) return 0;
    // The most negative value divided by -1 does not fit in 32 bits and would be undefined as a
    // signed division, so the negation is done unsigned and the remainder is given directly.
    if (sb == -1) return op == OpDiv ? static_cast<std::int32_t>(0u - a) : 0;
    // Division truncates toward zero: -7 / 2 gives -3 and -7 % 2 gives -1.
    return op == OpDiv ? sa / sb : sa % sb;
}

/// Runs the program with a value stack; each handler jumps straight to the next one, which
/// the processor predicts far better than one shared dispatch.
Slot run(const FunctionProgram& p, const EventInfo& event) {
    Slot inlineSlots[32];
    std::unique_ptr<Slot[]> heap;
    Slot* st = inlineSlots;
    // Most of the cost of a heap stack is avoided by the 32 inline slots; deeper code gets exactly
    // maxDepth slots. The pushes below do not check bounds and rely on that number.
    if (p.maxDepth > 32) {
        heap = std::make_unique<Slot[]>(p.maxDepth);
        st = heap.get();
    }
    std::size_t n = 0;
    // Popping an empty stack gives an empty slot, so malformed code cannot read below the array.
    const auto pop = [&]() -> Slot { return n > 0 ? st[--n] : Slot{}; };
    // The position in this table is the opcode: entries 0 to 25 follow Op, then come the fused
    // pairs and the end. Label addresses and computed goto are GNU extensions that GCC and Clang
    // accept.
    static void* const kLabels[] = {
        &&cmp, &&cmp, &&cmp, &&push_bool, &&push_int, &&push_str, &&and_, &&or_, &&not_, &&arith, &&arith,
        &&arith, &&arith, &&arith, &&neg, &&text, &&text, &&text, &&file, &&line, &&func, &&unit,
        &&component, &&from_file, &&from_file_and_line, &&from_subunit, &&from_file_const, &&cmp_int_const,
        &&done};
    const FunctionProgram::Ins* ip = p.ins.data();
// Moves ip on before jumping, so a handler must be done with its operands in ip by then.
#define TRALVO_NEXT goto* kLabels[(++ip)->op]
    goto* kLabels[ip->op];
cmp: {
    // The right operand was pushed last and so comes off first; swapping the two pops would turn
    // less into greater.
    const Slot b = pop(), a = pop();
    int sign = 0;
    if (ip->op == OpCmpBool) sign = static_cast<int>(a.b) - static_cast<int>(b.b);
    else if (ip->op == OpCmpInt) sign = sign_of(a.i, b.i);
    else sign = std::strcmp(text_or_empty(a.s), text_or_empty(b.s));
    st[n++].b = compared(sign, ip->kind);
    TRALVO_NEXT;
}
push_bool:
    st[n++].b = ip->i != 0;
    TRALVO_NEXT;
push_int:
    st[n++].i = ip->i;
    TRALVO_NEXT;
push_str:
    st[n++].s = ip->s;
    TRALVO_NEXT;
// Both operands have been evaluated by now, so there is no short circuit; evaluation has no side
// effects that would make this visible.
and_: {
    const bool b = pop().b, a = pop().b;
    st[n++].b = a && b;
    TRALVO_NEXT;
}
or_: {
    const bool b = pop().b, a = pop().b;
    st[n++].b = a || b;
    TRALVO_NEXT;
}
not_:
    // The right side of an assignment is evaluated first since C++17, so pop has already lowered n
    // when st[n] picks the slot, and the result replaces the operand.
    st[n].b = !pop().b;
    ++n;
    TRALVO_NEXT;
arith: {
    const std::int32_t b = pop().i, a = pop().i;
    st[n++].i = arithmetic(ip->op, a, b);
    TRALVO_NEXT;
}
neg: {
    const std::int32_t a = pop().i;
    st[n++].i = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(a));
    TRALVO_NEXT;
}
// The length test must come before memcmp, since la - lb would wrap for a longer b. For "main.cpp"
// and ".cpp" the comparison starts at offset 4. An empty b makes all three tests true.
text: {
    const char* b = text_or_empty(pop().s);
    const char* a = text_or_empty(pop().s);
    const std::size_t la = std::strlen(a), lb = std::strlen(b);
    bool r = false;
    if (ip->op == OpStartsWith) r = lb <= la && std::memcmp(a, b, lb) == 0;
    else if (ip->op == OpEndsWith) r = lb <= la && std::memcmp(a + la - lb, b, lb) == 0;
    else r = std::strstr(a, b) != nullptr;
    st[n++].b = r;
    TRALVO_NEXT;
}
file:
    st[n++].s = text_or_empty(event.at().file);
    TRALVO_NEXT;
line:
    st[n++].i = event.at().line;
    TRALVO_NEXT;
func:
    st[n++].s = text_or_empty(event.at().func);
    TRALVO_NEXT;
unit:
    st[n++].s = text_or_empty(event.at().unit);
    TRALVO_NEXT;
component:
    st[n++].s = "";  // events carry no component name
    TRALVO_NEXT;
// Reached when the pattern is not a plain constant, such as the event's own function name;
// constant patterns were fused into from_file_const.
from_file: {
    const char* pattern = pop().s;
    st[n++].b = file_matches(pattern, event.at().file);
    TRALVO_NEXT;
}
from_file_and_line: {
    const std::int32_t last = pop().i, first = pop().i;
    const char* pattern = pop().s;
    const int at = event.at().line;
    st[n++].b = at >= first && at <= last && file_matches(pattern, event.at().file);
    TRALVO_NEXT;
}
from_subunit: {
    const char* pattern = pop().s;
    st[n++].b = unit_matches(pattern, event.at().unit);
    TRALVO_NEXT;
}
from_file_const:
    st[n++].b = file_matches_n(ip->s, static_cast<std::size_t>(ip->i), event.at().file);
    TRALVO_NEXT;
cmp_int_const: {
    const std::int32_t a = pop().i;
    st[n++].b = compared(sign_of(a, ip->i), ip->kind);
    TRALVO_NEXT;
}
done:
#undef TRALVO_NEXT
    // Complete code leaves exactly one value, at the bottom of the stack; empty code leaves none
    // and yields an empty slot.
    return n > 0 ? st[0] : Slot{};
}

/// Lexicographic order of the code bytes.
bool code_less(const Code& a, const Code& b) {
    const std::size_t n = std::min(a.size(), b.size());
    // memcmp must not be given the null pointer an empty vector may return. When one code is the
    // beginning of the other, the shorter comes first.
    const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
    return c < 0 || (c == 0 && a.size() < b.size());
}

// The transparent comparator lets the set be searched with plain code bytes, so a lookup builds no
// function object.
struct ByCode {
    using is_transparent = void;
    bool operator()(const std::unique_ptr<FunctionBase>& a, const std::unique_ptr<FunctionBase>& b) const {
        return code_less(a->code(), b->code());
    }
    bool operator()(const std::unique_ptr<FunctionBase>& a, const Code& b) const { return code_less(a->code(), b); }
    bool operator()(const Code& a, const std::unique_ptr<FunctionBase>& b) const { return code_less(a, b->code()); }
};

struct InternTable {
    std::mutex lock;
    // One set per result type, so equal code of different types stays apart.
    std::set<std::unique_ptr<FunctionBase>, ByCode> sets[3];
};

// Initialisation of the local static is thread-safe. As the table is not destroyed, interned
// pointers stay usable even while static objects are being torn down at exit.
InternTable& intern_table() {
    static InternTable* table = new InternTable;  // kept for the life of the process
    return *table;
}

// Equal code of one type yields the same pointer, so interned conditions can be compared by
// address. A missing entry is built from the code of f, so the result does not depend on the life
// of f. Search and insertion share one lock, which keeps two threads from adding the same code.
// The cast relies on which being unique to T.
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

// Decoding must use the member, not the parameter, which has been moved from; the program also
// points into the buffer of code_. This needs code_ to be declared before program_ in the class.
FunctionBase::FunctionBase(Code code) : code_(std::move(code)), program_(decode(code_)) {}
FunctionBase::~FunctionBase() = default;

FunctionFactory::FunctionFactory() = default;
FunctionFactory::~FunctionFactory() = default;

// The factory owns what it makes, so the returned pointers are good until the factory is
// destroyed; intern_function gives one that lasts longer.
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
    // The value is stored low byte first, independent of the machine, as decode puts it together.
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
    // Run pops these in the opposite order, so pattern, first and last must be joined in exactly
    // this sequence.
    return keep<bool>(join({pattern, first, last}, {OpFromFileAndLine}));
}
const BoolFunction* FunctionFactory::make_from_subunit(const StrFunction* pattern) { return keep<bool>(join({pattern}, {OpFromSubunit})); }

// The three set numbers must stay distinct, since intern casts whatever it finds in a set to the
// type of the caller.
const BoolFunction* intern_function(const BoolFunction& f) { return intern(f, 0); }
const IntFunction* intern_function(const IntFunction& f) { return intern(f, 1); }
const StrFunction* intern_function(const StrFunction& f) { return intern(f, 2); }

bool execute_function(const BoolFunction& f, const EventInfo& event) { return run(*f.program_, event).b; }
int execute_function(const IntFunction& f, const EventInfo& event) { return run(*f.program_, event).i; }
// The text is not copied: it may lie in the code of f or belong to the event, so the result is
// good only while both exist.
const char* execute_function(const StrFunction& f, const EventInfo& event) {
    return text_or_empty(run(*f.program_, event).s);
}

bool file_matches(const char* pattern, const char* file) {
    return pattern != nullptr && file_matches_n(pattern, std::strlen(pattern), file);
}

// Matches a leading part of the unit that ends at a boundary, with any punctuation mark standing
// for any other. "a.b" matches "a/b" and "a/b/c", but not "a/bc", because "c" continues the name.
// A pattern that itself ends in punctuation needs no boundary after it.
bool unit_matches(const char* pattern, const char* unit) {
    if (pattern == nullptr || unit == nullptr) return false;
    std::size_t i = 0;
    for (; pattern[i] != 0; ++i) {
        // std::ispunct is undefined for negative values other than EOF, so bytes above 0x7F must
        // go through unsigned char.
        const auto pc = static_cast<unsigned char>(pattern[i]), uc = static_cast<unsigned char>(unit[i]);
        if (uc == 0) return false;
        if (std::ispunct(pc) ? !std::ispunct(uc) : pc != uc) return false;
    }
    // An empty pattern matches every unit.
    return unit[i] == 0 || std::ispunct(static_cast<unsigned char>(unit[i])) ||
           (i > 0 && std::ispunct(static_cast<unsigned char>(pattern[i - 1]))) || i == 0;
}

}  // namespace Tralvo400

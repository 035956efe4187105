// SQueryString.cpp — LIKE patterns: parsing into operations and backtracking at "%".
#include <corvak/SQueryString.h>

#include "LibAssert.h"

#include <cwctype>
#include <string>

namespace CORVAK_NAMESPACE {
namespace {

using Text = std::basic_string<SLibUnit>;

// Going through the unsigned type stops sign extension: with a signed 8-bit unit, byte 0xE4 gives
// 0xE4, not 0xFFFFFFE4. The range tests in isAMatch depend on this.
uint32_t code(SLibUnit c) { return static_cast<uint32_t>(static_cast<std::make_unsigned_t<SLibUnit>>(c)); }

uint32_t folded(SLibUnit c) {
    const uint32_t u = code(c);
    if (sizeof(SLibUnit) == 1 && u >= 0x80)
        return u;  // a byte of a multibyte character compares as it is
    return static_cast<uint32_t>(std::towlower(static_cast<wint_t>(u)));
}

bool isOneOf(SLibUnit c, const char* set) {
    for (; *set; ++set)
        if (c == SLibUnit(*set))
            return true;
    return false;
}

// The set text from after "[": up to the last "]" before the first "[" that follows a "]".
bool setText(const SLibUnit*& p, const SLibUnit* end, Text& text) {
    const SLibUnit* start = p;
    const SLibUnit* close = nullptr;
    // A "[" seen before any "]" is part of the set, so "[[]" yields "[". In "[]]" the later "]"
    // replaces the first as the close, which yields "]". WrapWildCardCharsFromString writes both
    // forms.
    for (const SLibUnit* q = p; q != end; ++q) {
        if (*q == SLibUnit(']'))
            close = q;
        else if (*q == SLibUnit('[') && close != nullptr)
            break;
    }
    if (close == nullptr) {
        CORVAK_REPORT("closeIter");
        p = end;
        text.clear();
        return false;
    }
    text.assign(start, close);
    p = close + 1;
    return true;
}

SQueryString::QueryPattern setPattern(const Text& text) {
    SQueryString::QueryPattern pattern;
    size_t i = 0;
    pattern.type = 0;
    // A leading "^" negates the set (type 1) only when something follows it; "[^]" is a set
    // holding "^" itself.
    if (text.size() > 1 && text[0] == SLibUnit('^')) {
        pattern.type = 1;
        i = 1;
    }
    Text singles;
    while (i < text.size()) {
        // A "-" forms a range only between two characters: "a-f0" gives the range "af" and the
        // single "0", while "a-" gives the singles "a" and "-".
        if (i + 2 < text.size() && text[i + 1] == SLibUnit('-')) {
            const SLibUnit ends[] = {text[i], text[i + 2], 0};
            pattern.ranges.Add(SLibString(ends));
            i += 3;
        } else {
            singles += text[i++];
        }
    }
    pattern.chars = SLibString(singles.c_str());
    return pattern;
}

} // namespace

SQueryString::SQueryString() = default;
SQueryString::SQueryString(const SLibString& pattern) : m_pattern(pattern) {}
SQueryString::SQueryString(const SLibUnit* pattern) : m_pattern(pattern) {}
SQueryString::SQueryString(const SQueryString& other) : m_pattern(other.m_pattern) {}
SQueryString& SQueryString::operator=(const SQueryString& other) {
    m_pattern = other.m_pattern;
    m_ops = other.m_ops;
    return *this;
}
SQueryString::~SQueryString() = default;

bool SQueryString::parse() {
    // The old operations go first, since a second parse would otherwise append to them.
    m_ops.RemoveAll();
    const SLibUnit* p = m_pattern;
    const SLibUnit* end = p + std::char_traits<SLibUnit>::length(p);
    while (p != end) {
        if (*p == SLibUnit('%') || *p == SLibUnit('_')) {
            QueryPatternOps op;
            // Op 0 is a run of any length, op 1 exactly one unit; op 2 comes from parse_sequence.
            op.op = *p == SLibUnit('%') ? 0 : 1;
            m_ops.Add(op);
            ++p;
        } else if (!parse_sequence(p, end)) {
            return false;
        }
    }
    return true;
}

// Gathers sets and literals up to the next "%" or "_" into one op 2 and leaves p there. The caller
// has ruled out both wildcards at p, so a stored sequence has at least one pattern and needs at
// least one unit of text; doMatch relies on that at the end of the text.
bool SQueryString::parse_sequence(const SLibUnit*& p, const SLibUnit* end) {
    QueryPatternOps sequence;
    sequence.op = 2;
    while (p != end && *p != SLibUnit('%') && *p != SLibUnit('_')) {
        if (*p == SLibUnit('[')) {
            ++p;
            Text text;
            if (!setText(p, end, text) || text.empty())
                return false;
            sequence.patterns.Add(setPattern(text));
        } else if (*p == SLibUnit(']')) {
            return false;
        } else {
            const SLibUnit* start = p;
            while (p != end && !isOneOf(*p, "%[_]"))
                ++p;
            QueryPattern literal;
            literal.type = 2;
            literal.chars = SLibString(Text(start, p).c_str());
            sequence.patterns.Add(literal);
        }
    }
    m_ops.Add(sequence);
    return true;
}

// Moves pos past the matched text only on success. Literals (type 2) compare through folded and so
// ignore case, while sets compare exact codes: "[a-c]" rejects "B".
bool SQueryString::isAMatch(const QueryPattern& pattern, const SLibUnit*& pos, const SLibUnit* end) {
    if (pattern.type == 2) {
        const SLibUnit* lit = pattern.chars;
        const SLibUnit* q = pos;
        for (; *lit; ++lit, ++q)
            if (q == end || folded(*lit) != folded(*q))
                return false;
        pos = q;
        return true;
    }
    if (pos == end)
        return false;
    const uint32_t c = code(*pos);
    bool found = false;
    for (unsigned i = 0; i < pattern.ranges.GetSize() && !found; ++i) {
        const SLibString& range = pattern.ranges.Begin()[i];
        const SLibUnit* r = range;
        const uint32_t a = code(r[0]);
        const uint32_t b = code(r[1]);
        // The ends may come in either order, so "[z-a]" accepts the same characters as "[a-z]".
        found = (a <= b) ? (c >= a && c <= b) : (c >= b && c <= a);
    }
    for (const SLibUnit* s = pattern.chars; !found && *s; ++s)
        found = code(*s) == c;
    if (pattern.type == 1)
        found = !found;
    if (found)
        ++pos;
    return found;
}

// Merges the wildcards before the next sequence into a count of single units and a flag for "%",
// then tries the sequence at each allowed position and recurses for the rest. For "%ab" on "abab",
// the match at 0 fails because text is left over, so the search moves on and succeeds at 2.
bool SQueryString::doMatch(unsigned first, const SLibUnit* pos, const SLibUnit* end) const {
    bool anyRun = false;
    size_t singles = 0;
    unsigned s = first;
    for (; s < m_ops.GetSize() && m_ops.Begin()[s].op != 2; ++s) {
        if (m_ops.Begin()[s].op == 0)
            anyRun = true;
        else
            ++singles;
    }
    const size_t remaining = static_cast<size_t>(end - pos);
    // Only wildcards are left, so the length decides: "_%_" needs two units or more, "__" exactly
    // two.
    if (s == m_ops.GetSize())
        return anyRun ? remaining >= singles : remaining == singles;
    if (remaining < singles)
        return false;
    pos += singles;
    const QueryPatternOps& sequence = m_ops.Begin()[s];
    for (;; ++pos) {
        if (pos == end)
            return false;
        const SLibUnit* q = pos;
        bool ok = true;
        for (unsigned i = 0; ok && i < sequence.patterns.GetSize(); ++i)
            ok = isAMatch(sequence.patterns.Begin()[i], q, end);
        if (ok) {
            if (s + 1 < m_ops.GetSize() ? doMatch(s + 1, q, end) : q == end)
                return true;
        }
        if (!anyRun)
            return false;
    }
}

bool SQueryString::like(const SLibString& text) const {
    const SLibUnit* p = text;
    const SLibUnit* end = p + std::char_traits<SLibUnit>::length(p);
    // Without operations, as before parse has run, only an empty pattern matches, and only empty
    // text.
    if (m_ops.GetSize() == 0)
        return m_pattern.isEmpty() && p == end;
    return doMatch(0, p, end);
}

// Turns user text into a pattern: wildcard characters become one-character sets and "*" becomes
// "%", so "5%*" gives "5[%]%". Null gives an empty string.
SLibString SQueryString::WrapWildCardCharsFromString(const SLibUnit* text) {
    Text out;
    for (const SLibUnit* p = text; p && *p; ++p) {
        if (isOneOf(*p, "%[]_")) {
            out += SLibUnit('[');
            out += *p;
            out += SLibUnit(']');
        } else if (*p == SLibUnit('*')) {
            out += SLibUnit('%');
        } else {
            out += *p;
        }
    }
    return SLibString(out.c_str());
}

// Here "*" does not count, as it becomes a wildcard only through WrapWildCardCharsFromString.
bool SQueryString::ContainsWildcards(const SLibString& text) {
    for (const SLibUnit* p = text; *p; ++p)
        if (isOneOf(*p, "%[]_"))
            return true;
    return false;
}

// Doubles each single quote in place, so "it's" becomes "it''s"; a second call would double them
// again. The result is true for every input.
bool SInfoQueryString::ValidateAStringValue(SLibString& value) {
    Text out;
    for (const SLibUnit* p = value; *p; ++p) {
        out += *p;
        if (*p == SLibUnit('\''))
            out += *p;
    }
    value = SLibString(out.c_str());
    return true;
}

} // namespace CORVAK_NAMESPACE

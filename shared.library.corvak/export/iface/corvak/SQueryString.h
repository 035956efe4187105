// SQueryString.h — patterns in the style of an SQL LIKE clause: "%" any run, "_" one character,
// "[...]" a set with ranges and "^" negation. Literals compare without regard to case, sets by
// exact unit. A pattern is parsed once and then matched against any number of texts.
#pragma once

#include <corvak/SIArray.h>
#include <corvak/SStringClasses.h>

namespace CORVAK_NAMESPACE {

class CORVAK_API SQueryString {
public:
    struct QueryPattern {
        int type = 2;                // 0 set, 1 negated set, 2 literal text
        SIArray<SLibString> ranges;  // two characters each: the ends of one range
        SLibString chars;            // the single characters of a set, or the literal
    };
    struct QueryPatternOps {
        int op = 0;  // 0 "%", 1 "_", 2 a sequence of patterns
        SIArray<QueryPattern> patterns;
    };

    SQueryString();
    explicit SQueryString(const SLibString& pattern);
    explicit SQueryString(const SLibUnit* pattern);
    // Copies the pattern text only: the copy must be parsed before like.
    SQueryString(const SQueryString& other);
    SQueryString& operator=(const SQueryString& other);
    ~SQueryString();

    bool parse();
    bool like(const SLibString& text) const;

    // "%", "[", "]" and "_" wrapped in brackets, "*" made "%".
    static SLibString WrapWildCardCharsFromString(const SLibUnit* text);
    static bool ContainsWildcards(const SLibString& text);

protected:
    bool parse_sequence(const SLibUnit*& p, const SLibUnit* end);
    bool doMatch(unsigned first, const SLibUnit* pos, const SLibUnit* end) const;
    static bool isAMatch(const QueryPattern& pattern, const SLibUnit*& pos, const SLibUnit* end);

private:
    SLibString m_pattern;
    SIArray<QueryPatternOps> m_ops;
};

class CORVAK_API SInfoQueryString {
public:
    SInfoQueryString& operator=(const SInfoQueryString&) { return *this; }
    // Doubles every single quote; always true.
    static bool ValidateAStringValue(SLibString& value);
};

} // namespace CORVAK_NAMESPACE

// TextShape.h — test support: matching a text against a simple shape, for log lines whose
// times and counts vary. std::regex did this before, at the price of tens of seconds of
// compile time per test file.
//
// A shape is literal text with three marks: '#' one decimal digit, '+' one or more decimal
// digits, '*' any run of characters (also none). Nothing is escaped; shapes that need a literal
// mark are not supported.
#pragma once

#include <string>
#include <string_view>

namespace testsupport {

namespace detail {
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

inline bool matchShapeAt(std::string_view text, std::string_view shape) {
    while (!shape.empty()) {
        const char mark = shape.front();
        if (mark == '*') {
            for (std::size_t skip = 0; skip <= text.size(); ++skip)
                if (matchShapeAt(text.substr(skip), shape.substr(1))) return true;
            return false;
        }
        if (mark == '+') {
            std::size_t digits = 0;
            while (digits < text.size() && isDigit(text[digits])) ++digits;
            for (std::size_t take = digits; take >= 1; --take)
                if (matchShapeAt(text.substr(take), shape.substr(1))) return true;
            return false;
        }
        if (text.empty()) return false;
        if (mark == '#' ? !isDigit(text.front()) : text.front() != mark) return false;
        text.remove_prefix(1);
        shape.remove_prefix(1);
    }
    return text.empty();
}
}  // namespace detail

/// True when the whole text has the shape.
inline bool matchesShape(std::string_view text, std::string_view shape) { return detail::matchShapeAt(text, shape); }

/// True when some part of the text has the shape.
inline bool containsShape(std::string_view text, std::string_view shape) {
    std::string anywhere = "*";
    anywhere.append(shape);
    anywhere += '*';
    return detail::matchShapeAt(text, anywhere);
}

/// How many times the part stands in the text, overlapping ones counted.
inline std::size_t occurrences(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace testsupport

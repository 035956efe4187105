// Versions.cpp — the dotted-version comparison, the strict decimal read and the level shape test.
#include "Versions.h"

#include "ActionFrame.h"

#include <limits>

namespace plenko {

namespace {

/// Cuts the text before the first "." off `rest` (all of it when there is no dot).
std::wstring_view TakeField(std::wstring_view& rest) {
    const std::size_t dot = rest.find(L'.');
    const std::wstring_view field = rest.substr(0, dot);
    rest = dot == std::wstring_view::npos ? std::wstring_view() : rest.substr(dot + 1);
    return field;
}

}  // namespace

int CompareDottedVersions(const std::wstring& a, const std::wstring& b) {
    std::wstring_view restA = a;
    std::wstring_view restB = b;
    while (!restA.empty() || !restB.empty()) {
        const std::int64_t fieldA = LeadingNumber(TakeField(restA));
        const std::int64_t fieldB = LeadingNumber(TakeField(restB));
        if (fieldA != fieldB) return fieldA < fieldB ? -1 : 1;
    }
    return 0;
}

bool TryParseInt(std::wstring_view text, int& value) {
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) negative = text[at++] == L'-';
    if (at == text.size()) return false;
    // Accumulate negatively so that the int's lowest value reads too.
    constexpr std::int64_t lowest = std::numeric_limits<int>::min();
    std::int64_t number = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < L'0' || text[at] > L'9') return false;
        number = number * 10 - (text[at] - L'0');
        if (number < lowest) return false;
    }
    if (!negative && -number > std::numeric_limits<int>::max()) return false;
    value = static_cast<int>(negative ? number : -number);
    return true;
}

bool IsDottedLevel(std::wstring_view text, int groups) {
    int seen = 0;
    bool inGroup = false;
    for (const wchar_t c : text) {
        if (c >= L'0' && c <= L'9') {
            if (!inGroup) ++seen;
            inGroup = true;
        } else if (c == L'.' && inGroup) {
            inGroup = false;
        } else {
            return false;
        }
    }
    return inGroup && seen == groups;
}

}  // namespace plenko

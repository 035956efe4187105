// TextSplitting.cpp — SplitByString.
#include "TextSplitting.h"

namespace {

std::wstring TrimSpaces(const std::wstring& text) {
    const auto first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos) return {};
    return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

}  // namespace

void SplitByString(const std::wstring& text, const std::wstring& separator, std::vector<std::wstring>& pieces) {
    std::size_t start = 0;
    if (!separator.empty()) {
        for (auto at = text.find(separator); at != std::wstring::npos; at = text.find(separator, start)) {
            pieces.push_back(TrimSpaces(text.substr(start, at - start)));
            start = at + separator.size();
        }
    }
    // The rest is tested before trimming: a rest of spaces gives one empty piece.
    if (start < text.size()) pieces.push_back(TrimSpaces(text.substr(start)));
}

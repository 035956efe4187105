// ServiceList.cpp — the ";" list splitter.
#include "ServiceList.h"

#include <cwctype>

namespace uncategorized {

namespace {

std::wstring Trimmed(const std::wstring& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && std::iswspace(static_cast<wint_t>(text[first]))) ++first;
    while (last > first && std::iswspace(static_cast<wint_t>(text[last - 1]))) --last;
    return text.substr(first, last - first);
}

}  // namespace

std::vector<std::wstring> splitList(const std::wstring& text) {
    std::vector<std::wstring> pieces;
    std::size_t begin = 0;
    for (std::size_t at = text.find(L';'); at != std::wstring::npos; at = text.find(L';', begin)) {
        pieces.push_back(Trimmed(text.substr(begin, at - begin)));
        begin = at + 1;
    }
    if (begin < text.size() || text.empty()) pieces.push_back(Trimmed(text.substr(begin)));
    return pieces;
}

}  // namespace uncategorized

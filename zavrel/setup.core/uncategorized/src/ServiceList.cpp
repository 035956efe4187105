// ServiceList.cpp — the ";" list splitter.
#include "ServiceList.h"

#include <zavrel/core/util/StringUtil.h>

namespace uncategorized {

std::vector<std::wstring> splitList(const std::wstring& text) {
    std::vector<std::wstring> pieces;
    std::size_t begin = 0;
    for (std::size_t at = text.find(L';'); at != std::wstring::npos; at = text.find(L';', begin)) {
        pieces.push_back(PocoWrapper::trim(text.substr(begin, at - begin)));
        begin = at + 1;
    }
    // For "a;b;" begin ends at 4, the text's length, so no third piece follows; an empty text has
    // begin at its length too, hence the second test.
    if (begin < text.size() || text.empty()) pieces.push_back(PocoWrapper::trim(text.substr(begin)));
    return pieces;
}

std::vector<std::wstring> splitListNames(const std::wstring& text) {
    std::vector<std::wstring> names;
    // Pieces arrive trimmed, so one of blanks alone is dropped too: "a; ;b" gives "a" and "b".
    for (auto& piece : splitList(text))
        if (!piece.empty()) names.push_back(std::move(piece));
    return names;
}

}  // namespace uncategorized

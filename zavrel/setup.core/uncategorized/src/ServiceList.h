// ServiceList.h — the ";" list splitter of the service actions.
#pragma once

#include <string>
#include <vector>

namespace uncategorized {

/// Cuts the text at every ";" and trims white space from both ends of each piece. Empty pieces
/// are kept, except that a text ending in ";" gives no piece after it; an empty text gives one
/// empty piece. Callers skip the pieces that are empty.
std::vector<std::wstring> splitList(const std::wstring& text);

/// The non-empty pieces of splitList, in list order: the names a list argument gives.
std::vector<std::wstring> splitListNames(const std::wstring& text);

}  // namespace uncategorized

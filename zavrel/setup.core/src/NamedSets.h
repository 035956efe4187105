// NamedSets.h — a map of named sets of texts kept in one property text
// ("name:v,v;name:v"), names and values in ordinal (UTF-16 code unit) order.
#pragma once

#include <zavrel/core/action/IActionContext.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace sketto {

/// Orders texts by their UTF-16 code units, as the serialized form is sorted.
struct OrdinalLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const;
};

using NamedSet = std::set<std::wstring, OrdinalLess>;
using NamedSetMap = std::map<std::wstring, NamedSet, OrdinalLess>;

/// Cuts at every separator, keeping empty pieces (a trailing separator gives a trailing empty
/// piece); an empty text gives no pieces.
std::vector<std::wstring> SplitKeepingEmpty(const std::wstring& text, wchar_t separator);

NamedSet WStringToSet(const std::wstring& text);
/// Reads the serialized form; bad pieces are logged at Error and skipped.
NamedSetMap WStringToNamedSetMap(const std::wstring& text, ILogger& log);
std::wstring NamedSetMapToWString(const NamedSetMap& map, ILogger& log);
/// Every value of every set once, ascending, joined by `delimiter`.
std::wstring UnifiedNamedSetMapToWString(const NamedSetMap& map, const std::wstring& delimiter);

}  // namespace sketto

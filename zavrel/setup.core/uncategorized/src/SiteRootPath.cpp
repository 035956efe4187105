// SiteRootPath.cpp — the root folder of an IIS web site from the metabase: the path (identifier
// 3001) of the key "LM/W3SVC/<id>/ROOT" itself, not inherited, with a trailing "\".
#include "SiteRootPath.h"

#include "MetabaseHandler.h"

#include <zavrel/windows/StringHelpers.h>

namespace uncategorized {

namespace {

constexpr std::uint32_t kVirtualDirectoryPath = 3001;

}  // namespace

std::wstring getSiteRootPath(const std::wstring& siteId) {
    // Site ids are numbers: anything else could name another key of the metabase.
    if (siteId.empty() || siteId.find_first_not_of(L"0123456789") != std::wstring::npos) return std::wstring();
    CMetabaseHandler metabase;
    if (!metabase.Init()) return std::wstring();
    std::wstring text;
    std::uint32_t attributes = 0;
    std::uint32_t userType = 0;
    if (!metabase.GetString(L"LM/W3SVC/" + siteId + L"/ROOT", kVirtualDirectoryPath, text, attributes, userType) || text.empty())
        return std::wstring();
    CString path(text);
    HandleSlash(path, L'\\', 0);
    return path.str();
}

}  // namespace uncategorized

// SiteRootPath.h — the root folder of an IIS web site, as the SharePoint and portal
// language-pack actions hand it to their tools.
#pragma once

#include <string>

namespace uncategorized {

/// The folder of the site's root virtual directory (metabase key "LM/W3SVC/<id>/ROOT",
/// identifier 3001), ending in "\"; empty when the id is not a decimal number, when the
/// metabase cannot be opened, or when it holds no such path (an empty path included).
std::wstring getSiteRootPath(const std::wstring& siteId);

}  // namespace uncategorized

// WebSitesTestSupport.h — IIS web sites in the metabase of a temporary system root, for the
// actions that hand site folders to the DU's tools.
#pragma once

#include <platform/Metabase.h>
#include <platform/Registry.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace uncategorizedtest {

/// The web server installed, with the root folders of the given sites in its metabase.
inline void installWebSites(const std::map<std::wstring, std::wstring>& roots) {
    ASSERT_EQ(platform::registry::createKey(platform::registry::Hive::LocalMachine, L"SYSTEM\\CurrentControlSet\\Services\\W3SVC"), 0u);
    for (const auto& [id, folder] : roots) {
        platform::metabase::Value path;
        path.identifier = 3001;
        path.dataType = platform::metabase::StringData;
        path.texts = {folder};
        ASSERT_EQ(platform::metabase::writeValue(L"/LM/W3SVC/" + id + L"/ROOT", path), platform::metabase::kOk);
    }
}

}  // namespace uncategorizedtest

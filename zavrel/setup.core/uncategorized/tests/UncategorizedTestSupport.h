// UncategorizedTestSupport.h — an action context that records what an action did, and readers of
// the machine database's registry for the checks.
#pragma once

#include <RecordingActionContext.h>

#include <platform/Registry.h>
#include <platform/Utf8.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace uncategorizedtest {

using actiontest::ActionEntry;
using actiontest::ActionRun;
using actiontest::RecordingContext;
using actiontest::runAction;

inline const std::wstring kUninstallKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

/// One value of the product's entry, or nothing when the key or the value is missing.
inline std::optional<platform::registry::Value> entryValue(platform::registry::Hive hive, const std::wstring& code,
                                                           const std::wstring& name) {
    platform::registry::Value value;
    if (platform::registry::readValue(hive, kUninstallKey + L"{" + code + L"}", name, value) != 0) return std::nullopt;
    return value;
}

inline bool entryExists(platform::registry::Hive hive, const std::wstring& code) {
    return platform::registry::openKey(hive, kUninstallKey + L"{" + code + L"}") == 0;
}

}  // namespace uncategorizedtest

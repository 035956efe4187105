// UncategorizedTestSupport.h — an action context that records what an action did, readers of the
// machine database's registry for the checks, and the runs the scripted tools recorded.
#pragma once

#include <RecordingActionContext.h>
#include <TestPrograms.h>

#include <platform/Registry.h>
#include <platform/Utf8.h>

#include <filesystem>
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

/// The test child linked in place of a program at `relative` below `folder` (as a rule, drive C of
/// a temporary system root).
inline void placeTool(const std::filesystem::path& folder, const std::filesystem::path& relative) {
    std::filesystem::create_directories((folder / relative).parent_path());
    std::filesystem::create_symlink(testprograms::childProgram(), folder / relative);
}

/// One run of a scripted tool (testprograms::writeScriptedTool): the tool's host path and the
/// arguments the action passed, without the script's own exit option.
struct ScriptedRun {
    std::filesystem::path tool;
    std::vector<std::string> arguments;
    bool operator==(const ScriptedRun&) const = default;
};

/// The runs of the scripted tools recorded in `report`, in order.
inline std::vector<ScriptedRun> scriptedRuns(const std::filesystem::path& report) {
    std::vector<ScriptedRun> runs;
    for (const auto& line : testprograms::reportLines(report)) {
        if (line.rfind("tool:", 0) == 0) runs.push_back({line.substr(5), {}});
        if (line.rfind("arg:", 0) == 0 && line.rfind("arg:--exit=", 0) != 0 && !runs.empty()) runs.back().arguments.push_back(line.substr(4));
    }
    return runs;
}

}  // namespace uncategorizedtest

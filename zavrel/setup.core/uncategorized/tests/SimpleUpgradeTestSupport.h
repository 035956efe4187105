// SimpleUpgradeTestSupport.h — the older platform as the simple-upgrade tests pose it: registry
// values under HKLM, files below drive C of a temporary system root, the real port tool in a
// UI folder, and a stand-in for the older platform's programs that records its arguments and
// standard input.
#pragma once

#include "UncategorizedTestSupport.h"

#include <platform/Registry.h>
#include <platform/Utf8.h>

#include <ScopedEnvironmentVariable.h>
#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace uncategorizedtest {

inline const std::wstring kYarvelInstallerKey = L"Software\\Quenex Vormil\\Suite Yarvel 4.0\\Installer";
inline const std::wstring kYarvelSharedKey = L"Software\\Quenex Vormil\\Suite Yarvel 4.0\\Shared";
inline const std::wstring kClusterKey = L"Software\\Vormil\\Suite 11.5\\Enterprise\\CMSClusterMembers";
inline std::wstring MySqlKey(const std::wstring& version) { return L"Software\\Quenex Vormil\\Suite " + version + L"\\Enterprise\\MySQL"; }
inline std::wstring TomcatKey(const std::wstring& version) { return L"Software\\Quenex Vormil\\Suite " + version + L"\\Enterprise\\Tomcat"; }

/// The UI folder that holds the port tool, as the seeds hand it over.
inline const std::wstring kUiFolder = L"C:\\ui\\";

inline void SetMachineText(const std::wstring& key, const std::wstring& name, const std::wstring& text) {
    ASSERT_EQ(platform::registry::writeValue(platform::registry::Hive::LocalMachine, key, name, platform::registry::Value::string(text)), 0u);
}

/// A recording stand-in for a program of the older platform: each run appends "run:<name>",
/// "arg:<argument>" per argument and "stdin:<line>" per input line to the report file named by
/// UPGRADE_TOOL_REPORT, then exits with UPGRADE_TOOL_EXIT (0 when unset).
inline void WriteRecordingTool(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    testsupport::writeFile(file,
                           "#!/bin/sh\n"
                           "{\n"
                           "  printf 'run:%s\\n' \"$(basename \"$0\")\"\n"
                           "  for a in \"$@\"; do printf 'arg:%s\\n' \"$a\"; done\n"
                           "  while IFS= read -r line; do printf 'stdin:%s\\n' \"$line\"; done\n"
                           "} >> \"$UPGRADE_TOOL_REPORT\"\n"
                           "exit \"${UPGRADE_TOOL_EXIT:-0}\"\n");
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

/// The lines of the recording tool's report.
inline std::vector<std::string> ReportLines(const std::filesystem::path& report) { return testprograms::reportLines(report); }

/// A temporary system root with the port tool linked in as "C:\ui\Dazzik.exe".
class OlderPlatformRoot {
public:
    OlderPlatformRoot() {
        std::filesystem::create_directories(drive() / "ui");
        std::filesystem::create_symlink(testprograms::buildFolder() / "Dazzik", drive() / "ui" / "Dazzik.exe");
    }
    std::filesystem::path drive() const { return root_.path() / "drives" / "c"; }
    const std::filesystem::path& path() const { return root_.path(); }

private:
    testsupport::TempSystemRoot root_;
};

/// The "[find_unused_port] cmdLine = " lines of a run: one per start of the port tool.
inline std::vector<std::wstring> PortToolRuns(const RecordingContext& context) {
    std::vector<std::wstring> runs;
    const std::wstring marker = L"[find_unused_port] cmdLine = ";
    for (const auto& line : context.lines) {
        const auto at = line.second.find(marker);
        if (at != std::wstring::npos) runs.push_back(line.second.substr(at + marker.size()));
    }
    return runs;
}

}  // namespace uncategorizedtest

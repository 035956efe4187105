// MetabaseTestSupport.h — a machine with a web server of a given version, its metabase read
// back, and the tool stand-ins (the test child under the tools' Windows paths) with the runs
// they recorded.
#pragma once

#include "UncategorizedTestSupport.h"

#include <platform/Metabase.h>
#include <platform/Registry.h>
#include <platform/Utf8.h>

#include <ScopedEnvironmentVariable.h>
#include <TestPrograms.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace metabasetest {

namespace mb = platform::metabase;
namespace reg = platform::registry;
using ScopedVariable = testsupport::ScopedEnvironmentVariable;

inline const std::wstring kWebServerParameters = L"SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters";

/// Installs the web server's service key with its version.
inline void installWebServer(std::uint32_t major, std::uint32_t minor = 0) {
    (void)reg::writeValue(reg::Hive::LocalMachine, kWebServerParameters, L"MajorVersion", reg::Value::dword(major));
    (void)reg::writeValue(reg::Hive::LocalMachine, kWebServerParameters, L"MinorVersion", reg::Value::dword(minor));
}

inline mb::Value multiString(std::uint32_t identifier, std::vector<std::wstring> texts,
                             std::uint32_t attributes = mb::kAttributeInherit) {
    mb::Value v;
    v.identifier = identifier;
    v.attributes = attributes;
    v.userType = 2;
    v.dataType = mb::MultiStringData;
    v.texts = std::move(texts);
    return v;
}

/// The key's own texts of a value; empty when the key or value is missing.
inline std::vector<std::wstring> ownTexts(const std::wstring& path, std::uint32_t identifier) {
    mb::Value v;
    return mb::readValue(path, identifier, v) == mb::kOk ? v.texts : std::vector<std::wstring>{};
}

inline bool hasValue(const std::wstring& path, std::uint32_t identifier) {
    mb::Value v;
    return mb::readValue(path, identifier, v) == mb::kOk;
}

/// `count` script maps ".e<i>,C:\maps\<i>.dll,1".
inline std::vector<std::wstring> scriptMaps(int count) {
    std::vector<std::wstring> maps;
    for (int i = 0; i < count; ++i) maps.push_back(L".e" + std::to_wstring(i) + L",C:\\maps\\" + std::to_wstring(i) + L".dll,1");
    return maps;
}

/// One run of a recording tool: its program text and arguments.
struct ToolRun {
    std::string program;
    std::vector<std::string> args;
};

/// The runs the test child recorded in its report file, in order.
inline std::vector<ToolRun> toolRuns(const std::filesystem::path& report) {
    std::vector<ToolRun> runs;
    for (const auto& line : testprograms::reportLines(report)) {
        if (line.rfind("argv0:", 0) == 0) runs.push_back({line.substr(6), {}});
        else if (line.rfind("arg:", 0) == 0 && !runs.empty()) runs.back().args.push_back(line.substr(4));
    }
    return runs;
}

using uncategorizedtest::placeTool;

}  // namespace metabasetest

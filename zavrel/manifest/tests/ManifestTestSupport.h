// ManifestTestSupport.h — a temporary system root with a manifest path in it, and the sqlite3
// tool run on the manifest's file.
#pragma once

#include <zavrel/manifest/SqliteManifest.h>

#include "LogCapture.h"
#include "TempSystemRoot.h"

#include <platform/HostPath.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace manifesttest {

inline const std::wstring kId = L"installiverse-1";

class ManifestTest : public ::testing::Test {
protected:
    /// The manifest of the install root C:\Root.
    std::wstring path = L"C:\\Root\\InstallData\\Nembra.sqlite";

    std::filesystem::path hostPath() const { return platform::toHostPath(path); }
    /// The manifest's path text as the log shows it.
    std::string pathText() const { return "C:\\Root\\InstallData\\Nembra.sqlite"; }

    std::shared_ptr<IManifestDB> create(const std::wstring& id = kId) {
        return SqliteManifest::GetSqliteManifest(path, SqliteManifest::ManifestOpenType::OpenOrCreate, id);
    }
    std::shared_ptr<IManifestDB> openExisting() {
        return SqliteManifest::GetSqliteManifest(path, SqliteManifest::ManifestOpenType::OpenExisting, L"");
    }

    /// Output of the sqlite3 tool run on the manifest file with `script` on its standard input
    /// (the tool creates the file, and this its folder, when missing).
    std::string sqlite3(const std::string& script) const {
        std::filesystem::create_directories(hostPath().parent_path());
        const auto scriptFile = root.path() / "script.sql";
        testsupport::writeFile(scriptFile, script);
        const std::string command = "sqlite3 -batch '" + hostPath().string() + "' < '" + scriptFile.string() + "' 2>&1";
        std::string output;
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        if (!pipe) return "<sqlite3 did not start>";
        std::array<char, 4096> buffer{};
        while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) output.append(buffer.data(), n);
        return output;
    }

    testsupport::TempSystemRoot root;
    testsupport::LogCapture log{root.path()};
};

}  // namespace manifesttest

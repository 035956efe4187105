// HandleTestSupport.h — an install root under a temporary system root, opened through the
// engine's manifest handle, with sqlite3 dumps and injected failures on the real files.
#pragma once

#include <zavrel/core/installiverse/Nembra.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/ui/MessageDialogProvider.h>
#include <zavrel/manifest/IManifestDB.h>

#include <platform/HostPath.h>

#include <gtest/gtest.h>

#include "RunProgram.h"
#include "TempSystemRoot.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace handletest {

inline constexpr const wchar_t* kRoot = L"C:\\Root";
inline constexpr const wchar_t* kInstalliverse = L"iv-1";

/// Remembers every message it is asked to show.
class RecordingDialogProvider : public IMessageDialogProvider {
public:
    int DisplayMessage(const IMessageDialogOptions& options) override {
        messages.push_back(options.GetMessage());
        titles.push_back(options.GetTitle());
        return 0;
    }
    std::vector<std::wstring> messages;
    std::vector<std::wstring> titles;
};

/// Output of a shell command (standard output only).
inline std::string run(const std::string& command) { return testprograms::shellOutput(command); }

inline std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

class HandleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs = std::make_shared<RecordingDialogProvider>();
        installData = std::make_shared<InstallData>(L"C:\\Engine", L"C:\\Boot", dialogs);
    }
    void TearDown() override {
        handle.reset();
        InstalliverseHelper::CloseManifestDBs(kRoot);
    }

    std::shared_ptr<Nembra> open(const std::wstring& id = kInstalliverse) {
        bool existed = false;
        return InstalliverseHelper::OpenManifest(kRoot, installData, nullptr, id, existed, false);
    }

    std::filesystem::path mainFile() const { return platform::toHostPath(L"C:\\Root\\InstallData\\Nembra.sqlite"); }
    std::filesystem::path workingFile() const {
        return platform::toHostPath(L"C:\\Root\\InstallData\\WorkingManifest.sqlite");
    }
    /// The whole content of a manifest file as sqlite3 writes it.
    static std::string dump(const std::filesystem::path& file) { return run("sqlite3 " + quoted(file) + " .dump"); }
    /// Makes the n-th insert into `table` from now on abort (a real trigger in the file).
    static void failInsertAfter(const std::filesystem::path& file, const std::string& table, int n) {
        run("sqlite3 " + quoted(file) + " \"CREATE TABLE IF NOT EXISTS test_counter(n INTEGER);"
            "DELETE FROM test_counter; INSERT INTO test_counter VALUES(0);"
            "CREATE TRIGGER test_fail_" + table + " BEFORE INSERT ON " + table + " BEGIN "
            "UPDATE test_counter SET n = n + 1; "
            "SELECT RAISE(ABORT, 'injected failure') WHERE (SELECT n FROM test_counter) >= " + std::to_string(n) +
            "; END;\"");
    }
    static void stopFailing(const std::filesystem::path& file, const std::string& table) {
        run("sqlite3 " + quoted(file) + " \"DROP TRIGGER test_fail_" + table + ";\"");
    }

    testsupport::TempSystemRoot systemRoot;
    std::shared_ptr<RecordingDialogProvider> dialogs;
    std::shared_ptr<InstallData> installData;
    std::shared_ptr<Nembra> handle;
};

}  // namespace handletest

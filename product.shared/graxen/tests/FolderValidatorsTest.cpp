// FolderValidatorsTest.cpp — ValidateInstallDir over folder texts and over real manifests in the
// folder (written through the manifest library, or plain SQLite and other files), and
// ValidateTenvarkDiskSpace with the drive facts the test poses.
#include "GraxenTestSupport.h"
#include "InstallDirValidator.h"

#include <zavrel/manifest/SqliteManifest.h>

#include <platform/HostPath.h>

#include <LogCapture.h>
#include <ScopedEnvironmentVariable.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

using graxentest::Call;

// Each test works in its own temporary system root, with folders standing in for the drives and a
// log captured under the same root. A test lays down state first (drive folders, a manifest, a
// lock or a posed drive fact), then calls the validator, and then looks at the result, the files
// left behind and the log.
class GraxenFolderValidators : public ::testing::Test {
protected:
    GraxenFolderValidators() {
        // A drive letter has to have its folder here to count as present: "Q:" gets none and its
        // folder is rejected with #DirNetworkError#.
        fs::create_directories(root.path() / "drives" / "c");
        fs::create_directories(root.path() / "drives" / "d");
    }

    // With `finalized` left empty the manifest in the folder is probed, so the folder texts and
    // the manifest cases go through the same call.
    ValidatorResult installDir(const std::wstring& folder, const std::wstring& finalized = L"") {
        return Call(ValidateInstallDir, {{L"InstallDir", folder}, {L"IsRootDirFinalized", finalized}});
    }
    static fs::path manifestOf(const std::wstring& folder) {
        return platform::toHostPath(folder + L"InstallData\\Nembra.sqlite");
    }
    /// A manifest written by the manifest library, with `entries` install entries.
    static void writeManifest(const std::wstring& folder, int entries) {
        auto manifest = SqliteManifest::GetSqliteManifest(folder + L"InstallData\\Nembra.sqlite",
                                                          SqliteManifest::ManifestOpenType::OpenOrCreate, L"test");
        // A fatal assertion leaves this helper but not the test that called it, so the test's own
        // expectations still run afterwards.
        ASSERT_TRUE(manifest);
        // With `entries` 0 the loop adds nothing, yet the manifest file exists. That is the "empty
        // manifest" the probe must let pass.
        for (int i = 0; i < entries; ++i)
            manifest->AddInstallEntry({-1, L"prod" + std::to_wstring(i), L"Product", L"setup.product-4.0-core-nu", L"", L"P"});
        // The manifest is closed before a test probes it, because a connection that still holds a
        // lock can change the answer, as the busy case shows.
        manifest->CloseDB();
    }

    // `log` is initialised from `root.path()`, so `root` must stay declared before it.
    testsupport::TempSystemRoot root;
    testsupport::LogCapture log{root.path()};
};

TEST_F(GraxenFolderValidators, FolderTextsAndTheirMessages) {
    // Drive E gets a folder like C and D, so its rejection comes from the posed type "removable"
    // and not from a missing drive, which is the case of Q.
    testsupport::ScopedEnvironmentVariable usb("ZAVREL_DRIVE_TYPE_E", "removable");
    fs::create_directories(root.path() / "drives" / "e");
    // Three characters of "C:\", 146 letters and the closing backslash make 150, the longest text
    // that passes. The case with 147 letters makes 151 and is too long.
    const std::wstring folder150 = L"C:\\" + std::wstring(146, L'a') + L"\\";
    struct Case {
        std::wstring folder;
        std::wstring message;
        int code;
    } cases[] = {
        {L"C:\\", L"", 0},
        {L"C:\\Program Files\\Quenex\\App\\", L"", 0},
        {L"D:\\Program Files (x86)\\App\\", L"", 0},
        {L"C:\\a\\..\\b\\.\\c\\", L"", 0},
        {folder150, L"", 0},
        {L"", L"#InstallDirEmptyError#", 1},
        {L"Temp\\App\\", L"#DirAbsolutePathError#", 1},
        {L"C:/App/", L"#DirInvalidCharWinError#", 1},
        {L"C:\\App&Co\\", L"#DirInvalidCharWinError#", 1},
        {L"C:\\Caf\u00e9\\", L"#DirInvalidCharWinError#", 1},
        {L"C:\\a*b\\", L"#DirInvalidCharWinError#", 1},
        {L"C:\\" + std::wstring(147, L'a') + L"\\", L"#DirInvalidTooLongWinError#", 1},
        {L"\\\\server\\share\\App\\", L"#DirGenericError#", 1},
        {L"\\App\\", L"#DirGenericError#", 1},
        {L"E:\\App\\", L"#DirNetworkError#", 1},
        {L"Q:\\App\\", L"#DirNetworkError#", 1},
    };
    for (const auto& c : cases) {
        // Each wide character is cut down to one char, which is enough for a trace label but is no
        // UTF-8 conversion.
        SCOPED_TRACE(std::string(c.folder.begin(), c.folder.end()));
        const ValidatorResult result = installDir(c.folder);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.message, c.message);
        // The validator leaves the severity empty even when it rejects.
        EXPECT_EQ(result.severity, L"");
    }
    // Both characters give the same message to the user, but the log tells two rules apart: "&"
    // fails the stricter set and "/" the basic one.
    EXPECT_TRUE(log.contains("More strict character rules is applied. The invalid character is: &"));
    EXPECT_TRUE(log.contains("Invalid character found. The invalid character is: /"));
}

// The probe reads the manifest and never changes it: an empty one lets the folder pass and stays
// for the engine; entries, a foreign file, a damaged one or one locked by a writer block it.
TEST_F(GraxenFolderValidators, ManifestsInTheFolderAreReadNeverRemoved) {
    const std::wstring empty = L"C:\\Empty\\";
    writeManifest(empty, 0);
    EXPECT_EQ(installDir(empty).code, 0);
    EXPECT_TRUE(fs::exists(manifestOf(empty))) << "an empty manifest is left in place";

    const std::wstring installed = L"C:\\Installed\\";
    writeManifest(installed, 1);
    EXPECT_EQ(installDir(installed).message, L"#DirInvalidInstallverseError#");
    // The folder rejected one line earlier now passes, and the leading blank in " Yes" does not
    // matter.
    EXPECT_EQ(installDir(installed, L" Yes").code, 0) << "a finalized root is not probed";

    const std::wstring foreign = L"C:\\Foreign\\";
    // SQLite creates a missing database file but not its folder, so the folder has to be there
    // before the open.
    fs::create_directories(manifestOf(foreign).parent_path());
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(manifestOf(foreign).c_str(), &raw), SQLITE_OK);
    // The result is a sound database that has no InstallEntry table, so the rejection does not
    // depend on damage to the file.
    sqlite3_exec(raw, "CREATE TABLE Other(x);", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    EXPECT_EQ(installDir(foreign).message, L"#DirInvalidInstallverseError#");

    const std::wstring damaged = L"C:\\Damaged\\";
    // 4096 letters carry no SQLite header. Comparing the bytes afterwards shows that the probe did
    // not repair or replace the file.
    testsupport::writeFile(manifestOf(damaged), std::string(4096, 'x'));
    EXPECT_EQ(installDir(damaged).message, L"#DirInvalidInstallverseError#");
    EXPECT_EQ(testsupport::readFile(manifestOf(damaged)), std::string(4096, 'x'));

    // An install in progress: another connection holds the manifest's write lock.
    const std::wstring busy = L"C:\\Busy\\";
    // The manifest holds no entries, so the lock is the one thing that can make this folder fail.
    writeManifest(busy, 0);
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(manifestOf(busy).c_str(), &writer), SQLITE_OK);
    // EXCLUSIVE takes the lock at once, while a plain BEGIN would wait for the first statement
    // that needs it.
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(installDir(busy).message, L"#DirInvalidInstallverseError#");
    sqlite3_exec(writer, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    EXPECT_TRUE(fs::exists(manifestOf(busy)));
    // The same folder passes once the lock is gone, so the rejection was not lasting and the file
    // was left usable.
    EXPECT_EQ(installDir(busy).code, 0);

    EXPECT_TRUE(log.contains("Number of rows in table 'InstallEntry' returned by query: 1"));
    EXPECT_TRUE(log.contains("Non empty manifest found at: C:\\Installed\\InstallData\\Nembra.sqlite"));
}

// A statement that cannot be prepared must stay distinct from a query without rows, so the answer
// is -1 and not 0.
TEST_F(GraxenFolderValidators, CountQueryRowsAnswersMinusOneForABadStatement) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    // Two rows go in, and the count of 2 below is the number of rows the SELECT returns.
    sqlite3_exec(raw, "CREATE TABLE InstallEntry(x); INSERT INTO InstallEntry VALUES(1),(2);", nullptr, nullptr, nullptr);
    EXPECT_EQ(graxen::CountQueryRows(raw, "SELECT * FROM InstallEntry;"), 2);
    EXPECT_EQ(graxen::CountQueryRows(raw, "SELECT * FROM Missing;"), -1);
    sqlite3_close(raw);
    EXPECT_TRUE(log.contains("Error preparing sql statement: SELECT * FROM Missing;"));
}

TEST_F(GraxenFolderValidators, DiskSpaceMustExceedWhatIsRequired) {
    // 2049 * 1024 = 2098176 bytes. A need of 2048 KB is below that and passes, while 2049 KB
    // equals it and fails, so the comparison is strict.
    testsupport::ScopedEnvironmentVariable space("ZAVREL_DRIVE_FREE_C", "2098176");  // 2049 KB
    // Drive D is rejected for its type: even 1 KB is refused.
    testsupport::ScopedEnvironmentVariable share("ZAVREL_DRIVE_TYPE_D", "remote");
    auto check = [](const std::wstring& folder, const std::wstring& required) {
        return Call(ValidateTenvarkDiskSpace, {{L"InstallDir", folder}, {L"RequiredSpace", required}}).code;
    };
    EXPECT_EQ(check(L"C:\\App\\", L" 2048 "), 0);
    EXPECT_EQ(check(L"C:\\App\\", L"2049"), 1) << "exactly the free space is not enough";
    EXPECT_EQ(check(L"D:\\App\\", L"1"), 1);
    EXPECT_TRUE(log.contains("CheckDiskCost failed to get valid drive type.DiskType cannot be remote or removable"));
    // The whole text must be a number apart from blanks around it. "2 GB" and "2,048" are not read
    // as 2, which would have passed on this drive.
    EXPECT_EQ(check(L"C:\\App\\", L"2 GB"), 1);
    EXPECT_EQ(check(L"C:\\App\\", L"2,048"), 1);
    EXPECT_TRUE(log.contains("Unable to parse integer out of RequiredSpace"));
}

}  // namespace

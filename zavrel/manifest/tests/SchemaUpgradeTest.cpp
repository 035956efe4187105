// SchemaUpgradeTest.cpp — manifests of each older layout, made with sqlite3 statements, brought
// to the current layout in place; files that cannot be upgraded left as they were; an upgrade
// that fails or whose process is killed leaves the old layout and the copy.
#include "ManifestTestSupport.h"

#include <zavrel/manifest/ManifestAccessException.h>
#include <zavrel/shared/InstallException.h>

#include <platform/Process.h>

#include "ScopedEnvironmentVariable.h"

#include <chrono>
#include <csignal>
#include <thread>

#include <sys/types.h>
#include <signal.h>

namespace {

using manifesttest::ManifestTest;
namespace fs = std::filesystem;

// Statements that turn a current manifest into one of an older layout.
const char* const kToVersion1 =
    "drop table InstallEntryPrime;\n"
    "update MetaInfo set value = '1' where key = 'real_version';\n";
// In this layout one text, such as "core-1.0-en-x86,3", holds what the current table spreads over
// five columns. Recreating the table drops its rows, so a test must insert its old-style rows
// after these statements. With the real_version row gone, the probe falls back on the row named
// version, which holds 0.
const char* const kToVersion0 =
    "drop table InstallEntryPrime;\n"
    "drop table HistoryDU;\n"
    "create table HistoryDU (pk integer primary key autoincrement,revisionedDuId varchar(256),"
    "duFolderLastSeen varchar(1024), unique(revisionedDuId));\n"
    "delete from MetaInfo where key = 'real_version';\n";

// Makes manifests with the current code, turns them back into an older layout with SQL, and then
// upgrades them through the same interface. The sqlite3() helper reads and changes the file apart
// from the manifest object, so the checks see what is really in the file. That is why manifests
// are released before their tables are rewritten and transaction points are closed before results
// are read.
class SchemaUpgradeTest : public ManifestTest {
protected:
    /// A manifest with two install entries, released again, then rewritten by `statements`.
    void makeManifest(const std::string& statements) {
        {
            // The inner block drops this pointer before the statements change the tables
            // underneath it. A later create() opens the rewritten file afresh.
            auto manifest = create();
            // The two entries are there for the upgrade to work on: from version 0 or 1 it must
            // give each a row in InstallEntryPrime.
            manifest->AddInstallEntry({-1, L"prod", L"Product", L"prod-1.0-en-nu", L"", L"Prod"});
            manifest->AddInstallEntry({-1, L"patch", L"Patch", L"pa-1.0-en-nu", L"", L"Patch"});
        }
        // These statements print nothing when they succeed, so any text is a failure. ASSERT
        // returns from this helper alone; the calling test goes on.
        ASSERT_EQ(sqlite3(statements), "");
    }
    // Looks beside the manifest for names such as Nembra.sqlite.bak.0-2, where the numbers are the
    // old and the new schema version. The directory must exist, since the iterator throws
    // otherwise.
    std::vector<std::string> backups() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(hostPath().parent_path()))
            if (entry.path().filename().string().find(".bak.") != std::string::npos)
                names.push_back(entry.path().filename().string());
        return names;
    }
    /// Opens the manifest and upgrades it inside the transaction point the engine uses.
    bool convert() {
        auto manifest = create();
        manifest->SaveTransactionPoint(L"ConvertToLatestSchema");
        const bool converted = manifest->ConvertToLatestSchema();
        // The upgrade's writes are committed by releasing this outermost point, so it must happen
        // before a caller reads the file through sqlite3(). It is released whether or not the
        // conversion returned true.
        manifest->ReleaseTransactionPoint(L"ConvertToLatestSchema");
        EXPECT_EQ(std::static_pointer_cast<SqliteManifest>(manifest)->GetSchemaVersion(), converted ? L"2" : L"");
        return converted;
    }
};

TEST_F(SchemaUpgradeTest, EveryOlderLayoutIsUpgradedInPlace) {
    struct Case {
        const char* name;
        std::string statements;
        int probedVersion;
        const char* historyAfter;  // rows of HistoryDU after the upgrade
    };
    // The version 0 rows show the split: "core-1.0-en-x86,3" becomes core, 1.0, en, x86 and
    // revision 3, with its key kept. Version 1 already has the current HistoryDU, so its row with
    // key 7 must come through unchanged.
    const std::vector<Case> cases{
        {"version 0",
         std::string(kToVersion0) +
             "insert into HistoryDU (revisionedDuId, duFolderLastSeen) values "
             "('core-1.0-en-x86,3','C:\\f1'),('other-2.0-core-nu,1','C:\\f2');\n",
         0, "1|core|1.0|en|x86|3|C:\\f1\n2|other|2.0|core|nu|1|C:\\f2\n"},
        {"version 1", std::string(kToVersion1) + "insert into HistoryDU values (7,'h','1','en','nu','1','C:\\h');\n", 1,
         "7|h|1|en|nu|1|C:\\h\n"},
        {"version 2", "", 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's file so that create() builds a new manifest. Nothing holds
        // the old one, because convert() released its own.
        fs::remove_all(hostPath().parent_path());
        makeManifest(c.statements);
        // Starts at a value that no case expects, so a probe that failed to set the version would
        // be noticed.
        int version = -1;
        EXPECT_EQ(SqliteManifest::GetManifestSchemaVersion(path, version), SqliteManifest::ValidVersion);
        EXPECT_EQ(version, c.probedVersion);
        const std::string upgrading = "Upgrading schema of manifest at: " + pathText() + " to: 2";
        // The log grows across the cases and the path stays the same, so the check below uses the
        // difference.
        const int upgradesBefore = log.count(upgrading);

        EXPECT_TRUE(convert());
        EXPECT_EQ(sqlite3("select * from HistoryDU;\n"), c.historyAfter);
        // The upgrade is recorded in real_version alone; the row named version stays at 0.
        EXPECT_EQ(sqlite3("select key, value from MetaInfo where key like '%version' order by key;\n"),
                  "real_version|2\nversion|0\n");
        // Adding an install entry does not create a prime row, so the manifest that needed no
        // upgrade has none, while the upgraded ones have an enabled row for both entries.
        EXPECT_EQ(sqlite3("select pk, isEnabled from InstallEntryPrime;\n"),
                  c.probedVersion == 2 ? "" : "1|1\n2|1\n");
        // The version 2 case compares a newly created table with this same text, so a rebuilt
        // table must match it to the letter.
        EXPECT_EQ(sqlite3(".schema HistoryDU\n"),
                  "CREATE TABLE HistoryDU (pk integer primary key autoincrement,coreDuId varchar(256),"
                  "version varchar(256),locale varchar(256),objModel varchar(256),revision varchar(256),"
                  "duFolderLastSeen varchar(1024), unique(coreDuId,version,locale,objModel,revision));\n");
        EXPECT_TRUE(backups().empty());
        EXPECT_EQ(log.count(upgrading) - upgradesBefore, c.probedVersion == 2 ? 0 : 1);
        EXPECT_EQ(log.errorCount(), 0);
    }
}

TEST_F(SchemaUpgradeTest, FilesThatCannotBeUpgradedAreLeftAsTheyWere) {
    struct Case {
        const char* name;
        std::string statements;
        SqliteManifest::ManifestVersionProbeStatus status;
        std::string logged;
    };
    // A version of 3 is readable, so the probe reports it as valid and the refusal comes from the
    // conversion. In the second case real_version has to go first, because the probe would
    // otherwise take its 2 and never look at the text without digits.
    const std::vector<Case> cases{
        {"newer version", "update MetaInfo set value = '3' where key = 'real_version';\n", SqliteManifest::ValidVersion,
         "Error: Manifest schema version > latest known schema version."},
        {"version without digits", "delete from MetaInfo where key = 'real_version';\n"
                                   "update MetaInfo set value = 'zero' where key = 'version';\n",
         SqliteManifest::InvalidVersion, "has invalid version info - probably the manifest is corrupt."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(hostPath().parent_path());
        makeManifest(c.statements);
        int version = -1;
        EXPECT_EQ(SqliteManifest::GetManifestSchemaVersion(path, version), c.status);
        // Read before create(), so the later comparison covers opening the file as well as the
        // refused conversion.
        const auto bytes = testsupport::readFile(hostPath());
        auto manifest = create();
        EXPECT_FALSE(manifest->ConvertToLatestSchema());
        EXPECT_TRUE(log.contains(c.logged));
        EXPECT_EQ(testsupport::readFile(hostPath()), bytes);
        EXPECT_TRUE(backups().empty());
    }
}

TEST_F(SchemaUpgradeTest, ProbeStatusesOfMissingEmptyAndOddlyWrittenFiles) {
    int version = -1;
    EXPECT_EQ(SqliteManifest::GetManifestSchemaVersion(path, version), SqliteManifest::NotPresent);
    EXPECT_FALSE(fs::exists(hostPath()));

    auto manifest = create(L"");  // no id: a manifest without meta rows, as a cleared working manifest
    EXPECT_EQ(SqliteManifest::GetManifestSchemaVersion(path, version), SqliteManifest::NoVersionInfo);
    EXPECT_FALSE(manifest->ConvertToLatestSchema());
    EXPECT_TRUE(log.contains("doesn't have version info - it probably is working manifest"));
    manifest.reset();

    // The update changes nothing here, since this manifest was made without meta rows; the insert
    // supplies both.
    ASSERT_EQ(sqlite3("update MetaInfo set value = '2abc' where key = 'version';\n"
                      "insert into MetaInfo values ('version', '2abc'), ('installiverse_id', 'x');\n"),
              "");
    EXPECT_EQ(SqliteManifest::GetManifestSchemaVersion(path, version), SqliteManifest::ValidVersion);
    EXPECT_EQ(version, 2);  // reading stops at the first letter

    // "version" 2 without "real_version": nothing to upgrade, but the meta check fails; it is
    // reported, the process goes on.
    manifest = create();
    try {
        manifest->ConvertToLatestSchema();
        ADD_FAILURE() << "no exception";
    } catch (const InstallException& e) {
        EXPECT_EQ(e.code(), SqliteManifest::DamagedManifestCode);
    }
    EXPECT_TRUE(log.contains("Manifest metainfo has no updated version key."));
}

TEST_F(SchemaUpgradeTest, AFailedStepUndoesTheWholeUpgradeAndKeepsTheCopy) {
    // The last statement of the upgrade (the new version row) is refused, after HistoryDU was
    // rebuilt and the entries were given their prime rows.
    makeManifest(std::string(kToVersion0) +
                 "insert into HistoryDU (revisionedDuId, duFolderLastSeen) values ('a-1.0-en-nu,1','C:\\a');\n"
                 "create trigger refuse before insert on MetaInfo when new.key = 'real_version' "
                 "begin select raise(abort, 'refused by the test'); end;\n");
    auto manifest = create();
    // No transaction point surrounds this call, so the undoing checked below is done by the
    // conversion itself.
    EXPECT_THROW(manifest->ConvertToLatestSchema(), ManifestAccessException);
    EXPECT_EQ(sqlite3("select * from HistoryDU;\n"), "1|a-1.0-en-nu,1|C:\\a\n");
    // The older layout dropped this table, yet it can be counted, so opening the manifest made it
    // again. The prime rows written during the upgrade are what the rollback removed.
    EXPECT_EQ(sqlite3("select count(*) from InstallEntryPrime;\n"), "0\n");
    EXPECT_EQ(sqlite3("select count(*) from MetaInfo where key = 'real_version';\n"), "0\n");
    EXPECT_EQ(backups(), std::vector<std::string>{"Nembra.sqlite.bak.0-2"});
    EXPECT_TRUE(log.contains("failed and was undone; the copy stays at: " + pathText() + ".bak.0-2"));
    EXPECT_TRUE(log.contains("refused by the test"));
}

TEST_F(SchemaUpgradeTest, AProcessKilledDuringTheUpgradeLeavesTheOldLayoutOrTheNewOneAndTheCopy) {
    // Many rows stretch the rebuilding of HistoryDU, which gives the kill a chance to land in the
    // middle of it.
    std::string rows = "with recursive n(i) as (select 1 union all select i + 1 from n where i < 30000) "
                       "insert into HistoryDU (revisionedDuId, duFolderLastSeen) "
                       "select 'du' || i || '-1.0-en-nu,1', 'C:\\f' || i from n;\n";
    makeManifest(std::string(kToVersion0) + rows);

    const auto report = root.path() / "child-report.txt";
    testsupport::ScopedEnvironmentVariable reportVariable("NEMBRA_CHILD_REPORT", report.c_str());
    std::uint32_t error = 0;
    auto process = platform::ChildProcess::start(L"nembra_test_child.exe convert \"" + path + L"\"", error);
    ASSERT_TRUE(process.valid());
    // Kill it once the copy is made and the upgrade's transaction has begun writing (the
    // journal exists), or as late as it lets us.
    const auto backup = fs::path(hostPath().string() + ".bak.0-2");
    const auto journal = fs::path(hostPath().string() + "-journal");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls until the file shows up or the shared deadline passes, without telling which. If the
    // child finishes before a file is seen, the wait lasts until the deadline and the test goes on
    // with the finished upgrade.
    const auto waitFor = [&](const fs::path& file) {
        while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    };
    // The copy is awaited first because a journal can also appear briefly for an earlier write of
    // the child.
    waitFor(backup);
    waitFor(journal);
    ::kill(process.processId(), SIGKILL);
    // The child must be gone, and its file locks with it, before the file is read.
    process.wait();

    // After a kill in mid-transaction, the first SQLite connection to read the file rolls the
    // leftover journal back. An empty answer then means that the commit was not reached.
    const std::string version = sqlite3("select value from MetaInfo where key = 'real_version';\n");
    RecordProperty("outcome", version.empty() ? "killed before the commit" : "finished before the kill");
    if (version.empty()) {  // killed before the commit: the old layout, every row, and the copy
        EXPECT_EQ(sqlite3("select count(*) from HistoryDU where revisionedDuId like 'du%';\n"), "30000\n");
        EXPECT_EQ(backups(), std::vector<std::string>{"Nembra.sqlite.bak.0-2"});
        // The copy from the killed run is still there, and must not stop the new upgrade.
        EXPECT_TRUE(convert());  // the next run upgrades it
    }
    EXPECT_EQ(sqlite3("select value from MetaInfo where key = 'real_version';\n"), "2\n");
    EXPECT_EQ(sqlite3("select count(*), min(coreDuId) from HistoryDU;\n"), "30000|du1\n");
}

}  // namespace

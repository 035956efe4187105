// ManifestAccessTest.cpp — one manifest object per path and process, new and existing files,
// meta information, files opened only for reading, damaged files and closing.
#include "ManifestTestSupport.h"

#include <zavrel/manifest/DamagedManifestException.h>
#include <zavrel/manifest/ManifestAccessException.h>

#include <cstring>
#include <typeinfo>

namespace {

using manifesttest::kId;
using manifesttest::ManifestTest;
namespace fs = std::filesystem;

using ManifestAccessTest = ManifestTest;

TEST_F(ManifestAccessTest, NewManifestIsCreatedWithItsFoldersAndMetaRows) {
    ASSERT_FALSE(fs::exists(hostPath().parent_path()));
    auto manifest = create();
    ASSERT_TRUE(manifest);
    EXPECT_TRUE(fs::is_regular_file(hostPath()));
    // Ordering by rowid shows the rows as they were inserted, so this also fixes that the version
    // comes first and the id last.
    EXPECT_EQ(sqlite3("select key, value from MetaInfo order by rowid;\n"),
              "version|0\nreal_version|2\ninstalliverse_id|installiverse-1\n");
    // The counter starts at 1 for a manifest object and rises with the three meta rows, giving 4.
    // It belongs to the object, not to the file: a manifest opened again later starts at 1 once
    // more.
    EXPECT_EQ(manifest->WhenWasLastUpdate(), 4u);
    EXPECT_EQ(manifest->GetInstalliverseId(), kId);
    EXPECT_EQ(std::static_pointer_cast<SqliteManifest>(manifest)->GetSchemaVersion(), L"2");
    EXPECT_TRUE(manifest->GetTransactionPointStack().empty());
    EXPECT_TRUE(log.contains("Opened new manifest with schema version: 2"));
}

TEST_F(ManifestAccessTest, OnePathGivesOneObjectWhateverTheLaterArgumentsSay) {
    auto first = create();
    // Neither the other open type nor the other id counts once the path has an object: the same
    // pointer comes back, and its id stays the one it was created with.
    auto second = SqliteManifest::GetSqliteManifest(path, SqliteManifest::ManifestOpenType::OpenExisting, L"other");
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->GetInstalliverseId(), kId);
    EXPECT_TRUE(log.contains("Manifest on location " + pathText() +
                             " has already been opened.  Returning cached value."));
}

TEST_F(ManifestAccessTest, PathTextsThatDifferAreSeparateObjectsOnTheSameFile) {
    auto upper = create();
    // Objects are kept by the exact path text, while the lookup of the file ignores case. So this
    // path misses the kept object but reaches the same file, and a row written through one object
    // must be seen by the other.
    auto lower = SqliteManifest::GetSqliteManifest(L"c:\\root\\installdata\\nembra.sqlite",
                                                   SqliteManifest::ManifestOpenType::OpenExisting, L"");
    ASSERT_TRUE(lower);
    EXPECT_NE(upper, lower);
    upper->AddInstance({-1, L"shared", L"e"});
    ASSERT_EQ(lower->GetInstances()->size(), 1u);
    EXPECT_EQ(lower->GetInstalliverseId(), kId);
}

TEST_F(ManifestAccessTest, ReleasedManifestIsOpenedAgainFromItsFile) {
    // The returned pointer is a temporary that dies at the end of the statement, which closes the
    // manifest. Keeping it in a variable would make the next open return the same object, and the
    // file would not be read again.
    create()->AddDU({-1, L"du", L"1.0", L"core", L"nu", L"1", 1});
    auto again = openExisting();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetDUs()->size(), 1u);
    EXPECT_EQ(again->WhenWasLastUpdate(), 1u);
    EXPECT_TRUE(log.contains("Opened existing manifest with schema version: 2"));
    EXPECT_TRUE(log.contains("Closed manifest " + pathText()));
    EXPECT_FALSE(log.contains("has already been released"));
}

TEST_F(ManifestAccessTest, OpenExistingOnAMissingFileCreatesNothing) {
    EXPECT_EQ(openExisting(), nullptr);
    // Checks an upper folder rather than the file, so folders made on the way to it would be
    // noticed too.
    EXPECT_FALSE(fs::exists(root.path() / "drives" / "c" / "Root"));
}

TEST_F(ManifestAccessTest, AFolderInPlaceOfTheFileGivesAnEmptyPointer) {
    fs::create_directories(hostPath());
    EXPECT_EQ(create(), nullptr);
    EXPECT_TRUE(fs::is_directory(hostPath()));
    EXPECT_TRUE(log.contains("Closed manifest " + pathText()));
    EXPECT_EQ(create(), nullptr);  // nothing cached for the path
}

TEST_F(ManifestAccessTest, OldestSchemaIsOpenedWithItsVersion) {
    ASSERT_EQ(sqlite3("create table MetaInfo (key varchar(64),value varchar(64), unique(key,value));\n"
                      "insert into MetaInfo values ('version','0'),('installiverse_id','old');\n"),
              "");
    auto manifest = create();
    ASSERT_TRUE(manifest);
    // The file has no real_version row and its schema reads as 0; opening it does not raise that
    // to 2. The id stored in the file also wins over the one create() passes.
    EXPECT_EQ(std::static_pointer_cast<SqliteManifest>(manifest)->GetSchemaVersion(), L"0");
    EXPECT_EQ(manifest->GetInstalliverseId(), L"old");
}

TEST_F(ManifestAccessTest, NewManifestWithoutAnIdGetsNoMetaRowsUntilAnIdIsKnown) {
    {
        // The inner scope releases this manifest before the next create; otherwise the second call
        // would return the kept object and its id "later" would not be used.
        auto manifest = create(L"");
        ASSERT_TRUE(manifest);
        EXPECT_EQ(manifest->WhenWasLastUpdate(), 1u);
        EXPECT_TRUE(log.contains("No installiverse id given for the new manifest"));
        EXPECT_EQ(sqlite3("select count(*) from MetaInfo;\n"), "0\n");
    }
    auto manifest = create(L"later");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->GetInstalliverseId(), L"later");
    EXPECT_EQ(sqlite3("select value from MetaInfo where key = 'installiverse_id';\n"), "later\n");
}

// Only a file a manifest made is a manifest. An empty database or another program's file found
// at the manifest's path is refused as it is, by both open types, and nothing is written to it.
TEST_F(ManifestAccessTest, AFileNoManifestMadeIsRefusedAndLeftAsItWas) {
    // In the first case, setting user_version makes SQLite write a page, so the file is a database
    // without tables and is refused. A file of no bytes is instead taken as a manifest not made
    // yet.
    struct Case {
        const char* name;
        const char* script;  // run by sqlite3 on the file
        const char* message;
        const char* tables;
    } const cases[] = {
        {"a database without tables", "pragma user_version = 7;\n", "it is an empty database.", ""},
        {"another program's table", "create table Other (x integer);\n",
         "it holds the table Other, which no manifest has.", "Other\n"},
        {"another program's table beside manifest tables",
         "create table MetaInfo (key varchar(64),value varchar(64), unique(key,value));\ncreate table Settings (x);\n",
         "it holds the table Settings, which no manifest has.", "MetaInfo  Settings\n"},
        {"manifest tables without MetaInfo", "create table DU (x);\n", "it has no MetaInfo table.", "DU\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(hostPath());
        ASSERT_EQ(sqlite3(c.script), "");
        const std::string before = testsupport::readFile(hostPath());
        for (const auto openType : {SqliteManifest::ManifestOpenType::OpenExisting, SqliteManifest::ManifestOpenType::OpenOrCreate}) {
            try {
                SqliteManifest::GetSqliteManifest(path, openType, kId);
                ADD_FAILURE() << "a file no manifest made was opened";
            } catch (const DamagedManifestException& e) {
                EXPECT_EQ(e.code(), SqliteManifest::DamagedManifestCode);
                EXPECT_EQ(e.location(), path);
                EXPECT_EQ(e.message(), std::wstring(L"The file at the manifest's path is not a manifest: ") +
                                           std::wstring(c.message, c.message + std::strlen(c.message)));
            }
        }
        EXPECT_TRUE(log.contains("Damaged manifest " + pathText() + ": check failed: "));
        // Compared byte for byte, so a change that leaves the tables alone, such as one in the
        // database header, would show as well.
        EXPECT_EQ(testsupport::readFile(hostPath()), before);
        EXPECT_EQ(sqlite3(".tables\n"), c.tables);
    }
}

// A file of no pages is what a first open killed before its first commit leaves: no manifest
// for an open of an existing one, a new manifest for an open that may create one.
TEST_F(ManifestAccessTest, AFileOfNoPagesIsAManifestNotMadeYet) {
    testsupport::writeFile(hostPath(), "");
    // This open must come before create(), which fills the file and so turns it into an existing
    // manifest.
    EXPECT_EQ(openExisting(), nullptr);
    auto manifest = create();
    ASSERT_TRUE(manifest);
    EXPECT_TRUE(log.contains("Opened new manifest with schema version: 2"));
    EXPECT_EQ(sqlite3("select value from MetaInfo where key = 'installiverse_id';\n"), "installiverse-1\n");
}

// A file an earlier open made is a manifest even without meta rows: one whose installiverse id
// was not known yet, or one whose first open was cut short after its first table.
TEST_F(ManifestAccessTest, AFileAnEarlierOpenMadeWithoutMetaRowsIsTakenAsNew) {
    // A MetaInfo table without rows is enough for the file to pass as a manifest, while a DU table
    // alone, as in the refused cases above, is not.
    ASSERT_EQ(sqlite3("create table MetaInfo (key varchar(64),value varchar(64), unique(key,value));\n"), "");
    auto manifest = create();
    ASSERT_TRUE(manifest);
    EXPECT_TRUE(log.contains("Opened new manifest with schema version: 2"));
    EXPECT_EQ(sqlite3("select value from MetaInfo where key = 'installiverse_id';\n"), "installiverse-1\n");
}

// A manifest made the file, so a table it lacks is made again when it is opened: a reset cut
// short by a kill (tables dropped, not all made again) must leave a manifest the resumed run can
// use. What the lost table held is gone; rows that refer to it are damage to their readers.
TEST_F(ManifestAccessTest, AManifestLackingATableGetsItBackWhenOpened) {
    // The temporary pointer closes the manifest before sqlite3 changes the file behind it, and
    // openExisting then has to build a new object, which is when the lost tables are made again.
    create()->AddInstance({-1, L"i", L"e"});
    ASSERT_EQ(sqlite3("drop table DURef;\ndrop table CachedDUProperty;\n"), "");
    auto manifest = openExisting();
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->GetInstances()->size(), 1u);
    EXPECT_TRUE(manifest->GetInstallEntryDUHaveInfos()->empty());
    EXPECT_NE(sqlite3(".tables\n").find("DURef"), std::string::npos);
}

// Texts of megabytes make every reader of names and ids slow: a manifest writes none and
// refuses a file that holds one.
TEST_F(ManifestAccessTest, TextsLongerThanAManifestHoldsAreNeitherWrittenNorRead) {
    // 1 << 20 is 1048576. The limit counts bytes, and 'n' takes one byte in UTF-8, so kLimit
    // characters just fit and one more gives the 1048577 named in the messages.
    constexpr std::size_t kLimit = 1u << 20;
    auto manifest = create();
    manifest->AddInstallEntry({-1, L"fits", L"Product", L"a-1.0-core-nu", L"", std::wstring(kLimit, L'n')});
    try {
        manifest->AddInstallEntry({-1, L"long", L"Product", L"b-1.0-core-nu", L"", std::wstring(kLimit + 1, L'n')});
        ADD_FAILURE() << "a text beyond the limit was written";
    } catch (const ManifestAccessException& e) {
        EXPECT_EQ(e.getErrorMessage(), L"a value of 1048577 bytes is longer than a manifest holds (1048576 bytes)");
    }
    ASSERT_EQ(manifest->GetAllInstallEntries()->size(), 1u);
    // The object must go before the file is changed and opened again, or openExisting would return
    // it from the cache.
    manifest.reset();

    // Appending one character with the sqlite3 tool goes around the check made on writing: the
    // stored name grows from 1048576 to 1048577 bytes.
    ASSERT_EQ(sqlite3("update InstallEntry set name = name || 'x';\n"), "");
    auto reopened = openExisting();
    ASSERT_TRUE(reopened);
    try {
        // The open itself succeeded; the long value is noticed when the rows of its table are
        // read.
        reopened->GetAllInstallEntries();
        ADD_FAILURE() << "a text beyond the limit was read";
    } catch (const DamagedManifestException& e) {
        EXPECT_EQ(e.message(), L"A value of table InstallEntry holds 1048577 bytes.");
    }
}

TEST_F(ManifestAccessTest, DamagedMetaInformationIsRefusedWithoutWritingOrEndingTheProcess) {
    // `check` is the failed condition as the log shows it, `message` the text logged with it; a
    // null `message` means that the case compares none.
    struct Case {
        const char* name;
        const char* rows;
        const char* check;
        const char* message;
    } const cases[] = {
        {"empty version", "('real_version',''),('installiverse_id','x')", "!versionFromManifest.empty()",
         "Manifest holds empty version as meta info"},
        {"empty id", "('version','0'),('real_version','2'),('installiverse_id','')", "!manifestIdFromManifest.empty()",
         "Manifest holds empty id as meta info"},
        {"version without id", "('version','0'),('real_version','2')", "!manifestIdFromManifest.empty()", nullptr},
        {"id without version", "('installiverse_id','x')", "manifestIdFromManifest.empty()", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(hostPath());
        ASSERT_EQ(sqlite3(std::string("create table MetaInfo (key varchar(64),value varchar(64), unique(key,value));\n"
                                      "insert into MetaInfo values ") + c.rows + ";\n"),
                  "");
        const std::string before = testsupport::readFile(hostPath());
        for (int attempt = 0; attempt < 2; ++attempt) {  // the failed object left no cache entry
            try {
                create();
                ADD_FAILURE() << "a damaged manifest was opened";
            } catch (const InstallException& e) {
                // The handler takes the base type, so typeid on the reference gives the type
                // really thrown. The match is exact: a type derived from DamagedManifestException
                // would fail it.
                EXPECT_EQ(typeid(e), typeid(DamagedManifestException));
                EXPECT_EQ(e.code(), SqliteManifest::DamagedManifestCode);
            }
        }
        EXPECT_TRUE(log.contains("Damaged manifest " + pathText() + ": check failed: " + c.check));
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(std::string("Message: ") + c.message));
        }
        EXPECT_EQ(testsupport::readFile(hostPath()), before);
        // MetaInfo must still be the only table: the refusal has to come before the open makes the
        // tables that are lacking, as it does for a manifest it accepts.
        EXPECT_EQ(sqlite3(".tables\n"), "MetaInfo\n");
    }
}

TEST_F(ManifestAccessTest, FileThatIsNoDatabaseGivesAnAccessErrorAndStaysUnchanged) {
    // These bytes do not begin with SQLite's file header, so SQLite cannot read the file as a
    // database at all. The error is then SQLite's own text in a ManifestAccessException, not a
    // finding about the manifest's contents.
    const std::string garbage(8192, 'z');
    testsupport::writeFile(hostPath(), garbage);
    for (const auto openType : {SqliteManifest::ManifestOpenType::OpenExisting, SqliteManifest::ManifestOpenType::OpenOrCreate}) {
        SCOPED_TRACE(openType);
        try {
            SqliteManifest::GetSqliteManifest(path, openType, kId);
            ADD_FAILURE() << "a file that is no database was opened";
        } catch (const ManifestAccessException& e) {
            EXPECT_EQ(e.getErrorMessage(), L"file is not a database");
        }
    }
    EXPECT_EQ(testsupport::readFile(hostPath()), garbage);
}

TEST_F(ManifestAccessTest, ClosedManifestLeavesTheCacheAndRunsNothing) {
    auto closed = create();
    // This point is still open when the manifest is closed, so the instance added under it is not
    // committed; the empty list after reopening shows that.
    closed->SaveTransactionPoint(L"Open");
    closed->AddInstance({-1, L"discarded", L"e"});
    EXPECT_TRUE(closed->CloseDB());
    // A second close finds nothing left to do and still reports success.
    EXPECT_TRUE(closed->CloseDB());
    EXPECT_TRUE(closed->GetTransactionPointStack().empty());
    EXPECT_TRUE(log.contains("SqliteManifest's sqlite db is successfully closed at " + pathText()));

    // A read, an insert, a removal, a reset, a transaction point and the latest-DU query: on a
    // closed manifest they must throw rather than reach for the connection that is gone.
    const std::function<void()> operations[] = {
        [&] { closed->GetDUs(); },
        [&] { closed->AddInstance({-1, L"x", L"e"}); },
        [&] { closed->RemoveDU(ManifestDU{}); },
        [&] { closed->Reset(); },
        [&] { closed->SaveTransactionPoint(L"A"); },
        [&] { closed->GetLatestDu(); },
    };
    for (const auto& operation : operations) EXPECT_THROW(operation(), ManifestAccessException);

    // `closed` is still held here, yet the open makes a new object: it was CloseDB that took the
    // path out of the cache, not the release of the last pointer.
    auto reopened = openExisting();
    ASSERT_TRUE(reopened);
    EXPECT_NE(reopened, closed);
    EXPECT_TRUE(reopened->GetInstances()->empty());  // the open point's write was discarded
    closed.reset();                                  // must not remove the newer object's entry
    // Had destroying `closed` dropped the path's entry, this would open a third object and the
    // pointers would differ.
    EXPECT_EQ(openExisting(), reopened);
}

}  // namespace

// ManifestAccessTest.cpp — one manifest object per path and process, new and existing files,
// meta information, files opened only for reading, damaged files and closing.
#include "ManifestTestSupport.h"

#include <zavrel/manifest/ManifestAccessException.h>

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
    EXPECT_EQ(sqlite3("select key, value from MetaInfo order by rowid;\n"),
              "version|0\nreal_version|2\ninstalliverse_id|installiverse-1\n");
    EXPECT_EQ(manifest->WhenWasLastUpdate(), 4u);
    EXPECT_EQ(manifest->GetInstalliverseId(), kId);
    EXPECT_EQ(std::static_pointer_cast<SqliteManifest>(manifest)->GetSchemaVersion(), L"2");
    EXPECT_TRUE(manifest->GetTransactionPointStack().empty());
    EXPECT_TRUE(log.contains("Opened new manifest with schema version: 2"));
}

TEST_F(ManifestAccessTest, OnePathGivesOneObjectWhateverTheLaterArgumentsSay) {
    auto first = create();
    auto second = SqliteManifest::GetSqliteManifest(path, SqliteManifest::ManifestOpenType::OpenExisting, L"other");
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->GetInstalliverseId(), kId);
    EXPECT_TRUE(log.contains("Manifest on location " + pathText() +
                             " has already been opened.  Returning cached value."));
}

TEST_F(ManifestAccessTest, PathTextsThatDifferAreSeparateObjectsOnTheSameFile) {
    auto upper = create();
    auto lower = SqliteManifest::GetSqliteManifest(L"c:\\root\\installdata\\nembra.sqlite",
                                                   SqliteManifest::ManifestOpenType::OpenExisting, L"");
    ASSERT_TRUE(lower);
    EXPECT_NE(upper, lower);
    upper->AddInstance({-1, L"shared", L"e"});
    ASSERT_EQ(lower->GetInstances()->size(), 1u);
    EXPECT_EQ(lower->GetInstalliverseId(), kId);
}

TEST_F(ManifestAccessTest, ReleasedManifestIsOpenedAgainFromItsFile) {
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
    EXPECT_EQ(std::static_pointer_cast<SqliteManifest>(manifest)->GetSchemaVersion(), L"0");
    EXPECT_EQ(manifest->GetInstalliverseId(), L"old");
}

TEST_F(ManifestAccessTest, NewManifestWithoutAnIdGetsNoMetaRowsUntilAnIdIsKnown) {
    {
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

TEST_F(ManifestAccessTest, FileWithoutMetaInfoOpenedForReadingIsLeftAsItWas) {
    ASSERT_EQ(sqlite3("create table Other (x integer);\n"), "");
    const std::string before = testsupport::readFile(hostPath());
    auto manifest = openExisting();
    ASSERT_TRUE(manifest);
    try {
        manifest->GetInstances();
        FAIL() << "a table the file lacks was read";
    } catch (const ManifestAccessException& e) {
        EXPECT_EQ(e.getErrorMessage(), L"no such table: Instance");
    }
    manifest.reset();
    EXPECT_EQ(testsupport::readFile(hostPath()), before);
    EXPECT_EQ(sqlite3(".tables\n"), "Other\n");
}

TEST_F(ManifestAccessTest, DamagedMetaInformationIsRefusedWithoutWritingOrEndingTheProcess) {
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
                EXPECT_EQ(typeid(e), typeid(InstallException));
                EXPECT_EQ(e.code(), SqliteManifest::DamagedManifestCode);
            }
        }
        EXPECT_TRUE(log.contains("Damaged manifest " + pathText() + ": check failed: " + c.check));
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(std::string("Message: ") + c.message));
        }
        EXPECT_EQ(testsupport::readFile(hostPath()), before);
        EXPECT_EQ(sqlite3(".tables\n"), "MetaInfo\n");
    }
}

TEST_F(ManifestAccessTest, FileThatIsNoDatabaseGivesAnAccessErrorAndStaysUnchanged) {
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
    closed->SaveTransactionPoint(L"Open");
    closed->AddInstance({-1, L"discarded", L"e"});
    EXPECT_TRUE(closed->CloseDB());
    EXPECT_TRUE(closed->CloseDB());
    EXPECT_TRUE(closed->GetTransactionPointStack().empty());
    EXPECT_TRUE(log.contains("SqliteManifest's sqlite db is successfully closed at " + pathText()));

    const std::function<void()> operations[] = {
        [&] { closed->GetDUs(); },
        [&] { closed->AddInstance({-1, L"x", L"e"}); },
        [&] { closed->RemoveDU(ManifestDU{}); },
        [&] { closed->Reset(); },
        [&] { closed->SaveTransactionPoint(L"A"); },
        [&] { closed->GetLatestDu(); },
    };
    for (const auto& operation : operations) EXPECT_THROW(operation(), ManifestAccessException);

    auto reopened = openExisting();
    ASSERT_TRUE(reopened);
    EXPECT_NE(reopened, closed);
    EXPECT_TRUE(reopened->GetInstances()->empty());  // the open point's write was discarded
    closed.reset();                                  // must not remove the newer object's entry
    EXPECT_EQ(openExisting(), reopened);
}

}  // namespace

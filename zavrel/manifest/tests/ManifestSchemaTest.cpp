// ManifestSchemaTest.cpp — the file layout: exact creation statements, re-opening, unique groups,
// keys never reused, long and quoted texts.
#include "ManifestTestSupport.h"

#include <zavrel/manifest/ManifestAccessException.h>

namespace {

using manifesttest::ManifestTest;
using ManifestSchemaTest = ManifestTest;

// Compares the tool's complete schema output character for character, so a changed length, blank
// or column order fails here. sqlite_sequence is not one of the thirteen: SQLite adds it by itself
// when the first autoincrement table is created, which is why it follows InstallEntry.
TEST_F(ManifestSchemaTest, NewFileHoldsTheThirteenTablesInCreationOrder) {
    auto manifest = create();
    ASSERT_TRUE(manifest);
    EXPECT_EQ(sqlite3(".schema\n"),
              "CREATE TABLE MetaInfo (key varchar(64),value varchar(64), unique(key,value));\n"
              "CREATE TABLE InstallEntry (pk integer primary key autoincrement,id varchar(256),type varchar(64),"
              "duid varchar(64),oem varchar(64),name varchar(64), unique(id));\n"
              "CREATE TABLE sqlite_sequence(name,seq);\n"
              "CREATE TABLE InstallEntryPrime (pk integer,isEnabled integer, unique(pk));\n"
              "CREATE TABLE DU (pk integer primary key autoincrement,id varchar(256),version varchar(64),"
              "locale varchar(64),objmodel varchar(64),revision varchar(64),installed integer, "
              "unique(id,version,locale,objmodel,revision));\n"
              "CREATE TABLE DURef (iepk integer,dupk integer, unique(iepk,dupk));\n"
              "CREATE TABLE Instance (pk integer primary key autoincrement,id varchar(256),ieid varchar(256));\n"
              "CREATE TABLE InstanceRef (iepk integer,instpk integer, unique(iepk,instpk));\n"
              "CREATE TABLE DUTransaction (pk integer primary key autoincrement,timestamp integer,type varchar(64),"
              "productid varchar(64),installuserid varchar(64),setuplang varchar(64),committed integer);\n"
              "CREATE TABLE HistoryDU (pk integer primary key autoincrement,coreDuId varchar(256),version varchar(256),"
              "locale varchar(256),objModel varchar(256),revision varchar(256),duFolderLastSeen varchar(1024), "
              "unique(coreDuId,version,locale,objModel,revision));\n"
              "CREATE TABLE DUAction (transactionPk integer,historyDuPk integer,type varchar(64), "
              "unique(transactionPk,historyDuPk,type));\n"
              "CREATE TABLE TransactionElement (coordinate varchar(256),isInstall integer,isForward integer,"
              "done integer,attemptCount integer, unique(coordinate,isInstall,isForward));\n"
              "CREATE TABLE TransactionProperty (id varchar(256),value varchar(256),coordinate varchar(256),"
              "isInstall integer, unique(id,coordinate,isInstall));\n"
              "CREATE TABLE CachedDUProperty (duId varchar(256),id varchar(256),value varchar(256), unique(duId,id));\n");
    // Sorting by rowid gives the order of insertion. The id passed to create ends up in the third
    // row.
    EXPECT_EQ(sqlite3("select key, value from MetaInfo order by rowid;\n"),
              "version|0\nreal_version|2\ninstalliverse_id|installiverse-1\n");
}

// Opens the same file twice with OpenOrCreate; the inner block lets go of the first manifest
// before the second one opens.
TEST_F(ManifestSchemaTest, OpeningAgainKeepsTablesAndRows) {
    {
        auto manifest = create();
        manifest->AddInstance({-1, L"instance", L"entry"});
    }
    const std::string schemaBefore = sqlite3(".schema\n");
    // The second id must be ignored, since the file already has one. MetaInfo is unique over key
    // and value together, so the database itself would accept a second installiverse_id row with
    // another value; the count of 3 below shows that none was added.
    auto manifest = create(L"another id");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(sqlite3(".schema\n"), schemaBefore);
    ASSERT_EQ(manifest->GetInstances()->size(), 1u);
    EXPECT_EQ(manifest->GetInstalliverseId(), manifesttest::kId);
    EXPECT_EQ(sqlite3("select count(*) from MetaInfo;\n"), "3\n");
}

TEST_F(ManifestSchemaTest, UniqueGroupsRefuseASecondRowAndOtherTablesTakeEqualRows) {
    auto manifest = create();
    manifest->AddInstallEntry({-1, L"entry", L"Product", L"p-1.0-core-nu", L"", L"Product"});
    manifest->AddDU({-1, L"du", L"1.0", L"core", L"nu", L"1.0.0", 1});
    manifest->AddCachedDUProperty({L"du", L"prop", L"1"});
    // Taken after the successful adds, so that the three refused ones are the sole calls that
    // could move it.
    const std::uint64_t counter = manifest->WhenWasLastUpdate();
    // The refused records differ from the stored ones outside their unique group: another type and
    // name here, another installed flag for the DU, another value for the property. An add
    // therefore neither replaces nor updates a row whose group is taken.
    EXPECT_THROW(manifest->AddInstallEntry({-1, L"entry", L"Patch", L"other", L"", L"Other"}), ManifestAccessException);
    EXPECT_THROW(manifest->AddDU({-1, L"du", L"1.0", L"core", L"nu", L"1.0.0", 0}), ManifestAccessException);
    EXPECT_THROW(manifest->AddCachedDUProperty({L"du", L"prop", L"2"}), ManifestAccessException);
    EXPECT_EQ(manifest->WhenWasLastUpdate(), counter);  // a failed add is no change

    // Instance and DUTransaction declare no unique group, so equal rows are stored twice and
    // differ in nothing but their key.
    for (int i = 0; i < 2; ++i) {
        manifest->AddInstance({-1, L"same", L"entry"});
        manifest->AddTransaction({-1, 100, L"Install", L"p", L"u", L"en", 0});
    }
    const auto instances = manifest->GetInstances();
    ASSERT_EQ(instances->size(), 2u);
    EXPECT_NE((*instances)[0].pk, (*instances)[1].pk);
    const auto transactions = manifest->GetTransactions();
    ASSERT_EQ(transactions->size(), 2u);
    EXPECT_NE((*transactions)[0].pk, (*transactions)[1].pk);
}

// Entries a and b get keys 1 and 2, b is removed, and c must get 3. A plain integer primary key
// would hand out 2 again, the highest remaining key plus one; autoincrement remembers the highest
// key ever given. Other tables refer to entries by number without a foreign key, so a reused key
// would attach leftover references to the wrong entry.
TEST_F(ManifestSchemaTest, KeysOfDeletedRowsAreNeverReused) {
    auto manifest = create();
    manifest->AddInstallEntry({-1, L"a", L"Product", L"", L"", L""});
    manifest->AddInstallEntry({-1, L"b", L"Product", L"", L"", L""});
    // Setting the id alone is enough to select the entry to remove; the other fields keep their
    // defaults.
    ManifestInstallEntry second;
    second.id = L"b";
    manifest->RemoveInstallEntry(second);
    manifest->AddInstallEntry({-1, L"c", L"Product", L"", L"", L""});
    const auto entries = manifest->GetAllInstallEntries();
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ(entries->back().id, L"c");
    EXPECT_EQ(entries->back().pk, 3);
}

// SQLite does not enforce the length in varchar(1024), so 3000 characters must be neither cut nor
// refused.
TEST_F(ManifestSchemaTest, QuotesAndTextsLongerThanTheirDeclaredLengthComeBackWhole) {
    auto manifest = create();
    const std::wstring longText(3000, L'x');
    // The apostrophe would end a text literal if the value were pasted into a statement as it is,
    // and the rest would run as SQL. The text is used twice, once in the add and once in the
    // filter, so both paths are covered.
    const std::wstring quoted = L"it's 'quoted'; drop table DU; --";
    manifest->AddHistoryDU({-1, quoted, L"1.0", L"core", L"nu", L"1", longText});
    // Fields left at their defaults do not restrict the search: the row is found by coreDuId
    // although its version, locale and revision are set.
    ManifestHistoryDU filter;
    filter.coreDuId = quoted;
    const auto found = manifest->GetHistoryDUs(filter);
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(found->front().coreDuId, quoted);
    EXPECT_EQ(found->front().duFolderLastSeen, longText);
    // Reads the row with the tool as well, so an escape applied on writing and undone on reading
    // would not go unnoticed.
    EXPECT_EQ(sqlite3("select coreDuId, length(duFolderLastSeen) from HistoryDU;\n"),
              "it's 'quoted'; drop table DU; --|3000\n");
}

}  // namespace

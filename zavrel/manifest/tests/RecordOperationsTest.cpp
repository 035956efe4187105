// RecordOperationsTest.cpp — reads by filter, adds, removes and modifies through IManifestDB,
// the change counter, Reset, and the fixed queries.
#include "ManifestTestSupport.h"

#include <zavrel/manifest/ManifestAccessException.h>

#include <algorithm>

namespace {

using manifesttest::kId;
using manifesttest::ManifestTest;

// Drives the record calls of IManifestDB against a new manifest: rows are added, then read,
// removed or modified through partly filled records that act as filters. A field left at its
// default matches anything, while a set key decides alone. The change counter, Reset and the
// joined queries are checked on the same kind of manifest. Expected keys such as 1 and 2 rest on
// the order of the adds within a test, so inserting another add earlier shifts them.
class RecordOperationsTest : public ManifestTest {
protected:
    RecordOperationsTest() : manifest(create()) {}
    std::shared_ptr<IManifestDB> manifest;
};

TEST_F(RecordOperationsTest, EveryWriteMovesTheCounterAndReadsDoNot) {
    // The counter already stands at 4 when create() returns, because setting up a new manifest
    // moves it too. The checks below count single steps from there.
    EXPECT_EQ(manifest->WhenWasLastUpdate(), 4u);
    manifest->AddDU({-1, L"du", L"1.0", L"core", L"nu", L"1", 1});
    EXPECT_EQ(manifest->WhenWasLastUpdate(), 5u);
    manifest->GetDUs();
    manifest->GetLatestDu();
    EXPECT_EQ(manifest->WhenWasLastUpdate(), 5u);
    ManifestDU nothing;
    nothing.id = L"absent";
    // No row has this id, yet the call counts as a write: 5 becomes 6. The counter tells that a
    // write was asked for, not that rows changed.
    manifest->RemoveDU(nothing);
    EXPECT_EQ(manifest->WhenWasLastUpdate(), 6u);
    const ManifestDU stored = manifest->GetDUs()->at(0);
    // Old and new record are equal, so no value changes, and still the counter goes from 6 to 7.
    manifest->ModifyDU(stored, stored);
    EXPECT_EQ(manifest->WhenWasLastUpdate(), 7u);
}

TEST_F(RecordOperationsTest, AKeyInAFilterNamesOneRowWhateverElseTheFilterHolds) {
    manifest->AddTransaction({-1, 10, L"Install", L"p", L"u", L"en", 1});
    manifest->AddTransaction({-1, 20, L"Install", L"p", L"u", L"en", 0});
    manifest->AddTransaction({-1, 30, L"Uninstall", L"q", L"u", L"de", 0});

    // Apart from key 2, no value here fits the stored row. If the other fields were applied as
    // well, the result would be empty instead of the row with timestamp 20.
    const auto byKey = manifest->GetTransactions({2, 999, L"Other", L"x", L"y", L"z", 1});
    ASSERT_EQ(byKey->size(), 1u);
    EXPECT_EQ(byKey->front().timestamp, 20);

    ManifestDUTransaction uncommitted;
    // Zero is a value to match, not a wildcard, so this selects rows 2 and 3 and leaves out the
    // committed row 1.
    uncommitted.commit = 0;
    const auto open = manifest->GetTransactions(uncommitted);
    ASSERT_EQ(open->size(), 2u);
    EXPECT_EQ(open->at(0).pk, 2);
    EXPECT_EQ(open->at(1).pk, 3);

    ManifestDUTransaction uncommittedGerman = uncommitted;
    // Set fields are joined with AND: of the two uncommitted rows, just the third has the language
    // de.
    uncommittedGerman.setuplang = L"de";
    EXPECT_EQ(manifest->GetTransactions(uncommittedGerman)->size(), 1u);
    EXPECT_EQ(manifest->GetTransactions(ManifestDUTransaction{})->size(), 3u);
}

TEST_F(RecordOperationsTest, RemoveTakesEveryMatchingRowAndAnEmptyFilterTakesAll) {
    // Makes six rows, three for each transaction, so removing those of transaction 1 must leave
    // exactly three.
    for (int transaction : {1, 2})
        for (int history : {1, 2, 3}) manifest->AddDUAction({transaction, history, L"Install"});
    ManifestDUAction ofFirst;
    ofFirst.transactionPk = 1;
    manifest->RemoveDUAction(ofFirst);
    const auto left = manifest->GetDUActions();
    ASSERT_EQ(left->size(), 3u);
    EXPECT_TRUE(std::all_of(left->begin(), left->end(), [](const ManifestDUAction& a) { return a.transactionPk == 2; }));
    manifest->RemoveDUAction(ManifestDUAction{});
    EXPECT_TRUE(manifest->GetDUActions()->empty());
}

TEST_F(RecordOperationsTest, AddsIgnoreTheKeyTheRecordCarries) {
    // The key 5 must not reach the table. Adding the same constant twice also shows that equal
    // instances are accepted as separate rows.
    const ManifestInstance instance{5, L"i", L"e"};
    manifest->AddInstance(instance);
    manifest->AddInstance(instance);
    const auto instances = manifest->GetInstances();
    ASSERT_EQ(instances->size(), 2u);
    EXPECT_EQ(instances->at(0).pk, 1);
    EXPECT_EQ(instances->at(1).pk, 2);
}

TEST_F(RecordOperationsTest, ModifyGivesTheNamedRowsEveryNewValueButTheKey) {
    manifest->AddHistoryDU({-1, L"a", L"1.0", L"core", L"nu", L"1", L"C:\\old"});
    manifest->AddHistoryDU({-1, L"b", L"1.0", L"core", L"nu", L"1", L"C:\\old"});
    ManifestHistoryDU byId;
    byId.coreDuId = L"b";
    // The key 77 is not written: the row keeps key 2 while revision and folder change. Row 1 has
    // the same old folder and must keep it, which shows that the filter was applied.
    manifest->ModifyHistoryDU(byId, {77, L"b", L"1.0", L"core", L"nu", L"2", L"C:\\new"});
    const auto rows = manifest->GetHistoryDUs();
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ(rows->at(0).duFolderLastSeen, L"C:\\old");
    EXPECT_EQ(rows->at(1).pk, 2);
    EXPECT_EQ(rows->at(1).revision, L"2");
    EXPECT_EQ(rows->at(1).duFolderLastSeen, L"C:\\new");

    manifest->AddTransactionElement({L"1-2", 1, 1, 0, 1});
    ManifestTransactionElement element;
    element.coordinate = L"1-2";
    // This table has no generated key, so the coordinate is an ordinary column that both selects
    // the row and is written again. The new record therefore has to repeat it.
    manifest->ModifyTransactionElement(element, {L"1-2", 1, 1, 1, 2});
    const auto elements = manifest->GetTransactionElements();
    ASSERT_EQ(elements->size(), 1u);
    EXPECT_EQ(elements->front().done, 1);
    EXPECT_EQ(elements->front().attemptCount, 2);
}

TEST_F(RecordOperationsTest, ResetEmptiesAllButTheMetaInformationAndCompactsTheFile) {
    const std::wstring bulky(2000, L'x');
    // The point gathers the 501 adds into one commit. It has to be released before the size is
    // read, and before Reset, which skips compaction inside an open point.
    manifest->SaveTransactionPoint(L"Fill");
    for (int i = 0; i < 500; ++i) manifest->AddCachedDUProperty({L"du", std::to_wstring(i), bulky});
    manifest->AddInstallEntry({-1, L"entry", L"Product", L"", L"", L""});
    manifest->ReleaseTransactionPoint(L"Fill");
    const auto sizeBefore = std::filesystem::file_size(hostPath());
    const std::uint64_t counter = manifest->WhenWasLastUpdate();

    manifest->Reset();
    EXPECT_GT(manifest->WhenWasLastUpdate(), counter);
    EXPECT_TRUE(manifest->GetCachedDUProperties()->empty());
    EXPECT_TRUE(manifest->GetAllInstallEntries()->empty());
    EXPECT_EQ(manifest->GetInstalliverseId(), kId);
    EXPECT_EQ(std::static_pointer_cast<SqliteManifest>(manifest)->GetSchemaVersion(), L"2");
    EXPECT_EQ(sqlite3("select count(*) from MetaInfo;\n"), "3\n");
    // By default SQLite keeps the pages of deleted rows in the file for reuse. The roughly one
    // million characters added above make the shrinking from compaction unmistakable.
    EXPECT_LT(std::filesystem::file_size(hostPath()), sizeBefore / 10);
    EXPECT_EQ(log.errorCount(), 0);
}

TEST_F(RecordOperationsTest, FixedQueriesAnswerFromTheJoinedTables) {
    EXPECT_TRUE(manifest->GetInstalledProductFromManifest()->empty());
    EXPECT_TRUE(manifest->GetPksOfDuInlang({}).empty());

    manifest->AddInstallEntry({-1, L"first", L"Product", L"p", L"", L"First"});
    manifest->AddInstallEntry({-1, L"second", L"Patch", L"q", L"oem", L"Second"});
    manifest->AddDU({-1, L"shared", L"1.0", L"core", L"nu", L"1", 1});
    manifest->AddDU({-1, L"shared", L"2.0", L"core", L"nu", L"1", 1});
    manifest->AddDU({-1, L"lang", L"1.0", L"en", L"nu", L"1", 0});
    manifest->AddDU({-1, L"lang", L"1.0", L"en", L"nu", L"2", 1});
    // The first number is the install entry, the second the DU: entry 1 refers to DU 1, entry 2 to
    // DUs 1 and 4.
    manifest->AddDUHaveInfo({1, 1});
    manifest->AddDUHaveInfo({2, 1});
    manifest->AddDUHaveInfo({2, 4});
    manifest->AddTransaction({-1, 1, L"Install", L"p", L"u", L"en", 1});

    auto latest = *manifest->GetLatestDu();
    ASSERT_EQ(latest.size(), 3u);  // DU 1 twice, DU 4 once; DUs 2 and 3 are referenced by no entry
    // The test does not rely on the order of the query. Sorted by id and then entry, the rows are
    // lang/second, shared/first and shared/second.
    std::sort(latest.begin(), latest.end(), [](const LatestDuEntry& a, const LatestDuEntry& b) {
        return std::tie(a.id, a.ieid) < std::tie(b.id, b.ieid);
    });
    EXPECT_EQ(latest[0].id, L"lang");
    EXPECT_EQ(latest[0].revision, L"2");
    EXPECT_EQ(latest[0].ieid, L"second");
    EXPECT_EQ(latest[0].type, L"Patch");
    EXPECT_EQ(latest[0].name, L"Second");
    EXPECT_EQ(latest[0].oem, L"oem");
    EXPECT_EQ(latest[0].installed, 1);
    EXPECT_EQ(latest[1].ieid, L"first");
    EXPECT_EQ(latest[2].ieid, L"second");
    EXPECT_EQ(latest[2].version, L"1.0");

    std::vector<std::wstring> locales;
    const auto installedLocales = manifest->GetDistinctLanguagesInstalled();
    for (const auto& locale : *installedLocales) locales.push_back(locale.name);
    std::sort(locales.begin(), locales.end());
    // The DU rows hold core twice and en twice, and each locale is expected once.
    EXPECT_EQ(locales, (std::vector<std::wstring>{L"core", L"en"}));

    const auto ofSecond = manifest->GetDuInfoForLanguagePacks("2");
    ASSERT_EQ(ofSecond->size(), 2u);
    EXPECT_EQ(ofSecond->at(1).revision, L"2");

    // The versions and revisions asked for, "9" and empty, fit no stored row, so they cannot take
    // part in the match. Id, object model and locale decide: the first record yields keys 1 and 2,
    // the second 3 and 4, including row 3, which is not installed.
    EXPECT_EQ(manifest->GetPksOfDuInlang({ManifestDU{-1, L"shared", L"9", L"core", L"nu", L"9", -1},
                                          ManifestDU{-1, L"lang", L"", L"en", L"nu", L"", -1}}),
              (std::vector<int>{1, 2, 3, 4}));
    // Two install entries are stored, but the second is a Patch, and a single product is expected.
    ASSERT_EQ(manifest->GetInstalledProductFromManifest()->size(), 1u);
}

}  // namespace

// CurrentInstallStateTest.cpp — the installed state read from a real manifest: entries, instances,
// DUs, DU-have-infos, folders, installed products, caches following the change counter, and
// damaged rows reported without ending the process.
#include "ManifestTestSupport.h"

#include <zavrel/manifest/CurrentInstallState.h>
#include <zavrel/shared/InstallException.h>

#include <algorithm>

namespace {

using manifesttest::ManifestTest;

// The state is built on the same manifest object the tests write to, so a row added through
// `manifest` must show in the next answer of `state` without anything being reopened. Both start
// empty; a test that needs rows calls fill or adds its own.
class CurrentInstallStateTest : public ManifestTest {
protected:
    // `manifest` must be constructed before `state`, which is made from it. Members are
    // initialized in the order of their declarations, not the order written here, so swapping the
    // declarations below would pass on a pointer that does not exist yet.
    CurrentInstallStateTest()
        : manifest(create()), state(CurrentInstallState::GetCurrentInstallState(manifest, L"C:\\Cache\\")) {}

    static std::vector<std::wstring> ids(const InstallEntryList& entries) {
        std::vector<std::wstring> result;
        for (const auto& entry : entries) result.push_back(entry.id);
        return result;
    }

    /// Entries 1 "prod" (Product, enabled by isEnabled 2), 2 "patch" (Patch, no prime row),
    /// 3 "off" (disabled); DUs 1 a-1.0-en-x86,3 and 2 b-2.0-core-nu,1 held by prod, DU 2 also by
    /// patch, DU 3 held by none.
    void fill() {
        // Keys are given as -1 and assigned on insertion, so the order of these calls makes prod
        // 1, patch 2 and off 3. The rows below name entries, DUs and instances by such numbers;
        // adding one in the middle shifts what they refer to.
        manifest->AddInstallEntry({-1, L"prod", L"Product", L"prod-1.0-en-nu", L"", L"Prod"});
        manifest->AddInstallEntry({-1, L"patch", L"Patch", L"pa-1.0-en-nu", L"", L"Patch"});
        manifest->AddInstallEntry({-1, L"off", L"Product", L"off-1.0-en-nu", L"", L"Off"});
        // Pairs of entry key and isEnabled: 2 enables entry 1, 0 disables entry 3. Entry 2 gets no
        // row and is still expected among the enabled ones.
        manifest->AddInstallEntryPrime({1, 2});
        manifest->AddInstallEntryPrime({3, 0});
        manifest->AddDU({-1, L"a", L"1.0", L"en", L"x86", L"3", 1});
        manifest->AddDU({-1, L"b", L"2.0", L"core", L"nu", L"1", 1});
        manifest->AddDU({-1, L"c", L"1.0", L"core", L"nu", L"1", 1});
        manifest->AddDUHaveInfo({1, 1});
        manifest->AddDUHaveInfo({1, 2});
        manifest->AddDUHaveInfo({2, 2});
        manifest->AddInstance({-1, L"one@prod", L"prod"});
        manifest->AddInstance({-1, L"two@prod", L"prod"});
        manifest->AddInstance({-1, L"x@patch", L"patch"});
        manifest->AddInstanceRef({1, 1});
        manifest->AddInstanceRef({1, 2});
        manifest->AddInstanceRef({2, 3});
    }

    std::shared_ptr<IManifestDB> manifest;
    std::shared_ptr<IInstallState> state;
};

TEST_F(CurrentInstallStateTest, EmptyManifestGivesEmptyListsNeverNull) {
    EXPECT_TRUE(state->GetEnabledInstallEntries()->empty());
    EXPECT_TRUE(state->GetDisabledInstallEntries()->empty());
    EXPECT_TRUE(state->GetInstances(L"x")->empty());
    EXPECT_TRUE(state->GetDUsForInstallEntry(L"x")->empty());
    EXPECT_TRUE(state->GetInstallEntryDUHaveInfos(ResolvedID(L"a-1.0-en-x86"))->empty());
    EXPECT_EQ(state->GetDUFolder(RevisionedID(L"a-1.0-en-x86,3")), L"");
    EXPECT_TRUE(state->GetInstalledProducts().empty());
}

TEST_F(CurrentInstallStateTest, EntriesAreSplitByTheirPrimeRows) {
    fill();
    const auto enabled = state->GetEnabledInstallEntries();
    EXPECT_EQ(ids(*enabled), (std::vector<std::wstring>{L"prod", L"patch"}));
    EXPECT_EQ(enabled->at(1).type, InstallEntryType::Patch);
    EXPECT_EQ(enabled->at(0).name, L"Prod");
    EXPECT_EQ(enabled->at(0).productDU.w_str(), L"prod-1.0-en-nu");
    EXPECT_EQ(ids(*state->GetDisabledInstallEntries()), (std::vector<std::wstring>{L"off"}));
}

TEST_F(CurrentInstallStateTest, InstancesAndDUsOfAnEntry) {
    fill();
    EXPECT_EQ(*state->GetInstances(L"prod"), (std::vector<std::wstring>{L"one@prod", L"two@prod"}));
    EXPECT_EQ(*state->GetInstances(L"patch"), (std::vector<std::wstring>{L"x@patch"}));
    EXPECT_TRUE(state->GetInstances(L"Prod")->empty());  // ids compare exactly

    const auto dus = state->GetDUsForInstallEntry(L"prod");
    ASSERT_EQ(dus->size(), 2u);
    EXPECT_EQ(dus->at(0).w_str(), L"a-1.0-en-x86,3");
    EXPECT_EQ(dus->at(1).w_str(), L"b-2.0-core-nu,1");
    EXPECT_TRUE(state->GetDUsForInstallEntry(L"off")->empty());
}

TEST_F(CurrentInstallStateTest, HaveInfosAndFolders) {
    fill();
    const auto shared = state->GetInstallEntryDUHaveInfos(ResolvedID(L"b-2.0-core-nu"));
    ASSERT_EQ(shared->size(), 2u);
    std::vector<std::wstring> holders{shared->at(0).first, shared->at(1).first};
    std::sort(holders.begin(), holders.end());
    EXPECT_EQ(holders, (std::vector<std::wstring>{L"patch", L"prod"}));
    EXPECT_EQ(shared->at(0).second.w_str(), L"b-2.0-core-nu,1");
    // Compares the two returned pointers, not the lists: a second lookup with no write in between
    // must hand back the same object.
    EXPECT_EQ(state->GetInstallEntryDUHaveInfos(ResolvedID(L"b-2.0-core-nu")), shared);  // answered from the cache
    EXPECT_TRUE(state->GetInstallEntryDUHaveInfos(ResolvedID(L"c-1.0-core-nu"))->empty());

    // The revision asked for is used, whether or not the manifest holds it.
    EXPECT_EQ(state->GetDUFolder(RevisionedID(L"a-1.0-en-x86,7")), L"C:\\Cache\\a-1.0-en-x86\\7\\");
    EXPECT_EQ(state->GetDUFolder(RevisionedID(L"c-1.0-core-nu,1")), L"");
}

TEST_F(CurrentInstallStateTest, EveryAnswerFollowsTheManifestAfterItChanges) {
    fill();
    // Both questions are asked once before the change so that answers exist which could go stale;
    // without them the checks below would pass even if a cache were never renewed.
    ASSERT_EQ(state->GetInstallEntryDUHaveInfos(ResolvedID(L"c-1.0-core-nu"))->size(), 0u);
    ASSERT_EQ(state->GetDUsForInstallEntry(L"patch")->size(), 1u);

    manifest->AddDUHaveInfo({2, 3});
    EXPECT_EQ(state->GetDUsForInstallEntry(L"patch")->size(), 2u);
    const auto now = state->GetInstallEntryDUHaveInfos(ResolvedID(L"c-1.0-core-nu"));
    ASSERT_EQ(now->size(), 1u);
    EXPECT_EQ(now->front().first, L"patch");
    EXPECT_EQ(state->GetDUFolder(RevisionedID(L"c-1.0-core-nu,1")), L"C:\\Cache\\c-1.0-core-nu\\1\\");

    // A removed DU has no folder any more.
    manifest->RemoveDUHaveInfo({-1, 3});
    // The have-info went first, with -1 leaving the entry open so that DU 3 is matched whoever
    // holds it. Here only the key is set; the empty texts and the last -1 stand for values not
    // asked about.
    manifest->RemoveDU({3, L"", L"", L"", L"", L"", -1});
    EXPECT_EQ(state->GetDUFolder(RevisionedID(L"c-1.0-core-nu,1")), L"");
    EXPECT_EQ(state->GetDUsForInstallEntry(L"patch")->size(), 1u);
}

TEST_F(CurrentInstallStateTest, InstalledProductsReplayTheTransactions) {
    // Replayed in order: P is added twice, uninstalling Q finds nothing to remove, R is added,
    // uninstalling P takes out both P entries, "install" in lower case adds no S, and the last row
    // adds R again. What remains is R twice: repeated installs are not merged, but one uninstall
    // clears them all.
    const std::vector<std::pair<std::wstring, std::wstring>> transactions{
        {L"Install", L"P"}, {L"Install", L"P"}, {L"Uninstall", L"Q"}, {L"Install", L"R"},
        {L"Uninstall", L"P"}, {L"install", L"S"}, {L"Install", L"R"}};
    for (const auto& [type, product] : transactions) manifest->AddTransaction({-1, 1, type, product, L"u", L"en", 0});
    EXPECT_EQ(state->GetInstalledProducts(), (std::vector<std::wstring>{L"R", L"R"}));
}

TEST_F(CurrentInstallStateTest, DamagedRowsAreReportedAndTheFileIsLeftAsItWas) {
    struct Case {
        const char* name;
        std::function<void(IManifestDB&)> damage;
        std::function<void(const IInstallState&)> read;
        const char* logged;
    };
    // In the first case the type text differs from "Product" only in case, which is enough to make
    // it unknown. In the second, entry 1 is disabled by its prime row and yet has an instance tied
    // to it.
    const std::vector<Case> cases{
        {"unknown type", [](IManifestDB& m) { m.AddInstallEntry({-1, L"e", L"product", L"e-1-en-nu", L"", L"E"}); },
         [](const IInstallState& s) { s.GetEnabledInstallEntries(); }, "Unknown install entry type: \"product\""},
        {"instances of a disabled entry",
         [](IManifestDB& m) {
             m.AddInstallEntry({-1, L"e", L"Product", L"e-1-en-nu", L"", L"E"});
             m.AddInstallEntryPrime({1, 0});
             m.AddInstance({-1, L"i@e", L"e"});
             m.AddInstanceRef({1, 1});
         },
         [](const IInstallState& s) { s.GetInstances(L"e"); }, "Instances found in manifest for disabled install entry: e"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Besides clearing the rows of the case before, the reset must restart the numbering: the
        // second case refers to its entry and its instance as 1.
        manifest->Reset();
        c.damage(*manifest);
        // Both snapshots are taken after the damage is written and before the read, so a
        // difference found later comes from the reading itself.
        const auto before = manifest->WhenWasLastUpdate();
        const auto bytes = testsupport::readFile(hostPath());
        try {
            c.read(*state);
            ADD_FAILURE() << "no exception";
        } catch (const InstallException& e) {
            EXPECT_EQ(e.code(), SqliteManifest::DamagedManifestCode);
        }
        EXPECT_TRUE(log.contains(c.logged));
        EXPECT_TRUE(log.contains("Damaged manifest: check failed: "));
        EXPECT_EQ(manifest->WhenWasLastUpdate(), before);
        EXPECT_EQ(testsupport::readFile(hostPath()), bytes);
    }
}

using CurrentInstallStateDeathTest = CurrentInstallStateTest;

TEST_F(CurrentInstallStateDeathTest, NoManifestOrNoFolderIsACallerError) {
    // EXPECT_DEATH runs the call in a child process, so the assertion ends the child and the test
    // goes on. The second argument is a regular expression searched in the child's error output,
    // hence the escaped parentheses.
    EXPECT_DEATH(CurrentInstallState::GetCurrentInstallState(nullptr, L"C:\\Cache\\"), "Assert\\(manifest\\)");
    EXPECT_DEATH(CurrentInstallState::GetCurrentInstallState(manifest, L""), "cachedDUBaseFolder.empty");
}

}  // namespace

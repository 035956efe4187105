// InstallStateUtilTest.cpp — selected instances of feature trees, installed product revisions
// and upgrade information from real manifests, the language install entry, and DU reference
// resolution.
#include "FeatureTreeTestSupport.h"
#include "LogCapture.h"
#include "TempSystemRoot.h"
#include "model/Instance.h"
#include "model/Product.h"

#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/state/InstallStateUtil.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/manifest/CurrentInstallState.h>
#include <zavrel/manifest/SqliteManifest.h>
#include <zavrel/shared/InstallException.h>

#include <platform/HostPath.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace featuretest;

namespace {

namespace fs = std::filesystem;

// Each feature carries one instance named after it, so the returned list shows which features were
// counted as selected. Selecting R yields inst-R alone, and the instances below it are not listed.
// Only when R itself is not selected do the leaves contribute, each by its own state.
TEST(InstallStateUtilTest, SelectedInstancesStopAtTheFirstSelectedFeature) {
    // R (instance) -> A (instance), B (instance)
    const auto model = With(MakeFeature({L"R", InstallModel::FeatureDisplay::Expand,
                                         InstallModel::FeatureDefaultState::Install, true}),
                            {Leaf(L"A"), Leaf(L"B")});
    {
        // A and B have instances of their own here, so a search that went on below R would return
        // them as well and fail the comparison.
        SCOPED_TRACE("root selected for install");
        const auto root = Tree(model);
        root->SetInstallingState(InstallingState::Install);
        EXPECT_EQ(*InstallStateUtil::GetInstancesFromFeatureInfo(root), std::vector<std::wstring>{L"inst-R"});
    }
    // The set installed names the features that Tree builds as installed, leaf is the one feature
    // whose state is then changed, and expected lists the instances left selected afterwards.
    struct Case {
        const char* name;
        std::set<std::wstring> installed;
        std::wstring leaf;
        InstallingState state;
        std::vector<std::wstring> expected;
    };
    // With A and B installed and A set to Uninstall, inst-B remains. An installed feature stays
    // selected when nothing changes, so touching B with NoChange keeps inst-A, and Repair on A
    // keeps it too. Unknown_Instance on a leaf that is not installed selects nothing.
    const Case cases[] = {
        {"uninstalled leaf", {L"A", L"B"}, L"A", InstallingState::Uninstall, {L"inst-B"}},
        {"unknown instance", {}, L"A", InstallingState::Unknown_Instance, {}},
        {"installed, no change", {L"A"}, L"B", InstallingState::NoChange, {L"inst-A"}},
        {"installed, repaired", {L"A"}, L"A", InstallingState::Repair, {L"inst-A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetInstallingState alters the tree, so each case builds its own and no selection carries
        // over to the next one.
        const auto root = Tree(model, c.installed);
        Find(root, c.leaf)->SetInstallingState(c.state);
        EXPECT_EQ(*InstallStateUtil::GetInstancesFromFeatureInfo(root), c.expected);
    }
    {
        SCOPED_TRACE("a stored install on a disabled feature counts as no change");
        const auto plain = With(MakeFeature({L"R", InstallModel::FeatureDisplay::Expand,
                                             InstallModel::FeatureDefaultState::NotInstalled, true}),
                                {Leaf(L"A")});
        // The provider is given A in its set while no feature is installed, so the Install state
        // of A can only come from what is stored and not from the installed set.
        const auto root = Tree(plain, {}, std::make_shared<FailingProvider>(std::set<std::wstring>{L"A"}), true);
        // This precondition matters: A really reports Install when asked with false. Without it,
        // the empty list below could just as well come from a tree in which nothing had been
        // selected.
        ASSERT_EQ(Find(root, L"A")->GetInstallingState(false), InstallingState::Install);
        EXPECT_TRUE(InstallStateUtil::GetInstancesFromFeatureInfo(root)->empty());
    }
}

// Fixture over a real SQLite manifest at C:\root. Tests write rows through Manifest() and the two
// Add helpers, then read them back through State() or a second Manifest(), so what is checked has
// gone through the database file and not just through memory.
class ManifestStateTest : public ::testing::Test {
protected:
    // Opens the same manifest file anew on each call and creates it on the first one. It uses
    // EXPECT_NE because the ASSERT macros return without a value and so cannot stand in a function
    // that returns one.
    std::shared_ptr<IManifestDB> Manifest() {
        auto manifest = SqliteManifest::GetSqliteManifest(PathUtil::GetManifestPath(L"C:\\root\\"),
                                                          SqliteManifest::ManifestOpenType::OpenOrCreate, L"");
        EXPECT_NE(manifest, nullptr);
        return manifest;
    }
    // Inserts the entry with -1 as its key, then reads the rows back to learn the key the manifest
    // gave it, which the enabled flag and later DU links need. The lookup takes the first row with
    // this id, so entries in one manifest need different ids.
    static int AddEntry(IManifestDB& manifest, const std::wstring& id, const std::wstring& du, int enabled) {
        manifest.AddInstallEntry({-1, id, L"Product", du, L"oem", L"Reports"});
        const auto rows = manifest.GetAllInstallEntries();
        const auto row = std::find_if(rows->begin(), rows->end(), [&](const auto& r) { return r.id == id; });
        manifest.AddInstallEntryPrime({row->pk, enabled});
        return row->pk;
    }
    // Returns the key of the last row listed, so it relies on GetDUs putting the newest DU at the
    // end. Callers pass the key straight to AddDUHaveInfo to tie the DU to an entry.
    static int AddDU(IManifestDB& manifest, const RevisionedID& du) {
        manifest.AddDU({-1, du.CoreID(), du.Version(), du.Locale(), du.ObjectModel(), du.Revision(), 1});
        const auto rows = manifest.GetDUs();
        return rows->back().pk;
    }
    // Wraps a newly opened manifest, so a test writes its rows first and asks for the state
    // afterwards.
    std::shared_ptr<IInstallState> State() {
        return CurrentInstallState::GetCurrentInstallState(Manifest(), L"C:\\root\\InstallData\\InstallCache\\");
    }

    testsupport::TempSystemRoot root;
    std::shared_ptr<IInstallModelManager> manager = std::make_shared<InstallModelManager>();
};

// Two entries of one product hold revisions 1.2 and 1.10. The answer must be 1.10, which shows
// that revisions compare part by part as numbers: as text, 1.2 would sort above 1.10.
TEST_F(ManifestStateTest, HighestInstalledRevisionAndUpgradeInformation) {
    const ResolvedID product(L"quenex.reports-4.0-core-nu");
    {
        // The inner scope drops this manifest pointer before State() opens the file for reading.
        const auto manifest = Manifest();
        // Both entries carry the same product id and differ only in their own id, so the revision
        // cannot be read off the entry and has to come from the DUs linked to it.
        const int first = AddEntry(*manifest, L"first", product.w_str(), 1);
        const int second = AddEntry(*manifest, L"second", product.w_str(), 1);
        manifest->AddDUHaveInfo({first, AddDU(*manifest, RevisionedID(product, L"1.2"))});
        manifest->AddDUHaveInfo({second, AddDU(*manifest, RevisionedID(product, L"1.10"))});
    }
    const auto state = State();
    // With both flags false and an empty path this is a plain lookup. The language entry test
    // passes true, true and a root path, and there the same call also writes to the manifest.
    EXPECT_EQ(InstallStateUtil::GetInstallEntryProductRevisionedId(state, product, manager, false, false, L"").Revision(),
              L"1.10");

    // The model revision is the one being offered, and the expected flags describe how the
    // installed 1.10 stands to it, not the other way round.
    struct Case {
        const wchar_t* modelRevision;
        UpgradeInfo expected;
    };
    // Installed is 1.10. Against a model at 1.9 it is higher, so the higher flag and the
    // current-or-higher flag are both set. Against 1.10 only current-or-higher remains. Against
    // 1.11 it is lower, and both of those flags are clear. Installed itself is true in all three.
    const Case cases[] = {
        {L"1.9", {true, true, true, false}},
        {L"1.10", {true, false, true, false}},
        {L"1.11", {true, false, false, true}},
    };
    for (const auto& c : cases) {
        // An id with its revision is all that the comparison needs from the model, so nothing else
        // is filled in.
        auto model = std::make_shared<InstallModel::Product>();
        model->setId(RevisionedID(product, c.modelRevision));
        const UpgradeInfo info = InstallStateUtil::GetUpgradeInfo(model, state, manager);
        EXPECT_EQ(info.installed, c.expected.installed);
        EXPECT_EQ(info.installedAtHigherRevision, c.expected.installedAtHigherRevision);
        EXPECT_EQ(info.installedAtCurrentRevisionOrHigher, c.expected.installedAtCurrentRevisionOrHigher);
        EXPECT_EQ(info.installedAtLowerRevision, c.expected.installedAtLowerRevision);
    }
    // No entry matches this product, so all four flags must stay false; in particular, a product
    // that is absent does not count as installed at a lower revision.
    auto other = std::make_shared<InstallModel::Product>();
    other->setId(RevisionedID(L"other.product-4.0-core-nu,1"));
    const UpgradeInfo none = InstallStateUtil::GetUpgradeInfo(other, state, manager);
    EXPECT_FALSE(none.installed || none.installedAtHigherRevision || none.installedAtCurrentRevisionOrHigher ||
                 none.installedAtLowerRevision);
}

// A state over a real one that leaves one install entry out of both lists, as a damaged
// manifest would: its DUs are still held by it.
class StateWithoutEntry final : public IInstallState {
public:
    StateWithoutEntry(std::shared_ptr<IInstallState> inner, std::wstring hidden)
        : inner_(std::move(inner)), hidden_(std::move(hidden)) {}
    // Both list getters filter, so the hidden entry cannot be found as enabled or as disabled.
    std::shared_ptr<InstallEntryList> GetEnabledInstallEntries() const override {
        return without(inner_->GetEnabledInstallEntries());
    }
    std::shared_ptr<InstallEntryList> GetDisabledInstallEntries() const override {
        return without(inner_->GetDisabledInstallEntries());
    }
    std::shared_ptr<std::vector<std::wstring>> GetInstances(const std::wstring& id) const override {
        return inner_->GetInstances(id);
    }
    // Passed through unfiltered on purpose: the links still name the hidden entry, and this
    // disagreement with the two lists is the damage being simulated.
    std::shared_ptr<const DUHaveInfoList> GetInstallEntryDUHaveInfos(const ResolvedID& du) const override {
        return inner_->GetInstallEntryDUHaveInfos(du);
    }
    std::shared_ptr<std::vector<RevisionedID>> GetDUsForInstallEntry(const std::wstring& id) const override {
        return inner_->GetDUsForInstallEntry(id);
    }
    std::wstring GetDUFolder(const RevisionedID& du) const override { return inner_->GetDUFolder(du); }
    std::vector<std::wstring> GetInstalledProducts() const override { return inner_->GetInstalledProducts(); }

private:
    // Copies the entries that stay into a new list, so the list handed out by the inner state is
    // left as it was. An id that matches nothing simply keeps every entry.
    std::shared_ptr<InstallEntryList> without(const std::shared_ptr<InstallEntryList>& entries) const {
        auto kept = std::make_shared<InstallEntryList>();
        for (const auto& entry : *entries) {
            if (entry.id != hidden_) kept->push_back(entry);
        }
        return kept;
    }
    std::shared_ptr<IInstallState> inner_;
    std::wstring hidden_;
};

// The entry that holds the higher revision is the hidden one. The lookup must then fail and may
// not fall back to 1.2 of the entry that is still listed.
TEST_F(ManifestStateTest, RevisionHeldByAnEntryTheStateDoesNotListIsADamagedState) {
    const ResolvedID product(L"quenex.reports-4.0-core-nu");
    {
        const auto manifest = Manifest();
        const int first = AddEntry(*manifest, L"first", product.w_str(), 1);
        const int second = AddEntry(*manifest, L"second", product.w_str(), 1);
        manifest->AddDUHaveInfo({first, AddDU(*manifest, RevisionedID(product, L"1.2"))});
        manifest->AddDUHaveInfo({second, AddDU(*manifest, RevisionedID(product, L"1.3"))});
    }
    // Hiding second, the holder of 1.3, is what matters: the search arrives at this entry through
    // its DU link and then has to find it in the lists.
    const auto state = std::make_shared<StateWithoutEntry>(State(), L"second");
    // Created right before the call, so the message checked below comes from this lookup and not
    // from setting up the manifest.
    testsupport::LogCapture log;
    EXPECT_THROW(InstallStateUtil::GetInstallEntryProductRevisionedId(state, product, manager, false, false, L""),
                 InstallException);
    EXPECT_TRUE(log.contains("Could not find install entry: second"));
}

// Asking for the German product with both flags true adds an entry for it, modelled on the English
// one: same name and oem, its own language's DUs, and disabled.
TEST_F(ManifestStateTest, LanguageInstallEntryIsAddedDisabledWithItsLanguagesDUs) {
    const ResolvedID english(L"quenex.reports-4.0-en-nu");
    const ResolvedID german(L"quenex.reports-4.0-de-nu");
    {
        const auto manifest = Manifest();
        const int entry = AddEntry(*manifest, english.w_str(), english.w_str(), 1);
        manifest->AddDUHaveInfo({entry, AddDU(*manifest, RevisionedID(L"reports.server-4.0-en-nu,3"))});
        manifest->AddDUHaveInfo({entry, AddDU(*manifest, RevisionedID(english, L"1"))});
        // This German DU is in the manifest but linked to no entry. It is the one the new entry
        // must pick up.
        AddDU(*manifest, RevisionedID(L"reports.server-4.0-de-nu,3"));
    }
    const auto state = State();
    testsupport::LogCapture log;
    // The result is empty because no German product was installed when the call was made; the
    // entry it adds is a side effect and does not change the answer.
    EXPECT_TRUE(
        InstallStateUtil::GetInstallEntryProductRevisionedId(state, german, manager, true, true, L"C:\\root\\").IsEmpty());
    EXPECT_TRUE(log.contains("If we are here it means every data is inserted without any hiccup ."));

    const auto manifest = Manifest();
    // Read through a newly opened manifest, so the checks see what reached the file. No
    // transaction point may remain once the entry is in.
    EXPECT_TRUE(manifest->GetTransactionPointStack().empty());
    const auto rows = manifest->GetAllInstallEntries();
    const auto added = std::find_if(rows->begin(), rows->end(), [&](const auto& r) { return r.id == german.w_str(); });
    ASSERT_NE(added, rows->end());
    EXPECT_EQ(added->duid, german.w_str());
    EXPECT_EQ(added->name, L"Reports");
    EXPECT_EQ(added->oem, L"oem");
    // The -1 leaves the enabled column out of the filter, so the row is found by its key alone and
    // its flag can be checked.
    EXPECT_EQ(manifest->GetAllInstallEntryPrimes({added->pk, -1})->front().isEnabled, 0);
    const auto refs = manifest->GetInstallEntryDUHaveInfos({added->pk, -1});
    // Only one German DU was put into the manifest, so one link is expected and the two English
    // DUs must not be carried over. ASSERT is needed since front() follows.
    ASSERT_EQ(refs->size(), 1u);
    EXPECT_EQ(manifest->GetDUs({refs->front().dupk, L"", L"", L"", L"", L"", -1})->front().locale, L"de");
    // The backup file must be gone after a run that succeeded.
    EXPECT_FALSE(fs::exists(platform::toHostPath(L"C:\\root\\InstallData\\backup.sqlite")));
}

// The state comes from C:\root, but the install root passed in is C:\bare, which holds no
// manifest. The call must answer with an empty id and leave that folder as it found it, without
// even an InstallData folder.
TEST_F(ManifestStateTest, LanguageInstallEntryWithoutManifestCreatesNoFile) {
    fs::create_directories(platform::toHostPath(L"C:\\bare"));
    const auto state = CurrentInstallState::GetCurrentInstallState(
        SqliteManifest::GetSqliteManifest(PathUtil::GetManifestPath(L"C:\\root\\"),
                                          SqliteManifest::ManifestOpenType::OpenOrCreate, L""),
        L"C:\\root\\InstallData\\InstallCache\\");
    EXPECT_TRUE(InstallStateUtil::GetInstallEntryProductRevisionedId(state, ResolvedID(L"p-4.0-de-nu"), manager, true,
                                                                     true, L"C:\\bare\\")
                    .IsEmpty());
    EXPECT_FALSE(fs::exists(platform::toHostPath(L"C:\\bare\\InstallData")));
}

// One instance refers to DUs in every way the resolver tells apart: a locale wildcard, a plain
// ref, product refs, and refs that match nothing. The list of DUs is the pool that these are
// resolved against.
TEST(ResolveProductDURefsTest, WildcardsExpandOverTheProductsLocalesAndNeutralDUsServeEveryObjectModel) {
    // The ids mix letter case on purpose: Srv must match the ref srv-4.0-*, and the ref
    // COMMON-4.0-core must match common.
    const auto dus = std::make_shared<std::vector<RevisionedID>>(std::vector<RevisionedID>{
        RevisionedID(L"Srv-4.0-de-64,1"), RevisionedID(L"srv-4.0-fr-64,1"), RevisionedID(L"srv-4.0-fr-32,1"),
        RevisionedID(L"common-4.0-core-nu,1"), RevisionedID(L"common-4.0-core-nu,2"),
        RevisionedID(L"prod-4.0-core-32,5")});
    auto instance = std::make_shared<InstallModel::Instance>();
    instance->setId(L"main");
    const RefID wildcard(L"srv-4.0-*");
    const RefID common(L"COMMON-4.0-core");
    const RefID missing(L"gone-4.0-*");
    instance->setDeploymentUnitRefs({wildcard, common, missing});
    // The wildcard is registered for 64 only, so it expands to the de and fr DUs in 64 and leaves
    // srv-4.0-fr-32,1 out.
    instance->addDeploymentUnitRefObjectModel(wildcard, L"64", L"64");
    instance->addDeploymentUnitRefObjectModel(common, L"64", L"64");
    instance->addDeploymentUnitRefObjectModel(common, L"32", L"64");
    instance->addDeploymentUnitRefObjectModel(missing, L"64", L"64");
    const RefID product(L"prod-4.0-core");
    const RefID noProduct(L"none-4.0-core");
    instance->setProductDeploymentUnitRefs({product, noProduct});
    // prod exists only in 32. The first registration resolves to prod-4.0-core-32,5, and the
    // second, which asks for 64, finds no DU and logs an error.
    instance->addProductDeploymentUnitRefObjectModel(product, L"32", L"32");
    instance->addProductDeploymentUnitRefObjectModel(product, L"64", L"32");
    instance->addProductDeploymentUnitRefObjectModel(noProduct, L"32", L"32");
    const auto instances = std::make_shared<std::vector<std::shared_ptr<IInstance>>>(
        std::vector<std::shared_ptr<IInstance>>{instance});

    testsupport::LogCapture log;
    const auto resolved = InstallStateUtil::ResolveProductDURefs(dus, instances, L"patch1");
    std::vector<std::wstring> texts;
    for (const auto& id : *resolved) texts.push_back(id.w_str());
    // The last neutral revision in id order serves both object models of the common DU.
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"Srv-4.0-de-64,1", L"srv-4.0-fr-64,1", L"prod-4.0-core-32,5",
                                                L"common-4.0-core-nu,2"}));
    // One error each for the product ref that matches no DU, for prod in 64, and for the wildcard
    // gone-4.0-*. None of them stops the other refs from being resolved.
    EXPECT_EQ(log.errorCount(), 3);
    EXPECT_TRUE(log.contains("No DU found for product DU ref: none-4.0-core in install entry: patch1, instance: main"));
    EXPECT_TRUE(log.contains("Could not find revisioned du id for product DU ref.  Id: prod-4.0-core.  Object model: 64. "
                             "Install entry: patch1"));
    EXPECT_TRUE(log.contains("DU ref wildcard expansion does not match any DU in patch product.  Install entry: patch1Ref: gone-4.0-*"));
}

}  // namespace

// InstallCalculatorTest.cpp — install deltas between processed states computed from real
// manifests over generated revisions of a sample package: install, uninstall, upgrade,
// downgrade, modify, a language pack added, enabled and disabled, a repair, and the instance
// pairs that joined texts would confuse.
#include "LogCapture.h"
#include "ProcessedStateTestSupport.h"

#include "state/EnableAllFeatureInfoProvider.h"
#include "state/FeatureInfo.h"

#include <zavrel/core/state/FeatureUtil.h>
#include <zavrel/core/state/InstallCalculator.h>

#include <map>

using namespace processedtest;

namespace {

using Lines = std::vector<std::wstring>;

/// A frozen copy of an install state's answers, so that the manifest can be rewritten for the
/// next state while the first stays as it was read.
class SnapshotState final : public IInstallState {
public:
    explicit SnapshotState(const IInstallState& source)
        : enabled_(*source.GetEnabledInstallEntries()), disabled_(*source.GetDisabledInstallEntries()),
          products_(source.GetInstalledProducts()) {
        for (const auto* list : {&enabled_, &disabled_}) {
            for (const auto& entry : *list) {
                instances_[entry.id] = *source.GetInstances(entry.id);
                dus_[entry.id] = *source.GetDUsForInstallEntry(entry.id);
                for (const auto& du : dus_[entry.id]) {
                    folders_[du.w_str()] = source.GetDUFolder(du);
                    const auto have = source.GetInstallEntryDUHaveInfos(du.GetResolvedID());
                    haves_[du.GetResolvedID().w_str()] = *have;
                }
            }
        }
    }
    std::shared_ptr<InstallEntryList> GetEnabledInstallEntries() const override {
        return std::make_shared<InstallEntryList>(enabled_);
    }
    std::shared_ptr<InstallEntryList> GetDisabledInstallEntries() const override {
        return std::make_shared<InstallEntryList>(disabled_);
    }
    std::shared_ptr<std::vector<std::wstring>> GetInstances(const std::wstring& id) const override {
        const auto found = instances_.find(id);
        return std::make_shared<std::vector<std::wstring>>(found == instances_.end() ? Lines{} : found->second);
    }
    std::shared_ptr<const DUHaveInfoList> GetInstallEntryDUHaveInfos(const ResolvedID& du) const override {
        const auto found = haves_.find(du.w_str());
        return std::make_shared<const DUHaveInfoList>(found == haves_.end() ? DUHaveInfoList{} : found->second);
    }
    std::shared_ptr<std::vector<RevisionedID>> GetDUsForInstallEntry(const std::wstring& id) const override {
        const auto found = dus_.find(id);
        return std::make_shared<std::vector<RevisionedID>>(found == dus_.end() ? std::vector<RevisionedID>{}
                                                                               : found->second);
    }
    std::wstring GetDUFolder(const RevisionedID& du) const override {
        const auto found = folders_.find(du.w_str());
        return found == folders_.end() ? L"" : found->second;
    }
    std::vector<std::wstring> GetInstalledProducts() const override { return products_; }

private:
    InstallEntryList enabled_, disabled_;
    std::vector<std::wstring> products_;
    std::map<std::wstring, Lines> instances_;
    std::map<std::wstring, std::vector<RevisionedID>> dus_;
    std::map<std::wstring, std::wstring> folders_;
    std::map<std::wstring, DUHaveInfoList> haves_;
};

/// One delta written out as texts: DU ids, "instance|entry", entry ids, "entry|DU".
struct Expected {
    Lines install, uninstall, instancesAdd, instancesRemove, enabledAdd, enabledRemove, disabledAdd, disabledRemove,
        holdingsAdd, holdingsRemove, heldAdd, heldRemove;
};

Lines Ids(const RevisionedIDList& ids) {
    Lines lines;
    for (const auto& id : ids) lines.push_back(id.w_str());
    return lines;
}
Lines Pairs(const InstanceEntryPairList& pairs) {
    Lines lines;
    for (const auto& [instance, entry] : pairs) lines.push_back(instance + L"|" + entry);
    return lines;
}
Lines Entries(const InstallEntryList& entries) {
    Lines lines;
    for (const auto& entry : entries) lines.push_back(entry.id);
    return lines;
}
Lines Holdings(const InstallEntryDUPairList& holdings) {
    Lines lines;
    for (const auto& [entry, du] : holdings) lines.push_back(entry.id + L"|" + du.w_str());
    return lines;
}

void ExpectDelta(const IInstallDelta& delta, const Expected& expected) {
    EXPECT_EQ(Ids(*delta.GetDUsToInstall()), expected.install) << "DUs to install";
    EXPECT_EQ(Ids(*delta.GetDUsToUninstall()), expected.uninstall) << "DUs to uninstall";
    EXPECT_EQ(Pairs(*delta.GetInstancesToInstall()), expected.instancesAdd) << "instances to add";
    EXPECT_EQ(Pairs(*delta.GetInstancesToUninstall()), expected.instancesRemove) << "instances to remove";
    EXPECT_EQ(Entries(*delta.GetEnabledInstallEntriesToAdd()), expected.enabledAdd) << "enabled to add";
    EXPECT_EQ(Entries(*delta.GetEnabledInstallEntriesToRemove()), expected.enabledRemove) << "enabled to remove";
    EXPECT_EQ(Entries(*delta.GetDisabledInstallEntriesToAdd()), expected.disabledAdd) << "disabled to add";
    EXPECT_EQ(Entries(*delta.GetDisabledInstallEntriesToRemove()), expected.disabledRemove) << "disabled to remove";
    EXPECT_EQ(Holdings(*delta.GetInstallEntryDUsToAdd()), expected.holdingsAdd) << "holdings to add";
    EXPECT_EQ(Holdings(*delta.GetInstallEntryDUsToRemove()), expected.holdingsRemove) << "holdings to remove";
    EXPECT_EQ(Ids(*delta.GetEntryDUsToAdd()), expected.heldAdd) << "held DUs to add";
    EXPECT_EQ(Ids(*delta.GetEntryDUsToRemove()), expected.heldRemove) << "held DUs to remove";
}

const std::wstring kP = L"p-4.0-core-nu";
const std::wstring kFr = L"p-4.0-fr_fr-nu";

/// The sample package p at revisions 1 and 2 (a rises from 1 to 2, b comes with 2) and its
/// French language pack, whose DU localises a.
class DeltaTest : public ProcessedStateTest {
protected:
    void SetUp() override {
        WriteProduct(L"p-4.0-core-nu,1", {{"i.a", {{"a-4.0-core"}}}});
        WriteProduct(L"p-4.0-core-nu,2", {{"i.a", {{"a-4.0-core"}}}, {"i.b", {{"b-4.0-core"}}}});
        WriteProduct(L"p-4.0-fr_fr-nu,1", {{"i.fr", {{"a-4.0-fr_fr"}}}});
        WriteDU(L"a-4.0-core-64,1");
        WriteDU(L"a-4.0-core-64,2");
        WriteDU(L"b-4.0-core-64,2");
        WriteDU(L"a-4.0-fr_fr-64,2");
    }

    static Entry P1(Lines instances = {L"i.a"}) {
        return Entry(kP, kP, {L"p-4.0-core-nu,1", L"a-4.0-core-64,1"}, std::move(instances));
    }
    static Entry P2(Lines instances = {L"i.a", L"i.b"}) {
        return Entry(kP, kP, {L"p-4.0-core-nu,2", L"a-4.0-core-64,2", L"b-4.0-core-64,2"}, std::move(instances));
    }
    static Entry Fr(bool enabled) {
        Entry entry(kFr, kFr, {L"p-4.0-fr_fr-nu,1", L"a-4.0-fr_fr-64,2"}, enabled ? Lines{L"i.fr"} : Lines{});
        entry.installed = enabled;
        return entry;
    }

    /// The processed state of a manifest holding exactly these entries (disabled ones are
    /// those whose `installed` flag is clear).
    std::shared_ptr<IProcessedInstallState> StateOf(const std::vector<Entry>& entries) {
        Manifest()->Reset();
        AddEntries(entries);
        const auto manifest = Manifest();
        for (const auto& entry : entries) {
            if (entry.installed) continue;
            const auto rows = manifest->GetAllInstallEntries();
            for (const auto& row : *rows) {
                if (row.id != entry.id) continue;
                manifest->RemoveInstallEntryPrime({row.pk, 1});
                manifest->AddInstallEntryPrime({row.pk, 0});
            }
        }
        const auto frozen = std::make_shared<SnapshotState>(*State());
        return GetProcessedInstallState(frozen, manager, false, NoFinalizationCache, L"");
    }
};

TEST_F(DeltaTest, ScenariosBetweenTwoManifests) {
    struct Case {
        const char* name;
        std::vector<Entry> current, target;
        Expected expected;
    };
    const std::wstring p1 = L"p-4.0-core-nu,1", p2 = L"p-4.0-core-nu,2", a1 = L"a-4.0-core-64,1",
                       a2 = L"a-4.0-core-64,2", b2 = L"b-4.0-core-64,2", fr = L"p-4.0-fr_fr-nu,1",
                       afr = L"a-4.0-fr_fr-64,2";
    const Case cases[] = {
        {"install", {}, {P1()},
         {{a1, p1}, {}, {L"i.a|" + kP}, {}, {kP}, {}, {}, {}, {kP + L"|" + a1, kP + L"|" + p1}, {}, {a1, p1}, {}}},
        {"uninstall", {P1()}, {},
         {{}, {a1, p1}, {}, {L"i.a|" + kP}, {}, {kP}, {}, {}, {}, {kP + L"|" + a1, kP + L"|" + p1}, {}, {a1, p1}}},
        {"identical states", {P1()}, {P1()}, {}},
        {"upgrade: a rises, b comes, the product DU moves",
         {P1()},
         {P2()},
         {{a2, b2, p2}, {a1, p1}, {L"i.b|" + kP}, {}, {}, {}, {}, {},
          {kP + L"|" + a2, kP + L"|" + b2, kP + L"|" + p2}, {kP + L"|" + a1, kP + L"|" + p1}, {a2, b2, p2},
          {a1, p1}}},
        {"downgrade",
         {P2()},
         {P1()},
         {{a1, p1}, {a2, b2, p2}, {}, {L"i.b|" + kP}, {}, {}, {}, {},
          {kP + L"|" + a1, kP + L"|" + p1}, {kP + L"|" + a2, kP + L"|" + b2, kP + L"|" + p2}, {a1, p1},
          {a2, b2, p2}}},
        {"modify: an instance removed takes its DU out, though the entry still holds it",
         {P2()},
         {P2({L"i.a"})},
         {{}, {b2}, {}, {L"i.b|" + kP}, {}, {}, {}, {}, {}, {}, {}, {}}},
        {"language pack added enabled",
         {P1()},
         {P1(), Fr(true)},
         {{afr, fr}, {}, {L"i.fr|" + kFr}, {}, {kFr}, {}, {}, {}, {kFr + L"|" + afr, kFr + L"|" + fr}, {}, {afr, fr},
          {}}},
        {"language pack disabled: its DUs stay held, its instance goes",
         {P1(), Fr(true)},
         {P1(), Fr(false)},
         {{}, {afr, fr}, {}, {L"i.fr|" + kFr}, {}, {kFr}, {kFr}, {}, {}, {}, {}, {}}},
        {"language pack enabled",
         {P1(), Fr(false)},
         {P1(), Fr(true)},
         {{afr, fr}, {}, {L"i.fr|" + kFr}, {}, {kFr}, {}, {}, {kFr}, {}, {}, {}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto current = StateOf(c.current);
        const auto target = StateOf(c.target);
        ASSERT_NE(current, nullptr);
        ASSERT_NE(target, nullptr);
        ExpectDelta(*InstallCalculator::CalculateDelta(current, target, std::make_shared<std::set<RevisionedID>>(),
                                                       false),
                    c.expected);
    }
}

TEST_F(DeltaTest, ReinstalledDUsStandInBothListsOnce) {
    const auto current = StateOf({P1()});
    const auto target = StateOf({P2()});
    const auto reinstall = std::make_shared<std::set<RevisionedID>>(
        std::set<RevisionedID>{RevisionedID(L"a-4.0-core-64,2"), RevisionedID(L"p-4.0-core-nu,2")});
    testsupport::LogCapture log(root.path());
    const auto delta = InstallCalculator::CalculateDelta(current, target, reinstall, true);
    EXPECT_EQ(Ids(*delta->GetDUsToInstall()), (Lines{L"a-4.0-core-64,2", L"b-4.0-core-64,2", L"p-4.0-core-nu,2"}));
    EXPECT_EQ(Ids(*delta->GetDUsToUninstall()),
              (Lines{L"a-4.0-core-64,1", L"a-4.0-core-64,2", L"p-4.0-core-nu,1", L"p-4.0-core-nu,2"}));
    EXPECT_TRUE(log.contains("Calculating changes need to reach target install state..."));
    EXPECT_TRUE(log.contains("Current state ids: "));
    EXPECT_TRUE(log.contains("Returned from new calculator: DUs to Uninstall:"));
    EXPECT_TRUE(log.contains("  b-4.0-core-64,2"));
}

// Joined, (ab, c) and (a, bc) are the same text; as pairs they are two instances.
TEST_F(DeltaTest, InstancesWhoseTextsJoinAlikeStayApart) {
    WriteProduct(L"q-4.0-core-nu,1", {{"ab", {}}});
    WriteProduct(L"r-4.0-core-nu,1", {{"a", {}}});
    const Entry c(L"c", L"q-4.0-core-nu", {L"q-4.0-core-nu,1"}, {L"ab"});
    const Entry bc(L"bc", L"r-4.0-core-nu", {L"r-4.0-core-nu,1"}, {L"a"});
    const auto current = StateOf({c});
    const auto target = StateOf({c, bc});
    const auto delta =
        InstallCalculator::CalculateStateDelta(current, target, false);
    EXPECT_EQ(Pairs(*delta->GetInstancesToInstall()), (Lines{L"a|bc"}));
    EXPECT_TRUE(delta->GetInstancesToUninstall()->empty());
    EXPECT_EQ(Pairs(*InstallCalculator::GetQualifiedInstanceIds(*target)), (Lines{L"ab|c", L"a|bc"}));
}

// A repaired feature reinstalls the DUs that both states hold at one revision, and the product
// DU brings its installed language-pack variant along.
TEST_F(DeltaTest, RepairReinstallsTheFeatureDUsAndTheirLanguagePackVariants) {
    const auto state = StateOf({P2(), Fr(true)});
    const auto product = manager->GetProductModel(FolderOf(L"p-4.0-core-nu,2"));
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(*InstallCalculator::GetInstalledLangPackLocales(*state, RevisionedID(L"p-4.0-core-nu,2").GetVersionedID()),
              (std::set<std::wstring>{L"fr_fr"}));
    const auto dus = InstallCalculator::CollectFeatureDUs({L"F.I.A"}, *state, *product);
    EXPECT_EQ(Ids(RevisionedIDList(dus->begin(), dus->end())), (Lines{L"a-4.0-core-64,2"}));

    const auto tree = FeatureInfo::CreateFeatureInfoTree(
        product->getRootFeature(), std::make_shared<const std::set<std::wstring>>(std::set<std::wstring>{L"root", L"f.i.a", L"f.i.b"}),
        std::make_shared<EnableAllFeatureInfoProvider>(), false, false);
    FeatureUtil::FindFeature(tree, L"f.i.a")->SetInstallingState(InstallingState::Repair);
    const auto delta = InstallCalculator::GetInstallDelta(state, state, tree, false, product);
    const Lines reinstalled{L"a-4.0-core-64,2", L"a-4.0-fr_fr-64,2"};
    EXPECT_EQ(Ids(*delta->GetDUsToInstall()), reinstalled);
    EXPECT_EQ(Ids(*delta->GetDUsToUninstall()), reinstalled);
    EXPECT_TRUE(delta->GetInstancesToInstall()->empty());

    FeatureUtil::FindFeature(tree, L"f.i.a")->SetInstallingState(InstallingState::NoChange);
    EXPECT_TRUE(InstallCalculator::GetInstallDelta(state, state, tree, false, product)->GetDUsToInstall()->empty());
}

}  // namespace

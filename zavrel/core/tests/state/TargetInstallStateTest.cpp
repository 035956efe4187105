// TargetInstallStateTest.cpp — target install states of the sample package built from a package
// folder over current states read from real manifests (install, uninstall, repair, upgrade,
// modify, language packs added, enabled and disabled), the processed target and its delta, the
// migration states on their own, and the package faults that end the run in order.
#include "DeltaTestSupport.h"
#include "LogCapture.h"

#include "state/EnableAllFeatureInfoProvider.h"
#include "state/FeatureInfo.h"

#include <zavrel/core/state/FeatureStatesFromDelta.h>
#include <zavrel/core/state/FeatureUtil.h>
#include <zavrel/core/state/InstallCalculator.h>
#include <zavrel/core/state/TargetInstallStateCalculator.h>
#include <zavrel/core/transaction/InstallStateMigrator.h>

using namespace deltatest;

namespace {

// The trailing backslash matters because folders are appended by plain concatenation. Core DUs lie
// in dunit below it, those of a language pack in langs, then the locale, then dunit.
const std::wstring kPkg = L"C:\\pkg\\";

/// Entry id -> "instance,instance" for every entry, enabled ones marked "+", disabled "-".
Lines Describe(const IInstallState& state) {
    Lines lines;
    // The result gets a name because a range-for over a dereferenced temporary would not keep that
    // temporary alive during the loop. Nothing is sorted here, so the tests also see the order in
    // which the state lists its entries.
    const auto enabled = state.GetEnabledInstallEntries();
    for (const auto& entry : *enabled) {
        std::wstring line = L"+" + entry.id + L":";
        const auto instances = state.GetInstances(entry.id);
        for (const auto& instance : *instances) line += L" " + instance;
        lines.push_back(line);
    }
    const auto disabled = state.GetDisabledInstallEntries();
    for (const auto& entry : *disabled) lines.push_back(L"-" + entry.id);
    return lines;
}

/// The package folder of p at revision 2 with its French language pack.
class TargetStateTest : public DeltaTest {
protected:
    // The base set-up must run first, since the seeds copied here are read from folders that have
    // to exist by then. Those folders are per revision and the package's are not, so the package
    // offers one revision of each DU: p, a and b at 2, the French product at 1 and its a at 2.
    void SetUp() override {
        DeltaTest::SetUp();
        CopySeed(FolderOf(L"p-4.0-core-nu,2"), L"product.seed.xml", kPkg + L"dunit\\p-4.0-core-nu\\");
        CopySeed(FolderOf(L"a-4.0-core-64,2"), L"seed.xml", kPkg + L"dunit\\a-4.0-core-64\\");
        CopySeed(FolderOf(L"b-4.0-core-64,2"), L"seed.xml", kPkg + L"dunit\\b-4.0-core-64\\");
        CopySeed(FolderOf(L"p-4.0-fr_fr-nu,1"), L"product.seed.xml", kPkg + L"langs\\fr_fr\\dunit\\p-4.0-fr_fr-nu\\");
        CopySeed(FolderOf(L"a-4.0-fr_fr-64,2"), L"seed.xml", kPkg + L"langs\\fr_fr\\dunit\\a-4.0-fr_fr-64\\");
        // Loaded only after the copies are in place. A failed ASSERT in SetUp makes GoogleTest
        // skip the test body, so the tests can use the product without checking it again.
        product = manager->GetProductModel(kPkg + L"dunit\\p-4.0-core-nu\\");
        ASSERT_NE(product, nullptr);
    }

    static void CopySeed(const std::wstring& from, const wchar_t* name, const std::wstring& to) {
        testsupport::writeFile(platform::toHostPath(to) / name,
                               testsupport::readFile(platform::toHostPath(from) / name));
    }

    /// The run's tree: `installed` features installed, then each (feature, state) set in order.
    std::shared_ptr<IFeatureInfo> Tree(std::set<std::wstring> installed,
                                       std::vector<std::pair<std::wstring, InstallingState>> settings) {
        // The installed set describes what is there before the run; the settings applied below
        // describe what the run asks for.
        const auto tree = FeatureInfo::CreateFeatureInfoTree(
            product->getRootFeature(), std::make_shared<const std::set<std::wstring>>(std::move(installed)),
            std::make_shared<EnableAllFeatureInfoProvider>(), false, false);
        // The result of FindFeature is used unchecked, so each id in the settings must name a
        // feature of p.
        for (const auto& [id, state] : settings) FeatureUtil::FindFeature(tree, id)->SetInstallingState(state);
        return tree;
    }

    std::shared_ptr<IInstallState> Target(const std::shared_ptr<IInstallState>& current,
                                          const std::shared_ptr<IFeatureInfo>& tree,
                                          std::shared_ptr<const std::set<std::wstring>> langPacks) {
        return TargetInstallStateCalculator::CalculateTargetInstallState(
            current, product, kPkg + L"dunit\\", tree, kPkg, langPacks, manager);
    }

    // This is p at revision 2 as read from the package. Tests about the install cache load their
    // own model through FolderOf instead.
    std::shared_ptr<InstallModel::IProduct> product;
};

using LangPacks = std::shared_ptr<const std::set<std::wstring>>;
// The installed set for a machine that holds p complete; cases that start with only i.a list root
// and f.i.a themselves.
const std::set<std::wstring> kAll{L"root", L"f.i.a", L"f.i.b"};

TEST_F(TargetStateTest, RunsFromTheRootFeaturesInstallingState) {
    // A null selection is not an empty one. In the cases below null leaves the French pack out of
    // the target altogether, while an empty set records it as disabled, or disables it where it
    // was enabled.
    const LangPacks none;
    const auto french = std::make_shared<const std::set<std::wstring>>(std::set<std::wstring>{L"fr_fr"});
    const auto noLangPacks = std::make_shared<const std::set<std::wstring>>();
    struct Case {
        const char* name;
        std::vector<Entry> current;
        std::set<std::wstring> installed;
        std::vector<std::pair<std::wstring, InstallingState>> settings;
        LangPacks langPacks;
        Lines state;     ///< Describe() of the target
        Lines install;   ///< DUs to install in the delta, in DU id order
        Lines uninstall; ///< DUs to uninstall
    };
    // The delta works on DU revisions. From p,1 with a to p,2 with a and b, a and p change
    // revision, so a,1 and p,1 go and a,2, b,2 and p,2 come. Taking b out of p,2 leaves a,2 and
    // p,2 on both sides, so b,2 alone is uninstalled.
    const Case cases[] = {
        {"install with the French pack",
         {}, {}, {{L"root", InstallingState::Install}}, french,
         {L"+" + kP + L": i.a i.b", L"+" + kFr + L": i.fr"},
         {L"a-4.0-core-64,2", L"b-4.0-core-64,2", L"p-4.0-core-nu,2", L"a-4.0-fr_fr-64,2", L"p-4.0-fr_fr-nu,1"}, {}},
        {"not installed and nothing asked: installed; an empty selection adds the pack disabled",
         {}, {}, {{L"f.i.a", InstallingState::Install}}, noLangPacks,
         {L"+" + kP + L": i.a", L"-" + kFr},
         {L"a-4.0-core-64,2", L"p-4.0-core-nu,2"}, {}},
        {"uninstall takes the language pack along and ignores the selection",
         {P2(), Fr(true)}, kAll, {{L"root", InstallingState::Uninstall}}, french,
         {}, {},
         {L"a-4.0-core-64,2", L"b-4.0-core-64,2", L"p-4.0-core-nu,2", L"a-4.0-fr_fr-64,2", L"p-4.0-fr_fr-nu,1"}},
        {"repair keeps the current state",
         {P2()}, kAll, {{L"root", InstallingState::Repair}}, french,
         {L"+" + kP + L": i.a i.b"}, {}, {}},
        {"upgrade from revision 1",
         {P1()}, {L"root", L"f.i.a"}, {{L"f.i.b", InstallingState::Install}}, none,
         {L"+" + kP + L": i.a i.b"},
         {L"a-4.0-core-64,2", L"b-4.0-core-64,2", L"p-4.0-core-nu,2"}, {L"a-4.0-core-64,1", L"p-4.0-core-nu,1"}},
        {"upgrade from revision 1 with the root set to install: the product is replaced, not added twice",
         {P1()}, {L"root", L"f.i.a"}, {{L"root", InstallingState::Install}}, none,
         {L"+" + kP + L": i.a i.b"},
         {L"a-4.0-core-64,2", L"b-4.0-core-64,2", L"p-4.0-core-nu,2"}, {L"a-4.0-core-64,1", L"p-4.0-core-nu,1"}},
        {"the installed revision with the root set to install: its features, nothing added twice",
         {P2()}, kAll, {{L"root", InstallingState::Install}}, none,
         {L"+" + kP + L": i.a i.b"}, {}, {}},
        {"modify: b removed",
         {P2()}, kAll, {{L"f.i.b", InstallingState::Uninstall}}, none,
         {L"+" + kP + L": i.a"}, {}, {L"b-4.0-core-64,2"}},
        {"modify: the French pack disabled by an empty selection",
         {P2(), Fr(true)}, kAll, {}, noLangPacks,
         {L"+" + kP + L": i.a i.b", L"-" + kFr}, {}, {L"a-4.0-fr_fr-64,2", L"p-4.0-fr_fr-nu,1"}},
        {"modify: the French pack enabled again",
         {P2(), Fr(false)}, kAll, {}, french,
         {L"+" + kP + L": i.a i.b", L"+" + kFr + L": i.fr"}, {L"a-4.0-fr_fr-64,2", L"p-4.0-fr_fr-nu,1"}, {}},
        {"modify: the same language packs change nothing",
         {P2(), Fr(true)}, kAll, {}, french,
         {L"+" + kP + L": i.a i.b", L"+" + kFr + L": i.fr"}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto current = CurrentOf(c.current);
        const auto target = Target(current, Tree(c.installed, c.settings), c.langPacks);
        // The target is dereferenced next, so a null one has to stop here; ASSERT leaves the whole
        // test, and the remaining cases are not run.
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(Describe(*target), c.state);
        // The described entries do not tell the whole story: a disabled French pack is still an
        // entry of the target, yet its DUs must show up as uninstalled. The delta between the two
        // processed states checks that.
        const auto delta = InstallCalculator::CalculateStateDelta(Processed(current), Processed(target), false);
        EXPECT_EQ(Ids(*delta->GetDUsToInstall()), c.install);
        EXPECT_EQ(Ids(*delta->GetDUsToUninstall()), c.uninstall);
    }
}

TEST_F(TargetStateTest, LanguagePackSelectionIsExactText) {
    testsupport::LogCapture log(root.path());
    const auto upper = std::make_shared<const std::set<std::wstring>>(std::set<std::wstring>{L"FR_FR"});
    // The package's locale is fr_fr, so FR_FR selects nothing. The French pack ends up as it would
    // with an empty selection, added but disabled, and the install itself still succeeds.
    const auto target = Target(CurrentOf({}), Tree({}, {{L"root", InstallingState::Install}}), upper);
    EXPECT_EQ(Describe(*target), (Lines{L"+" + kP + L": i.a i.b", L"-" + kFr}));
    EXPECT_TRUE(log.contains("Skipping lang pack product locale: fr_fr while building target install state"));
}

TEST_F(TargetStateTest, InstanceKeyFollowsTheSelection) {
    // Each call builds a new tree, so equal keys come from equal content and not from a shared
    // tree object.
    const auto key = [&](std::vector<std::pair<std::wstring, InstallingState>> settings) {
        return TargetInstallStateCalculator::GetInstanceKey(Tree(kAll, std::move(settings)));
    };
    EXPECT_EQ(key({}), key({}));
    // Features set to repair are named after the "@@@", so without any the separator ends the key.
    // An uninstalled feature changes the key as well, as the next check shows.
    EXPECT_TRUE(key({}).ends_with(L"@@@"));
    EXPECT_NE(key({}), key({{L"f.i.b", InstallingState::Uninstall}}));
    EXPECT_TRUE(key({{L"f.i.a", InstallingState::Repair}}).ends_with(L"@@@f.i.a"));
}

// A selected locale that neither the state nor the package has a language pack for comes from the
// user, not from the program: the run ends in order instead of in an assertion.
TEST_F(TargetStateTest, ASelectedLanguagePackNobodyHasEndsTheRunInOrder) {
    testsupport::LogCapture log(root.path());
    const auto german = std::make_shared<const std::set<std::wstring>>(std::set<std::wstring>{L"de_de"});
    // The id looked for is p's own with the selected locale in place of core, hence p-4.0-de_de-nu
    // in the log. No feature is changed here, so the language selection alone leads to the
    // failure.
    EXPECT_THROW(Target(CurrentOf({P2()}), Tree(kAll, {}), german), InstallStateMigrationException);
    EXPECT_TRUE(log.contains("No product model found for language pack: p-4.0-de_de-nu"));
}

// The product with every feature selected, over a machine that holds it at a lower revision
// (an upgrade) or at the package's (a modify): the installed product is replaced or changed.
TEST_F(TargetStateTest, EveryFeatureSelectedOverAnInstalledProduct) {
    struct Case {
        const char* name;
        std::vector<Entry> current;
        Lines uninstall;
    };
    // The target holds a and p at revision 2. Over revision 1 the older a,1 and p,1 must go; over
    // revision 2 the DUs are shared with the target and nothing is uninstalled.
    const Case cases[] = {
        {"installed at revision 1", {P1()}, {L"a-4.0-core-64,1", L"p-4.0-core-nu,1"}},
        {"installed at revision 2", {P2()}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto current = CurrentOf(c.current);
        // This way in takes neither a feature tree nor a language selection. Both rows must give
        // the same single entry, without even a disabled French pack beside it.
        const auto target = FeatureUtil::CalculateTargetInstallState(product, current, kPkg, manager, false);
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(Describe(*target), (Lines{L"+" + kP + L": i.a i.b"}));
        const auto delta = InstallCalculator::CalculateStateDelta(Processed(current), Processed(target), false);
        EXPECT_EQ(Ids(*delta->GetDUsToUninstall()), c.uninstall);
    }
}

// The package, not the program, is at fault: the run ends in order and the state is unchanged.
TEST_F(TargetStateTest, PackageFaultsEndTheRunInOrder) {
    const auto current = CurrentOf({P2()});
    const Lines before = Describe(*current);
    struct Case {
        const char* name;
        // Stored as a callable so that the fault is raised inside EXPECT_THROW and not while the
        // table is being built.
        std::function<void()> call;
        const char* message;
    };
    // The first row adds p,2 to a state that already has it enabled at that revision. In the
    // second, i.a and I.A count as one instance id, and the message names the later one, I.A, as
    // the duplicate.
    const Case cases[] = {
        {"a product already in the state",
         [&] { InstallStateMigrator::AddProduct(current, product, {L"i.a"}, kPkg + L"dunit\\", manager); },
         "Product already in install state."},
        {"two instance ids alike but for case",
         [&] { InstallStateMigrator::AddProduct(CurrentOf({}), product, {L"i.a", L"I.A"}, kPkg + L"dunit\\", manager); },
         "Duplicate instance id: I.A.  Product: p-4.0-core-nu,2"},
        {"a disabled product added twice",
         [&] {
             // This first call has to succeed. It returns a new state and leaves its source alone,
             // so the duplicate arises only because the second call adds to the returned state.
             const auto once = InstallStateMigrator::AddDisabledProduct(CurrentOf({}), product, kPkg + L"dunit\\", manager);
             InstallStateMigrator::AddDisabledProduct(once, product, kPkg + L"dunit\\", manager);
         },
         "Disabled product already in install state."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture log(root.path());
        EXPECT_THROW(c.call(), InstallStateMigrationException);
        // All the rows expect the same exception type, so the logged message is what tells the
        // intended fault from another one.
        EXPECT_TRUE(log.contains(c.message));
    }
    EXPECT_EQ(Describe(*CurrentOf({P2()})), before);
}

TEST_F(TargetStateTest, MigrationStatesStackAndFilter) {
    const auto current = CurrentOf({P1(), Fr(true)});
    // The removal is a new state over the old one: current is used again further down and still
    // holds both of its entries.
    const auto removed = InstallStateMigrator::RemoveProduct(current, ResolvedID(kP), manager);
    EXPECT_TRUE(Describe(*removed).empty()) << "the core product takes its language pack along";
    EXPECT_TRUE(removed->GetInstallEntryDUHaveInfos(ResolvedID(L"a-4.0-core-64"))->empty());
    // Removal is not symmetrical: taking away the language pack leaves the core product with its
    // instance, while taking away the core product removes both.
    EXPECT_EQ(Describe(*InstallStateMigrator::RemoveProduct(current, ResolvedID(kFr), manager)),
              (Lines{L"+" + kP + L": i.a"}));

    // Revision 2 goes on top of the state from which revision 1 was removed. The layers below
    // still know a,1, so the single a,2 checked next shows that a removed entry's DUs do not come
    // through again.
    const auto added = InstallStateMigrator::AddProduct(removed, product, {L"i.b"}, kPkg + L"dunit\\", manager);
    EXPECT_EQ(Describe(*added), (Lines{L"+" + kP + L": i.b"}));
    const auto have = added->GetInstallEntryDUHaveInfos(ResolvedID(L"a-4.0-core-64"));
    ASSERT_EQ(have->size(), 1u);
    // Each item pairs the id of the holding entry with the DU revision it holds, and second is
    // that revision.
    EXPECT_EQ(have->front().second.w_str(), L"a-4.0-core-64,2");
    EXPECT_EQ(Ids(*added->GetDUsForInstallEntry(kP)),
              (Lines{L"a-4.0-core-64,2", L"b-4.0-core-64,2", L"p-4.0-core-nu,2"}));
    // In a package the DU's folder ends with its id and has no revision part, unlike the cache
    // layout checked for the moved state below.
    EXPECT_EQ(added->GetDUFolder(RevisionedID(L"b-4.0-core-64,2")), kPkg + L"dunit\\b-4.0-core-64\\");

    // Filtering keeps the named entry with its instances and hides the rest; asking for the DUs of
    // a hidden entry gives an empty list, not a null one.
    const auto filtered = InstallStateMigrator::FilterToInstallEntry(current, kFr);
    EXPECT_EQ(Describe(*filtered), (Lines{L"+" + kFr + L": i.fr"}));
    EXPECT_TRUE(filtered->GetDUsForInstallEntry(kP)->empty());

    // The new path is the given root, the DU id without its revision, then the revision as a
    // folder of its own, so a,1 lands in a-4.0-core-64\1. A DU the source does not know yields
    // empty text and no made-up path.
    const auto moved = InstallStateMigrator::MigrateDUFolders(current, L"C:\\elsewhere\\");
    EXPECT_EQ(moved->GetDUFolder(RevisionedID(L"a-4.0-core-64,1")), L"C:\\elsewhere\\a-4.0-core-64\\1\\");
    EXPECT_EQ(moved->GetDUFolder(RevisionedID(L"z-4.0-core-64,1")), L"") << "unknown to the source";
}

// From the install cache, which also holds p's older revision and the language pack's DUs, the
// entry brings only the revisions of its own DU list, each in its revision folder; what the
// entry held while disabled is held once, not again.
TEST_F(TargetStateTest, AnEntryFromTheInstallCacheBringsOnlyItsOwnDUs) {
    // The state holds p at the very revision to be added, but disabled and without instances. That
    // is no duplicate: the enabled entry takes the place of the disabled one, and the DU list is
    // already known from the state.
    Entry disabled = P2({});
    disabled.installed = false;
    const auto current = CurrentOf({disabled, Fr(true)});
    const auto product2 = manager->GetProductModel(FolderOf(L"p-4.0-core-nu,2"));
    ASSERT_NE(product2, nullptr);

    testsupport::LogCapture log(root.path());
    const auto added = InstallStateMigrator::AddProduct(current, product2, {L"i.a", L"i.b"}, kCache, manager);
    EXPECT_FALSE(log.contains("GetIEDURevMapAndDUFolders is using the install cache"));
    // The French pack comes first although p was handed to CurrentOf before it, because the added
    // entry is listed after those the source state still supplies.
    EXPECT_EQ(Describe(*added), (Lines{L"+" + kFr + L": i.fr", L"+" + kP + L": i.a i.b"}));
    EXPECT_EQ(Ids(*added->GetDUsForInstallEntry(kP)),
              (Lines{L"a-4.0-core-64,2", L"b-4.0-core-64,2", L"p-4.0-core-nu,2"}));
    struct Held {
        const wchar_t* du;
        Lines revisions;
    } held[] = {
        {L"a-4.0-core-64", {L"a-4.0-core-64,2"}},  // not revision 1, which the cache holds too
        {L"b-4.0-core-64", {L"b-4.0-core-64,2"}},
        {L"a-4.0-fr_fr-64", {L"a-4.0-fr_fr-64,2"}},  // the language pack's own, not p's
    };
    for (const auto& h : held) {
        SCOPED_TRACE(std::string(h.du, h.du + wcslen(h.du)));
        Lines revisions;
        // The have-infos are gathered over the entries of the state, so a DU held through both the
        // old disabled entry and the new enabled one would appear twice here.
        const auto haves = added->GetInstallEntryDUHaveInfos(ResolvedID(h.du));
        for (const auto& have : *haves) revisions.push_back(have.second.w_str());
        EXPECT_EQ(revisions, h.revisions);
    }
    for (const auto& du : {L"a-4.0-core-64,2", L"b-4.0-core-64,2", L"p-4.0-core-nu,2"}) {
        SCOPED_TRACE(std::string(du, du + wcslen(du)));
        // The folder must match the exact revision in the entry's list, since the cache keeps each
        // revision of a DU in its own folder.
        EXPECT_EQ(added->GetDUFolder(RevisionedID(du)), FolderOf(du));
    }
}

// A revision of the entry's own list that the cache lacks ends the run in order.
TEST_F(TargetStateTest, AnOwnDURevisionMissingFromTheCacheIsRefused) {
    Entry disabled = P2({});
    disabled.installed = false;
    const auto current = CurrentOf({disabled});
    const auto product2 = manager->GetProductModel(FolderOf(L"p-4.0-core-nu,2"));
    ASSERT_NE(product2, nullptr);
    // Deleted only after the state and the product model have been read from a complete cache, so
    // the refusal below comes from adding the product and not from loading it.
    std::filesystem::remove_all(platform::toHostPath(FolderOf(L"b-4.0-core-64,2")));

    testsupport::LogCapture log(root.path());
    // Only i.a is asked for, yet the missing b,2 is enough to refuse: the entry's whole DU list is
    // looked up, whichever instances are selected.
    EXPECT_THROW((void)InstallStateMigrator::AddProduct(current, product2, {L"i.a"}, kCache, manager),
                 InstallStateMigrationException);
    // The message names the revision folder, because the entry's own list fixes the revision.
    // Where a revision still has to be searched for, the message names the DU's folder instead.
    EXPECT_TRUE(log.contains("No revisions found in cache for du: " +
                             PocoWrapper::toNarrow(FolderOf(L"b-4.0-core-64,2"))));
}

/// The DU id texts of a list, sorted.
Lines SortedIds(const std::vector<RevisionedID>& ids) {
    Lines lines;
    for (const auto& id : ids) lines.push_back(id.w_str());
    // Sorting hides the order in which the requirements were followed. The expected lists are
    // compared as they stand, so they have to be written in text order.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// An entry the state does not hold at the product's revision takes its DU list from its product
// seed: the product DU at the seed's revision (the cache holds p at 1 and 2), the DUs its
// instances reference, and what they require (every DU the setup core, b the neutral c, c a
// again), each at the highest revision cached (a at 2 over 1, c at 10 over 9); other products'
// cached DUs stay theirs.
TEST_F(TargetStateTest, AnEntryTheStateLacksTakesItsDUsFromItsProductSeed) {
    WriteDU(L"setup.core-4.0-core-nu,1");
    // The requirement gives no object model, and c is cached only as neutral, so the lookup must
    // not stop at the 64-bit form.
    WriteDU(L"b-4.0-core-64,2", {"c-4.0-core"});
    // As text "9" sorts after "10", so a text comparison would pick the wrong revision here. Only
    // c,10 requires a.
    WriteDU(L"c-4.0-core-nu,9");
    WriteDU(L"c-4.0-core-nu,10", {"a-4.0-core"});
    const Lines p2{L"a-4.0-core-64,2", L"b-4.0-core-64,2", L"c-4.0-core-nu,10", L"p-4.0-core-nu,2",
                   L"setup.core-4.0-core-nu,1"};
    struct Case {
        const char* name;
        std::vector<Entry> current;
        const wchar_t* product;  ///< the cached product seed
        bool enabled;
        Lines dus;  ///< the new entry's DUs
        const wchar_t* notHeld;  ///< a cached DU of another product
    };
    // A disabled p,1 without instances: its own list knows a,1, which must not find its way into
    // the entry made for p,2.
    Entry p1 = P1({});
    p1.installed = false;
    const Case cases[] = {
        {"a product new to the state", {}, L"p-4.0-core-nu,2", true, p2, L"a-4.0-fr_fr-64"},
        {"a disabled entry at an older revision takes the new seed's list, not its own",
         {p1}, L"p-4.0-core-nu,2", true, p2, L"a-4.0-fr_fr-64"},
        {"a language pack added disabled", {P2()}, L"p-4.0-fr_fr-nu,1", false,
         {L"a-4.0-fr_fr-64,2", L"p-4.0-fr_fr-nu,1", L"setup.core-4.0-core-nu,1"}, L"c-4.0-core-nu"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A manager remembers the folders it has read, so each case starts with a new one and
        // reads the seeds as they now are on disk.
        manager = std::make_shared<InstallModelManager>();
        const auto model = manager->GetProductModel(FolderOf(c.product));
        ASSERT_NE(model, nullptr);
        const auto current = CurrentOf(c.current);
        // The enabled rows select i.a alone and the disabled one selects nothing, yet b,2 and c,10
        // are expected for p,2. The list follows the product seed, not the selection.
        const auto added = c.enabled ? InstallStateMigrator::AddProduct(current, model, {L"i.a"}, kCache, manager)
                                     : InstallStateMigrator::AddDisabledProduct(current, model, kCache, manager);
        const std::wstring id = model->getId().GetResolvedID().w_str();
        EXPECT_EQ(SortedIds(*added->GetDUsForInstallEntry(id)), c.dus);
        for (const auto& du : c.dus) EXPECT_EQ(added->GetDUFolder(RevisionedID(du)), FolderOf(du));
        const auto haves = added->GetInstallEntryDUHaveInfos(ResolvedID(c.notHeld));
        // Compared by entry id, because another entry of the state may rightly hold that DU; only
        // the new entry must not.
        EXPECT_TRUE(std::none_of(haves->begin(), haves->end(), [&](const DUHaveInfo& h) { return h.first == id; }));
    }
}

// Where the entry's DU revisions cannot be found in the cache, the run ends in order.
TEST_F(TargetStateTest, AnEntryWhoseSeededDUsTheCacheLacksIsRefused) {
    // The path stops at the DU id, since in these cases no revision could be chosen to complete
    // it.
    const auto cached = [](const std::wstring& du) { return PocoWrapper::toNarrow(kCache + du + L"\\"); };
    struct Case {
        const char* name;
        // Changes made here stay on disk for the rows after it, so the order counts: the second
        // row writes b,2 anew after the first has removed its seed.
        std::function<void()> arrange;
        const wchar_t* product;
        std::string message;
    };
    // Every DU requires the setup core, so it is cached up front; without it the setup core might
    // be reported missing in place of the DU a row is about.
    WriteDU(L"setup.core-4.0-core-nu,1");
    // In the last row a-4.0-* fits more than one cached DU, as a exists for core and for fr_fr, so
    // no single folder can be chosen and the reference is refused.
    const Case cases[] = {
        {"a referenced DU whose cached folder holds no seeded revision",
         [] { std::filesystem::remove(platform::toHostPath(FolderOf(L"b-4.0-core-64,2")) / "seed.xml"); },
         L"p-4.0-core-nu,2", "No revisions found in cache for du: " + cached(L"b-4.0-core-64")},
        {"a required DU not cached", [] { WriteDU(L"b-4.0-core-64,2", {"c-4.0-core"}); }, L"p-4.0-core-nu,2",
         "No revisions found in cache for du: " + cached(L"c-4.0-core-64")},
        {"a wildcard locale", [] { WriteProduct(L"w-4.0-core-nu,1", {{"i.w", {{"a-4.0-*"}}, true}}); },
         L"w-4.0-core-nu,1",
         "DU ref wildcard cannot be resolved in the install cache.  Ref: a-4.0-*, instance: i.w, product: "
         "w-4.0-core-nu,1"},
    };
    const auto current = CurrentOf({});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cache has to be changed before the manager and the model are made, so that they meet
        // the faulty content.
        c.arrange();
        manager = std::make_shared<InstallModelManager>();
        const auto model = manager->GetProductModel(FolderOf(c.product));
        ASSERT_NE(model, nullptr);
        testsupport::LogCapture log(root.path());
        EXPECT_THROW((void)InstallStateMigrator::AddProduct(current, model, {}, kCache, manager),
                     InstallStateMigrationException);
        EXPECT_TRUE(log.contains(c.message)) << c.message;
        // A disabled entry needs its DU list too, so it fails just as the enabled one does and
        // does not put the fault off until it is enabled.
        EXPECT_THROW((void)InstallStateMigrator::AddDisabledProduct(current, model, kCache, manager),
                     InstallStateMigrationException);
    }
}

TEST(InstallCacheFolderTest, NormalisedAndWithoutRegardToCase) {
    struct Case {
        const wchar_t* folder;
        bool inCache;
    };
    // Slashes of either kind, doubled ones, a missing final one and folders below the cache are
    // accepted. InstallCacheOld shows that the match must end at a folder boundary: a plain prefix
    // test would take it for the cache.
    const Case cases[] = {
        {L"C:\\root\\InstallData\\InstallCache\\", true},
        {L"C:\\root\\installdata\\INSTALLCACHE", true},
        {L"C:/root//InstallData/InstallCache/a-4.0-core-64\\", true},
        {L"C:\\root\\InstallData\\InstallCacheOld\\", false},
        {L"C:\\pkg\\dunit\\", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder, c.folder + wcslen(c.folder)));
        EXPECT_EQ(InstallStateMigrator::IsInstallCacheFolder(c.folder), c.inCache);
    }
}

}  // namespace

namespace {

TEST_F(TargetStateTest, SetupCorePrimeDUOfAPackageAndOfTheCache) {
    // The revision, 7, stands in this text; the package folder's name does not carry one, so the
    // index can learn it only from the seed.
    const std::string seed =
        "<?xml version=\"1.0\"?>\n<duseed><deploymentUnit id=\"setup.core.prime-4.0-core-nu\" revision=\"7\" "
        "schemaVersion=\"4\" sizeInCache=\"1\"/><install/><uninstall/></duseed>\n";
    {
        // This has to run before the seed is written below, while the package still lacks the DU;
        // the block ends the capture before the successful call.
        testsupport::LogCapture log(root.path());
        EXPECT_THROW(FeatureUtil::CreateDUMapIndex(kPkg, manager), InstallStateMigrationException);
        EXPECT_TRUE(log.contains("No revisions found in installer for du: setup.core.prime-4.0-core-nu"));
    }
    testsupport::writeFile(platform::toHostPath(kPkg + L"dunit\\setup.core.prime-4.0-core-nu\\") / "seed.xml", seed);
    const auto [index, folder] = FeatureUtil::CreateDUMapIndex(kPkg, manager);
    EXPECT_EQ(folder, kPkg + L"dunit\\setup.core.prime-4.0-core-nu\\");
    EXPECT_TRUE(index->hasDU(RevisionedID(L"setup.core.prime-4.0-core-nu,7")));

    const std::wstring cached = kCache + L"setup.core.prime-4.0-core-nu\\";
    // Revision folder 3 exists and comes before 7 but has no seed.xml, so a lookup that trusted
    // folder names alone would answer 3.
    testsupport::writeFile(platform::toHostPath(cached + L"3\\") / "notes.txt", "no seed here");
    testsupport::writeFile(platform::toHostPath(cached + L"7\\") / "seed.xml", seed);
    EXPECT_EQ(InstallStateMigrator::GetSetupCorePrimeDUFolder(kCache), cached + L"7\\")
        << "the first revision folder that holds a seed";
}

}  // namespace

namespace {

// A patch entry holding a newer revision of the product DU describes the product only when one
// of the patch model's instances names that DU.
TEST_F(TargetStateTest, ProductModelOfAnEntryAndThePatchReferenceTest) {
    const auto patchSeed = [&](const std::string& ref) {
        const std::string seed =
            "<?xml version=\"1.0\"?>\n<productSeed><product id=\"pt-4.0-core-nu\" type=\"core\" revision=\"1\" "
            "defaultObjectModel=\"64\" schemaVersion=\"4\" productShortName=\"pt\" productType=\"patch\" "
            "installiverseId=\"p\" minimumZavrelVersion=\"4.0.0.0\"><feature id=\"root\"><feature id=\"f.fix\">"
            "<instance id=\"fix\" installType=\"patch\"><productDeploymentUnitRef ref=\"" + ref +
            "\" defaultObjectModel=\"nu\"/></instance></feature></feature></product><productSequence/>"
            "<productSequence/><productSequence/></productSeed>\n";
        testsupport::writeFile(platform::toHostPath(FolderOf(L"pt-4.0-core-nu,1")) / "product.seed.xml", seed);
        // The manager keeps what it has read from a folder, so a seed written there again is seen
        // only after the folder is forgotten.
        manager->ForgetFolder(FolderOf(L"pt-4.0-core-nu,1"));
        return manager->GetProductModel(FolderOf(L"pt-4.0-core-nu,1"));
    };
    const auto patch = patchSeed("p-4.0-core");
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(InstallStateMigrator::MakeProductInstallEntry(*patch).type, InstallEntryType::Patch);
    // False means that the patch names the DU: its instance refers to p-4.0-core with object model
    // nu, which together give p-4.0-core-nu.
    EXPECT_FALSE(InstallStateMigrator::IsDUOutsidePatchInstances(patch, ResolvedID(L"p-4.0-core-nu")));
    EXPECT_TRUE(InstallStateMigrator::IsDUOutsidePatchInstances(patch, ResolvedID(L"q-4.0-core-nu")));
    EXPECT_TRUE(InstallStateMigrator::IsDUOutsidePatchInstances(patch, ResolvedID(L"p-4.0-core-64")))
        << "a 64-bit DU is named only under the object models the instance lists";
    // The answer is false here too, although nothing names q, so false alone does not prove that a
    // patch refers to the DU.
    EXPECT_FALSE(InstallStateMigrator::IsDUOutsidePatchInstances(product, ResolvedID(L"q-4.0-core-nu")))
        << "a product without patch instances";

    const Entry patchEntry(L"pt-4.0-core-nu", L"pt-4.0-core-nu", {L"pt-4.0-core-nu,1", L"p-4.0-core-nu,2"}, {},
                           L"Patch");
    // The lookup can come back without a model, as it does for a state that has no entry for p;
    // "none" stands for that.
    const auto revisionFor = [&](const std::vector<Entry>& entries) {
        const auto model = InstallStateMigrator::GetProductModelForInstallEntry(*CurrentOf(entries), kP, manager);
        return model ? model->getId().w_str() : std::wstring(L"none");
    };
    EXPECT_EQ(revisionFor({P1()}), L"p-4.0-core-nu,1");
    // The entry of p holds p,1 and the patch entry holds p,2. The patch names p-4.0-core-nu in an
    // instance, so its newer revision counts and the model is that of p,2.
    EXPECT_EQ(revisionFor({P1(), patchEntry}), L"p-4.0-core-nu,2") << "the patch lifts the product's model";
    EXPECT_EQ(revisionFor({}), L"none");
}

}  // namespace

namespace {

TEST_F(TargetStateTest, InstancesFollowAChangedProductModel) {
    // Revision 3 drops i.a, keeps i.b and gains i.c, so one move from revision 2 shows an instance
    // pruned, one kept and one added.
    WriteProduct(L"p-4.0-core-nu,3", {{"i.b", {{"b-4.0-core"}}}, {"i.c", {{"b-4.0-core"}}}});
    const auto p1 = manager->GetProductModel(FolderOf(L"p-4.0-core-nu,1"));
    const auto p2 = manager->GetProductModel(FolderOf(L"p-4.0-core-nu,2"));
    const auto p3 = manager->GetProductModel(FolderOf(L"p-4.0-core-nu,3"));
    ASSERT_TRUE(p1 && p2 && p3);
    const auto instances = std::make_shared<std::vector<std::wstring>>(Lines{L"i.a", L"i.b"});

    // The shared pointers are compared, so the same list object must come back and not an equal
    // copy. p2 was loaded from the cache and product from the package, so what counts is the
    // revision and not the model object.
    EXPECT_EQ(InstallStateMigrator::GetInstancesAdjustedForNewInstallState(p2, product, instances,
                                                                           TargetInstallStateCalculator::SelectInstancesOfFeatureList),
              instances)
        << "the same revision: the very list";
    {
        testsupport::LogCapture log(root.path());
        std::wstring listed;
        const auto adjusted = InstallStateMigrator::GetInstancesAdjustedForNewInstallState(
            p2, p3, instances, [&](const std::shared_ptr<InstallModel::IProduct>& model, const std::wstring& list) {
                EXPECT_EQ(model, p3);
                listed = list;
                return Lines{L"i.b", L"i.c"};
            });
        EXPECT_EQ(*adjusted, (Lines{L"i.b", L"i.c"}));
        EXPECT_EQ(listed, L"f.i.b") << "the features of the kept instances";
        EXPECT_TRUE(log.contains("Instance i.a not existent in new state - pruning."));
        EXPECT_TRUE(log.contains("GetInstancesAdjustedForNewInstallState(): instance ids added: "));
        EXPECT_TRUE(log.contains("  i.c"));
    }
    // The real selection gives i.b alone for f.i.b: i.c belongs to p3 too, but not to the listed
    // feature.
    EXPECT_EQ(TargetInstallStateCalculator::SelectInstancesOfFeatureList(p3, L"f.i.b"), (Lines{L"i.b"}));

    // A patch entry lifted p to revision 2; removing the patch takes p back to revision 1,
    // which has no i.b.
    const Entry patchEntry(L"pt-4.0-core-nu", L"pt-4.0-core-nu", {L"p-4.0-core-nu,2"}, {}, L"Patch");
    const auto current = CurrentOf({P1({L"i.a", L"i.b"}), patchEntry});
    testsupport::LogCapture log(root.path());
    // Removing one entry can change another: p's own entry stays, but its model falls from
    // revision 2 to 1, so its instances are checked against revision 1 and i.b drops out.
    const auto removed = InstallStateMigrator::RemoveProduct(current, ResolvedID(L"pt-4.0-core-nu"), manager,
                                                             TargetInstallStateCalculator::SelectInstancesOfFeatureList);
    EXPECT_EQ(Describe(*removed), (Lines{L"+" + kP + L": i.a"}));
    EXPECT_TRUE(log.contains("Instance i.b not existent in new state - pruning."));
    EXPECT_EQ(Describe(*InstallStateMigrator::RemoveProduct(current, ResolvedID(L"pt-4.0-core-nu"), manager)),
              (Lines{L"+" + kP + L": i.a i.b"}))
        << "without a selection the list is not adjusted";
}

}  // namespace

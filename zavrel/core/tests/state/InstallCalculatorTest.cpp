// InstallCalculatorTest.cpp — install deltas between processed states computed from real
// manifests over generated revisions of a sample package: install, uninstall, upgrade,
// downgrade, modify, a language pack added, enabled and disabled, a repair, and the instance
// pairs that joined texts would confuse.
#include "LogCapture.h"
#include "DeltaTestSupport.h"

#include "state/EnableAllFeatureInfoProvider.h"
#include "state/FeatureInfo.h"

#include <zavrel/core/state/FeatureUtil.h>
#include <zavrel/core/state/InstallCalculator.h>

using namespace deltatest;

namespace {

// Computes deltas between a current and a target state, both built from lists of install entries,
// and compares the resulting lists with expected ones. A table first covers plain differences
// between states. The later tests add what a difference cannot show: DUs reinstalled on request,
// instances told apart as pairs, and repairs driven by a feature tree. The manifests and the
// manager come from the shared fixture, and states are built before a delta is asked for.
TEST_F(DeltaTest, ScenariosBetweenTwoManifests) {
    struct Case {
        const char* name;
        std::vector<Entry> current, target;
        // Filled by position, in pairs of added then removed: DUs, instances, enabled entries,
        // disabled entries, DUs per entry, DUs of all entries. Swapping two groups would still
        // compile, and an empty initializer expects twelve empty lists.
        Expected expected;
    };
    // The number after the comma is the revision. The language pack's product DU is at revision 1
    // while its a DU is at 2, so the two must not be assumed equal.
    const std::wstring p1 = L"p-4.0-core-nu,1", p2 = L"p-4.0-core-nu,2", a1 = L"a-4.0-core-64,1",
                       a2 = L"a-4.0-core-64,2", b2 = L"b-4.0-core-64,2", fr = L"p-4.0-fr_fr-nu,1",
                       afr = L"a-4.0-fr_fr-64,2";
    // In the upgrade, a goes from revision 1 to 2 and so stands in both DU lists, but i.a appears
    // in neither instance list because instances are compared without revisions. In the modify
    // case b2 is uninstalled while the lists of held DUs stay empty, as the entry keeps it.
    // Disabling a pack moves its entry from enabled to disabled and uninstalls its DUs without
    // releasing them.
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
        // The empty reinstall set leaves the difference between the two states as the sole source
        // of the delta.
        ExpectDelta(*InstallCalculator::CalculateDelta(current, target, std::make_shared<std::set<RevisionedID>>(),
                                                       false),
                    c.expected);
    }
}

TEST_F(DeltaTest, ReinstalledDUsStandInBothListsOnce) {
    const auto current = StateOf({P1()});
    const auto target = StateOf({P2()});
    // Both DUs are already installed by the upgrade itself, so adding them again would show as
    // duplicates.
    const auto reinstall = std::make_shared<std::set<RevisionedID>>(
        std::set<RevisionedID>{RevisionedID(L"a-4.0-core-64,2"), RevisionedID(L"p-4.0-core-nu,2")});
    testsupport::LogCapture log(root.path());
    const auto delta = InstallCalculator::CalculateDelta(current, target, reinstall, true);
    EXPECT_EQ(Ids(*delta->GetDUsToInstall()), (Lines{L"a-4.0-core-64,2", L"b-4.0-core-64,2", L"p-4.0-core-nu,2"}));
    // The upgrade alone removes a and p at revision 1; the reinstall request adds both at revision
    // 2. The new b was not requested and is missing here.
    EXPECT_EQ(Ids(*delta->GetDUsToUninstall()),
              (Lines{L"a-4.0-core-64,1", L"a-4.0-core-64,2", L"p-4.0-core-nu,1", L"p-4.0-core-nu,2"}));
    EXPECT_TRUE(log.contains("Calculating changes need to reach target install state..."));
    EXPECT_TRUE(log.contains("Current state ids: "));
    EXPECT_TRUE(log.contains("Returned from new calculator: DUs to Uninstall:"));
    EXPECT_TRUE(log.contains("  b-4.0-core-64,2"));
}

// Joined, (ab, c) and (a, bc) are the same text; as pairs they are two instances.
TEST_F(DeltaTest, InstancesWhoseTextsJoinAlikeStayApart) {
    // Instance ab under entry c and instance a under entry bc both join to "abc".
    WriteProduct(L"q-4.0-core-nu,1", {{"ab", {}}});
    WriteProduct(L"r-4.0-core-nu,1", {{"a", {}}});
    const Entry c(L"c", L"q-4.0-core-nu", {L"q-4.0-core-nu,1"}, {L"ab"});
    const Entry bc(L"bc", L"r-4.0-core-nu", {L"r-4.0-core-nu,1"}, {L"a"});
    const auto current = StateOf({c});
    const auto target = StateOf({c, bc});
    const auto delta =
        InstallCalculator::CalculateStateDelta(current, target, false);
    // A comparison of joined texts would take the second instance for one already present and
    // leave this list empty.
    EXPECT_EQ(Pairs(*delta->GetInstancesToInstall()), (Lines{L"a|bc"}));
    EXPECT_TRUE(delta->GetInstancesToUninstall()->empty());
    EXPECT_EQ(Pairs(*InstallCalculator::GetQualifiedInstanceIds(*target)), (Lines{L"ab|c", L"a|bc"}));
}

// A repaired feature reinstalls the DUs that both states hold at one revision, and the product
// DU brings its installed language-pack variant along.
TEST_F(DeltaTest, RepairReinstallsTheFeatureDUsAndTheirLanguagePackVariants) {
    // Serves as current and target state at once, so whatever the delta contains must come from
    // the repair.
    const auto state = StateOf({P2(), Fr(true)});
    const auto product = manager->GetProductModel(FolderOf(L"p-4.0-core-nu,2"));
    ASSERT_NE(product, nullptr);
    // Looked up by versioned id, so the pack counts for the product although its own product DU is
    // at revision 1 and the core one at 2.
    EXPECT_EQ(*InstallCalculator::GetInstalledLangPackLocales(*state, RevisionedID(L"p-4.0-core-nu,2").GetVersionedID()),
              (std::set<std::wstring>{L"fr_fr"}));
    // The upper-case id shows that feature ids are matched without regard to letter case.
    const auto dus = InstallCalculator::CollectFeatureDUs({L"F.I.A"}, *state, *product);
    EXPECT_EQ(Ids(RevisionedIDList(dus->begin(), dus->end())), (Lines{L"a-4.0-core-64,2"}));

    const auto tree = FeatureInfo::CreateFeatureInfoTree(
        product->getRootFeature(), std::make_shared<const std::set<std::wstring>>(std::set<std::wstring>{L"root", L"f.i.a", L"f.i.b"}),
        std::make_shared<EnableAllFeatureInfoProvider>(), false, false);
    FeatureUtil::FindFeature(tree, L"f.i.a")->SetInstallingState(InstallingState::Repair);
    const auto delta = InstallCalculator::GetInstallDelta(state, state, tree, false, product);
    // The core DU of f.i.a brings its fr_fr variant along. The DU of f.i.b is absent because that
    // feature is not under repair. Standing in both lists means it is removed and installed again.
    const Lines reinstalled{L"a-4.0-core-64,2", L"a-4.0-fr_fr-64,2"};
    EXPECT_EQ(Ids(*delta->GetDUsToInstall()), reinstalled);
    EXPECT_EQ(Ids(*delta->GetDUsToUninstall()), reinstalled);
    EXPECT_TRUE(delta->GetInstancesToInstall()->empty());

    // The same tree without the repair yields nothing to install, which ties the DUs above to the
    // Repair state.
    FeatureUtil::FindFeature(tree, L"f.i.a")->SetInstallingState(InstallingState::NoChange);
    EXPECT_TRUE(InstallCalculator::GetInstallDelta(state, state, tree, false, product)->GetDUsToInstall()->empty());
}

}  // namespace

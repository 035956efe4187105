// FeatureStatesFromDeltaTest.cpp — installed features of a product read from a real manifest,
// feature states that follow a resumed transaction's delta, the DUs an install entry always
// needs, and the fully selected target state.
#include "DeltaTestSupport.h"
#include "LogCapture.h"

#include "state/EnableAllFeatureInfoProvider.h"
#include "state/FeatureInfo.h"

#include <zavrel/core/state/FeatureStatesFromDelta.h>
#include <zavrel/core/state/FeatureUtil.h>
#include <zavrel/core/state/InstallCalculator.h>

using namespace deltatest;

namespace {

// Loads revision 2 of the sample core product before each fixture test and checks how feature
// selection and install state are translated into one another. Instances held by an entry become
// installed feature ids, a delta becomes installing states on a feature tree, and a product
// becomes the DUs or the target state it needs. The fixture keeps the loaded model in one shared
// member, from which new trees are built, so the base set-up has to run before the model is asked
// for. Folder path handling is checked separately, without the fixture.
class FeatureDeltaTest : public DeltaTest {
protected:
    // The base fixture goes first because the manager used for loading belongs to it. A fatal
    // failure here makes googletest skip the test body, so the tests can use the product without
    // checking it for null.
    void SetUp() override {
        DeltaTest::SetUp();
        product = manager->GetProductModel(FolderOf(L"p-4.0-core-nu,2"));
        ASSERT_NE(product, nullptr);
    }

    // Copies the given ids into a new shared set, so a tree shares no selection with the caller's
    // table or with the tree of another case.
    std::shared_ptr<IFeatureInfo> Tree(const std::set<std::wstring>& installed) {
        return FeatureInfo::CreateFeatureInfoTree(product->getRootFeature(),
                                                  std::make_shared<const std::set<std::wstring>>(installed),
                                                  std::make_shared<EnableAllFeatureInfoProvider>(), false, false);
    }

    // Reads the two leaves in a fixed order, f.i.a then f.i.b, for example "Repair,NoChange". Both
    // lookups are dereferenced unchecked, so the tree must contain both features.
    static std::wstring States(const std::shared_ptr<IFeatureInfo>& tree) {
        return InstallingState::ToString(FeatureUtil::FindFeature(tree, L"f.i.a")->GetInstallingState(false)) + L"," +
               InstallingState::ToString(FeatureUtil::FindFeature(tree, L"f.i.b")->GetInstallingState(false));
    }

    std::shared_ptr<InstallModel::IProduct> product;
};

TEST_F(FeatureDeltaTest, InstalledFeaturesComeFromTheEntrysInstances) {
    // Without an entry for the product the answer is null, not an empty set, so callers must test
    // the pointer before reading ids.
    EXPECT_EQ(FeatureUtil::GetInstalledFeatureIds(ResolvedID(kP), product->getRootFeature(), CurrentOf({})), nullptr);
    const auto ids = FeatureUtil::GetInstalledFeatureIds(ResolvedID(kP), product->getRootFeature(),
                                                         CurrentOf({P2({L"i.b"})}));
    ASSERT_NE(ids, nullptr);
    // The entry holds i.b alone, which selects f.i.b; f.i.a stays out because i.a is missing.
    EXPECT_EQ(*ids, (std::set<std::wstring>{L"root", L"f.i.b"})) << "the root counts through its installed leaf";
}

// A resumed transaction: the tree follows the delta, not the feature list it was started with.
TEST_F(FeatureDeltaTest, FeatureStatesFollowTheDelta) {
    // The installed ids are written out by hand and must agree with the instances of the current
    // entry, since the tree is built from them and the delta from the entries.
    struct Case {
        const char* name;
        std::vector<Entry> current, target;
        std::set<std::wstring> installed;
        bool reinstallA;
        const wchar_t* states;  ///< installing states of f.i.a and f.i.b afterwards
    };
    // In the first case i.a is in both states and i.b only in the target, so the delta installs
    // i.b: f.i.b ends at Install and f.i.a at NoChange. In the third case the states are equal and
    // the reinstall set alone turns f.i.a to Repair.
    const Case cases[] = {
        {"an instance added; the other leaf's install is reset", {P2({L"i.a"})}, {P2()}, {L"root", L"f.i.a"}, false,
         L"NoChange,Install"},
        {"an instance removed", {P2()}, {P2({L"i.a"})}, {L"root", L"f.i.a", L"f.i.b"}, false, L"NoChange,Uninstall"},
        {"every DU of an instance reinstalled", {P2()}, {P2()}, {L"root", L"f.i.a", L"f.i.b"}, true,
         L"Repair,NoChange"},
        {"another entry's instances select nothing", {Fr(false)}, {Fr(true)}, {}, false, L"NoChange,NoChange"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto current = StateOf(c.current);
        const auto target = StateOf(c.target);
        auto reinstall = std::make_shared<std::set<RevisionedID>>();
        // This one DU is all that i.a needs, so naming it covers the whole instance. The DU of i.b
        // is not named, and f.i.b therefore stays at NoChange.
        if (c.reinstallA) reinstall->insert(RevisionedID(L"a-4.0-core-64,2"));
        const auto delta = InstallCalculator::CalculateDelta(current, target, reinstall, false);
        const auto tree = Tree(c.installed);
        // Starts from a selection that disagrees with the delta. Without it, a leaf expected at
        // NoChange could pass merely because nothing had ever been set.
        tree->SetInstallingState(InstallingState::Install);
        testsupport::LogCapture log(root.path());
        // The entry id limits which instances count: in the last case the delta installs an
        // instance of the language pack's entry, and the core product's leaves must not react.
        FeatureUtil::AdjustFeatureStatesToDelta(tree, kP, delta, target->GetDUIndex());
        EXPECT_TRUE(log.contains("Adjusting feature states according to delta..."));
        EXPECT_EQ(States(tree), c.states);
    }
}

TEST_F(FeatureDeltaTest, AlwaysRequiredDUsAreThoseOfHiddenDefaultFeatures) {
    // Four features differ in one respect each: f.core is hidden and installed by default, f.opt
    // is visible, f.off is not installed by default, and f.patch holds a patch instance. The last
    // three refer to b, so a wrongly accepted one shows up as b in the result. STAR marks where a
    // test can add a feature.
    const std::string seed =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<productSeed><product id=\"h-4.0-core-nu\" type=\"core\" "
        "revision=\"1\" defaultObjectModel=\"64\" schemaVersion=\"4\" productShortName=\"h\" installiverseId=\"h\" "
        "minimumZavrelVersion=\"4.0.0.0\"><feature id=\"root\">"
        "<feature id=\"f.core\" display=\"hidden\"><instance id=\"core\"><deploymentUnitRef ref=\"a-4.0-core\" "
        "defaultObjectModel=\"64\"/></instance></feature>"
        "<feature id=\"f.opt\"><instance id=\"opt\"><deploymentUnitRef ref=\"b-4.0-core\" defaultObjectModel=\"64\"/>"
        "</instance></feature>"
        "<feature id=\"f.off\" display=\"hidden\" defaultState=\"notInstalled\"><instance id=\"off\">"
        "<deploymentUnitRef ref=\"b-4.0-core\" defaultObjectModel=\"64\"/></instance></feature>"
        "<feature id=\"f.patch\" display=\"hidden\"><instance id=\"patch\" installType=\"patch\">"
        "<deploymentUnitRef ref=\"b-4.0-core\" defaultObjectModel=\"64\"/></instance></feature>"
        "STAR</feature></product><productSequence/><productSequence/><productSequence/></productSeed>\n";
    // Works on a copy of the seed, so the marker is still there for the next call. Each call here
    // gets a folder of its own, h1 or h2, to keep the two manifests apart.
    const auto productOf = [&](const std::string& star, const std::wstring& folder) {
        std::string text = seed;
        text.replace(text.find("STAR"), 4, star);
        testsupport::writeFile(platform::toHostPath(folder) / "product.seed.xml", text);
        return manager->GetProductModel(folder);
    };
    // The index comes from a state holding revision 2, which is why a-4.0-core-64 later resolves
    // to a-4.0-core-64,2.
    const auto index = StateOf({P2()})->GetDUIndex();
    const auto hidden = productOf("", L"C:\\pkg\\h1\\");
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(FeatureUtil::GetAlwaysRequiredDUs(hidden, index), (std::set<ResolvedID>{ResolvedID(L"a-4.0-core-64")}));
    // Both results describe the same DU: the first carries its revision, the second maps the id
    // without revision to the folder it is installed from.
    const auto [revisions, folders] = FeatureUtil::GetRequiredDUsOfInstallEntries(hidden, index);
    EXPECT_EQ(revisions, (std::set<RevisionedID>{RevisionedID(L"a-4.0-core-64,2")}));
    EXPECT_EQ(folders.at(ResolvedID(L"a-4.0-core-64")), FolderOf(L"a-4.0-core-64,2"));

    // The feature is hidden and on by default, so its reference does get resolved; under an
    // instance that is not a patch, the wildcard is then an error.
    const auto wildcard = productOf(
        "<feature id=\"f.star\" display=\"hidden\"><instance id=\"star\"><deploymentUnitRef ref=\"a-4.0-*\" "
        "defaultObjectModel=\"64\"/></instance></feature>",
        L"C:\\pkg\\h2\\");
    ASSERT_NE(wildcard, nullptr);
    // Capturing has to begin before the call that throws, because the message naming the instance
    // is looked up in the log.
    testsupport::LogCapture log(root.path());
    EXPECT_THROW(FeatureUtil::GetAlwaysRequiredDUs(wildcard, index), ProcessedInstallStateException);
    EXPECT_TRUE(log.contains("Locale wildcards can only be used in DU refs under patch instances.  Instance id: star"));
}

TEST_F(FeatureDeltaTest, FullySelectedTargetOfAnInstalledProduct) {
    // The installed entry holds i.a alone, yet the target below has i.a and i.b: full selection
    // does not depend on what was installed.
    const auto current = CurrentOf({P2({L"i.a"})});
    const auto target = FeatureUtil::CalculateTargetProcessedInstallState(product, current, L"C:\\pkg\\", manager,
                                                                          false, false);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(*target->GetInstances(kP), (Lines{L"i.a", L"i.b"}));
    EXPECT_EQ(Texts(*target), (std::set<std::wstring>{L"a-4.0-core-64,2", L"b-4.0-core-64,2", L"p-4.0-core-nu,2"}));
}

TEST(AbsoluteFolderPathTest, AbsoluteDirectoryWithTrailingBackslash) {
    testsupport::TempSystemRoot root;
    EXPECT_EQ(FeatureUtil::GetAbsoluteFolderPath(L"C:\\pkg\\dunit"), L"C:\\pkg\\dunit\\");
    // A backslash already present is not doubled, so the call can be repeated on its own result.
    EXPECT_EQ(FeatureUtil::GetAbsoluteFolderPath(L"C:\\pkg\\dunit\\"), L"C:\\pkg\\dunit\\");
    // The leading part depends on the folder the test runs in, so the checks look at the tail.
    const std::wstring relative = FeatureUtil::GetAbsoluteFolderPath(L"dunit");
    EXPECT_TRUE(relative.ends_with(L"\\dunit\\")) << "made absolute against the current folder";
    EXPECT_NE(relative, L"dunit\\");
}

}  // namespace

// FeatureUtilTest.cpp — feature lists, the response-file block, the log dump, saved
// installing states and their restore, and repair ids over real feature info trees.
#include "FeatureTreeTestSupport.h"
#include "LogCapture.h"

#include <zavrel/core/state/FeatureUtil.h>

#include <gtest/gtest.h>

using namespace featuretest;
using testsupport::LogCapture;

namespace {

// R
// +- A
// |  +- A1 (instance)
// |  +- A2 (instance)
// +- B (instance)
// +- H (hidden, install by default, instance)
std::shared_ptr<InstallModel::Feature> Product() {
    // R and A have no instance of their own and are selected through their children. H is built
    // with MakeFeature because the Hidden helper leaves the instance out. Sibling order is part of
    // the contract with the tests, whose expected texts list R, A, A1, A2, B, H.
    return With(Node(L"R"), {With(Node(L"A"), {Leaf(L"A1"), Leaf(L"A2")}), Leaf(L"B"),
                             MakeFeature({L"H", InstallModel::FeatureDisplay::Hidden,
                                          InstallModel::FeatureDefaultState::Install, true})});
}

TEST(FeatureUtilTest, ListsNameVisibleFeaturesWhoseWholeSubtreeIsSelected) {
    const auto root = Tree(Product());
    // The list is matched without regard to letter case, while the output below shows the id as
    // the model spells it, A1.
    FeatureUtil::SetFeatureStatesFromList(root, InstallMode::Install, L"a1");
    // A2 is not selected, so neither A nor R is listed; the hidden H is selected by default.
    EXPECT_EQ(FeatureUtil::GetFeatureListString(root, false, false), L"A1");
    // Passing true as the last argument adds hidden features, which is how H becomes visible here.
    EXPECT_EQ(FeatureUtil::GetFeatureListString(root, false, true), L"A1,H");
    // Two blanks of indent stand for one level, and H is left out. The closing line repeats the
    // current selection in list form.
    EXPECT_EQ(FeatureUtil::GetAvailableFeaturesText(root),
              L"### Available features\n### ------------------\n### R\n###   A\n###     A1\n###     A2\n###   B\n"
              L"features=A1");

    // The empty part between the two commas is dropped. A1 and A2 complete A, and together with B
    // they complete R, which gives the order A1, A2, A, B, R.
    FeatureUtil::SetFeatureStatesFromList(root, InstallMode::Install, L"A1,A2,,B");
    // A selected hidden leaf does not stop its parent from being listed; children come first.
    EXPECT_EQ(FeatureUtil::GetFeatureListString(root, false, false), L"A1,A2,A,B,R");

    // An empty list also deselects H, although it is on by default: a non-empty list brings it in,
    // an empty one does not.
    FeatureUtil::SetFeatureStatesFromList(root, InstallMode::Install, L"");
    EXPECT_EQ(FeatureUtil::GetFeatureListString(root, true, true), L"");
    const auto text = FeatureUtil::GetAvailableFeaturesText(root);
    // The last ten characters are the line break, the eight letters of the key and the equals
    // sign, so nothing may follow it.
    EXPECT_EQ(text.substr(text.size() - 10), L"\nfeatures=");
}

TEST(FeatureUtilTest, FeatureListReplacesTheSelectionByTheRunsMode) {
    struct Case {
        const char* name;
        InstallMode mode;
        std::wstring list;
        std::wstring expected;
        const char* logged;
    };
    // A2 and H are missing from this set, so the cases cover installed and absent features, both
    // listed and unlisted.
    const std::set<std::wstring> installed{L"R", L"A", L"A1", L"B"};
    // The outcome depends on mode, list and installed set. For "a2,,B" in Modify: A2 is absent and
    // listed, so Install; B is installed and listed, so NoChange; A1 is installed but unlisted, so
    // Uninstall; A and R stay because something below them remains selected. In the blank case "
    // B" is not trimmed, so B counts as unlisted and is uninstalled. In Repair, listing A reaches
    // A1 but leaves the absent A2 alone.
    const Case cases[] = {
        {"empty list uninstalls what is installed", InstallMode::Install, L"",
         L"R=Uninstall A=Uninstall A1=Uninstall A2=NoChange B=Uninstall H=NoChange", "Setting feature nodes"},
        {"ids in any letter case, empty parts dropped", InstallMode::Modify, L"a2,,B",
         L"R=NoChange A=NoChange A1=Uninstall A2=Install B=NoChange H=Install", "Setting feature nodes"},
        {"an id with a blank names no feature", InstallMode::Install, L" B,A1",
         L"R=NoChange A=NoChange A1=NoChange A2=NoChange B=Uninstall H=Install", "Can not find feature  B"},
        {"uninstall run ignores the list", InstallMode::Uninstall, L"B",
         L"R=Uninstall A=Uninstall A1=Uninstall A2=NoChange B=Uninstall H=NoChange",
         "InstallMode == Uninstall.  Ignoring featureList: B"},
        {"repair run repairs listed installed features only", InstallMode::Repair, L"A",
         L"R=Uninstall A=Repair A1=Repair A2=NoChange B=Uninstall H=NoChange", "Setting feature nodes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture per case keeps a message of an earlier case from satisfying the check.
        LogCapture log;
        const auto root = Tree(Product(), installed);
        FeatureUtil::SetFeatureStatesFromList(root, c.mode, c.list);
        EXPECT_EQ(States(root), c.expected);
        EXPECT_TRUE(log.contains(c.logged));
    }
}

TEST(FeatureUtilTest, SavedTextRestoresTheSameStates) {
    // With B installed and left out of the list, the saved text contains Uninstall as well as
    // Install and NoChange.
    const auto root = Tree(Product(), {L"B"});
    FeatureUtil::SetFeatureStatesFromList(root, InstallMode::Install, L"A1");
    const std::wstring saved = FeatureUtil::SaveFeatureTreeInstallingState(root);
    // One item per node in pre-order: the id, a caret, the state, and a bar that also ends the
    // last item.
    EXPECT_EQ(saved, L"R^Install|A^Install|A1^Install|A2^NoChange|B^Uninstall|H^Install|");

    // The user steps on and changes everything, then steps back.
    FeatureUtil::SetFeatureStatesFromList(root, InstallMode::Install, L"A2,B");
    // Makes sure the second list did change the tree; otherwise the comparison after the restore
    // would prove nothing.
    ASSERT_NE(FeatureUtil::SaveFeatureTreeInstallingState(root), saved);
    FeatureUtil::RestoreFeatureTreeInstallingState(root, saved);
    EXPECT_EQ(FeatureUtil::SaveFeatureTreeInstallingState(root), saved);

    // A fresh tree of the same model reaches the same states from the text.
    const auto other = Tree(Product(), {L"B"});
    // This tree never received a feature list, so its states can come from the text alone.
    FeatureUtil::RestoreFeatureTreeInstallingState(other, saved);
    EXPECT_EQ(FeatureUtil::SaveFeatureTreeInstallingState(other), saved);
}

TEST(FeatureUtilTest, RestoreLogsAndSkipsWhatItCannotApply) {
    const auto root = Tree(Product());
    LogCapture log;
    // Five items, one of which is applied: "b^INSTALL" sets B, ignoring letter case in both
    // halves. The unknown id and the two states that cannot be restored are skipped, and the final
    // item finds B already used up. R and H are not in the text; they turn to Install because B
    // did.
    FeatureUtil::RestoreFeatureTreeInstallingState(
        root, L"b^INSTALL|nosuch^Install|A2^Patch|a1^Unknown_Instance|B^NoChange|");
    EXPECT_EQ(States(root), L"R=Install A=NoChange A1=NoChange A2=NoChange B=Install H=Install");
    const auto errors = log.errors();
    // Has to be fatal, since the next lines index the four errors, which follow the order of the
    // items.
    ASSERT_EQ(errors.size(), 4U);
    EXPECT_NE(errors[0].find("  Can not find feature ID nosuch"), std::string::npos);
    EXPECT_NE(errors[1].find("  Unused feature state Patch"), std::string::npos);
    EXPECT_NE(errors[2].find("  Unused feature state Unknown_Instance"), std::string::npos);
    EXPECT_NE(errors[3].find("  Can not find feature ID b"), std::string::npos) << "an id is applied once";
    EXPECT_TRUE(log.contains("Total feature items is 5"));
}

TEST(FeatureUtilTest, EmptySavedTextRestoresNothing) {
    const auto root = Tree(Product());
    LogCapture log;
    // An empty text leaves the tree as it was, whereas an empty feature list deselects features.
    FeatureUtil::RestoreFeatureTreeInstallingState(root, L"");
    EXPECT_TRUE(log.contains("RestoreFeatureTreeInstallingState starts"));
    EXPECT_TRUE(log.contains("Total feature items is 0"));
    EXPECT_TRUE(log.contains("RestoreFeatureTreeInstallingState finishes"));
    EXPECT_EQ(States(root), L"R=NoChange A=NoChange A1=NoChange A2=NoChange B=NoChange H=NoChange");
}

TEST(FeatureUtilDeathTest, SavedItemWithoutExactlyTwoPiecesFailsTheAssertion) {
    const auto root = Tree(Product());
    // The item splits into three pieces instead of two. The process ends in the assertion, so
    // googletest runs the call in a child process and matches its error output against a regular
    // expression, hence the escaped parentheses.
    EXPECT_DEATH(FeatureUtil::RestoreFeatureTreeInstallingState(root, L"A^Install^x|"),
                 "savedFeatureNodeList.size\\(\\) == 2");
}

TEST(FeatureUtilTest, DumpShowsEnablementVisibilityAndStates) {
    // A2 fails its prerequisites and is the one node the dump is expected to show as Disabled.
    auto provider = std::make_shared<FailingProvider>(std::set<std::wstring>{L"A2"});
    const auto root = Tree(Product(), {L"R"}, provider);
    // Selecting B also brings in the hidden H, which is why the dump shows H going to Install
    // without being set directly.
    Find(root, L"B")->SetInstallingState(InstallingState::Install);
    EXPECT_EQ(FeatureUtil::FormatFeatureLine(root), L"R - Enabled | NotHidden | Installed->NoChange");
    LogCapture log;
    FeatureUtil::DumpFeatureTree(root);
    EXPECT_TRUE(log.contains("*** FEATURE TREE DUMP ***"));
    // Indentation is two blanks per level, so A2, two levels below R, starts after four.
    EXPECT_TRUE(log.contains("    A2 - Disabled | NotHidden | Absent->NoChange"));
    EXPECT_TRUE(log.contains("  B - Enabled | NotHidden | Absent->Install"));
    EXPECT_TRUE(log.contains("  H - Enabled | Hidden | Absent->Install"));
    EXPECT_TRUE(log.contains("*** END FEATURE TREE DUMP ***"));
}

TEST(FeatureUtilTest, RepairIdsAreLowerCasedFeaturesWithInstances) {
    const auto root = Tree(With(Node(L"R"), {With(Node(L"P"), {Leaf(L"b"), Leaf(L"C")}), Leaf(L"a")}),
                           {L"R", L"P", L"b", L"a"});
    // Listing the root asks for repair of the whole tree; the result is then narrowed to installed
    // features that have an instance.
    FeatureUtil::SetFeatureStatesFromList(root, InstallMode::Repair, L"R");
    // P has no instance; C is not installed.
    EXPECT_EQ(*FeatureUtil::GetRepairFeatureIds(root), (std::set<std::wstring>{L"a", L"b"}));
    // The ids come out sorted, a before b, although the tree reaches b first.
    EXPECT_EQ(FeatureUtil::GetRepairFeatureIdsText(root), L"a, b");
    EXPECT_EQ(FeatureUtil::FindFeature(root, L"c"), Find(root, L"C"));
    EXPECT_EQ(FeatureUtil::FindFeature(root, L"nosuch"), nullptr);
}

}  // namespace

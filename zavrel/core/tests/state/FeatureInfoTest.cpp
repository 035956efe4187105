// FeatureInfoTest.cpp — the feature info tree: state adjustment to what is installed,
// spreading over subtrees, ancestors and hidden default features, prerequisite refusals.
#include "FeatureTreeTestSupport.h"
#include "LogCapture.h"

#include <zavrel/shared/InstallException.h>

#include <gtest/gtest.h>

using namespace featuretest;
using testsupport::LogCapture;

namespace {

// R
// +- A
// |  +- A1 (instance)
// |  +- A2 (instance)
// +- B (instance)
std::shared_ptr<InstallModel::Feature> SmallProduct() {
    return With(Node(L"R"), {With(Node(L"A"), {Leaf(L"A1"), Leaf(L"A2")}), Leaf(L"B")});
}

TEST(FeatureInfoTest, InstallAdjustsToInstalledStateAndSpreadsUpAndDown) {
    struct Case {
        const char* name;
        // The set need not be consistent: the first case has A1 and R installed without A between
        // them.
        std::set<std::wstring> installed;
        std::wstring target;
        InstallingState state;
        std::wstring expected;
    };
    // In the first case A1 and R are already installed, so Install becomes NoChange for them,
    // while the missing A gets Install; its other child A2 is not drawn in. Installing A instead
    // takes A1 and A2 along and goes up to R, but leaves the sibling B alone.
    const Case cases[] = {
        {"install an installed leaf selects its missing ancestors", {L"A1", L"R"}, L"A1", InstallingState::Install,
         L"R=NoChange A=Install A1=NoChange A2=NoChange B=NoChange"},
        {"install a branch selects its subtree", {}, L"A", InstallingState::Install,
         L"R=Install A=Install A1=Install A2=Install B=NoChange"},
        {"uninstall of a product with nothing installed changes nothing", {}, L"R", InstallingState::Uninstall,
         L"R=NoChange A=NoChange A1=NoChange A2=NoChange B=NoChange"},
        {"uninstall marks only installed features", {L"R", L"A", L"A2"}, L"R", InstallingState::Uninstall,
         L"R=Uninstall A=Uninstall A1=NoChange A2=Uninstall B=NoChange"},
        {"repair marks installed features of the subtree and does not go up", {L"R", L"A", L"A1"}, L"A",
         InstallingState::Repair, L"R=NoChange A=Repair A1=Repair A2=NoChange B=NoChange"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each case, since the states set by one would otherwise carry over into
        // the next.
        const auto root = Tree(SmallProduct(), c.installed);
        Find(root, c.target)->SetInstallingState(c.state);
        EXPECT_EQ(States(root), c.expected);
    }
}

TEST(FeatureInfoTest, SelectingALeafInstallsHiddenDefaultFeaturesOfItsAncestors) {
    // R
    // +- H (hidden, install by default) +- H1, H2
    // +- N (hidden, not installed by default)
    // +- V
    //    +- HV (hidden, install by default) +- X, Y
    //    +- L
    const auto model = With(Node(L"R"), {With(Hidden(L"H", true), {Leaf(L"H1"), Leaf(L"H2")}), Hidden(L"N", false),
                                         With(Node(L"V"), {With(Hidden(L"HV", true), {Leaf(L"X"), Leaf(L"Y")}),
                                                           Leaf(L"L")})});
    {
        SCOPED_TRACE("visible leaf");
        const auto root = Tree(model);
        // Going up from L, V brings in its hidden default child HV with X and Y, and R brings in H
        // with H1 and H2. N is hidden too but not a default, so it stays NoChange.
        Find(root, L"L")->SetInstallingState(InstallingState::Install);
        EXPECT_EQ(States(root),
                  L"R=Install H=Install H1=Install H2=Install N=NoChange V=Install HV=Install X=Install Y=Install "
                  L"L=Install");
    }
    {
        SCOPED_TRACE("leaf below a hidden default feature: its siblings follow");
        const auto root = Tree(model);
        Find(root, L"X")->SetInstallingState(InstallingState::Install);
        // HV is an ancestor of X and a hidden default feature, so it is installed with its whole
        // subtree and Y follows. L is a visible child of V and is not drawn in.
        EXPECT_EQ(Find(root, L"Y")->GetInstallingState(false), InstallingState::Install);
        EXPECT_EQ(Find(root, L"L")->GetInstallingState(false), InstallingState::NoChange);
        EXPECT_EQ(Find(root, L"N")->GetInstallingState(false), InstallingState::NoChange);
    }
}

TEST(FeatureInfoTest, FailedPrerequisitesRefuseTheChangeAndHideTheStoredState) {
    // A1 is refused in both passes, once for its own failure and once because its parent A fails.
    for (const std::wstring failing : {L"A1", L"A"}) {
        SCOPED_TRACE(std::string(failing.begin(), failing.end()) + " fails");
        auto provider = std::make_shared<FailingProvider>(std::set<std::wstring>{failing});
        // Maps each child id to its parent's, so that the provider can carry a failure of A down
        // to A1.
        provider->parents = {{L"A1", L"A"}, {L"A2", L"A"}, {L"A", L"R"}, {L"B", L"R"}};
        const auto root = Tree(SmallProduct(), {}, provider);
        LogCapture log;
        const auto a1 = Find(root, L"A1");
        a1->SetInstallingState(InstallingState::Install);
        // The provider is asked once per feature within one change, however often it is reached.
        for (const auto& [id, count] : provider->asked) {
            EXPECT_EQ(count, 1) << std::string(id.begin(), id.end());
        }
        // Passing false reads the stored state, so this shows that the change was never stored,
        // not merely hidden on reading.
        EXPECT_EQ(a1->GetInstallingState(false), InstallingState::NoChange);
        EXPECT_FALSE(a1->IsEnabled());
        EXPECT_TRUE(log.contains("Attempt to change installing state on a disabled feature.  Feature id: A1"));
        // The refusal does not undo the rest of the change: R has no failure of its own and is
        // still selected as an ancestor.
        EXPECT_EQ(Find(root, L"R")->GetInstallingState(false), InstallingState::Install);
    }
    {
        SCOPED_TRACE("stored Install on a feature that is later disabled");
        auto provider = std::make_shared<FailingProvider>(std::set<std::wstring>{L"B"});
        // The final true stores the default states while the nodes are made, which puts Install on
        // B even though its prerequisite fails.
        const auto root = Tree(SmallProduct(), {}, provider, true);
        const auto b = Find(root, L"B");
        EXPECT_EQ(b->GetInstallingState(false), InstallingState::Install);
        // With true the answer takes the failed prerequisite into account and gives NoChange,
        // while the stored Install above remains as it was.
        EXPECT_EQ(b->GetInstallingState(true), InstallingState::NoChange);
    }
}

TEST(FeatureInfoTest, DefaultStatesAreStoredAsNodesAreMade) {
    const auto model = With(Node(L"R"), {Hidden(L"N", false), Leaf(L"B")});
    const auto withDefaults = Tree(model, {}, nullptr, true);
    // N is hidden and not installed by default, so its default is NoChange even when defaults are
    // asked for.
    EXPECT_EQ(States(withDefaults), L"R=Install N=NoChange B=Install");
    const auto without = Tree(model);
    EXPECT_EQ(States(without), L"R=NoChange N=NoChange B=NoChange");
    // A change after the nodes were made is never overwritten by a default.
    Find(withDefaults, L"B")->SetInstallingState(InstallingState::NoChange);
    // An explicit NoChange counts as a choice and must not be mistaken for a state that is still
    // to be given its default of Install.
    EXPECT_EQ(Find(withDefaults, L"B")->GetInstallingState(false), InstallingState::NoChange);
}

TEST(FeatureInfoTest, FeaturesWithOneIdShareOneStateButLetterCaseDistinguishes) {
    const auto root = Tree(With(Node(L"R"), {Leaf(L"S"), Leaf(L"S"), Leaf(L"s")}));
    const auto children = root->GetChildren();
    (*children)[0]->SetInstallingState(InstallingState::Install);
    // The first two children are separate nodes, but their state is kept under the id "S", so
    // setting one sets the other. The third, "s", is a different id: unlike property ids, feature
    // ids are not case folded.
    EXPECT_EQ((*children)[1]->GetInstallingState(false), InstallingState::Install);
    EXPECT_EQ((*children)[2]->GetInstallingState(false), InstallingState::NoChange);
}

TEST(FeatureInfoTest, NodesForwardTheModelAndLinkToTheirParent) {
    const auto root = Tree(SmallProduct(), {L"B"});
    EXPECT_EQ(root->GetParent(), nullptr);
    // R is a grouping node without an instance, so callers must expect null here; the leaf B has
    // one.
    EXPECT_EQ(root->GetInstance(), nullptr);
    const auto a = (*root->GetChildren())[0];
    EXPECT_EQ(a->GetParent(), root);
    // Compares pointers: the children are not rebuilt on each call, so a node found once stays
    // valid for comparison.
    EXPECT_EQ((*root->GetChildren())[0], a) << "the same nodes on every call";
    const auto b = (*root->GetChildren())[1];
    // A leaf returns an empty list and not null, so walks over the tree need no special case.
    EXPECT_TRUE(b->GetChildren()->empty());
    ASSERT_NE(b->GetInstance(), nullptr);
    EXPECT_EQ(b->GetInstance()->getId(), L"inst-B");
    EXPECT_EQ(*b->GetName(), L"B name");
    EXPECT_EQ(*b->GetDescription(), L"B description");
    EXPECT_EQ(b->GetInstalledState(), InstalledState::Installed);
    EXPECT_EQ(a->GetInstalledState(), InstalledState::Absent);
}

TEST(FeatureInfoTest, InstalledIdsAreCopiedWhenTheTreeIsMade) {
    auto installed = std::make_shared<std::set<std::wstring>>(std::set<std::wstring>{L"B"});
    // Calls the factory directly in order to keep hold of the installed set and change it after
    // the tree is made.
    const auto root = CreateFeatureInfoTree(SmallProduct(), installed, std::make_shared<FailingProvider>(), false, false);
    installed->insert(L"A");
    EXPECT_EQ(Find(root, L"A")->GetInstalledState(), InstalledState::Absent);
    EXPECT_EQ(Find(root, L"B")->GetInstalledState(), InstalledState::Installed);
}

TEST(FeatureInfoTest, IdsHoldingTheSavedTextSeparatorsAreRefused) {
    // Covers a separator inside an id as well as one that is the whole id.
    for (const std::wstring bad : {L"a^b", L"a|b", L"^", L"|"}) {
        SCOPED_TRACE(std::string(bad.begin(), bad.end()));
        LogCapture log;
        // The bad leaf sits two levels below the root, so the check has to reach the whole tree.
        // It fails while the tree is being made, before any state could be saved.
        EXPECT_THROW(Tree(With(Node(L"R"), {With(Node(L"A"), {Leaf(bad)})})), InstallException);
        // One refused tree gives one error in the log, not a further one for each ancestor.
        EXPECT_EQ(log.errorCount(), 1);
        EXPECT_TRUE(log.contains("Feature id: " + std::string(bad.begin(), bad.end())));
    }
}

}  // namespace

// FeatureSelectionTreeTest.cpp — the shown feature tree over real feature record trees: what is
// shown, the first images, toggling with its image update, and the write into the records.
#include "FeatureSelectionTree.h"

#include "state/FeatureTreeTestSupport.h"

#include "LogCapture.h"
#include "TempSystemRoot.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

using namespace featuretest;
using frollin::FeatureSelectionTree;
using frollin::FeatureTreeItem;

// Fixture whose property map, log and temporary root serve the trees under test. A tree from
// makeTree reaches back into this object for its properties, so it must not outlive the test.
class FeatureSelectionTreeTest : public ::testing::Test {
protected:
    // The property lookup holds a pointer to the fixture, not a copy of the map, so later calls
    // see later changes to properties. The text lookup only wraps a name in angle brackets, which
    // shows where a text went through it. The last argument is the page name that opens the
    // diagnostic texts.
    FeatureSelectionTree makeTree() {
        return FeatureSelectionTree({[this](const std::wstring& name) {
                                         const auto found = properties.find(name);
                                         // find with a fallback, not operator[], so asking for an
                                         // unset property answers an empty text and adds no entry.
                                         return found == properties.end() ? std::wstring() : found->second;
                                     },
                                     [](const std::wstring& name) { return L"<" + name + L">"; },
                                     L"DlgFeaturesSelection"});
    }
    // Searches the shown items only, so an id that the tree left out gives null. The tests
    // dereference the result at once: ask only for ids that are shown.
    static FeatureTreeItem* item(FeatureSelectionTree& tree, const std::wstring& id) {
        for (auto* shown : tree.items())
            if (shown->record.id == id) return shown;
        return nullptr;
    }
    static std::wstring ids(FeatureSelectionTree& tree) {
        std::wstring text;
        for (auto* shown : tree.items()) text += (text.empty() ? L"" : L" ") + shown->record.id;
        return text;
    }
    // "id:image" in pre-order, with "*" for bold.
    static std::wstring images(FeatureSelectionTree& tree) {
        // The images the tests expect: 4 checked, 2 unchecked, 3 disabled, 1 a parent whose
        // children differ. "P:1*" is thus a bold, partly selected P.
        std::wstring text;
        for (auto* shown : tree.items())
            text += (text.empty() ? L"" : L" ") + shown->record.id + L":" + std::to_wstring(shown->image) +
                    (shown->bold ? L"*" : L"");
        return text;
    }

    // Declared before log, because members are built in the order of declaration and log needs
    // root.path().
    testsupport::TempSystemRoot root;
    testsupport::LogCapture log{root.path()};
    std::map<std::wstring, std::wstring> properties;
};

TEST_F(FeatureSelectionTreeTest, HiddenAndUnnamedFeaturesAreLeftOutWithTheirSubtrees) {
    const auto records = Tree(With(Node(L"root"), {With(Node(L"A"), {Leaf(L"a1"), With(Hidden(L"h", true), {Leaf(L"h1")})}),
                                                    With(Node(L"B"), {Leaf(L"b1")}), With(Node(L"C"), {Leaf(L"c1")})}));
    // The root is shown in each row although no filter names it. Naming B and C does not bring in
    // b1 and c1: a leaf must be named itself, and its parent too.
    struct Case {
        const char* name;
        std::vector<std::wstring> filter;
        const wchar_t* shown;
    } cases[] = {
        {"no filter", {}, L"root A a1 B b1 C c1"},
        // Small letters for capital ids; a named leaf below an unnamed feature stays hidden.
        {"two named", frollin::SplitDialogArgument(L"b; c"), L"root B C"},
        {"named leaf under unnamed parent", {L"a1"}, L"root"},
        {"parent and leaf", {L"A", L"A1"}, L"root A a1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tree = makeTree();
        tree.build(records, c.filter);
        EXPECT_EQ(ids(tree), c.shown);
    }
    auto tree = makeTree();
    tree.build(records, {});
    // The shown text went through the text lookup, hence the brackets; parentName and description
    // stay plain in the record.
    EXPECT_EQ(item(tree, L"a1")->text, L"<a1 name>");
    EXPECT_EQ(item(tree, L"a1")->record.parentName, L"A name");
    EXPECT_EQ(item(tree, L"a1")->record.description, L"a1 description");
}

TEST_F(FeatureSelectionTreeTest, DialogArgumentSplitsIntoTrimmedIds) {
    // A semicolon at the end adds no id, but an empty piece at the front or in the middle stays as
    // an empty id: "b;" gives one entry, ";b" two.
    struct Case {
        const wchar_t* text;
        std::vector<std::wstring> ids;
    } cases[] = {
        {L"b; c", {L"b", L"c"}}, {L" b ", {L"b"}}, {L"b;", {L"b"}}, {L"b;;c", {L"b", L"", L"c"}}, {L";b", {L"", L"b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        EXPECT_EQ(frollin::SplitDialogArgument(c.text), c.ids);
    }
}

TEST_F(FeatureSelectionTreeTest, FirstFailedPrerequisiteNamesTheReason) {
    const auto records = Tree(With(Node(L"root"), {Leaf(L"x"), Leaf(L"y")}));
    // For x the empty pieces of the list are passed over, p1 has passed and p2 is the first
    // failure, so p3 is not reported although it failed too.
    properties = {{L"$feature$x$prereqids", L";p1;;p2;p3"},
                  {L"$feature$prereq$x$p1$passed", L"true"},
                  {L"$feature$prereq$x$p2$passed", L"false"},
                  {L"$feature$prereq$x$p3$passed", L"false"},
                  {L"$feature$y$prereqids", L"q"},
                  {L"$feature$prereq$y$q$passed", L"FALSE"}};  // only "false" exactly counts
    auto tree = makeTree();
    tree.build(records, {});
    EXPECT_EQ(item(tree, L"x")->record.reasonProperty, L"$feature$prereq$x$p2$reason");
    EXPECT_EQ(item(tree, L"y")->record.reasonProperty, L"");
}

TEST_F(FeatureSelectionTreeTest, FirstImagesFollowTheRecordStates) {
    // i: installed, NoChange → checked; n: not installed, Install → checked; o: not installed,
    // NoChange → unchecked; d: prerequisites failed → disabled.
    const auto provider = std::make_shared<FailingProvider>(std::set<std::wstring>{L"d"});
    const auto records = Tree(With(Node(L"root"), {With(Node(L"P"), {Leaf(L"i"), Leaf(L"n")}),
                                                    With(Node(L"Q"), {Leaf(L"o"), Leaf(L"n2"), Leaf(L"d")})}),
                              {L"i"}, provider);
    // P and Q get no state here; the images expected for them below follow from their leaves.
    for (const auto* id : {L"root", L"i", L"o", L"d"}) Find(records, id)->SetInstallingState(InstallingState::NoChange);
    Find(records, L"n")->SetInstallingState(InstallingState::Install);
    Find(records, L"n2")->SetInstallingState(InstallingState::Install);
    auto tree = makeTree();
    tree.build(records, {});
    tree.initialise();
    // i and n are checked for different reasons, and both together make P 4. Q holds an unchecked,
    // a checked and a disabled leaf, so it is 1, and so is the root above them.
    EXPECT_EQ(images(tree), L"root:1 P:4* i:4 n:4 Q:1 o:2 n2:4 d:3");
    EXPECT_TRUE(item(tree, L"P")->expanded);
    EXPECT_TRUE(tree.canMoveOn());
}

TEST_F(FeatureSelectionTreeTest, TogglingFlipsEnabledSubtreesAndUpdatesAncestors) {
    const auto provider = std::make_shared<FailingProvider>(std::set<std::wstring>{L"d", L"d1"});
    const auto records = Tree(With(Node(L"root"), {With(Node(L"P"), {Leaf(L"i"), Leaf(L"n")}),
                                                    With(Node(L"Q"), {Leaf(L"o"), With(Node(L"d"), {Leaf(L"d1")})})}),
                              {L"i"}, provider);
    Find(records, L"root")->SetInstallingState(InstallingState::NoChange);
    Find(records, L"n")->SetInstallingState(InstallingState::Install);
    auto tree = makeTree();
    tree.build(records, {});
    tree.initialise();
    // The steps build on this start, so a wrong one ends the test. Taking the changed items next
    // empties their list, and the first step then sees only its own changes.
    ASSERT_EQ(images(tree), L"root:1 P:4* i:4 n:4 Q:2 o:2 d:3 d1:3");
    (void)tree.takeChanged();

    // The steps run in order on one tree, each from the state the last one left. For a leaf, state
    // 0 leaves it as it is, 1 installs it and 2 removes it. The changed list starts with the
    // toggled item, then come descendants, a group after its leaves, then ancestors. Items whose
    // image stays are absent: toggling i leaves the root at 1, so only i and P are listed.
    struct Step {
        const wchar_t* toggled;
        const wchar_t* images;
        std::map<std::wstring, int> states;
        std::vector<std::wstring> changed;
    } steps[] = {
        // Unchecking an installed feature removes it; unchecking a new one leaves it alone.
        {L"i", L"root:1 P:1* i:2 n:4 Q:2 o:2 d:3 d1:3", {{L"i", 2}, {L"P", 1}}, {L"i", L"P"}},
        {L"n", L"root:2 P:2* i:2 n:2 Q:2 o:2 d:3 d1:3", {{L"n", 0}}, {L"n", L"P", L"root"}},
        // A disabled item stays as it is.
        {L"d", L"root:2 P:2* i:2 n:2 Q:2 o:2 d:3 d1:3", {}, {}},
        // A parent sets its enabled descendants and skips the disabled subtree.
        {L"Q", L"root:1 P:2* i:2 n:2 Q:1 o:4 d:3 d1:3", {{L"o", 1}}, {L"Q", L"o", L"root"}},
        // The root with some selected is selected: a click clears everything...
        {L"root", L"root:2 P:2* i:2 n:2 Q:2 o:2 d:3 d1:3", {{L"i", 2}, {L"n", 0}, {L"o", 0}}, {L"root", L"o", L"Q"}},
        // ...and the next selects every enabled feature.
        {L"root", L"root:1 P:4* i:4 n:4 Q:1 o:4 d:3 d1:3", {{L"i", 0}, {L"n", 1}, {L"o", 1}},
         {L"root", L"i", L"n", L"P", L"o", L"Q"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(step.toggled)));
        tree.toggle(*item(tree, step.toggled));
        EXPECT_EQ(images(tree), step.images);
        // Unselecting everything forbids moving on.
        EXPECT_EQ(tree.canMoveOn(), std::wstring(step.images).find(L"root:2") == std::wstring::npos);
        for (const auto& [id, state] : step.states) EXPECT_EQ(item(tree, id)->record.installingState, state) << id;
        std::vector<std::wstring> changed;
        for (auto* shown : tree.takeChanged()) changed.push_back(shown->record.id);
        EXPECT_EQ(changed, step.changed);
    }
}

// A generated tree: a root with `branches` groups of `leaves` leaves each.
std::shared_ptr<InstallModel::Feature> Generated(int branches, int leaves) {
    auto root = Node(L"root");
    for (int b = 0; b < branches; ++b) {
        auto group = Node(L"g" + std::to_wstring(b));
        for (int l = 0; l < leaves; ++l) group->addChildFeature(Leaf(L"g" + std::to_wstring(b) + L"." + std::to_wstring(l)));
        root->addChildFeature(group);
    }
    return root;
}

TEST_F(FeatureSelectionTreeTest, ToggleTouchesOnlyTheItemItsSubtreeAndAncestorsAndAgreesWithAFullUpdate) {
    const auto records = Tree(Generated(20, 10), {L"g3.1", L"g3.2"}, nullptr, true, false);
    auto tree = makeTree();
    tree.build(records, {});
    tree.initialise();
    (void)tree.takeChanged();
    std::mt19937 random(7);
    // Fetched once and used through all rounds and after initialise, so the test relies on the
    // tree keeping its items in place while it is toggled and initialised.
    const auto all = tree.items();
    for (int round = 0; round < 200; ++round) {
        FeatureTreeItem* toggled = all[random() % all.size()];
        tree.toggle(*toggled);
        for (auto* changed : tree.takeChanged()) {
            bool related = false;
            // The walk up from the changed item meets the toggled one if the change is at or below
            // it; the second walk, up from the toggled item, finds changed ancestors. With g3
            // toggled, g3.1 passes by the first, root by the second, and g4 by neither.
            for (auto* up = changed; up != nullptr && !related; up = up->parent) related = up == toggled;
            for (auto* up = toggled; up != nullptr && !related; up = up->parent) related = up == changed;
            EXPECT_TRUE(related) << "toggling " << toggled->record.id << " redrew " << changed->record.id;
        }
    }
    // The whole tree's images and states, derived afresh from the item states, are the same.
    const auto snapshot = [&] {
        std::wstring text = images(tree);
        for (auto* shown : all) text += L" " + std::to_wstring(shown->record.installingState);
        return text;
    };
    // Taken before the full update, which overwrites what the toggles left; an ancestor with a
    // stale image then shows up as a difference.
    const std::wstring partial = snapshot();
    tree.initialise();
    EXPECT_EQ(snapshot(), partial);
}

TEST_F(FeatureSelectionTreeTest, WriteSelectionSetsEveryEnabledLeafRecord) {
    const auto provider = std::make_shared<FailingProvider>(std::set<std::wstring>{L"d"});
    const auto records = Tree(With(Node(L"root"), {With(Node(L"P"), {Leaf(L"i"), Leaf(L"n")}), Leaf(L"o"), Leaf(L"d")}),
                              {L"i", L"d"}, provider, false, false);
    auto tree = makeTree();
    tree.build(records, {});
    tree.initialise();
    tree.toggle(*item(tree, L"i"));  // remove the installed one
    tree.toggle(*item(tree, L"o"));  // add a new one
    // What the page does on Next: NoChange on the root first, then the leaves (the engine marks
    // the ancestors of a feature to install).
    records->SetInstallingState(InstallingState::NoChange);
    // Resetting the root after this call instead would wipe out the Install mark that it gets from
    // o.
    tree.writeSelection(records);
    // P stays NoChange although i below it is removed, and d, installed but with failed
    // prerequisites, is left alone.
    EXPECT_EQ(States(records), L"root=Install P=NoChange i=Uninstall n=NoChange o=Install d=NoChange");
    EXPECT_EQ(tree.diagnosticText(), L"");
}

TEST_F(FeatureSelectionTreeTest, UnexpectedStatesAreLoggedAndAnsweredAsUnselected) {
    auto tree = makeTree();
    EXPECT_FALSE(tree.expectedCheckState(1, InstallingState::Install));
    EXPECT_EQ(tree.diagnosticText(),
              L"[DlgFeaturesSelection::expectedCheckState] unexpected error: installedState [Installed] installingState "
              L"[Install]");
    EXPECT_FALSE(tree.expectedCheckState(7, InstallingState::Repair));
    EXPECT_TRUE(log.contains("installedState [Ignore] installingState [Ignore]"));
    // The text compared next holds this message alone, so a new diagnostic replaces the former
    // one. State 3 is printed as Ignore, and the answer falls back to NoChange.
    EXPECT_EQ(tree.expectedInstallingState(true, 3), InstallingState::NoChange);
    EXPECT_EQ(tree.diagnosticText(),
              L"[DlgFeaturesSelection::expectedInstallingState] unexpected error: checkState [1] installedState [Ignore]");
}

}  // namespace

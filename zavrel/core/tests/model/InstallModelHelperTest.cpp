// InstallModelHelperTest.cpp — walks across the install model: root sequences, feature trees,
// required DUs by object model, and feature prerequisites resolved against DU prerequisites.
#include "seed/RequiredDUData.h"
#include "seed/DUSeedReaders.h"
#include <zavrel/core/model/DUMapIndex.h>
#include "model/Feature.h"
#include <zavrel/core/model/InstallModelHelper.h>
#include "model/Instance.h"
#include "model/impl/Condition.h"
#include "model/impl/Prerequisite.h"
#include <zavrel/core/seed/DUSeedParser.h>
#include "seed/DUSequences.h"
#include <zavrel/core/model/IAFData.h>
#include <zavrel/core/model/IRequiredDUData.h>

#include "seed/SeedXml.h"
#include <LogCapture.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace seedtest;
using namespace InstallModelHelper;
using InstallModel::Feature;
using InstallModel::SeedText;

namespace {

// Seed values are shared pointers, so a null pointer (absent) differs from an empty text. value
// itself must not be null, because a std::wstring is built from it.
SeedText text(const wchar_t* value) { return std::make_shared<const std::wstring>(value); }

// The declaring side, as a DU carries it: id, type, reason and condition, but no ref. The reason
// is a parameter so that a test can tell whose text ends up in the result.
std::shared_ptr<InstallModel::IPrerequisite> declaredPrerequisite(const wchar_t* id, const wchar_t* reason) {
    auto condition = std::make_shared<InstallModel::Condition>(
        InstallModel::Condition::Fields{.property = text(L"p"), .value = text(L"1")});
    return std::make_shared<InstallModel::Prerequisite>(
        InstallModel::Prerequisite::Fields{.id = text(id),
                                           .type = text(L"error"),
                                           .reason = text(reason),
                                           .childElements = std::make_shared<InstallModel::DUSeedElementList>(),
                                           .condition = condition});
}

// The referring side, as a feature carries it: a ref with neither id, type nor condition, which
// have to come from a DU prerequisite of that id. Without a reason the field stays null, and
// text() must not be called with null.
std::shared_ptr<InstallModel::IPrerequisite> prerequisiteRef(const wchar_t* ref, const wchar_t* reason = nullptr) {
    return std::make_shared<InstallModel::Prerequisite>(
        InstallModel::Prerequisite::Fields{.ref = text(ref), .reason = reason ? text(reason) : nullptr});
}

/// A DU model with required DUs and prerequisites, as the DU seed reader leaves it.
std::shared_ptr<InstallModel::DeploymentUnit> makeDU(const std::wstring& id, std::vector<std::wstring> required = {},
                                                     InstallModel::PrerequisiteList prerequisites = {}) {
    auto du = std::make_shared<InstallModel::DeploymentUnit>();
    du->setId(RevisionedID(id));
    auto requiredDUs = std::make_shared<InstallModel::RequiredDUList>();
    for (const auto& ref : required) requiredDUs->push_back(std::make_shared<InstallModel::RequiredDUData>(RefID(ref), false));
    du->setRequiredDUs(requiredDUs);
    // The data is held as const, so the prerequisites go in at construction; nothing can be added
    // through this pointer later.
    du->setIAFData(std::make_shared<const InstallModel::IAFData>(
        InstallModel::IAFData{.prerequisites = std::move(prerequisites)}));
    return du;
}

// Each pair in refs is a DU reference and its object model text, which may be empty. The type
// matters because a patch instance is left out of some of the walks tested below.
std::shared_ptr<IInstance> makeInstance(const std::wstring& id, const std::vector<std::pair<std::wstring, std::wstring>>& refs,
                                       InstanceInstallType type = InstanceInstallType::Product) {
    auto instance = std::make_shared<InstallModel::Instance>();
    instance->setId(id);
    instance->setInstallType(type);
    std::vector<RefID> refIds;
    for (const auto& [ref, objectModel] : refs) {
        refIds.emplace_back(ref);
        // Each reference gets the same last argument. In the tests below an empty object model
        // leads to the 64-bit build, while "32" leads to the 32-bit one.
        instance->addDeploymentUnitRefObjectModel(RefID(ref), objectModel, L"64");
    }
    // The instance keeps the references in a list and their object models separately. Both are
    // filled from the same pairs, so that no reference lacks its object model.
    instance->setDeploymentUnitRefs(refIds);
    return instance;
}

// A feature without an instance only groups its children. The prerequisite list is set even when
// it is empty, so the feature never holds a null list here.
std::shared_ptr<Feature> makeFeature(const std::wstring& id, std::shared_ptr<IInstance> instance = nullptr,
                                     InstallModel::PrerequisiteList prerequisites = {}) {
    auto feature = std::make_shared<Feature>();
    feature->setId(id);
    feature->setInstance(std::move(instance));
    feature->setPrerequisites(std::make_shared<InstallModel::PrerequisiteList>(std::move(prerequisites)));
    return feature;
}

// The ids must differ, because adding an id again replaces its model.
std::shared_ptr<InstallModel::DUMapIndex> indexOf(const std::vector<std::shared_ptr<InstallModel::DeploymentUnit>>& dus) {
    auto index = std::make_shared<InstallModel::DUMapIndex>();
    for (const auto& du : dus) index->addDU(du);
    return index;
}

// Sorting by text makes the expected lists independent of the set's own order. They are therefore
// in plain text order, not in the length-first order of ids.
std::vector<std::wstring> textsOf(const DUSet& dus) {
    std::vector<std::wstring> texts;
    for (const auto& id : dus) texts.push_back(id.w_str());
    std::sort(texts.begin(), texts.end());
    return texts;
}

// Not sorted, unlike textsOf: the order of the walk is what the caller checks.
std::vector<std::wstring> featureIds(const InstallModel::FeatureList& features) {
    std::vector<std::wstring> ids;
    for (const auto& feature : features) ids.push_back(feature->getId());
    return ids;
}

}  // namespace

TEST(InstallModelHelperTest, WalkRootSequenceFindsActionsAtAnyDepth) {
    // Capturing starts before the seed is read, so the single line expected below also shows that
    // reading it logged nothing.
    testsupport::LogCapture log;
    SeedXml seed(R"(<install>
        <property id="p" value="1"/>
        <actionSequence ref="InstallFiles">
          <actionSequenceDeclaration id="Inner" after="x">
            <action id="installdubundle"/>
            <action id="Other"/>
          </actionSequenceDeclaration>
        </actionSequence>
        <action id="InstallDUBundle"><arg name="n" value="second"/></action>
      </install>)");
    auto elements = GetSeedElementList(seed.root(), testDU());
    // A root sequence is not expected inside a root sequence: logged and passed over.
    elements->push_back(std::make_shared<InstallModel::RootSequence>(
        InstallModel::RootSequenceType::Install, std::make_shared<InstallModel::DUSeedElementList>(), testDU()));

    std::vector<std::shared_ptr<InstallModel::IActionRef>> matches;
    WalkRootSequence(L"InstallDUBundle", elements, matches);
    ASSERT_EQ(matches.size(), 2u);
    // Matches come in document order, the nested action before its later sibling. The comparison
    // ignores case, but the id found keeps the spelling of the seed.
    EXPECT_EQ(*matches[0]->getId(), L"installdubundle");
    // The argument value shows that the second match really is the outer action.
    EXPECT_EQ(*matches[1]->getArgs()->at(0)->getValue(), L"second");
    EXPECT_EQ(log.errors(), std::vector<std::string>{"Unrecognized seed element present in root sequence: 3"});

    // The walk does not clear matches: nothing is found this time and the two earlier results
    // remain. A caller who reuses the vector must empty it first.
    WalkRootSequence(L"x", std::make_shared<InstallModel::DUSeedElementList>(), matches);
    EXPECT_EQ(matches.size(), 2u);
}

// A1 hangs below A while B hangs below the root. Preorder therefore lists A1 before B, where a
// walk level by level would list B first.
TEST(InstallModelHelperTest, FeatureTreesAreWalkedInPreorder) {
    auto root = makeFeature(L"root");
    auto a = makeFeature(L"A");
    auto a1 = makeFeature(L"A1", makeInstance(L"InstA1", {}));
    auto b = makeFeature(L"B", makeInstance(L"InstB", {}));
    a->addChildFeature(a1);
    root->addChildFeature(a);
    root->addChildFeature(b);

    EXPECT_EQ(featureIds(*GetAllFeatures(root)), (std::vector<std::wstring>{L"root", L"A", L"A1", L"B"}));
    const auto instances = GetFeatureInstances(root);
    // root and A have no instance and must be skipped, not returned as null entries, so four
    // features give two instances.
    ASSERT_EQ(instances->size(), 2u);
    EXPECT_EQ(instances->at(0)->getId(), L"InstA1");

    EXPECT_EQ(FindFeatureByInstanceId(root, L"instb"), b);
    // An empty id must not match the features that have no instance.
    EXPECT_EQ(FindFeatureByInstanceId(root, L""), nullptr);
    EXPECT_EQ(FindFeatureByInstanceId(root, L"none"), nullptr);
    // A null root is a valid argument and answers null.
    EXPECT_EQ(FindFeatureByInstanceId(nullptr, L"InstB"), nullptr);
}

// The app needs lib and lib needs the app again, so a walk that did not stop at DUs it had already
// reached would never end.
TEST(InstallModelHelperTest, RequiredDUsFollowObjectModelsAndEndOnCycles) {
    // lib exists only as a neutral DU, so both builds of the app reach it through the fall-back to
    // nu.
    const auto index = indexOf({
        makeDU(L"app-4.0-core-64,2", {L"lib-4.0-core"}),
        makeDU(L"app-4.0-core-32,2", {L"lib-4.0-core"}),
        makeDU(L"lib-4.0-core-nu,1", {L"app-4.0-core"}),  // a cycle back to the app
        makeDU(L"patch-4.0-core-nu,1"),
    });
    auto root = makeFeature(L"root");
    // The empty object model resolves to the 64-bit app. No DU of the index fits the missing
    // reference, so it adds nothing to the result.
    root->addChildFeature(makeFeature(L"app", makeInstance(L"App", {{L"app-4.0-core", L""}, {L"missing-4.0-core", L"nu"}})));
    root->addChildFeature(makeFeature(L"patch", makeInstance(L"Fix", {{L"patch-4.0-core", L"nu"}}, InstanceInstallType::Patch)));

    auto all = std::make_shared<DUSet>();
    // This walk over the tree takes in the DUs of the patch instance as well.
    CollectRequiredDUsOfFeatureTree(all, root, index);
    EXPECT_EQ(textsOf(*all), (std::vector<std::wstring>{L"app-4.0-core-64,2", L"lib-4.0-core-nu,1", L"patch-4.0-core-nu,1"}));

    auto products = std::make_shared<DUSet>();
    // This one also goes down from the root, which has no instance of its own, but leaves the
    // patch instance out.
    CollectRequiredDUsOfFeature(products, root, index);
    EXPECT_EQ(textsOf(*products), (std::vector<std::wstring>{L"app-4.0-core-64,2", L"lib-4.0-core-nu,1"}));

    // The same reference under 32 bits reaches the 32-bit build.
    auto thirtyTwo = std::make_shared<DUSet>();
    // The wanted object model travels along the whole walk: lib is neutral, yet its reference back
    // to the app leads to the 32-bit build again, so the 64-bit one stays out of the result.
    CollectRequiredDUsOfInstance(thirtyTwo, makeInstance(L"I", {{L"app-4.0-core", L"32"}}), index);
    EXPECT_EQ(textsOf(*thirtyTwo), (std::vector<std::wstring>{L"app-4.0-core-32,2", L"lib-4.0-core-nu,1"}));
}

TEST(InstallModelHelperTest, FeaturePrerequisitesResolveAgainstTheirDUs) {
    testsupport::LogCapture log;
    // These two are kept in variables so that later checks can tell by pointer whether the same
    // object was passed on or a new one was built.
    const auto diskspace = declaredPrerequisite(L"diskspace", L"du reason");
    const auto memory = declaredPrerequisite(L"memory", L"memory reason");
    // tools and docs each declare an id "shared", as two separate objects with different reasons.
    // plain declares nothing and must leave no trace in the lists.
    const auto index = indexOf({
        makeDU(L"server-4.0-core-64,1", {}, {diskspace, memory}),
        makeDU(L"tools-4.0-core-64,1", {}, {declaredPrerequisite(L"shared", L"a")}),
        makeDU(L"docs-4.0-core-64,1", {}, {declaredPrerequisite(L"shared", L"b")}),
        makeDU(L"plain-4.0-core-64,1"),
    });
    auto root = makeFeature(L"root");
    // The feature refers only to diskspace, so memory can reach its list only through the DU.
    auto server = makeFeature(L"server", makeInstance(L"S", {{L"server-4.0-core", L""}, {L"plain-4.0-core", L""}}),
                              {prerequisiteRef(L"diskspace", L"feature reason")});
    auto both = makeFeature(L"both", makeInstance(L"B", {{L"tools-4.0-core", L""}, {L"docs-4.0-core", L""}}),
                            {prerequisiteRef(L"shared"), prerequisiteRef(L"nowhere")});
    // A patch feature contributes no DUs of its own but receives its children's.
    auto patch = makeFeature(L"patch", makeInstance(L"P", {{L"server-4.0-core", L""}}, InstanceInstallType::Patch));
    root->addChildFeature(server);
    root->addChildFeature(both);

    FeatureToPrereqDUsMap dusMap;
    GenerateFeatureIdToPrereqDusMap(patch, dusMap, index);
    // at() throws when the key is absent, so the patch feature must have an entry even though its
    // set is empty.
    EXPECT_TRUE(dusMap.at(L"patch")->empty());
    // The child names the same DU as the patch itself. Since the patch contributed nothing before,
    // the DU now found in its set must have come up from the child.
    patch->addChildFeature(makeFeature(L"patchChild", makeInstance(L"PC", {{L"server-4.0-core", L""}})));
    // Emptied so that the entry left by the first run cannot be mistaken for the new result.
    dusMap.clear();
    GenerateFeatureIdToPrereqDusMap(patch, dusMap, index);
    EXPECT_EQ(textsOf(*dusMap.at(L"patch")), std::vector<std::wstring>{L"server-4.0-core-64,1"});

    FeaturePrerequisiteMap prereqMap;
    BuildFeaturePrerequisiteMap(root, prereqMap, index);

    // The feature's ref takes the DU's condition and children, its own reason, the DU's type;
    // the DU's diskspace is not added a second time, its memory check is.
    const auto& serverList = *prereqMap.at(L"server");
    ASSERT_EQ(serverList.size(), 2u);
    EXPECT_EQ(*serverList[0]->getId(), L"diskspace");
    // The resolved entry carries an id and no ref any more, so a reader sees an ordinary
    // prerequisite.
    EXPECT_EQ(serverList[0]->getRef(), nullptr);
    EXPECT_EQ(*serverList[0]->getReason(), L"feature reason");
    EXPECT_EQ(*serverList[0]->getPrerequisiteType(), L"error");
    // Compared by pointer: the condition is shared with the DU's prerequisite, not rebuilt.
    EXPECT_EQ(serverList[0]->getCondition(), diskspace->getCondition());
    // Nothing in the feature refers to memory, so the DU's own object is passed on unchanged,
    // whereas the entry before it had to be merged.
    EXPECT_EQ(serverList[1], memory);

    // An id declared by two required DUs is ambiguous: neither is added for the ref, but the
    // DU prerequisites stay out too since the feature references their id.
    EXPECT_TRUE(prereqMap.at(L"both")->empty());
    // The list must match exactly, so the ambiguous and the unknown reference are the only ones
    // reported, in the order the feature names them. The two shared prerequisites that the root
    // gathers cause no line.
    EXPECT_EQ(log.errors(), (std::vector<std::string>{
                                "CollectFeaturePrerequisites: multiple prereqs with id: shared, referenced from feature: both",
                                "CollectFeaturePrerequisites: No prereq with id: nowhere, referenced from feature: both",
                            }));

    // The root references nothing: it lists every prerequisite of the DUs below it, each once.
    const auto& rootList = *prereqMap.at(L"root");
    // diskspace and memory from server plus one shared each from tools and docs make 4. Two
    // objects with the same id both count, because the clash matters only when a feature refers to
    // that id.
    EXPECT_EQ(rootList.size(), 4u);
    // The root gets the DU's own object, not the merged entry with "feature reason" that was built
    // for server.
    EXPECT_NE(std::find(rootList.begin(), rootList.end(), diskspace), rootList.end());
}

using InstallModelHelperDeathTest = ::testing::Test;

// The prerequisite map is keyed by feature id, so two features called twin would have to share one
// entry.
TEST(InstallModelHelperDeathTest, DuplicateFeatureIdsAreFatal) {
    auto root = makeFeature(L"root");
    root->addChildFeature(makeFeature(L"twin"));
    root->addChildFeature(makeFeature(L"twin"));
    FeaturePrerequisiteMap prereqMap;
    // The index is empty, so the failure can only come from the feature ids. The log must go to
    // stderr inside the statement, where the child process that is expected to die can write the
    // message being matched.
    EXPECT_DEATH(
        {
            testsupport::LogToStderr();
            BuildFeaturePrerequisiteMap(root, prereqMap, indexOf({}));
        },
        "Duplicate features with id: twin");
}

// FeatureTreeEngineProviderTest.cpp — the engine's prerequisite results, read from a property
// bank, decide which features of a real tree may be selected.
#include "FeatureTreeTestSupport.h"
#include "LogCapture.h"

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/special/PrerequisiteSpecialPropertyBank.h>
#include <zavrel/core/state/FeatureUtil.h>

#include <gtest/gtest.h>

using namespace featuretest;

namespace {

TEST(FeatureTreeEngineProviderTest, FeatureWhosePrerequisitesFailedCannotBeSelected) {
    // R -> A -> A1; R -> B. A failed its prerequisites, so A and A1 cannot be selected.
    const auto bank = std::make_shared<BasicPropertyBank>();
    for (const auto& [id, passed] : {std::pair<const wchar_t*, const wchar_t*>{L"R", L"true"},
                                     {L"A", L"false"}, {L"A1", L"true"}, {L"B", L"true"}}) {
        bank->setValue(std::wstring(L"$feature$") + id + L"$prereqspassed", passed);
    }
    const auto provider = std::make_shared<FeatureInfoFromEngineProvider>();
    provider->SetPropertyBank(bank);
    const auto root = Tree(With(Node(L"R"), {With(Node(L"A"), {Leaf(L"A1")}), Leaf(L"B")}), {}, provider);
    provider->SetFeatureParentMap(root);

    testsupport::LogCapture log;
    FeatureUtil::SetFeatureStatesFromList(root, InstallMode::Install, L"A1,B");
    EXPECT_EQ(States(root), L"R=Install A=NoChange A1=NoChange B=Install");
    EXPECT_FALSE(Find(root, L"A1")->IsEnabled()) << "its parent failed";
    EXPECT_TRUE(Find(root, L"B")->IsEnabled());
    EXPECT_TRUE(log.contains("Attempt to change installing state on a disabled feature.  Feature id: A1"));
    EXPECT_EQ(FeatureUtil::GetFeatureListString(root, true, true), L"B");
}

}  // namespace

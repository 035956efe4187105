// RevisionActionsTest.cpp — the revision and patch-level checks over installed DUs recorded in a
// real manifest: truncation, patch-level choice and level comparison as tables, the six actions
// through the native action executor, fields compared as numbers, and revisions that cannot be
// read failing the action with their text.
#include <product/plenko/Plenko.h>

#include "InstalledRevisionContext.h"
#include "PlenkoTestSupport.h"
#include "Revisions.h"

#include <zavrel/executors/Kelvash.h>

#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

namespace fs = std::filesystem;
using plenkotest::InstalledManifest;
using plenkotest::InstalledRevisionContext;
using Properties = std::map<std::wstring, std::wstring>;

namespace {

const std::wstring kFamily = L"product.cms.productfamilyid-4.0-core-nu";
const std::wstring kProduct = L"product.cms-4.0-core-32";

class PlenkoRevisionChecks : public ::testing::Test {
protected:
    void SetUp() override { plenkotest::LinkActionLibrary(drive()); }
    fs::path drive() const { return root_.path() / "drives" / "c"; }

    /// A new manifest in its own install root (manifests are kept open per path and process).
    std::shared_ptr<InstalledManifest> manifest() {
        static std::atomic<int> next{0};
        return std::make_shared<InstalledManifest>(L"C:\\Root" + std::to_wstring(++next) + L"\\InstallData\\Nembra.sqlite");
    }
    /// A manifest in which the product family DU and the product DU are installed at the given
    /// revisions (an empty one: not installed), beside the sample package's server DU.
    std::shared_ptr<InstalledManifest> product(const std::wstring& productRevision, const std::wstring& familyRevision) {
        auto m = manifest();
        std::vector<std::wstring> dus{L"reports.server-4.0-core-32,4.0.0.1"};
        if (!familyRevision.empty()) dus.push_back(kFamily + L"," + familyRevision);
        if (!productRevision.empty()) dus.push_back(kProduct + L"," + productRevision);
        m->install(L"cms", L"Product", dus);
        return m;
    }

    /// The action as the engine runs it in a product sequence.
    static std::int32_t run(const wchar_t* action, const std::shared_ptr<InstalledRevisionContext>& c) {
        return GetKelvash(L"")->ExecuteAction(c, plenkotest::PlenkoAction(action));
    }

    testsupport::TempSystemRoot root_;
};

}  // namespace

TEST(PlenkoRevisionHelpers, TruncationFieldsAndWords) {
    const struct {
        const wchar_t* revision;
        int depth;
        const wchar_t* truncated;
    } cuts[] = {
        {L"2.1.5.100", 0, L"2"},     {L"2.1.5.100", 1, L"2.1"}, {L"2.1.5.100", 2, L"2.1.5"},
        {L"2.1.5.100", 3, L"2.1.5.100"}, {L"2.1.5", 3, L""},    {L"", 0, L""},
        {L"2..5", 2, L"2..5"},       {L"10", 0, L"10"},
    };
    for (const auto& c : cuts) {
        SCOPED_TRACE(plenko::TruncateRevision(c.revision, c.depth));
        EXPECT_EQ(plenko::TruncateRevision(c.revision, c.depth), c.truncated);
    }
    EXPECT_EQ(plenko::SplitRevision(L"2..5"), (std::vector<std::wstring>{L"2", L"", L"5"}));
    EXPECT_EQ(plenko::GetRevisionField(L"2.. 5 .7", 1), L"5");
    EXPECT_EQ(plenko::GetRevisionField(L"2.1", 2), L"");
    EXPECT_EQ(plenko::ParseRevisionDepth(L"MAJOR"), 0);
    EXPECT_EQ(plenko::ParseRevisionDepth(L"Build"), 3);
    EXPECT_FALSE(plenko::ParseRevisionDepth(L"minor "));
    EXPECT_EQ(plenko::ParseCompareOperator(L"GE"), plenko::CompareOperator::Ge);
    EXPECT_FALSE(plenko::ParseCompareOperator(L"ne"));
}

TEST(PlenkoRevisionHelpers, PatchLevelChoiceAndLevelComparison) {
    const struct {
        const wchar_t* product;
        const wchar_t* family;
        const wchar_t* level;
    } choices[] = {
        {L"2.0.0.0", L"2.0.5.0", L"2.0.0.0"}, {L"2.1.0.0", L"2.0.5.0", L"2.0.5.0"},
        {L"2.0.1.0", L"2.0.0.9", L"2.0.1.0"}, {L"2.0.1.0", L"2.0.3.0", L"2.0.3.0"},
        {L"", L"2.0.3.0", L"2.0.3.0"},        {L"2.0.4.0", L"2.0", L"2.0.4.0"},
        {L"2.0.2.0", L"2.0.10.0", L"2.0.10.0"}, {L"", L"", L""},
    };
    for (const auto& c : choices) {
        SCOPED_TRACE(std::wstring(c.product) + L" / " + c.family);
        EXPECT_EQ(plenko::SelectPatchLevel(c.product, c.family), c.level);
    }
    const struct {
        const wchar_t* level;
        const wchar_t* installing;
        const wchar_t* answer;
    } comparisons[] = {
        {L"2.1.3.0", L"2.1.3.0", L"0"}, {L"2.1.3.0", L"2.1.4.0", L"-1"}, {L"2.1.3.0", L"2.1", L"0"},
        {L"2.1.10.0", L"2.1.9.0", L"1"}, {L"", L"2.1.3.0", L""},        {L"3.0", L"2.9.9.9", L"1"},
    };
    for (const auto& c : comparisons) {
        SCOPED_TRACE(std::wstring(c.level) + L" / " + c.installing);
        EXPECT_EQ(plenko::CompareRevisionLevels(c.level, c.installing), c.answer);
    }
    // A field that is needed but missing or not a number is never read as 0.
    EXPECT_THROW((void)plenko::SelectPatchLevel(L"2.x.1.0", L"2.0.3.0"), plenko::UnreadableRevision);
    EXPECT_THROW((void)plenko::SelectPatchLevel(L"2", L"2.0.3.0"), plenko::UnreadableRevision);
    EXPECT_THROW((void)plenko::CompareRevisionLevels(L"2.1.3b.0", L"2.1.4.0"), plenko::UnreadableRevision);
    try {
        (void)plenko::RequireTruncatedRevision(L"2.1.5", 3);
        ADD_FAILURE() << "a three-field revision was read to the build field";
    } catch (const plenko::UnreadableRevision& e) {
        EXPECT_EQ(e.text(), L"Cannot read the build field of revision '2.1.5'.");
    }
}

TEST_F(PlenkoRevisionChecks, ProductRevisionAgainstInstalledDUsAtADepthWithAnOperator) {
    auto m = manifest();
    m->install(L"cms", L"Product", {kFamily + L",2.1.7.3", L"reports.server-4.0-core-32,2.1.5.9"});
    m->install(L"sp", L"Patch", {L"product.web-4.0-core-32,2.1.12.0"});
    const struct {
        const char* name;
        const wchar_t* installed;  // InstalledDUs
        const wchar_t* depth;
        const wchar_t* op;
        const wchar_t* answer;
    } cases[] = {
        {"family DU found by its product name, equal at minor", L"CMS", L"minor", L"eq", L"true"},
        {"patch field differs: eq false", L"cms", L"PATCH", L"eq", L"false"},
        {"patch field differs: lt true", L"cms", L"patch", L"lt", L"true"},
        {"patch 12 is above 5 as a number", L"web", L"patch", L"lt", L"true"},
        {"patch 12 is above 5 as a number, gt", L"web", L"patch", L"GT", L"false"},
        {"a DU id listed as it is", L"reports.server-4.0-core-32", L"build", L"ge", L"true"},
        {"not installed DUs are skipped", L"nothing;;other", L"major", L"eq", L"true"},
        {"the second fails, the third is not examined", L"nothing;cms;web", L"patch", L"ge", L"false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = std::make_shared<InstalledRevisionContext>(
            m, Properties{{L"$du.id", L"product.cms-4.0-core-32,2.1.5.100"}, {L"InstalledDUs", c.installed},
                          {L"RevisionDepth", c.depth}, {L"CompareOperator", c.op}});
        ASSERT_EQ(run(L"MatchProductRevisionWithInstalledDUs", context), 0) << context->all();
        EXPECT_EQ(context->properties, (Properties{{L"Property", c.answer}})) << context->all();
    }

    // The log of one run, and the third DU of a failing list never read.
    auto context = std::make_shared<InstalledRevisionContext>(
        m, Properties{{L"$du.id", L"product.cms-4.0-core-32,2.1.5.100"}, {L"InstalledDUs", L"Nothing;cms;web"},
                      {L"RevisionDepth", L"patch"}, {L"CompareOperator", L"eq"}});
    ASSERT_EQ(run(L"MatchProductRevisionWithInstalledDUs", context), 0);
    for (const wchar_t* line : {L"Running MatchProductRevisionWithInstalledDUs", L"  Compare revision depth = patch",
                                L"  Compare operator       = eq", L"  $du.id = product.cms-4.0-core-32,2.1.5.100",
                                L"  Product revision = 2.1.5.100", L"  DU Nothing is not installed.",
                                L"  DU product.cms.productfamilyid-4.0-core-nu = 2.1.7.3 ",
                                L"    compare product(2.1.5) with du(2.1.7) ",
                                L"  DU cms revision does not match the product revision."})
        EXPECT_TRUE(context->logged(Severity::Info, line)) << platform::toUtf8(line) << "\n" << context->all();
    EXPECT_FALSE(context->readAny(L"web"));
}

TEST_F(PlenkoRevisionChecks, MatchActionsRefuseBadArgumentsAndUnreadableRevisions) {
    auto m = manifest();
    m->install(L"cms", L"Product", {kFamily + L",2.1.5", L"product.odd-4.0-core-32,2.x.5.1"});
    const std::wstring argumentsLine =
        L"'InstalledDUs' cannot be empty, 'RevisionDepth' must be 'MAJOR', 'MINOR', 'PATCH', 'BUILD', "
        L"'CompareOperator' must be 'eq', 'gt', 'lt', 'ge', 'le'";
    const struct {
        const char* name;
        const wchar_t* action;
        Properties arguments;
        std::wstring error;
    } cases[] = {
        {"empty list", L"MatchProductRevisionWithInstalledDUs", {{L"RevisionDepth", L"major"}, {L"CompareOperator", L"eq"}}, argumentsLine},
        {"depth with a blank", L"MatchProductRevisionWithInstalledDUs",
         {{L"InstalledDUs", L"cms"}, {L"RevisionDepth", L"minor "}, {L"CompareOperator", L"eq"}}, argumentsLine},
        {"unknown operator", L"MatchProductPatchRevisionWithInstalledDUs",
         {{L"InstalledDUs", L"cms"}, {L"RevisionDepth", L"minor"}, {L"RevisionPatchtest", L"patch"}, {L"CompareOperator", L"ne"}},
         argumentsLine},
        {"unknown patch-test word", L"MatchProductPatchRevisionWithInstalledDUs",
         {{L"InstalledDUs", L"cms"}, {L"RevisionDepth", L"minor"}, {L"RevisionPatchtest", L"sp"}, {L"CompareOperator", L"eq"}},
         L"'RevisionPatchtest' must be 'MAJOR', 'MINOR', 'PATCH', 'BUILD': 'sp'"},
        {"running DU id without a comma", L"MatchProductRevisionWithInstalledDUs",
         {{L"$du.id", L"product.cms-4.0-core-32"}, {L"InstalledDUs", L"cms"}, {L"RevisionDepth", L"major"}, {L"CompareOperator", L"eq"}},
         L"$du.id = product.cms-4.0-core-32, which does not have a comma"},
        {"installed revision too short for the depth", L"MatchProductRevisionWithInstalledDUs",
         {{L"InstalledDUs", L"cms"}, {L"RevisionDepth", L"build"}, {L"CompareOperator", L"eq"}},
         L"Cannot read the build field of revision '2.1.5'."},
        {"product revision too short for the depth", L"MatchProductRevisionWithInstalledDUs",
         {{L"$du.id", L"product.cms-4.0-core-32,2.1"}, {L"InstalledDUs", L"cms"}, {L"RevisionDepth", L"patch"}, {L"CompareOperator", L"eq"}},
         L"Cannot read the patch field of revision '2.1'."},
        {"a field that is no number", L"MatchProductRevisionWithInstalledDUs",
         {{L"InstalledDUs", L"odd"}, {L"RevisionDepth", L"minor"}, {L"CompareOperator", L"eq"}},
         L"Cannot read the minor field of revision '2.x.5.1'."},
        {"patch test past the end of the revision", L"MatchProductPatchRevisionWithInstalledDUs",
         {{L"InstalledDUs", L"cms"}, {L"RevisionDepth", L"minor"}, {L"RevisionPatchtest", L"build"}, {L"CompareSPlevel", L"3"},
          {L"CompareOperator", L"eq"}},
         L"Cannot read the build field of revision '2.1.5'."},
        {"minimum level no number", L"MatchProductPatchRevisionWithInstalledDUs",
         {{L"InstalledDUs", L"cms"}, {L"RevisionDepth", L"minor"}, {L"RevisionPatchtest", L"patch"}, {L"CompareSPlevel", L"SP3"},
          {L"CompareOperator", L"eq"}},
         L"Cannot read 'CompareSPlevel' as a number: 'SP3'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Properties arguments = c.arguments;
        arguments.emplace(L"$du.id", L"product.cms-4.0-core-32,2.1.5.100");
        auto context = std::make_shared<InstalledRevisionContext>(m, arguments);
        EXPECT_EQ(run(c.action, context), 1);
        EXPECT_TRUE(context->properties.empty());
        EXPECT_TRUE(context->logged(Severity::Error, c.error)) << context->all();
    }
}

TEST_F(PlenkoRevisionChecks, PatchRevisionPassesFromAMinimumServicePackAsNumbers) {
    const struct {
        const wchar_t* installed;
        const wchar_t* answer;
    } cases[] = {
        {L"2.1.3.0", L"true"}, {L"2.1.2.9", L"false"}, {L"2.2.0.0", L"true"},
        {L"2.0.9.9", L"false"}, {L"2.1.10.0", L"true"},  // 10 is above 3
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::toUtf8(c.installed));
        auto m = manifest();
        m->install(L"cms", L"Product", {kProduct + L"," + c.installed});
        auto context = std::make_shared<InstalledRevisionContext>(
            m, Properties{{L"$du.id", L"product.cms-4.0-core-32,2.1.5.100"}, {L"InstalledDUs", L"Cms;absent"},
                          {L"RevisionDepth", L"minor"}, {L"RevisionPatchtest", L"patch"}, {L"CompareSPlevel", L"3"},
                          {L"CompareOperator", L"eq"}});
        ASSERT_EQ(run(L"MatchProductPatchRevisionWithInstalledDUs", context), 0) << context->all();
        EXPECT_EQ(context->properties, (Properties{{L"Property", c.answer}}));
        EXPECT_TRUE(context->logged(Severity::Info,
                                    std::wstring(c.answer) == L"true"
                                        ? L"  DU Cms   revision matches the product revision and base setup is minimum of type SP3"
                                        : L"  DU Cms revision match the product revision but base setup is not minimum SP3"))
            << context->all();
    }
}

TEST_F(PlenkoRevisionChecks, PatchLevelActionsOverInstalledProducts) {
    struct Case {
        const char* name;
        const wchar_t* action;
        const wchar_t* productRevision;  // installed revision of the product DU ("" not installed)
        const wchar_t* familyRevision;
        const wchar_t* installing;
        const wchar_t* answer;
        const wchar_t* patchBuildRev = L"1";
    };
    const Case cases[] = {
        {"level from the family DU", L"GetProductPatchLevel", L"2.1.0.0", L"2.0.5.0", L"", L"2.0.5.0"},
        {"level from the product DU", L"GetProductPatchLevel", L"2.0.1.0", L"2.0.0.9", L"", L"2.0.1.0"},
        {"nothing installed, no level", L"GetProductPatchLevel", L"", L"", L"", L""},
        {"minor release, same minor", L"CheckValidMinorRelease", L"", L"2.0.5.0", L"2.0.7.0", L"true"},
        {"minor release, new minor base", L"CheckValidMinorRelease", L"", L"2.0.5.0", L"2.1.0.0", L"true"},
        {"minor release, new minor patch", L"CheckValidMinorRelease", L"", L"2.0.5.0", L"2.1.2.0", L"false"},
        {"minor release, nothing installed", L"CheckValidMinorRelease", L"", L"", L"2.1.2.0", L"false"},
        {"lower SP: lower patch", L"DetectPatchOnLowerSP", L"", L"2.1.3.0", L"2.1.4.0", L"true"},
        {"lower SP: same patch", L"DetectPatchOnLowerSP", L"", L"2.1.3.0", L"2.1.3.0", L"false"},
        {"lower SP: lower minor installing", L"DetectPatchOnLowerSP", L"", L"2.1.3.0", L"2.0.9.0", L"false"},
        {"lower SP: 9 below 10", L"DetectPatchOnLowerSP", L"", L"2.1.9.0", L"2.1.10.0", L"true"},
        {"lower SP: switched off", L"DetectPatchOnLowerSP", L"", L"2.1.3.0", L"2.1.4.0", L"false", L"0"},
        {"lower SP: nothing installed", L"DetectPatchOnLowerSP", L"", L"", L"2.1.4.0", L"false"},
        {"higher: equal", L"DetectPatchOrSPOnHigherRevision", L"", L"2.1.3.0", L"2.1.3.0", L"true"},
        {"higher: installing above", L"DetectPatchOrSPOnHigherRevision", L"", L"2.1.3.0", L"2.1.4.0", L"false"},
        {"higher: two fields installing", L"DetectPatchOrSPOnHigherRevision", L"", L"2.1.3.0", L"2.1", L"true"},
        {"higher: 10 above 9", L"DetectPatchOrSPOnHigherRevision", L"", L"2.1.10.0", L"2.1.9.0", L"true"},
        {"higher: nothing installed", L"DetectPatchOrSPOnHigherRevision", L"", L"", L"2.1.3.0", L"false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = std::make_shared<InstalledRevisionContext>(
            product(c.productRevision, c.familyRevision),
            Properties{{L"ProductDUID", kProduct}, {L"ProductFamilyDUID", kFamily}, {L"InstallingRevision", c.installing},
                       {L"PropertyName", L"ANSWER"}, {L"PatchBuildRev", c.patchBuildRev}});
        ASSERT_EQ(run(c.action, context), 0) << context->all();
        EXPECT_EQ(context->properties, (Properties{{L"ANSWER", c.answer}})) << context->all();
        if (std::wstring(c.patchBuildRev) == L"0") {
            EXPECT_FALSE(context->readAny(L"$installedrevision"));
        }
    }
}

TEST_F(PlenkoRevisionChecks, PatchLevelActionsFailOnRevisionsTheyCannotRead) {
    const struct {
        const char* name;
        const wchar_t* action;
        const wchar_t* familyRevision;
        const wchar_t* installing;
        const wchar_t* propertyName;
        std::wstring error;
    } cases[] = {
        {"installing revision without a patch field", L"CheckValidMinorRelease", L"2.0.5.0", L"2.1", L"ANSWER",
         L"Cannot read the patch field of revision '2.1'."},
        {"installing revision empty", L"DetectPatchOnLowerSP", L"2.0.5.0", L"", L"ANSWER",
         L"Cannot read the minor field of revision ''."},
        {"level field no number", L"DetectPatchOrSPOnHigherRevision", L"2.1.3rc.0", L"2.1.4.0", L"ANSWER",
         L"Cannot read the patch field of revision '2.1.3rc.0'."},
        {"level without a minor", L"CheckValidMinorRelease", L"2", L"2.1.0.0", L"ANSWER",
         L"Cannot read the minor field of revision '2'."},
        {"no property to answer in", L"GetProductPatchLevel", L"2.0.5.0", L"", L"", L"  PropertyName is empty."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = std::make_shared<InstalledRevisionContext>(
            product(L"", c.familyRevision),
            Properties{{L"ProductDUID", kProduct}, {L"ProductFamilyDUID", kFamily}, {L"InstallingRevision", c.installing},
                       {L"PropertyName", c.propertyName}, {L"PatchBuildRev", L"1"}});
        EXPECT_EQ(run(c.action, context), 1);
        EXPECT_TRUE(context->properties.empty());
        EXPECT_TRUE(context->logged(Severity::Error, c.error)) << context->all();
    }
}

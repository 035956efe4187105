// PrerequisiteSpecialPropertyBankTest.cpp — prerequisite ids, evaluation once per pass, and
// the feature info provider that reads them.
#include <zavrel/core/special/PrerequisiteSpecialPropertyBank.h>

#include "model/impl/Condition.h"
#include "model/impl/Prerequisite.h"
#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/Property.h>
#include <zavrel/core/util/StringUtil.h>

#include "SpecialBankTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

using InstallModel::IPrerequisite;
using InstallModel::PrerequisiteList;
using specialtest::LogCapture;
using specialtest::MemoryFeatureInfo;

// Keeps null as null instead of turning it into empty text, so a prerequisite can be built with
// its reason or description absent.
InstallModel::SeedText seedText(const wchar_t* value) {
    return value == nullptr ? nullptr : std::make_shared<const std::wstring>(value);
}

/// A prerequisite whose condition tests the property "pass.<id>".
std::shared_ptr<IPrerequisite> prerequisite(const wchar_t* id, const wchar_t* type, const wchar_t* reason = nullptr,
                                            const wchar_t* description = nullptr) {
    // The id keeps its letter case in the property name: "B" is tested through "pass.B". The
    // temporary string lives until the end of the full expression, and seedText copies it before
    // then.
    auto condition = std::make_shared<InstallModel::Condition>(InstallModel::Condition::Fields{
        .property = seedText((std::wstring(L"pass.") + id).c_str()), .isTrue = seedText(L"true")});
    return std::make_shared<InstallModel::Prerequisite>(
        InstallModel::Prerequisite::Fields{.id = seedText(id),
                                           .type = seedText(type),
                                           .reason = seedText(reason),
                                           .description = seedText(description),
                                           .condition = condition});
}

/// Stands in for the product sequence executor's evaluation: reads the condition's property
/// through the evaluation bank and counts the runs per prerequisite id.
class CountingEvaluator final : public IPrerequisiteEvaluator {
public:
    // Dereferences the id, the condition and its property without checks, so it works only for
    // prerequisites that have all of them, as those built by prerequisite() do.
    bool EvaluatePrerequisites(const std::shared_ptr<IPrerequisite>& prerequisite,
                               const std::shared_ptr<IActionDeclarationProvider>&,
                               const std::shared_ptr<IFeatureInfo>& rootFeatureInfo,
                               const std::shared_ptr<IPropertyProvider>& evaluationBank,
                               const std::shared_ptr<InstallData>&, ObjectModel objectModel) override {
        // Counts under the declared spelling, so tests must look up "B" even when they asked the
        // bank for "b". Prerequisites with equal ids share one counter, such as the two "X"
        // entries of Feat1.
        ++runs[*prerequisite->getId()];
        lastRoot = rootFeatureInfo;
        lastObjectModel = objectModel;
        return StringUtil::IsTrue(evaluationBank->getValue(*prerequisite->getCondition()->getProperty()));
    }
    // Sums the runs over all ids; comparing it before and after a read shows whether that read
    // evaluated anything.
    int total() const {
        int sum = 0;
        for (const auto& entry : runs) sum += entry.second;
        return sum;
    }

    // Tests read this with operator[], which inserts 0 for an id that has not run, so a count of 0
    // needs no separate lookup.
    std::map<std::wstring, int> runs;
    std::shared_ptr<IFeatureInfo> lastRoot;
    // Stays empty until the first evaluation, so a value here proves that the evaluator was
    // called.
    std::optional<ObjectModel> lastObjectModel;
};

// Holds the prerequisite lists, the properties their conditions test and the evaluator, and shares
// them with the banks it creates. Tests steer results by changing "pass.<id>" values, then read
// ids from a bank and check the counts in the evaluator.
class PrerequisiteSpecialPropertyBankTest : public ::testing::Test {
protected:
    PrerequisiteSpecialPropertyBankTest() {
        // Added in the order "B", "a" and in mixed case, so that the sorted, lower-cased product
        // ids the tests expect cannot come from insertion order.
        products_->push_back(prerequisite(L"B", L"error", L"needs b", L"Check B"));
        // A warning whose condition fails: it must not pull down the product's "prereqspassed",
        // yet it answers "false" when asked for by its own id.
        products_->push_back(prerequisite(L"a", L"warn", L"needs a", L"Check A"));
        (*features_)[L"Feat1"] = std::make_shared<PrerequisiteList>(
            PrerequisiteList{prerequisite(L"X", L"error"), prerequisite(L"X", L"error"), prerequisite(L"w", L"warn")});
        (*features_)[L"Feat2"] = std::make_shared<PrerequisiteList>(PrerequisiteList{prerequisite(L"w2", L"warn")});
        (*features_)[L"Feat3"] = std::make_shared<PrerequisiteList>();
        (*features_)[L"Child"] = std::make_shared<PrerequisiteList>(PrerequisiteList{prerequisite(L"c", L"error")});
        // "B", "X" and "c" are errors that pass; "a" and "w2" are warnings that fail. "w" gets no
        // value because no test expects it to be evaluated.
        evaluationBank_->setValue(L"pass.B", L"true");
        evaluationBank_->setValue(L"pass.a", L"false");
        evaluationBank_->setValue(L"pass.X", L"true");
        evaluationBank_->setValue(L"pass.w2", L"false");
        evaluationBank_->setValue(L"pass.c", L"true");
        // Created last, when the lists and properties are filled.
        bank_ = newBank();
    }

    // Gives a bank without answers from an earlier pass, while the evaluator stays the same, so
    // run counts add up across banks. The null arguments do no harm here because CountingEvaluator
    // ignores its action declaration provider and install data.
    std::shared_ptr<IPrerequisiteSpecialPropertyBank> newBank() {
        return CreatePrerequisiteSpecialPropertyBank(products_, features_, nullptr, root_, evaluationBank_, nullptr,
                                                     ObjectModel::_32, evaluator_);
    }

    LogCapture log_;
    std::shared_ptr<PrerequisiteList> products_ = std::make_shared<PrerequisiteList>();
    std::shared_ptr<FeaturePrerequisiteMap> features_ = std::make_shared<FeaturePrerequisiteMap>();
    std::shared_ptr<BasicPropertyBank> evaluationBank_ = std::make_shared<BasicPropertyBank>();
    std::shared_ptr<MemoryFeatureInfo> root_ = std::make_shared<MemoryFeatureInfo>(L"root");
    std::shared_ptr<CountingEvaluator> evaluator_ = std::make_shared<CountingEvaluator>();
    std::shared_ptr<IPrerequisiteSpecialPropertyBank> bank_;
};

TEST_F(PrerequisiteSpecialPropertyBankTest, AnswersEveryIdForm) {
    // Each row holds an id, the expected answer and the expected log text, if there is one.
    // Product ids come back sorted and lower-cased ("a;b"), feature ids in declared order and
    // spelling ("X;w") with the second "X" dropped. An unknown feature gives an empty id list and
    // "false" for "prereqspassed", but no answer for a single prerequisite. Empty or surplus parts
    // between the "$" signs also give no answer.
    specialtest::expectIdCases(*bank_, log_, {
        {L"$PRODUCT$PREREQIDS", L"a;b", nullptr},
        {L"$feature$FEAT1$prereqids", L"X;w", "Duplicate prereq id.  Feature id: feat1.  Prereq id: X"},
        {L"$feature$nofeat$prereqids", L"", nullptr},
        {L"$product$prereqspassed", L"true", nullptr},  // "a" is a warning: not evaluated
        {L"$feature$feat1$prereqspassed", L"true", nullptr},
        {L"$feature$feat2$prereqspassed", L"true", nullptr},
        {L"$feature$feat3$prereqspassed", L"true", nullptr},
        {L"$feature$nofeat$prereqspassed", L"false", "No feature with id: nofeat"},
        {L"$product$prereq$a$passed", L"false", nullptr},  // evaluated whatever its type
        {L"$product$prereq$B$passed", L"true", nullptr},
        {L"$product$prereq$b$description", L"Check B", nullptr},
        {L"$product$prereq$b$reason", L"needs b", nullptr},
        {L"$product$prereq$a$type", L"warn", nullptr},
        {L"$product$prereq$zz$passed", std::nullopt, "No prerequisite with id: zz"},
        {L"$feature$prereq$Feat1$x$passed", L"true", nullptr},
        {L"$feature$prereq$feat1$x$description", L"", nullptr},
        {L"$feature$prereq$feat2$w2$type", L"warn", nullptr},
        {L"$feature$prereq$feat2$w2$passed", L"false", nullptr},
        {L"$feature$prereq$feat1$nosuch$type", std::nullopt,
         "No feature prereq with feature id: feat1 and prereq id: nosuch"},
        {L"$feature$prereq$nofeat$x$reason", std::nullopt, "No feature with id: nofeat"},
        {L"$feature$prereq$$x$passed", std::nullopt, nullptr},
        {L"$feature$prereq$feat1$$passed", std::nullopt, nullptr},
        {L"$feature$prereq$feat1$x$y$passed", std::nullopt, nullptr},
        {L"$product$prereqids$x", std::nullopt, nullptr},
        {L"$os.family", std::nullopt, nullptr},
    });
    // This run comes from "$product$prereq$a$passed"; the product's "prereqspassed" row skipped
    // "a" because of its type.
    EXPECT_EQ(evaluator_->runs[L"a"], 1);
    EXPECT_EQ(evaluator_->runs[L"w"], 0);  // warnings are never evaluated for "prereqspassed"
    // The feature root and object model given to the bank must reach the evaluator unchanged.
    EXPECT_EQ(evaluator_->lastRoot, root_);
    EXPECT_EQ(evaluator_->lastObjectModel, ObjectModel::_32);
}

TEST_F(PrerequisiteSpecialPropertyBankTest, FailuresStopTheFeatureEvaluation) {
    evaluationBank_->setValue(L"pass.X", L"false");
    (*features_)[L"Feat1"]->push_back(prerequisite(L"later", L"error"));
    // Feat1 now holds X, X, w, later. The first error fails, so the answer is "false" although
    // "later" was never tried. A new bank is used so that the evaluation starts with the changed
    // property and list.
    EXPECT_EQ(newBank()->getValue(L"$feature$feat1$prereqspassed"), L"false");
    EXPECT_EQ(evaluator_->runs[L"X"], 1);  // the first "X" fails and ends the list
    EXPECT_EQ(evaluator_->runs[L"later"], 0);
}

// Stored answers belong to a pass, and the single-prerequisite id and the "prereqspassed" summary
// share them.
TEST_F(PrerequisiteSpecialPropertyBankTest, EachPrerequisiteRunsOncePerEvaluationPass) {
    // Twelve reads in all, through two ids for "B" and two for "c", must cost one run of each.
    for (int read = 0; read < 3; ++read) {
        EXPECT_EQ(bank_->getValue(L"$product$prereq$b$passed"), L"true");
        EXPECT_EQ(bank_->getValue(L"$product$prereqspassed"), L"true");
        EXPECT_EQ(bank_->getValue(L"$feature$prereq$child$c$passed"), L"true");
        EXPECT_EQ(bank_->getValue(L"$feature$child$prereqspassed"), L"true");
    }
    EXPECT_EQ(evaluator_->runs[L"B"], 1);
    EXPECT_EQ(evaluator_->runs[L"c"], 1);

    // A changed property is seen only in a new pass: the answer of this pass stands.
    evaluationBank_->setValue(L"pass.B", L"false");
    EXPECT_EQ(bank_->getValue(L"$product$prereq$b$passed"), L"true");
    EXPECT_EQ(evaluator_->runs[L"B"], 1);
    // Ends the validity of the stored answers. The two reads after it see the new "false" and
    // together add one run, taking "B" from 1 to 2.
    bank_->StartEvaluationPass();
    EXPECT_EQ(bank_->getValue(L"$product$prereq$b$passed"), L"false");
    EXPECT_EQ(bank_->getValue(L"$product$prereqspassed"), L"false");
    EXPECT_EQ(evaluator_->runs[L"B"], 2);

    // The bank of the next product sequence starts its own pass.
    evaluationBank_->setValue(L"pass.B", L"true");
    // A new bank does not take over the answer "false" that the other bank holds, so "B" runs a
    // third time.
    EXPECT_EQ(newBank()->getValue(L"$product$prereqspassed"), L"true");
    EXPECT_EQ(evaluator_->runs[L"B"], 3);
    // Descriptions never evaluate.
    const int before = evaluator_->total();
    // Reading the type works from the declared data, so the total number of runs must stay as it
    // was.
    EXPECT_EQ(bank_->getValue(L"$product$prereq$b$type"), L"error");
    EXPECT_EQ(evaluator_->total(), before);
}

TEST_F(PrerequisiteSpecialPropertyBankTest, IdListNamesEachPrerequisitesFourIds) {
    // Product prerequisites come first, sorted by id, then the features sorted by name, with Child
    // ahead of Feat1 although it was added last. Within a feature the declared order stays. Unlike
    // "prereqids", this list keeps the repeated "X", so Feat1 gives 3 x 4 = 12 ids of the 28.
    // Feat3 has no prerequisites and adds nothing.
    const std::vector<std::wstring> expected = {
        L"$product$prereq$a$passed",          L"$product$prereq$a$description",
        L"$product$prereq$a$reason",          L"$product$prereq$a$type",
        L"$product$prereq$b$passed",          L"$product$prereq$b$description",
        L"$product$prereq$b$reason",          L"$product$prereq$b$type",
        L"$feature$prereq$child$c$passed",    L"$feature$prereq$child$c$description",
        L"$feature$prereq$child$c$reason",    L"$feature$prereq$child$c$type",
        L"$feature$prereq$feat1$x$passed",    L"$feature$prereq$feat1$x$description",
        L"$feature$prereq$feat1$x$reason",    L"$feature$prereq$feat1$x$type",
        L"$feature$prereq$feat1$x$passed",    L"$feature$prereq$feat1$x$description",
        L"$feature$prereq$feat1$x$reason",    L"$feature$prereq$feat1$x$type",
        L"$feature$prereq$feat1$w$passed",    L"$feature$prereq$feat1$w$description",
        L"$feature$prereq$feat1$w$reason",    L"$feature$prereq$feat1$w$type",
        L"$feature$prereq$feat2$w2$passed",   L"$feature$prereq$feat2$w2$description",
        L"$feature$prereq$feat2$w2$reason",   L"$feature$prereq$feat2$w2$type",
    };
    EXPECT_EQ(*bank_->getPropertyIds(), expected);
    // Listing the "passed" ids must not evaluate the prerequisites behind them.
    EXPECT_EQ(evaluator_->total(), 0);
}

TEST_F(PrerequisiteSpecialPropertyBankTest, WritesAreRefused) {
    // "B" passes, so a write of "false" that got through would change the answer read at the end.
    bank_->setValue(L"$product$prereq$b$passed", L"false");
    bank_->setProperty(std::make_shared<Property>(L"$product$prereq$b$passed", L"false"));
    // One message from setValue and one from setProperty.
    EXPECT_EQ(log_.count("Attempt to set property (id: $product$prereq$b$passed) on a PrerequisiteSpecialPropertyBank."), 2u);
    EXPECT_EQ(bank_->getValue(L"$product$prereq$b$passed"), L"true");
}

TEST_F(PrerequisiteSpecialPropertyBankTest, FeatureProviderReadsTheBankAndChecksAncestors) {
    // root -> Feat1 -> Child; Feat3 beside Feat1.
    const auto feat1 = root_->add(std::make_shared<MemoryFeatureInfo>(L"Feat1"));
    feat1->add(std::make_shared<MemoryFeatureInfo>(L"Child"));
    // Feat3 has an empty prerequisite list, which counts as passed. The root gets one as well,
    // because a feature missing from the map would answer "false".
    root_->add(std::make_shared<MemoryFeatureInfo>(L"Feat3"));
    (*features_)[L"root"] = std::make_shared<PrerequisiteList>();

    FeatureInfoFromEngineProvider provider;
    // Without a bank there is nothing to check against, so even an unknown name passes.
    EXPECT_TRUE(provider.FeaturePrereqsPassed(L"anything", true));  // no bank yet

    // Gives the provider the tree from which it learns each feature's parent; the checks with true
    // as second argument need it.
    provider.SetFeatureParentMap(root_);
    auto sequenceBank = newBank();  // the install data's special chain keeps it in a run
    provider.SetPropertyBank(sequenceBank);
    // Child passes on its own "c", and its parent Feat1 passes on "X".
    EXPECT_TRUE(provider.FeaturePrereqsPassed(L"Child", true));
    EXPECT_FALSE(provider.FeaturePrereqsPassed(L"nofeat", false));  // "false" from the bank

    evaluationBank_->setValue(L"pass.X", L"false");
    // The old bank may still hold a passing answer for "X", so the change needs a new one.
    // Assigning it releases the old bank, which is why the provider must be given the new one
    // before the next question.
    sequenceBank = newBank();
    provider.SetPropertyBank(sequenceBank);
    // With false, just the feature itself is checked: "c" still passes, so the failing parent does
    // not matter.
    EXPECT_TRUE(provider.FeaturePrereqsPassed(L"Child", false));
    EXPECT_FALSE(provider.FeaturePrereqsPassed(L"Child", true));  // its parent Feat1 fails
    // Feat3 is a sibling of Feat1, not a descendant, so the failure of "X" does not reach it.
    EXPECT_TRUE(provider.FeaturePrereqsPassed(L"Feat3", true));

    // A provider that knows no such id: the empty value is an unknown feature.
    const auto emptyBank = std::make_shared<BasicPropertyBank>();
    provider.SetPropertyBank(emptyBank);
    EXPECT_FALSE(provider.FeaturePrereqsPassed(L"Child", false));
    // Ancestors were not asked for, so the one missing feature is logged once.
    EXPECT_EQ(log_.count("FeaturePrereqsPassed: no feature named: Child"), 1u);

    // The provider does not keep a bank alive: once its owner drops it, all features pass.
    sequenceBank = newBank();
    provider.SetPropertyBank(sequenceBank);
    // Shows that this bank does make Child fail, since "pass.X" is still "false"; the same
    // question after the reset can then change only because the bank is gone.
    EXPECT_FALSE(provider.FeaturePrereqsPassed(L"Child", true));
    sequenceBank.reset();
    EXPECT_TRUE(provider.FeaturePrereqsPassed(L"Child", true));
}

TEST_F(PrerequisiteSpecialPropertyBankTest, FeatureProviderEndsOnRepeatedIds) {
    // A child that repeats its parent's id makes the parent map point the id at itself.
    root_->add(std::make_shared<MemoryFeatureInfo>(L"root"));
    (*features_)[L"root"] = std::make_shared<PrerequisiteList>();
    // Walking up from "root" leads to "root" again, so the provider has to notice the repetition.
    // A walk that waited for a feature without a parent would hang the test instead of failing it.
    FeatureInfoFromEngineProvider provider;
    provider.SetFeatureParentMap(root_);
    // Kept in a local variable for the whole check, since a bank released early would make the
    // feature pass without any walk through its ancestors.
    const auto bank = newBank();
    provider.SetPropertyBank(bank);
    EXPECT_TRUE(provider.FeaturePrereqsPassed(L"root", true));
}

}  // namespace

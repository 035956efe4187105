// SpecialBankChainTest.cpp — the special banks of a product sequence chained as the engine
// driver chains them (engine-and-UI, product information, environment, prerequisites) and
// read through the install data, as pages and conditions read them.
#include <zavrel/core/special/DynamicSpecialPropertyBank.h>
#include <zavrel/core/special/PrerequisiteSpecialPropertyBank.h>
#include <zavrel/core/special/ProductInfoSpecialPropertyBank.h>
#include <zavrel/core/special/SpecialPropertyBank.h>

#include "model/Feature.h"
#include "model/Product.h"
#include "model/impl/Condition.h"
#include "model/impl/Prerequisite.h"
#include <zavrel/core/properties/ChainedPropertyBank.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/util/StringUtil.h>

#include "SpecialBankTestSupport.h"

#include <gtest/gtest.h>

namespace {

using specialtest::LogCapture;
using specialtest::MemoryFeatureInfo;
using testsupport::ScopedEnvironmentVariable;

/// Passes when the property its condition names reads true through the evaluation bank.
class PropertyEvaluator final : public IPrerequisiteEvaluator {
public:
    // Reads the named property through the bank it is handed, so the result shows whether that
    // bank reaches the run's properties. The condition and its property are dereferenced, so a
    // prerequisite used here must have both.
    bool EvaluatePrerequisites(const std::shared_ptr<InstallModel::IPrerequisite>& prerequisite,
                               const std::shared_ptr<IActionDeclarationProvider>&, const std::shared_ptr<IFeatureInfo>&,
                               const std::shared_ptr<IPropertyProvider>& evaluationBank,
                               const std::shared_ptr<InstallData>&, ObjectModel) override {
        // Counted before the read, so a failed evaluation counts too; the test uses this to see
        // whether results are kept.
        ++runs;
        return StringUtil::IsTrue(evaluationBank->getValue(*prerequisite->getCondition()->getProperty()));
    }
    int runs = 0;
};

/// Never called: the first sequence's reads here need no transaction.
class NoCalculations final : public IInstallStateCalculations {
public:
    // Gives one empty key for any tree and reports no failure, unlike the calls below that would
    // compute part of a transaction.
    std::wstring GetInstanceKey(const std::shared_ptr<IFeatureInfo>&) override { return {}; }
    std::shared_ptr<InstallDelta> GetInstallDelta(const std::shared_ptr<IProcessedInstallState>&,
                                                  const std::shared_ptr<IProcessedInstallState>&,
                                                  const std::shared_ptr<IFeatureInfo>&, bool,
                                                  const std::shared_ptr<InstallModel::IProduct>&) override {
        // ADD_FAILURE marks the test as failed but lets it run on, so a value must still be
        // returned; the same holds for the overrides below.
        ADD_FAILURE();
        return nullptr;
    }
    std::set<std::wstring> CollectRequiredPropertyIds(const std::shared_ptr<InstallDelta>&,
                                                      const std::shared_ptr<IProcessedInstallState>&,
                                                      const std::shared_ptr<IProcessedInstallState>&, ObjectModel,
                                                      const std::shared_ptr<IInstallModelManager>&,
                                                      const std::shared_ptr<InstallData>&,
                                                      const std::shared_ptr<InstallModel::IProduct>&) override {
        ADD_FAILURE();
        return {};
    }
    // An empty but non-null set, and no failure reported: asking for the languages alone does not
    // count as computing a transaction.
    std::shared_ptr<std::set<std::wstring>> GetSelectedLangPacks(const std::shared_ptr<InstallData>&) override {
        return std::make_shared<std::set<std::wstring>>();
    }
    std::shared_ptr<IInstallState> CalculateTargetInstallState(const std::shared_ptr<IInstallState>&,
                                                               const std::shared_ptr<InstallModel::IProduct>&,
                                                               const std::wstring&, const std::shared_ptr<IFeatureInfo>&,
                                                               const std::wstring&,
                                                               const std::shared_ptr<std::set<std::wstring>>&,
                                                               const std::shared_ptr<IInstallModelManager>&) override {
        ADD_FAILURE();
        return nullptr;
    }
    std::shared_ptr<IProcessedInstallState> GetProcessedInstallState(const std::shared_ptr<IInstallState>&,
                                                                     const std::shared_ptr<IInstallModelManager>&,
                                                                     bool) override {
        ADD_FAILURE();
        return nullptr;
    }
};

TEST(SpecialBankChainTest, FirstProductSequenceChainAnswersThroughTheInstallData) {
    LogCapture log;
    // Set before the banks are created and held until the test ends, so the variable exists
    // whenever the environment bank reads it.
    ScopedEnvironmentVariable custom("ZAVREL_CHAIN_TEST", "from-env");

    auto product = std::make_shared<InstallModel::Product>();
    product->setId(RevisionedID(L"setup.product-4.0-core-nu,2"));
    auto rootFeature = std::make_shared<InstallModel::Feature>();
    rootFeature->setId(L"root");
    product->setRootFeature(rootFeature);
    // Uses the same id as the model's root feature, so that the model and the feature info tree
    // agree.
    const auto root = std::make_shared<MemoryFeatureInfo>(L"root");

    auto installData = std::make_shared<InstallData>(L"C:\\engine\\", L"D:\\boot\\", nullptr);
    // The licence prerequisite below names this property. It lives in the base bank, so the
    // evaluator finds it only because that bank is part of the evaluation chain.
    installData->GetBasePropBank()->setValue(L"AcceptLicense", L"yes");

    ProductSpecialValues productValues;
    // The one product value set here; the short name keeps its default, which is why it reads as
    // an empty string at the end.
    productValues.duDir = L"D:\\product\\";
    // An unknown install mode with a false flag yields the word "new", which the test reads back
    // through the whole chain.
    const auto uiBank = CreateEngineUISpecialPropertyBank(
        productValues, UISpecialFolders::ForProductDUDir(productValues.duDir, L"p"),
        {InstallModeSpecialValues::InstallModeWord(InstallMode::Unknown, false), false},
        {L"false", L"C:\\engine\\", L"C:\\logs\\", L"true"});
    const auto calculations = std::make_shared<NoCalculations>();
    // The null current state makes this a first-sequence bank. The target provider returns null as
    // well, so a read that needed a transaction would have no state to work on.
    const auto infoBank = CreateProductInfoSpecialPropertyBank(
        product, root, {}, nullptr, CreateSimpleTargetProcessedInstallStateProvider(nullptr), installData, nullptr,
        calculations);
    const auto envBank = CreateDynamicSpecialPropertyBank();
    // Prerequisites read the run's properties through the other special banks and the base bank.
    const auto evaluationBank = CreateChainedPropertyBank({uiBank, infoBank, envBank, installData->GetBasePropBank()});
    // Passes when AcceptLicense reads true; the "yes" stored in the base bank counts as true for
    // StringUtil::IsTrue.
    auto licence = std::make_shared<InstallModel::Prerequisite>(InstallModel::Prerequisite::Fields{
        .id = std::make_shared<const std::wstring>(L"License"),
        .type = std::make_shared<const std::wstring>(L"error"),
        .condition = std::make_shared<InstallModel::Condition>(
            InstallModel::Condition::Fields{.property = std::make_shared<const std::wstring>(L"AcceptLicense")})});
    const auto evaluator = std::make_shared<PropertyEvaluator>();
    // Takes the evaluation chain as an argument, so that chain has to be built first and cannot
    // contain this bank. A condition therefore cannot lead back into the prerequisite bank while
    // it is being evaluated.
    const auto prereqBank = CreatePrerequisiteSpecialPropertyBank(
        std::make_shared<InstallModel::PrerequisiteList>(InstallModel::PrerequisiteList{licence}),
        std::make_shared<FeaturePrerequisiteMap>(), nullptr, root, evaluationBank, installData, ObjectModel::nu,
        evaluator);
    // The order decides where writes go: the last bank receives them, so the prerequisite bank is
    // the one whose refusal is logged below.
    const auto chain = CreateChainedPropertyBank({uiBank, infoBank, envBank, prereqBank});
    installData->SetSpecialPropBank(chain);

    // Fetched after the special chain was set on the install data, and reads both special ids and
    // base properties.
    const auto bank = installData->GetPropBankWithSpecials();
    EXPECT_EQ(bank->getValue(L"$InstallMode"), L"new");
    EXPECT_EQ(bank->getValue(L"$debug"), L"true");
    EXPECT_EQ(bank->getValue(L"$product.id"), L"setup.product-4.0-core-nu,2");
    // The variable was set in upper case and is read in lower case, so the name in the id is
    // matched without regard to case.
    EXPECT_EQ(bank->getValue(L"$env$zavrel_chain_test"), L"from-env");
    EXPECT_EQ(bank->getValue(L"$product$prereqspassed"), L"true");
    EXPECT_EQ(bank->getValue(L"$product$prereq$license$passed"), L"true");
    // The overall result and the single result were both read above, yet the evaluator ran once:
    // the second read reuses the first outcome.
    EXPECT_EQ(evaluator->runs, 1);
    // The installed revision needs the current state, which is null here, so the product
    // information bank gives no property and no other bank in the chain answers instead.
    EXPECT_EQ(bank->getProperty(L"$du$x-4.0-core-nu$installedrevision"), nullptr);

    // A write sent to the special chain lands in its last bank, which refuses it.
    chain->setValue(L"$product.shortname", L"changed");
    EXPECT_EQ(log.count("Attempt to set property (id: $product.shortname) on a PrerequisiteSpecialPropertyBank."), 1u);
    // Still the empty default, so the refused write left no trace in any bank of the chain.
    EXPECT_EQ(bank->getValue(L"$product.shortname"), L"");
    // Through the install data a special id lands in the base bank and hides the special one.
    bank->setValue(L"$InstallMode", L"upgrade");
    // The base bank is asked before the special chain, so the written value wins for later reads
    // through the install data.
    EXPECT_EQ(installData->GetPropBankWithSpecials()->getValue(L"$InstallMode"), L"upgrade");
    // Read directly from its own bank, the special value is unchanged: it was hidden, not
    // overwritten.
    EXPECT_EQ(uiBank->getValue(L"$InstallMode"), L"new");
}

}  // namespace

// InstallStateCalculationsTest.cpp — the product-information bank over the real calculations:
// the sample package installed afresh onto a real, empty manifest, its planned DU actions and
// the properties the planned transaction's actions need.
#include "LogCapture.h"
#include "SourceTree.h"
#include "TempSystemRoot.h"

#include "state/EnableAllFeatureInfoProvider.h"
#include "state/FeatureInfo.h"

#include <zavrel/core/model/IFeature.h>
#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/properties/Property.h>
#include <zavrel/core/properties/PropertyResolver.h>
#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/sequence/InstallStateCalculations.h>
#include <zavrel/core/special/ProductInfoSpecialPropertyBank.h>
#include <zavrel/core/state/FeatureUtil.h>
#include <zavrel/core/state/ProcessedInstallStateCalculation.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/manifest/CurrentInstallState.h>
#include <zavrel/manifest/SqliteManifest.h>

#include <platform/HostPath.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Emulated Windows folders, which platform::toHostPath turns into real paths. Both end in a
// backslash because the code below appends folder names directly, as in kPkg + L"dunit\\".
const std::wstring kPkg = L"C:\\pkg\\";
const std::wstring kRoot = L"C:\\root\\";

// SetUp builds the side before the install: the product model, the state read from the manifest
// and a feature tree with its selections. Bank() then plans the target from those members and
// wraps both sides in the bank under test, so it relies on SetUp having finished.
class InstallStateCalculationsTest : public ::testing::Test {
protected:
    // The package has to be copied before GetProductModel reads from it. A failed ASSERT_NE
    // returns from SetUp, and gtest then skips the test body, so Bank() does not run on null
    // members.
    void SetUp() override {
        const auto pkg = platform::toHostPath(kPkg);
        std::filesystem::create_directories(pkg);
        std::filesystem::copy(testsupport::samplePackageFolder(), pkg, std::filesystem::copy_options::recursive);
        product_ = manager_->GetProductModel(kPkg + L"dunit\\quenex.reports-4.0-core-nu\\");
        ASSERT_NE(product_, nullptr);
        // Nothing has been installed under kRoot, so OpenOrCreate makes a new manifest here, and
        // whatever the plan installs comes from the feature selection alone.
        auto manifest = SqliteManifest::GetSqliteManifest(PathUtil::GetManifestPath(kRoot),
                                                          SqliteManifest::ManifestOpenType::OpenOrCreate, L"");
        ASSERT_NE(manifest, nullptr);
        current_ = CurrentInstallState::GetCurrentInstallState(manifest, kRoot + L"InstallData\\InstallCache\\");
        currentProcessed_ = GetProcessedInstallState(current_, manager_, false, NoFinalizationCache, L"");
        ASSERT_NE(currentProcessed_, nullptr);
        tree_ = FeatureInfo::CreateFeatureInfoTree(product_->getRootFeature(),
                                                   std::make_shared<const std::set<std::wstring>>(),
                                                   std::make_shared<EnableAllFeatureInfoProvider>(), false, false);
        // The selection has to be made before Bank() runs, because the target state is calculated
        // from this tree.
        for (const wchar_t* id : {L"reports", L"reports.server"}) {
            FeatureUtil::FindFeature(tree_, id)->SetInstallingState(InstallingState::Install);
        }
    }

    // The target is calculated once here just to obtain its DU index: the resolvers in
    // installData_ need that index and are set before the provider and the bank are created.
    std::shared_ptr<IPropertyBank> Bank() {
        const auto calculations = CreateInstallStateCalculations();
        installData_->SetSpecialPropBank(std::make_shared<BasicPropertyBank>());
        // The product scope's resolver over the planned target, as the driver sets it up.
        const auto target = calculations->GetProcessedInstallState(
            calculations->CalculateTargetInstallState(current_, product_, kPkg + L"dunit\\", tree_, kPkg, nullptr,
                                                      manager_),
            manager_, false);
        // Both resolvers serve the same product but search different DU indexes: this one the
        // planned DUs, the next one the DUs of the current state.
        installData_->SetPropertyResolver(std::make_shared<PropertyResolver>(target->GetDUIndex(), product_));
        installData_->SetBaseStatePropertyResolver(
            std::make_shared<PropertyResolver>(currentProcessed_->GetDUIndex(), product_));
        // Takes the same product, tree, current state and folder as the target above, so the
        // provider and the resolver describe one plan.
        const auto provider = CreateTargetProcessedInstallStateFromFeatureInfoProvider(
            product_, tree_, current_, kPkg + L"dunit\\", installData_, manager_, calculations);
        return CreateProductInfoSpecialPropertyBank(product_, tree_, {}, currentProcessed_, provider, installData_,
                                                    manager_, calculations);
    }

    // Declared first, so it is constructed before the other members and destroyed after them, when
    // the objects built from files under it have been released.
    testsupport::TempSystemRoot root_;
    std::shared_ptr<InstallModelManager> manager_ = std::make_shared<InstallModelManager>();
    std::shared_ptr<InstallModel::IProduct> product_;
    std::shared_ptr<IInstallState> current_;
    std::shared_ptr<IProcessedInstallState> currentProcessed_;
    std::shared_ptr<IFeatureInfo> tree_;
    std::shared_ptr<InstallData> installData_ = std::make_shared<InstallData>(L"C:\\engine\\", kPkg, nullptr);
};

// The plan takes the 64-bit server DU and the neutral common DU. The 32-bit server DU is neither
// present before nor planned, so its action is "nochange" and not an error. The two ServerName
// rows differ in letter case alone and must give the same answer.
TEST_F(InstallStateCalculationsTest, ProductInfoBankAnswersPlannedActionsAndRequiredProperties) {
    const auto bank = Bank();
    const struct {
        const wchar_t* id;
        const wchar_t* value;
    } cases[] = {
        {L"$du$reports.server-4.0-core-64$action", L"install"},
        {L"$du$reports.common-4.0-core-nu$action", L"install"},
        {L"$du$reports.server-4.0-core-32$action", L"nochange"},
        {L"$property$ServerName$isRequired", L"true"},
        {L"$property$SERVERNAME$isrequired", L"true"},
        // The server DUs' own, which the product restates.
        {L"$property$ServerPort$isrequired", L"true"},
        {L"$property$InstallNeedsReboot$isrequired", L""},
    };
    // The bank must return a property object for every id, even where the expected value is blank.
    // A null stops the test at that id, while a wrong value lets the remaining ids be checked.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.id)));
        const auto property = bank->getProperty(c.id);
        ASSERT_NE(property, nullptr);
        EXPECT_EQ(property->GetValue(), c.value);
    }
}

}  // namespace

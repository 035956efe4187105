// SamplePackageTest.cpp — the sample product package loads end to end through the model
// manager: the product with its feature tree and product sequences, every DU of the package,
// the DUs that the features require and their resolved prerequisites.
#include <zavrel/core/model/DUMapIndex.h>
#include <zavrel/core/model/InstallModelHelper.h>
#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/seed/PackageModels.h>
#include <zavrel/core/model/IAFData.h>
#include <zavrel/core/seed/IBranch.h>
#include <zavrel/core/seed/IDialogDeclaration2.h>
#include <zavrel/core/seed/IDialogRef2.h>
#include <zavrel/core/seed/IProductSequence.h>
#include <zavrel/core/seed/IPropertyDeclarationRef.h>
#include <zavrel/core/model/IRequiredDUData.h>
#include <zavrel/core/seed/IValidatorDeclaration.h>
#include "seed/ExtraDiskCostInfo.h"
#include <zavrel/core/model/IDUSequences.h>
#include <zavrel/shared/StringConversion.h>

#include "SeedPackageFixture.h"
#include <LogCapture.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace seedtest;
using InstallModel::SeedElementType;

namespace {

std::vector<SeedElementType> kindsOf(const InstallModel::SeedElementList& elements) {
    std::vector<SeedElementType> kinds;
    for (const auto& element : elements) kinds.push_back(element->GetType());
    return kinds;
}

using SamplePackageTest = SeedPackageFixture;

}  // namespace

TEST_F(SamplePackageTest, LoadsEndToEnd) {
    const std::wstring package = installSamplePackage();
    InstallModelManager manager;
    testsupport::LogCapture log;

    // One call reads the product, its German language pack and every DU folder of the package.
    const PackageModels models = LoadPackageModels(manager, package);
    ASSERT_EQ(models.products.size(), 2u);
    EXPECT_EQ(models.products[0].folder, L"C:\\pkg\\dunit\\quenex.reports-4.0-core-nu\\");
    EXPECT_EQ(models.products[1].folder, L"C:\\pkg\\langs\\de\\dunit\\quenex.reports-4.0-de-nu\\");
    EXPECT_EQ(models.products[1].product->getType(), L"de");
    EXPECT_TRUE(models.unreadableFolders.empty());
    const auto product = models.products[0].product;
    // The manager keeps what it read: asking again gives the same model.
    EXPECT_EQ(manager.GetProductModel(models.products[0].folder), product);
    EXPECT_EQ(product->getId().w_str(), L"quenex.reports-4.0-core-nu,4.0.1.0");
    EXPECT_EQ(product->getDefaultObjectModel(), L"64");
    EXPECT_TRUE(product->getIsTrue64BitProduct());

    // Feature tree: root with the server (holding the one instance) and the samples.
    const auto features = InstallModelHelper::GetAllFeatures(product->getRootFeature());
    ASSERT_EQ(features->size(), 3u);
    EXPECT_EQ(features->at(1)->getId(), L"reports.server");
    const auto instance = features->at(1)->getInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(*instance->getDeploymentUnitRefObjectModel(RefID(L"reports.server-4.0-core")), ObjectModelTextSet{L"64"});

    // The three root product sequences come from productsequences.xml.
    const auto& sequences = *product->getRootProductSequences();
    ASSERT_EQ(sequences.size(), 3u);
    EXPECT_EQ(kindsOf(*sequences[0]->getChildElements()),
              (std::vector<SeedElementType>{SeedElementType::PropertyElement, SeedElementType::DialogRef2,
                                            SeedElementType::Branch, SeedElementType::DialogRef2}));
    EXPECT_EQ(kindsOf(*sequences[1]->getChildElements()),
              (std::vector<SeedElementType>{SeedElementType::DialogRef2, SeedElementType::ActionRef,
                                            SeedElementType::Branch, SeedElementType::DialogRef2}));
    EXPECT_EQ(product->getDialogDeclarations2()->size(), 5u + 2u);  // with the two upgrade pages
    EXPECT_EQ(product->getValidatorDeclarations()->size(), 1u);
    EXPECT_TRUE(product->getDialogDeclarations()->empty());
    EXPECT_EQ(product->getActionDeclarations()->size(), 1u);
    EXPECT_EQ(product->getPropertyDeclarations()->size(), 4u + 7u + 3u);  // with the upgrade choice's three
    EXPECT_EQ(product->getPropertyDeclarationRefs()->size(), 2u);  // the server's name and port

    // Every DU loads; the required DUs of the features follow object models and dependencies.
    const auto& index = models.duIndex;
    EXPECT_EQ(index->getDURootFolder(RevisionedID(L"reports.server-4.0-de-64,4.0.1.5")),
              L"C:\\pkg\\langs\\de\\dunit\\reports.server-4.0-de-64\\");
    auto required = std::make_shared<DUSet>();
    InstallModelHelper::CollectRequiredDUsOfFeatureTree(required, product->getRootFeature(), index);
    std::vector<std::wstring> requiredTexts;
    for (const auto& id : *required) requiredTexts.push_back(id.w_str());
    std::sort(requiredTexts.begin(), requiredTexts.end());
    EXPECT_EQ(requiredTexts, (std::vector<std::wstring>{L"reports.common-4.0-core-nu,4.0.1.2",
                                                        L"reports.server-4.0-core-64,4.0.1.5",
                                                        L"setup.core-4.0-core-nu,4.0.1.0",
                                                        L"setup.core.prime-4.0-core-nu,4.0.1.0"}));

    const auto server = index->getDeploymentUnit(RefID(L"reports.server-4.0-core"), ObjectModel::_64);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->getRequiredDUs()->size(), 2u);  // the listed setup core is not added twice
    EXPECT_EQ(server->getAssemblySizes()->at(L"DataDir"), 3145729);  // a 3 GiB file
    EXPECT_EQ(server->getDiskCostInfo()->at(0)->extraCost, 3221225472LL);
    std::vector<std::shared_ptr<InstallModel::IActionRef>> bundles;
    InstallModelHelper::WalkRootSequence(L"InstallDUBundle", server->getIAFData()->installRootSequence->getChildElements(),
                                         bundles);
    ASSERT_EQ(bundles.size(), 1u);
    EXPECT_EQ(*bundles[0]->getArgs()->at(0)->getValue(), L"[$du.dir]reports.server.msi");

    const auto languagePack = index->getDeploymentUnit(ResolvedID(L"reports.server-4.0-de-64"));
    ASSERT_NE(languagePack, nullptr);
    EXPECT_EQ(languagePack->getRequiredDUs()->at(0)->getRefId().w_str(), L"reports.server-4.0-core");

    // The server feature's diskspace ref resolves against the 64-bit server's prerequisite.
    InstallModelHelper::FeaturePrerequisiteMap prerequisites;
    InstallModelHelper::BuildFeaturePrerequisiteMap(product->getRootFeature(), prerequisites, index);
    const auto& serverPrerequisites = *prerequisites.at(L"reports.server");
    ASSERT_EQ(serverPrerequisites.size(), 1u);
    EXPECT_EQ(*serverPrerequisites[0]->getId(), L"diskspace");
    EXPECT_EQ(*serverPrerequisites[0]->getReason(), L"#prereq.diskspace.server.reason#");
    EXPECT_EQ(serverPrerequisites[0]->getChildElements()->size(), 1u);
    EXPECT_EQ(prerequisites.at(L"reports.samples")->size(), 1u);

    // The sample is clean: nothing in it is logged as an error.
    EXPECT_EQ(log.errors(), std::vector<std::string>{});
}

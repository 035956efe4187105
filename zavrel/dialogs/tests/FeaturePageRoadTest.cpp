// FeaturePageRoadTest.cpp — the feature page on the engine's dialog road: the MFC UI layer loads
// the built shared dialogs library from "$ui.binary.dir", shows "SelectFeatures.dialog" on its
// UI thread through the page's product context, and the scripted user's choice reaches the
// sample package's feature records when the page ends with Next.
#include "CostingPageTestSupport.h"

#include "DlgFeaturesSelection.h"
#include "TestPrograms.h"
#include "seed/ProductSeedReaders.h"
#include "seed/SeedXml.h"
#include "uilayer/MFCUILayer.h"

#include <future>

namespace {

using namespace costingtest;

const char* const kDeclaration = R"(<dialogDeclaration2 id="SelectFeatures.dialog">
    <source name="Frollin.dll" type="sharedlib"><execute entryPoint="GetSharedDialog"/></source>
    <param name="InstallDir" default="C:\Reports\"/>
    <output/>
  </dialogDeclaration2>)";

class FeaturePageRoadTest : public CostingMachine {
protected:
    void SetUp() override {
        CostingMachine::SetUp();
        fs::create_directories(platform::toHostPath(L"C:\\ui\\bin"));
        fs::copy_file(testprograms::buildFolder() / "libFrollin.so", platform::toHostPath(L"C:\\ui\\bin\\libFrollin.so"));
    }
};

TEST_F(FeaturePageRoadTest, TheUsersChoiceReachesTheFeatureRecordsOnNext) {
    auto bank = std::make_shared<BasicPropertyBank>();
    // The folders the layer reads, as the engine sets them for a run.
    for (const auto& [id, value] : std::map<std::wstring, std::wstring>{{L"$ui.binary.dir", L"C:\\ui\\bin\\"},
                                                                       {L"$ui.resources.dir", kResources},
                                                                       {L"$dialog.file.dir", L"C:\\ui\\dialogs\\"},
                                                                       {L"$dialog.uitext.dir", L"C:\\ui\\text\\dialogs"},
                                                                       {L"$framework.uitext.dir", L"C:\\ui\\text\\framework"},
                                                                       {L"$product.uitext.dir", L"C:\\ui\\text\\product"},
                                                                       {L"$product.shortname", L"reports"},
                                                                       {L"$isSilent", L"false"}})
        bank->setValue(id, value);
    bank->setValue(kCoreKey, L"C:\\Program Files\\Reports\\");
    const auto resolver = std::make_shared<AsGivenResolver>();
    const auto context = std::make_shared<ProductContext>(records, bank, CreateEmptyArgProvider(), nullptr, resolver,
                                                          std::make_shared<TestTexts>(texts), coster);
    seedtest::SeedXml declaration(kDeclaration);
    auto declarations = std::make_shared<InstallModel::DialogDeclaration2Map>();
    (*declarations)[L"SelectFeatures.dialog"] = GetDialogDeclaration2(ProductSourceDU(), declaration.root());
    auto layer = std::make_shared<MFCUILayer>(declarations, std::make_shared<InstallModel::ValidatorDeclarationMap>(),
                                              resolver, bank, std::make_shared<TestTexts>(texts));
    layer->Start();

    // The user picks the samples and goes on, while the engine waits for the page.
    auto choose = std::async(std::launch::async, [&] {
        if (!user.waitForActive(L"SelectFeatures.dialog") || !user.settle()) return false;
        // The run has no UI text files here: the names show as their text ids.
        const bool chosen =
            user.clickStateIcon(DlgFeaturesSelection::kTreeId, L"#feature.reports.name#\\#feature.samples.name#");
        // Whatever happened, the page ends, so the engine's wait ends too.
        return user.click(DlgBase2::kNextButtonId) && chosen;
    });
    seedtest::SeedXml ref(R"(<dialogRef2 id="SelectFeatures.dialog"/>)");
    const DialogResult result = layer->ShowDialogRef2(context, GetDialogRef2(ref.root()), false);
    EXPECT_TRUE(choose.get());
    EXPECT_EQ(result.code, 0);
    const auto children = records->GetChildren();
    const auto samples = children->back();
    EXPECT_EQ(*samples->GetId(), L"reports.samples");
    EXPECT_EQ(samples->GetInstallingState(false), InstallingState::Install);
    EXPECT_TRUE(log.contains("[OnBnClickedNext::clearAllFeatureFirst]"));
    EXPECT_TRUE(user.boxes().empty());  // the check icons came from the run's resources folder
    layer->Stop();
}

}  // namespace

// FeaturePagesTest.cpp — the feature selection pages over the sample package's real feature
// records, disk coster and product context, driven by the scripted user: toggling by state icon
// and Space, the description with its reason, Next writing the records and moving on only when
// every receiving drive has room, Disk Cost, a page without a tree, a page closed while it costs.
#include "CostingPageTestSupport.h"

#include "DlgDiskCosting.h"
#include "DlgFeaturesSelection.h"

#include <platform/PageModel.h>

namespace {

using namespace costingtest;
using namespace platform::ui;

const wchar_t* const kServer = L"Quenex Reports\\Report server";
const wchar_t* const kSamples = L"Quenex Reports\\Samples";

class FeaturePagesTest : public CostingMachine {
protected:
    std::shared_ptr<IMFCDialog> showFeatures(std::shared_ptr<IProductContext> context,
                                             const wchar_t* dialogId = L"SelectFeatures.dialog") {
        return showPage(&MakeDlgFeaturesSelection, dialogId, std::move(context));
    }
    // "text:image" of every tree item in display order.
    std::wstring treeImages() {
        const auto page = user.find(L"SelectFeatures.dialog");
        if (!page || controlOf(*page, DlgFeaturesSelection::kTreeId) == nullptr) return L"<no tree>";
        std::wstring text;
        for (const auto& item : controlOf(*page, DlgFeaturesSelection::kTreeId)->tree)
            text += (text.empty() ? L"" : L" ") + item.text + L":" + std::to_wstring(item.stateImage);
        return text;
    }
    std::wstring states() {
        std::wstring text;
        std::function<void(const std::shared_ptr<IFeatureInfo>&)> walk = [&](const std::shared_ptr<IFeatureInfo>& node) {
            text += (text.empty() ? L"" : L" ") + *node->GetId() + L"=" +
                    InstallingState::ToString(node->GetInstallingState(false));
            const auto children = node->GetChildren();
            for (const auto& child : *children) walk(child);
        };
        walk(records);
        return text;
    }
};

TEST_F(FeaturePagesTest, UserTogglesAndNextWritesTheInstallingStates) {
    auto context = makeContext({{L"InstallDir", L"C:\\Program Files\\Reports\\"},
                                {L"$feature$reports.server$prereqids", L"diskspace"},
                                {L"$feature$prereq$reports.server$diskspace$passed", L"false"},
                                {L"$feature$prereq$reports.server$diskspace$reason", L"#prereq.diskspace.server.reason#"}},
                               L"C:\\Program Files\\Reports\\");
    const auto page = showFeatures(context);
    // The defaults: the server is chosen, the samples are not, so the product is partly chosen.
    EXPECT_EQ(treeImages(), L"Quenex Reports:1 Report server:4 Samples:2");
    // The check icons come from the UI resources folder (index 0 is never shown).
    const auto images = controlOf(*user.find(L"SelectFeatures.dialog"), DlgFeaturesSelection::kTreeId)->images;
    ASSERT_EQ(images.size(), 5u);
    for (const auto& [index, name] : std::map<int, std::wstring>{{0, L"featureSelectedAll"}, {1, L"featureSelectedSome"}, {2, L"featureUnselected"},
                                                                  {3, L"featureDisabled"}, {4, L"featureSelectedAll"}}) {
        EXPECT_TRUE(images[index].loaded) << index;
        EXPECT_EQ(images[index].source, kResources + name + L".ico");
    }
    EXPECT_TRUE(user.boxes().empty());

    ASSERT_TRUE(user.selectTreeItem(DlgFeaturesSelection::kTreeId, kServer));
    const auto shown = user.find(L"SelectFeatures.dialog");
    ASSERT_TRUE(shown);
    EXPECT_EQ(controlOf(*shown, DlgFeaturesSelection::kDescriptionId)->text, L"The server.\n\nToo little space.");

    ASSERT_TRUE(user.clickStateIcon(DlgFeaturesSelection::kTreeId, kSamples));
    EXPECT_EQ(treeImages(), L"Quenex Reports:4 Report server:4 Samples:4");
    ASSERT_TRUE(user.treeKey(DlgFeaturesSelection::kTreeId, kServer, kKeySpace));
    EXPECT_EQ(treeImages(), L"Quenex Reports:1 Report server:2 Samples:4");
    // Back and Cancel would write nothing: the records still hold the defaults.
    EXPECT_EQ(states(), L"reports=Install reports.server=Install reports.samples=NoChange");

    ASSERT_TRUE(user.click(DlgBase2::kNextButtonId));
    ASSERT_TRUE(ended());
    EXPECT_EQ(page->GetResult(), DlgBase2::kResultNext);
    // The root was cleared first, then the leaves were written (the engine marks the parent of
    // a feature to install).
    EXPECT_EQ(states(), L"reports=Install reports.server=NoChange reports.samples=Install");
    const std::string text = log.text();
    const auto cleared = text.find("Changing state of feature reports to: NoChange");
    ASSERT_NE(cleared, std::string::npos);
    EXPECT_LT(text.find("[OnBnClickedNext::clearAllFeatureFirst]"), cleared);
    EXPECT_LT(cleared, text.find("Changing state of feature reports.samples to: Install"));
    // No costing dialog was needed, and the costing ran on a thread of its own.
    EXPECT_FALSE(user.find(L"DlgDiskCosting"));
    for (const auto thread : context->costingThreads()) EXPECT_NE(thread, ui.threadId());
    EXPECT_EQ(context->costingThreads().size(), 1u);
    closePage(page);
}

// Icons missing from the UI resources come from the library's own, also when the page is shown
// outside the library's entry (as the engine shows it): no box, their places kept.
TEST_F(FeaturePagesTest, MissingCheckIconsComeFromTheLibrarysIcons) {
    for (const char* name : {"featureSelectedSome", "featureDisabled"})
        fs::remove(platform::toHostPath(kResources) / (std::string(name) + ".ico"));
    auto context = makeContext({}, L"C:\\Program Files\\Reports\\");
    std::shared_ptr<IMFCDialog> page;
    EXPECT_TRUE(ui.run([&] {
        {
            frollin::ModuleScope scope;
            page = MakeDlgFeaturesSelection(L"SelectFeatures.dialog", context);
        }
        page->SetCompletionEvent(&completion);
        page->Show();
    })) << "the UI thread took no job";
    const auto images = controlOf(*user.find(L"SelectFeatures.dialog"), DlgFeaturesSelection::kTreeId)->images;
    ASSERT_EQ(images.size(), 5u);
    // The library's icons say what they look like, so a renderer draws them without their pixels.
    EXPECT_EQ(images[1], (Image{true, 16, 16, L"resource:Frollin/7039", platform::ui::ImageLook::CheckBoxPartlyChecked}));
    EXPECT_EQ(images[3], (Image{true, 16, 16, L"resource:Frollin/7037", platform::ui::ImageLook::CheckBoxDisabled}));
    EXPECT_EQ(images[2].source, kResources + L"featureUnselected.ico");
    EXPECT_TRUE(user.boxes().empty());
    closePage(page);
}

TEST_F(FeaturePagesTest, AShortReceivingDriveKeepsThePageAndShowsTheCostingDialog) {
    // The install folder is on D, which has room; the files go to the core folder on C, which
    // has 1 GB free for the server's 3.5 GB.
    poseDrive('C', 100 * kGB, 1 * kGB);
    auto context = makeContext({{L"InstallDir", L"D:\\Reports\\"}}, L"C:\\Program Files\\Reports\\");
    const auto page = showFeatures(context);
    ASSERT_TRUE(user.click(DlgBase2::kNextButtonId));
    ASSERT_TRUE(costingDialogShown());
    auto dialog = user.find(L"DlgDiskCosting");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->caption, L"Disk space");
    EXPECT_EQ(controlOf(*dialog, DlgDiskCosting::kHeaderId)->text, L"Install to D:\\Reports\\");
    const auto& rows = controlOf(*dialog, DlgDiskCosting::kDriveListId)->items;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, L"C:");
    EXPECT_EQ(rows[0].data, 1u);  // highlighted: too little space
    // Size, available, required and difference; whole gigabytes only above 1 GB.
    EXPECT_EQ(rows[0].cells, (std::vector<std::wstring>{L"100GB", L"1024MB", L"3GB", L"-2GB"}));
    EXPECT_EQ(rows[1].text, L"D:");
    EXPECT_EQ(rows[1].data, 0u);
    EXPECT_TRUE(controlOf(*dialog, DlgDiskCosting::kRetryButtonId)->visible);
    // The page under the dialog is greyed.
    EXPECT_FALSE(controlOf(*user.find(L"SelectFeatures.dialog"), DlgBase2::kNextButtonId)->enabled);

    // The user frees space on C and looks again: nothing lacks any more.
    poseDrive('C', 100 * kGB, 20 * kGB);
    ASSERT_TRUE(user.click(DlgDiskCosting::kRetryButtonId));
    dialog = user.find(L"DlgDiskCosting");
    EXPECT_FALSE(controlOf(*dialog, DlgDiskCosting::kRetryButtonId)->visible);
    EXPECT_EQ(controlOf(*dialog, DlgDiskCosting::kDriveListId)->items.at(0).data, 0u);
    ASSERT_TRUE(user.click(DlgDiskCosting::kOkButtonId));
    EXPECT_TRUE(stillOpen());
    EXPECT_TRUE(controlOf(*user.find(L"SelectFeatures.dialog"), DlgBase2::kNextButtonId)->enabled);

    // Next again: the space now fits, the page moves on.
    ASSERT_TRUE(user.click(DlgBase2::kNextButtonId));
    ASSERT_TRUE(ended());
    EXPECT_EQ(page->GetResult(), DlgBase2::kResultNext);
    closePage(page);
}

TEST_F(FeaturePagesTest, DiskCostAlwaysShowsTheDialogAndNeverMovesOn) {
    auto context = makeContext({{L"InstallDir", L"C:\\Reports\\"}}, L"C:\\Program Files\\Reports\\");
    const auto page = showPage(&MakeDlgTenvarkAddonFeaturesSelection, L"QrbAddonSelectFeatures.dialog", context);
    ASSERT_TRUE(user.clickStateIcon(DlgFeaturesSelection::kTreeId, kSamples));
    ASSERT_TRUE(user.click(DlgFeaturesSelection::kDiskCostButtonId));
    ASSERT_TRUE(costingDialogShown());
    // The choice was written before the costing, so the dialog shows what was chosen.
    EXPECT_EQ(states(), L"reports=Install reports.server=Install reports.samples=Install");
    EXPECT_FALSE(controlOf(*user.find(L"DlgDiskCosting"), DlgDiskCosting::kRetryButtonId)->visible);
    ASSERT_TRUE(user.click(DlgDiskCosting::kOkButtonId));
    EXPECT_TRUE(stillOpen());
    closePage(page);
}

TEST_F(FeaturePagesTest, NextWithoutAFeatureTreeWritesNothingAndGoesOn) {
    auto context = makeContext({}, L"C:\\Program Files\\Reports\\", false);
    const auto page = showFeatures(context);
    ASSERT_FALSE(user.boxes().empty());
    EXPECT_EQ(user.boxes().back().text, L"Get an empty root instance from UIContext.");
    ASSERT_TRUE(user.click(DlgBase2::kNextButtonId));
    ASSERT_TRUE(ended());
    EXPECT_EQ(page->GetResult(), DlgBase2::kResultNext);
    EXPECT_TRUE(log.contains("[DlgFeaturesSelection::OnBnClickedNext] no feature tree is shown"));
    EXPECT_EQ(states(), L"reports=Install reports.server=Install reports.samples=NoChange");
    closePage(page);
}

TEST_F(FeaturePagesTest, APageClosedWhileItCostsDropsTheResult) {
    auto context = makeContext({}, L"C:\\Program Files\\Reports\\");
    context->hold();
    const auto page = showFeatures(context);
    ASSERT_TRUE(user.click(DlgBase2::kNextButtonId));
    ASSERT_TRUE(context->waitForCosting());
    closePage(page);
    context->release();
    frollin::LibraryWorkers().JoinAll();
    (void)waitUntilIdle(ui.threadId());
    EXPECT_FALSE(completion.tryWait(0));
    EXPECT_TRUE(log.contains("[DlgFeaturesSelection] SelectFeatures.dialog closed while its disk costing ran"));
    EXPECT_FALSE(user.find(L"DlgDiskCosting"));
}

}  // namespace

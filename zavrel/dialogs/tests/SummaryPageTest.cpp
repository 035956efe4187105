// SummaryPageTest.cpp — the install summary page over the sample package's real disk coster:
// one Next ends it when every receiving drive has room; a short drive keeps it and shows the
// costing dialog, whose header carries the folder as text.
#include "CostingPageTestSupport.h"

#include "DlgDiskCosting.h"
#include "DlgInstallSummary.h"

namespace {

using namespace costingtest;

class SummaryPageTest : public CostingMachine {
protected:
    std::shared_ptr<IMFCDialog> showSummary(std::shared_ptr<IProductContext> context) {
        return showPage(&MakeDlgInstallSummary, L"ShowInstallSummary.dialog", std::move(context));
    }
};

TEST_F(SummaryPageTest, EnoughSpaceEndsThePageAtTheFirstNext) {
    texts[L"ShowInstallSummaryTitle"] = L"Ready";
    texts[L"ShowInstallSummarySubtitle"] = L"Reports will be installed.";
    auto context = makeContext({{L"InstallDir", L"C:\\Reports\\"}}, L"C:\\Program Files\\Reports\\");
    const auto page = showSummary(context);
    const auto shown = user.find(L"ShowInstallSummary.dialog");
    ASSERT_TRUE(shown);
    EXPECT_TRUE(controlOf(*shown, DlgBase2::kBackButtonId)->enabled);
    EXPECT_EQ(controlOf(*shown, DlgBase2::kTitleId)->text, L"Ready");
    EXPECT_EQ(controlOf(*shown, DlgBase2::kTitleId)->fontWeight, 700);
    EXPECT_EQ(controlOf(*shown, DlgBase2::kSubtitleId)->text, L"Reports will be installed.");
    ASSERT_TRUE(user.click(DlgBase2::kNextButtonId));
    ASSERT_TRUE(ended());
    EXPECT_EQ(page->GetResult(), DlgBase2::kResultNext);
    EXPECT_FALSE(user.find(L"DlgDiskCosting"));
    ASSERT_EQ(context->costingThreads().size(), 1u);
    EXPECT_NE(context->costingThreads()[0], ui.threadId());
    closePage(page);
}

TEST_F(SummaryPageTest, AShortDriveShowsTheDialogWithATranslatedHeaderAndKeepsThePage) {
    // The translation holds printf directives; they are shown as they stand.
    texts[L"Drive Select"] = L"Install 100% to %s %n:";
    poseDrive('C', 100 * kGB, 1 * kGB);
    auto context = makeContext({}, L"C:\\Program Files\\Reports\\");
    const auto page = showSummary(context);
    ASSERT_TRUE(user.click(DlgBase2::kNextButtonId));
    ASSERT_TRUE(costingDialogShown());
    const auto dialog = user.find(L"DlgDiskCosting");
    ASSERT_TRUE(dialog);
    // Without InstallDir the default folder is tested and named.
    EXPECT_EQ(controlOf(*dialog, DlgDiskCosting::kHeaderId)->text,
              L"Install 100% to %s %n: c:\\Program Files\\Quenex Vormil\\");
    EXPECT_TRUE(controlOf(*dialog, DlgDiskCosting::kRetryButtonId)->visible);
    ASSERT_TRUE(user.click(DlgDiskCosting::kOkButtonId));
    EXPECT_TRUE(stillOpen());
    EXPECT_TRUE(controlOf(*user.find(L"ShowInstallSummary.dialog"), DlgBase2::kNextButtonId)->enabled);
    // Next again costs again.
    ASSERT_TRUE(user.click(DlgBase2::kNextButtonId));
    ASSERT_TRUE(costingDialogShown());
    ASSERT_TRUE(user.click(DlgDiskCosting::kOkButtonId));
    EXPECT_EQ(context->costingThreads().size(), 2u);
    EXPECT_TRUE(stillOpen());
    closePage(page);
}

TEST_F(SummaryPageTest, APageClosedWhileItCostsDropsTheResult) {
    auto context = makeContext({}, L"C:\\Program Files\\Reports\\");
    context->hold();
    const auto page = showSummary(context);
    ASSERT_TRUE(user.click(DlgBase2::kNextButtonId));
    ASSERT_TRUE(context->waitForCosting());
    // Greyed while it costs: a second Next starts nothing.
    EXPECT_FALSE(user.click(DlgBase2::kNextButtonId));
    closePage(page);
    context->release();
    frollin::LibraryWorkers().JoinAll();
    (void)platform::ui::waitUntilIdle(ui.threadId());
    EXPECT_FALSE(completion.tryWait(0));
    EXPECT_EQ(context->costingThreads().size(), 1u);
    EXPECT_TRUE(log.contains("[DlgInstallSummary] ShowInstallSummary.dialog closed while its disk costing ran"));
}

}  // namespace

// OxbelTest.cpp — the framework stand-in: the validating window's record and state, and the
// windowless progress monitor's counts.
#include <oxbel/Oxbel.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(OxbelTest, ValidatingWindowFollowsItsOperationsAndTheirOrderIsRecorded) {
    // The window and its log are shared by the process, so leftovers go first. The delete is
    // itself recorded, which is why the log is cleared after it.
    DeleteValidatingDialog();
    oxbel::ClearValidatingDialogCalls();

    IValidatingDialog* window = GetValidatingDialog();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetValidatingDialog(), window) << "one window per process";
    window->Hide();
    window->SetCaption(L"Setup — Produkt");
    window->Show();
    EXPECT_TRUE(oxbel::ValidatingDialog().visible);
    EXPECT_EQ(oxbel::ValidatingDialog().caption, L"Setup — Produkt");

    DeleteValidatingDialog();
    EXPECT_FALSE(oxbel::ValidatingDialog().exists);
    window->Show();  // a removed window cannot be shown until it is made again
    EXPECT_FALSE(oxbel::ValidatingDialog().visible);
    window->Create();
    window->Show();
    EXPECT_TRUE(oxbel::ValidatingDialog().visible);
    // Two GetValidatingDialog entries come from the repeated call in the identity check. The Show
    // on the deleted window is logged too, although it had no effect.
    EXPECT_EQ(oxbel::ValidatingDialogCalls(),
              (std::vector<std::wstring>{L"GetValidatingDialog", L"GetValidatingDialog", L"Hide",
                                         L"SetCaption Setup — Produkt", L"Show", L"DeleteValidatingDialog", L"Show",
                                         L"Create", L"Show"}));
}

TEST(OxbelTest, ProgressMonitorCountsWorkFromManyThreadsAndKeepsTheCancelRequest) {
    const auto monitor = GetProgressMonitor(L"t", L"", L"", L"", L"", L"", L"", L"", nullptr, 0);
    ASSERT_NE(monitor, nullptr);
    monitor->beginTask(L"Copying", 1000);
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&monitor] {
            for (int n = 0; n < 100; ++n) monitor->worked(1);
        });
    for (auto& worker : workers) worker.join();
    // Four workers report 100 units each, so 1000 - 400 = 600; a lost update between threads would
    // leave more.
    EXPECT_EQ(monitor->remainingWork(), 600);
    monitor->worked(900);
    EXPECT_EQ(monitor->remainingWork(), 0) << "never below zero";
    EXPECT_FALSE(monitor->isCanceled());
    monitor->setCanceled(true);
    EXPECT_TRUE(monitor->isCanceled());
    monitor->done();
    EXPECT_EQ(monitor->remainingWork(), 0);
}

}  // namespace

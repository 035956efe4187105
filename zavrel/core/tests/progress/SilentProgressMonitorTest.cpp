// SilentProgressMonitorTest.cpp — the monitor of runs without a window keeps counts and logs.
#include <zavrel/core/progress/SilentProgressMonitorFactory.h>

#include "LogCapture.h"

#include <gtest/gtest.h>

namespace {

// The calls run in a fixed order because each expected log line depends on the state left by the
// calls before it, such as the task name that "Worked" and "Completed Task" repeat.
TEST(SilentProgressMonitor, KeepsCountsAndLogsEveryCall) {
    testsupport::LogCapture log;
    const auto monitor = CreateSilentProgressMonitor();
    EXPECT_EQ(monitor->remainingWork(), 0);
    EXPECT_FALSE(monitor->isCanceled());
    monitor->setTaskName(L"First");
    monitor->subTask(L"Copying");
    monitor->beginTask(L"Install", 10);
    monitor->worked(4);
    EXPECT_EQ(monitor->remainingWork(), 6);
    monitor->worked(9);
    // 4 + 9 = 13 units were worked against a total of 10, so the remainder is 10 - 13.
    EXPECT_EQ(monitor->remainingWork(), -3);  // nothing is clamped
    monitor->done();
    EXPECT_EQ(monitor->remainingWork(), -3);  // done keeps the counts
    monitor->beginTask(L"Second", 2);
    // A new task must start its worked count at zero; with the earlier 13 units kept, the answer
    // would be 2 - 13 = -11.
    EXPECT_EQ(monitor->remainingWork(), 2);
    monitor->subTask(L"Next");  // the sub-task name survived beginTask
    // The whole list is compared, so a missing, extra or reordered line fails the test. The calls
    // to remainingWork and isCanceled must leave no line, and a first rename shows an empty old
    // name between "from:" and "to:".
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "SilentProgressMonitor->Task Name changed from:  to: First",
                               "SilentProgressMonitor->Subtask Name changed from:  to: Copying",
                               "SilentProgressMonitor->Begin Task: Install Total Work: 10",
                               "SilentProgressMonitor->Worked: 4 more units on task: Install",
                               "SilentProgressMonitor->Worked: 9 more units on task: Install",
                               "SilentProgressMonitor->Completed Task: Install",
                               "SilentProgressMonitor->Begin Task: Second Total Work: 2",
                               "SilentProgressMonitor->Subtask Name changed from: Copying to: Next",
                           }));
}

// A request made while canceling is disabled is held back, not dropped: isCanceled turns true once
// canceling is enabled, with no second setCanceled.
TEST(SilentProgressMonitor, CancelCountsOnlyWhileEnabled) {
    testsupport::LogCapture log;
    const auto monitor = CreateSilentProgressMonitor();
    monitor->enableCancel(false);
    monitor->setCanceled(true);
    EXPECT_FALSE(monitor->isCanceled());
    monitor->enableCancel(true);
    EXPECT_TRUE(monitor->isCanceled());
    monitor->setCanceled(false);
    EXPECT_FALSE(monitor->isCanceled());
    EXPECT_TRUE(log.contains("SilentProgressMonitor->enableCancel with false"));
    EXPECT_TRUE(log.contains("SilentProgressMonitor->setCanceled with true"));
}

}  // namespace

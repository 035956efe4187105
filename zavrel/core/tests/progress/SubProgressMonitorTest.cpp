// SubProgressMonitorTest.cpp — share arithmetic, nesting and pass-through of sub-monitors.
#include <zavrel/core/progress/SubProgressMonitor.h>

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

// A top-level monitor as a progress page would be: it records what reaches it.
class RecordingMonitor : public IProgressMonitor {
public:
    explicit RecordingMonitor(int total) : total_(total) {}

    // Only the call is counted and total_ stays as constructed, so the tests can prove that a
    // sub-monitor never restarts its parent's task.
    void beginTask(const std::wstring&, int) override { ++beginTaskCalls; }
    int remainingWork() override { return total_ - reported(); }
    // Each call is kept apart, negative units included, so a test can check how the work was split
    // and not just its sum.
    void worked(int units) override { workedCalls.push_back(units); }
    void done() override { ++doneCalls; }
    void setTaskName(const std::wstring& name) override { taskNames.push_back(name); }
    void subTask(const std::wstring& name) override { subTasks.push_back(name); }
    bool isCanceled() override { return canceled; }
    void setCanceled(bool value) override { canceled = value; }
    void enableCancel(bool value) override { cancelEnabled = value; }

    // The net sum: negative calls lower it, and it is 0 before the first call.
    int reported() const { return std::accumulate(workedCalls.begin(), workedCalls.end(), 0); }

    std::vector<int> workedCalls;
    std::vector<std::wstring> taskNames, subTasks;
    int beginTaskCalls = 0, doneCalls = 0;
    bool canceled = false, cancelEnabled = false;

private:
    int total_;
};

// Each test gets a fresh parent of 100 units, so reported parent units read as percentages.
class SubProgressMonitorTest : public ::testing::Test {
protected:
    std::shared_ptr<RecordingMonitor> parent = std::make_shared<RecordingMonitor>(100);
};

// One unit is worth 100 / 3 parent units. The running sum goes 33.3, 66.7, 100 and its whole part
// is passed on, so the steps are 33, 33, 34; rounding each step by itself would lose the last
// unit.
TEST_F(SubProgressMonitorTest, FractionsAccumulateIntoWholeParentUnits) {
    auto monitor = SubProgressMonitor::Create(parent, L"", 3);
    monitor->worked(1);
    monitor->worked(1);
    monitor->worked(1);
    EXPECT_EQ(parent->workedCalls, (std::vector<int>{33, 33, 34}));
    monitor->done();
    EXPECT_EQ(parent->reported(), 100);
    EXPECT_EQ(parent->beginTaskCalls, 0);
    EXPECT_EQ(parent->doneCalls, 0);
}

// At 10 parent units each, the second 7 would bring the sum to 140, so just the 30 left are passed
// on. Work after done adds nothing.
TEST_F(SubProgressMonitorTest, NeverReportsMoreThanItsRange) {
    auto monitor = SubProgressMonitor::Create(parent, L"", 10);
    monitor->worked(7);
    monitor->worked(7);
    EXPECT_EQ(parent->workedCalls, (std::vector<int>{70, 30}));
    monitor->done();
    monitor->worked(5);
    EXPECT_EQ(parent->reported(), 100);
    EXPECT_EQ(monitor->remainingWork(), 0);
}

TEST_F(SubProgressMonitorTest, DoneAtOnceReportsTheWholeRange) {
    auto monitor = SubProgressMonitor::Create(parent, L"", 50);
    monitor->done();
    EXPECT_EQ(parent->workedCalls, (std::vector<int>{100}));
}

// The scale is 10, so -2 becomes -20, and the remainder grows back to 10 - 5 + 2 = 7.
TEST_F(SubProgressMonitorTest, NegativeWorkMovesTheParentBack) {
    auto monitor = SubProgressMonitor::Create(parent, L"", 10);
    monitor->worked(5);
    monitor->worked(-2);
    EXPECT_EQ(parent->workedCalls, (std::vector<int>{50, -20}));
    EXPECT_EQ(monitor->remainingWork(), 7);
}

// The child covers 10 of the 50 units, worth 20 parent units. Its 5 units send 5 * 2 = 10, done
// sends the other 10, and the creator has 50 - 10 = 40 left.
TEST_F(SubProgressMonitorTest, ChildUnitsAreScaledTwice) {
    auto monitor = SubProgressMonitor::Create(parent, L"", 50);  // scale 2
    auto child = monitor->getSubRange(10);
    child->worked(5);
    child->done();
    EXPECT_EQ(parent->workedCalls, (std::vector<int>{10, 10}));
    EXPECT_EQ(monitor->remainingWork(), 40);
}

TEST_F(SubProgressMonitorTest, NewSubRangeFinishesThePreviousChild) {
    auto monitor = SubProgressMonitor::Create(parent, L"", 100);
    auto first = monitor->getSubRange(30);
    first->worked(10);
    auto second = monitor->getSubRange(20);
    // The first child had reported 10 of its 30; asking for the next range reports the missing 20.
    EXPECT_EQ(parent->reported(), 30);
    // The second child's 20 parent units are now split over 4 units, so one unit moves the parent
    // by 5, from 30 to 35.
    second->beginTask(L"", 4);
    second->worked(1);
    EXPECT_EQ(parent->reported(), 35);
    monitor->done();  // finishes the second child, then the rest of the range
    EXPECT_EQ(parent->reported(), 100);
}

// The test drops its own reference to the creator while the child lives on; the child's calls must
// then be harmless and leave the parent untouched.
TEST_F(SubProgressMonitorTest, ChildOutlivingItsCreatorReportsNothing) {
    auto monitor = SubProgressMonitor::Create(parent, L"", 10);
    auto child = monitor->getSubRange(5);
    monitor.reset();
    child->worked(5);
    child->done();
    EXPECT_FALSE(child->isCanceled());
    EXPECT_TRUE(parent->workedCalls.empty());
}

TEST_F(SubProgressMonitorTest, BeginTaskRescalesOnlyTheUnreportedShare) {
    auto monitor = SubProgressMonitor::Create(parent, L"", 10);
    monitor->worked(6);  // 60 reported
    // The 40 parent units still open are spread over 4 new units, 10 each, so the next unit brings
    // the sum to 70; the 60 already reported stay.
    monitor->beginTask(L"Copying", 4);
    EXPECT_EQ(parent->taskNames, (std::vector<std::wstring>{L"Copying"}));
    EXPECT_EQ(parent->beginTaskCalls, 0);
    monitor->worked(1);
    EXPECT_EQ(parent->reported(), 70);
    EXPECT_EQ(monitor->remainingWork(), 3);
    monitor->setTotal(0);
    EXPECT_EQ(monitor->remainingWork(), 0);
}

// "Install" is given both to Create and to setTaskName but may reach the parent just once. The
// child's "Unpack" has to pass through both levels.
TEST_F(SubProgressMonitorTest, ForwardsOnlyChangedNonEmptyNames) {
    auto monitor = SubProgressMonitor::Create(parent, L"Install", 10);
    monitor->setTaskName(L"");
    monitor->setTaskName(L"Install");
    monitor->setTaskName(L"Cache");
    monitor->subTask(L"");
    monitor->subTask(L"file.cab");
    monitor->subTask(L"file.cab");
    auto child = monitor->getSubRange(5);  // inherits "Cache", which the creator already shows
    child->setTaskName(L"Unpack");
    EXPECT_EQ(parent->taskNames, (std::vector<std::wstring>{L"Install", L"Cache", L"Unpack"}));
    EXPECT_EQ(parent->subTasks, (std::vector<std::wstring>{L"file.cab"}));
}

TEST_F(SubProgressMonitorTest, CancelOperationsPassThrough) {
    auto monitor = SubProgressMonitor::Create(parent, L"", 10);
    auto child = monitor->getSubRange(5);
    child->enableCancel(true);
    EXPECT_TRUE(parent->cancelEnabled);
    EXPECT_FALSE(child->isCanceled());
    // The flag set through the child lands in the parent, and the monitor between them reads the
    // same answer.
    child->setCanceled(true);
    EXPECT_TRUE(parent->canceled);
    EXPECT_TRUE(monitor->isCanceled());
}

TEST(SubProgressMonitorDeathTest, CreateWithoutParentAborts) {
    // EXPECT_DEATH runs the statement in a child process and matches its error output, so the
    // abort does not end the test run.
    EXPECT_DEATH((void)SubProgressMonitor::Create(nullptr, L"", 1), "Assertion failure");
}

}  // namespace

// InstallDataFailedActionsTest.cpp — the failed actions the install data notes: in order, one
// note per element run (a resumed run runs an element again), each list handed to the keeper
// before the note returns.
#include <zavrel/core/properties/InstallData.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Descriptions = std::vector<std::wstring>;

TEST(InstallDataFailedActionsTest, AnElementRunAgainIsNamedOnceAndTheKeeperHoldsEveryNote) {
    InstallData data(L"C:\\engine\\", L"C:\\media\\", nullptr);
    // What the stopped run kept: its first failure, and the element it was running.
    data.RestoreFailedActions({{L"0-1", L"InstallDUBundle of a,1"}, {L"0-4", L"Configure of b,1"}});
    std::vector<std::vector<FailedAction>> kept;
    data.SetFailedActionKeeper([&kept](const std::vector<FailedAction>& actions) { kept.push_back(actions); });

    data.NoteFailedAction(L"Configure of b,1", L"0-4");  // the element run again
    data.NoteFailedAction(L"Configure of b,1", L"0-7");  // the same action at another element
    EXPECT_EQ(data.GetFailedActions(), (Descriptions{L"InstallDUBundle of a,1", L"Configure of b,1", L"Configure of b,1"}));
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept.back(), data.GetFailedActionRecords());

    // A keeper that cannot keep the list stops the caller; the note is still the run's.
    data.SetFailedActionKeeper([](const std::vector<FailedAction>&) { throw std::runtime_error("disk full"); });
    EXPECT_THROW(data.NoteFailedAction(L"Start of c,1", L"1-2"), std::runtime_error);
    EXPECT_EQ(data.GetFailedActions().back(), L"Start of c,1");

    data.SetFailedActionKeeper(nullptr);
    data.NoteFailedAction(L"Stop of c,1", L"1-3");
    EXPECT_EQ(data.GetFailedActions().size(), 5u);
}

}  // namespace

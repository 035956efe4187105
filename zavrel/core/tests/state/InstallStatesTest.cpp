// InstallStatesTest.cpp — the text names of the install states.
#include <zavrel/core/state/InstallStates.h>

#include <gtest/gtest.h>

namespace {

// Pins each number to its name, so renumbering the states fails here. The values 6 and -1 lie just
// beyond both ends and must give the fixed fallback text.
TEST(InstallStatesTest, InstallingStateNames) {
    const std::pair<int, const wchar_t*> cases[] = {
        {0, L"NoChange"}, {1, L"Install"}, {2, L"Uninstall"}, {3, L"Unknown_Instance"},
        {4, L"Repair"},   {5, L"Patch"},   {6, L"*** Unrecognized InstallingState ***"},
        {-1, L"*** Unrecognized InstallingState ***"},
    };
    for (const auto& [value, name] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(InstallingState::ToString(static_cast<InstallingState::Value>(value)), name);
    }
}

// Here Broken follows Unknown_Instance at 3, so the numbers must not be mixed with those of
// InstallingState; 6 yields a plain name with no asterisks.
TEST(InstallStatesTest, InstalledStateNames) {
    const std::pair<int, const wchar_t*> cases[] = {
        {0, L"Absent"}, {1, L"Installed"}, {2, L"Unknown_Instance"}, {3, L"Broken"},
        {4, L"CorruptInventory"}, {5, L"Install_Incomplete"}, {6, L"UnknownInstalledState"},
    };
    for (const auto& [value, name] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(InstalledState::ToString(static_cast<InstalledState::Value>(value)), name);
    }
}

}  // namespace

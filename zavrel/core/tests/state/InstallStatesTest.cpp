// InstallStatesTest.cpp — the text names of the install states and the install entry key.
#include <zavrel/manifest/IInstallState.h>
#include <zavrel/core/state/InstallStates.h>

#include <zavrel/shared/InstallLog.h>

#include <TempSystemRoot.h>

#include <gtest/gtest.h>

namespace {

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

TEST(InstallEntryTest, KeyIgnoresTheNameAndOrdersEntries) {
    const ResolvedID du(L"setup.product-4.0-core-nu");
    const InstallEntry product(L"p1", L"First", L"", du, InstallEntryType::Product);
    const InstallEntry renamed(L"p1", L"Other", L"", du, InstallEntryType::Product);
    const InstallEntry patch(L"p1", L"First", L"", du, InstallEntryType::Patch);
    EXPECT_EQ(product.GetKey(), L"p1@@setup.product-4.0-core-nu@Product");
    EXPECT_EQ(patch.GetKey(), L"p1@@setup.product-4.0-core-nu@Patch");
    EXPECT_EQ(InstallEntry().GetKey(), L"@@@Product");
    EXPECT_TRUE(product == renamed);
    EXPECT_FALSE(product < renamed || renamed < product);
    EXPECT_TRUE(patch < product);
    EXPECT_EQ(InstallEntryTypeToString(static_cast<InstallEntryType>(7)), L"Product");
    EXPECT_EQ(InstallEntryTypeFromString(L"Patch"), InstallEntryType::Patch);
}

TEST(InstallEntryDeathTest, UnknownTypeTextIsAnAssertion) {
    testsupport::TempSystemRoot root;
    EXPECT_DEATH(
        {
            InstallLog::AddConsoleLogTarget(InstallLog::LogLevel::Error);
            (void)InstallEntryTypeFromString(L"patch");
        },
        "Assert\\(false\\) failed");
}

}  // namespace

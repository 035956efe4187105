// MachineFactsTest.cpp — the machine facts and the Windows view of the environment,
// posed through their override variables.
#include <platform/Environment.h>
#include <platform/MachineFacts.h>

#include <gtest/gtest.h>

#include "ScopedEnvironmentVariable.h"
#include "TempSystemRoot.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using ScopedVariable = testsupport::ScopedEnvironmentVariable;

// Each test gets its own emulated machine: the home folder is made below the system root.
class MachineFactsTest : public ::testing::Test {
    testsupport::TempSystemRoot root_;
};
class EnvironmentTest : public ::testing::Test {
    testsupport::TempSystemRoot root_;
};

TEST_F(MachineFactsTest, VersionOverridesPoseAsAnyWindowsEdition) {
    struct Case {
        const char* version;
        const char* servicePack;
        const char* productType;
        unsigned major, minor, build, pack;
        platform::WindowsProductType type;
    };
    const Case cases[] = {
        {"5.1", "3", "workstation", 5, 1, 0, 3, platform::WindowsProductType::Workstation},
        {"6.1.7601", "1", "SERVER", 6, 1, 7601, 1, platform::WindowsProductType::Server},
        {"10.0.17763", "0", "DomainController", 10, 0, 17763, 0, platform::WindowsProductType::DomainController},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        ScopedVariable v("ZAVREL_OS_VERSION", c.version);
        ScopedVariable s("ZAVREL_OS_SERVICE_PACK", c.servicePack);
        ScopedVariable t("ZAVREL_OS_PRODUCT_TYPE", c.productType);
        const platform::WindowsVersion version = platform::windowsVersion();
        EXPECT_EQ(version.major, c.major);
        EXPECT_EQ(version.minor, c.minor);
        EXPECT_EQ(version.build, c.build);
        EXPECT_EQ(version.servicePackMajor, c.pack);
        EXPECT_EQ(version.productType, c.type);
    }
}

TEST_F(MachineFactsTest, MalformedOverridesFallBackToTheHost) {
    ScopedVariable v("ZAVREL_OS_VERSION", nullptr);
    ScopedVariable s("ZAVREL_OS_SERVICE_PACK", nullptr);
    ScopedVariable t("ZAVREL_OS_PRODUCT_TYPE", nullptr);
    const platform::WindowsVersion host = platform::windowsVersion();
    EXPECT_EQ(host.productType, platform::WindowsProductType::Workstation);
    EXPECT_EQ(host.servicePackMajor, 0u);
    for (const char* bad : {"6", "6.", "x.1", "6.1.", "6.1.2.3", "-6.1", ""}) {
        SCOPED_TRACE(bad);
        ScopedVariable posed("ZAVREL_OS_VERSION", bad);
        ScopedVariable pack("ZAVREL_OS_SERVICE_PACK", "two");
        ScopedVariable type("ZAVREL_OS_PRODUCT_TYPE", "tablet");
        const platform::WindowsVersion version = platform::windowsVersion();
        EXPECT_EQ(version.major, host.major);
        EXPECT_EQ(version.minor, host.minor);
        EXPECT_EQ(version.servicePackMajor, 0u);
        EXPECT_EQ(version.productType, platform::WindowsProductType::Workstation);
    }
}

TEST_F(MachineFactsTest, Wow64AnswerFollowsTheOverride) {
    const std::pair<const char*, platform::Wow64Answer> cases[] = {
        {"64", platform::Wow64Answer::Yes},
        {"32", platform::Wow64Answer::No},
        {"missing", platform::Wow64Answer::FunctionMissing},
        {"FAIL", platform::Wow64Answer::QueryFailed},
    };
    for (const auto& [text, answer] : cases) {
        SCOPED_TRACE(text);
        ScopedVariable bits("ZAVREL_OS_BITS", text);
        EXPECT_EQ(platform::queryWow64(), answer);
    }
}

TEST_F(MachineFactsTest, NamesComeFromOverridesOrTheHost) {
    ScopedVariable noProfile("ZAVREL_OS_USER_PROFILE", nullptr);
    const std::wstring profile = platform::userProfileFolder();
    EXPECT_EQ(profile.rfind(L"C:\\Users\\", 0), 0u) << profile.size();
    EXPECT_NE(profile.back(), L'\\');
    {
        ScopedVariable machine("ZAVREL_OS_MACHINE_NAME", "BUILDHOST\xC3\xA9");
        ScopedVariable user("ZAVREL_OS_USER_NAME", "j\xC3\xBCrgen");
        ScopedVariable profile("ZAVREL_OS_USER_PROFILE", "C:\\Users\\jurgen");
        EXPECT_EQ(platform::computerName(), L"BUILDHOST\u00e9");
        EXPECT_EQ(platform::userName(), L"j\u00fcrgen");
        EXPECT_EQ(platform::userProfileFolder(), L"C:\\Users\\jurgen");
    }
    ScopedVariable machine("ZAVREL_OS_MACHINE_NAME", nullptr);
    ScopedVariable user("ZAVREL_OS_USER_NAME", nullptr);
    EXPECT_FALSE(platform::computerName().empty());
    EXPECT_FALSE(platform::userName().empty());
}

TEST_F(EnvironmentTest, LookupIgnoresLetterCaseAndPrefersTheExactSpelling) {
    ScopedVariable a("ZavrelTestVar", "mixed");
    EXPECT_EQ(platform::getEnvironmentVariable(L"ZAVRELTESTVAR"), std::optional<std::wstring>(L"mixed"));
    EXPECT_EQ(platform::getEnvironmentVariable(L"zavreltestvar"), std::optional<std::wstring>(L"mixed"));
    ScopedVariable accented("ZAVREL_\xC3\xA9T\xC3\xA9", "summer");  // "ZAVREL_été"
    EXPECT_EQ(platform::getEnvironmentVariable(L"zavrel_\u00c9T\u00c9"), std::optional<std::wstring>(L"summer"));
    ScopedVariable b("ZAVRELTESTVAR", "upper");
    EXPECT_EQ(platform::getEnvironmentVariable(L"ZAVRELTESTVAR"), std::optional<std::wstring>(L"upper"));
    EXPECT_EQ(platform::getEnvironmentVariable(L"ZavrelTestVar"), std::optional<std::wstring>(L"mixed"));
}

TEST_F(EnvironmentTest, UnsetStaysUnsetAndEmptyStaysEmpty) {
    ScopedVariable unset("ZAVREL_TEST_UNSET_VARIABLE", nullptr);
    EXPECT_FALSE(platform::getEnvironmentVariable(L"ZAVREL_TEST_UNSET_VARIABLE").has_value());
    EXPECT_FALSE(platform::getEnvironmentVariable(L"").has_value());
    ScopedVariable empty("ZAVREL_TEST_EMPTY_VARIABLE", "");
    EXPECT_EQ(platform::getEnvironmentVariable(L"zavrel_test_empty_variable"), std::optional<std::wstring>(L""));
}

TEST_F(EnvironmentTest, StandardWindowsVariablesComeFromTheMachineFacts) {
    ScopedVariable host("COMPUTERNAME", nullptr);
    ScopedVariable posed("ZAVREL_OS_MACHINE_NAME", "POSED");
    {
        ScopedVariable defaults(platform::kWindowsEnvironmentDefaultsVariable, nullptr);
        EXPECT_EQ(platform::getEnvironmentVariable(L"ComputerName"), std::optional<std::wstring>(L"POSED"));
        int error = -1;
        const auto block = platform::environmentBlock(error);
        ASSERT_TRUE(block.has_value());
        EXPECT_EQ(error, 0);
        EXPECT_NE(std::find(block->begin(), block->end(), L"COMPUTERNAME=POSED"), block->end());
    }
    {
        ScopedVariable defaults(platform::kWindowsEnvironmentDefaultsVariable, "0");
        EXPECT_FALSE(platform::getEnvironmentVariable(L"COMPUTERNAME").has_value());
    }
    ScopedVariable real("COMPUTERNAME", "REAL");
    EXPECT_EQ(platform::getEnvironmentVariable(L"COMPUTERNAME"), std::optional<std::wstring>(L"REAL"));
}

TEST_F(EnvironmentTest, BlockKeepsHostEntriesAsWritten) {
    ScopedVariable a("ZAVREL_BLOCK_TEST", "x=y\xE2\x82\xAC");
    int error = -1;
    const auto block = platform::environmentBlock(error);
    ASSERT_TRUE(block.has_value());
    EXPECT_NE(std::find(block->begin(), block->end(), L"ZAVREL_BLOCK_TEST=x=y\u20ac"), block->end());
}

}  // namespace

// MachineFactsTest.cpp — the machine facts and the Windows view of the environment,
// posed through their override variables.
#include <platform/Environment.h>
#include <platform/MachineFacts.h>
#include <platform/WindowsErrors.h>

#include <gtest/gtest.h>

#include "ScopedEnvironmentVariable.h"
#include "TempSystemRoot.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::ScopedEnvironmentVariable;

// Each test gets its own emulated machine: the home folder is made below the system root.
class MachineFactsTest : public ::testing::Test {
    // Built before the test body and destroyed after it, so the variables a body poses are undone
    // while the root still exists.
    testsupport::TempSystemRoot root_;
};
// TEST_F takes the suite name from the fixture class, so the environment tests need a type of
// their own to form a separate suite.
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
    // A version without a build number, such as "5.1", reads as build 0. The product type is
    // matched without regard to letter case, as "SERVER" shows.
    const Case cases[] = {
        {"5.1", "3", "workstation", 5, 1, 0, 3, platform::WindowsProductType::Workstation},
        {"6.1.7601", "1", "SERVER", 6, 1, 7601, 1, platform::WindowsProductType::Server},
        {"10.0.17763", "0", "DomainController", 10, 0, 17763, 0, platform::WindowsProductType::DomainController},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // The three overrides last for one round of the loop, so no case sees the values of the
        // one before.
        ScopedEnvironmentVariable v("ZAVREL_OS_VERSION", c.version);
        ScopedEnvironmentVariable s("ZAVREL_OS_SERVICE_PACK", c.servicePack);
        ScopedEnvironmentVariable t("ZAVREL_OS_PRODUCT_TYPE", c.productType);
        const platform::WindowsVersion version = platform::windowsVersion();
        EXPECT_EQ(version.major, c.major);
        EXPECT_EQ(version.minor, c.minor);
        EXPECT_EQ(version.build, c.build);
        EXPECT_EQ(version.servicePackMajor, c.pack);
        EXPECT_EQ(version.productType, c.type);
    }
}

TEST_F(MachineFactsTest, MalformedOverridesFallBackToTheHost) {
    // Clearing the overrides first makes the answer below the host's own; a variable already posed
    // outside the test would otherwise become the baseline.
    ScopedEnvironmentVariable v("ZAVREL_OS_VERSION", nullptr);
    ScopedEnvironmentVariable s("ZAVREL_OS_SERVICE_PACK", nullptr);
    ScopedEnvironmentVariable t("ZAVREL_OS_PRODUCT_TYPE", nullptr);
    const platform::WindowsVersion host = platform::windowsVersion();
    EXPECT_EQ(host.productType, platform::WindowsProductType::Workstation);
    EXPECT_EQ(host.servicePackMajor, 0u);
    for (const char* bad : {"6", "6.", "x.1", "6.1.", "6.1.2.3", "-6.1", ""}) {
        SCOPED_TRACE(bad);
        ScopedEnvironmentVariable posed("ZAVREL_OS_VERSION", bad);
        // The other two overrides are malformed as well, and each falls back by itself: the
        // service pack to 0, the type to Workstation.
        ScopedEnvironmentVariable pack("ZAVREL_OS_SERVICE_PACK", "two");
        ScopedEnvironmentVariable type("ZAVREL_OS_PRODUCT_TYPE", "tablet");
        const platform::WindowsVersion version = platform::windowsVersion();
        EXPECT_EQ(version.major, host.major);
        EXPECT_EQ(version.minor, host.minor);
        EXPECT_EQ(version.servicePackMajor, 0u);
        EXPECT_EQ(version.productType, platform::WindowsProductType::Workstation);
    }
}

TEST_F(MachineFactsTest, Wow64AnswerFollowsTheOverride) {
    // There are four outcomes, not two: besides yes and no, the query function can be absent, or
    // be present and fail.
    const std::pair<const char*, platform::Wow64Answer> cases[] = {
        {"64", platform::Wow64Answer::Yes},
        {"32", platform::Wow64Answer::No},
        {"missing", platform::Wow64Answer::FunctionMissing},
        {"FAIL", platform::Wow64Answer::QueryFailed},
    };
    for (const auto& [text, answer] : cases) {
        SCOPED_TRACE(text);
        ScopedEnvironmentVariable bits("ZAVREL_OS_BITS", text);
        EXPECT_EQ(platform::queryWow64(), answer);
    }
}

TEST_F(MachineFactsTest, NamesComeFromOverridesOrTheHost) {
    ScopedEnvironmentVariable noProfile("ZAVREL_OS_USER_PROFILE", nullptr);
    const std::wstring profile = platform::userProfileFolder();
    // With a start position of 0, rfind tests only the beginning of the string, so a result of 0
    // means that the profile starts with this prefix.
    EXPECT_EQ(profile.rfind(L"C:\\Users\\", 0), 0u) << profile.size();
    EXPECT_NE(profile.back(), L'\\');
    {
        // Overrides are read as UTF-8: the bytes C3 A9 come back as the single character U+00E9.
        ScopedEnvironmentVariable machine("ZAVREL_OS_MACHINE_NAME", "BUILDHOST\xC3\xA9");
        ScopedEnvironmentVariable user("ZAVREL_OS_USER_NAME", "j\xC3\xBCrgen");
        ScopedEnvironmentVariable profile("ZAVREL_OS_USER_PROFILE", "C:\\Users\\jurgen");
        EXPECT_EQ(platform::computerName(), L"BUILDHOST\u00e9");
        EXPECT_EQ(platform::userName(), L"j\u00fcrgen");
        EXPECT_EQ(platform::userProfileFolder(), L"C:\\Users\\jurgen");
    }
    ScopedEnvironmentVariable machine("ZAVREL_OS_MACHINE_NAME", nullptr);
    ScopedEnvironmentVariable user("ZAVREL_OS_USER_NAME", nullptr);
    // The host's names differ from machine to machine, so all that can be checked is that there is
    // one.
    EXPECT_FALSE(platform::computerName().empty());
    EXPECT_FALSE(platform::userName().empty());
}

TEST_F(MachineFactsTest, PhysicalMemoryComesFromTheOverrideOrTheHost) {
    std::uint64_t bytes = 0;
    {
        // This is 8 * 1024^3, which does not fit in 32 bits, so a result cut to 32 bits would show
        // up as 0.
        ScopedEnvironmentVariable posed("ZAVREL_MEMORY_TOTAL_BYTES", "8589934592");
        ASSERT_EQ(platform::totalPhysicalMemory(bytes), platform::kErrorSuccess);
        EXPECT_EQ(bytes, 8589934592u);
    }
    {
        ScopedEnvironmentVariable failing("ZAVREL_MEMORY_TOTAL_BYTES", "FAIL");
        bytes = 7;
        EXPECT_EQ(platform::totalPhysicalMemory(bytes), platform::kErrorNotSupported);
        EXPECT_EQ(bytes, 7u);  // untouched on failure
    }
    // Unlike "FAIL", a text that is no valid number is ignored, and the call succeeds with the
    // host's figure. The last one is above the 64-bit maximum of 18446744073709551615, so overflow
    // counts as malformed too.
    for (const char* malformed : {"", "8 GB", "-1", "99999999999999999999"}) {
        SCOPED_TRACE(malformed);
        ScopedEnvironmentVariable posed("ZAVREL_MEMORY_TOTAL_BYTES", malformed);
        // Starting each round from 0 keeps the previous round's answer from satisfying the check
        // below.
        bytes = 0;
        ASSERT_EQ(platform::totalPhysicalMemory(bytes), platform::kErrorSuccess);
        EXPECT_GT(bytes, 0u);  // the host's own memory
    }
}

TEST_F(EnvironmentTest, LookupIgnoresLetterCaseAndPrefersTheExactSpelling) {
    // Only the mixed spelling exists at this point, so both lookups below have to match without
    // regard to case.
    ScopedEnvironmentVariable a("ZavrelTestVar", "mixed");
    EXPECT_EQ(platform::getEnvironmentVariable(L"ZAVRELTESTVAR"), std::optional<std::wstring>(L"mixed"));
    EXPECT_EQ(platform::getEnvironmentVariable(L"zavreltestvar"), std::optional<std::wstring>(L"mixed"));
    ScopedEnvironmentVariable accented("ZAVREL_\xC3\xA9T\xC3\xA9", "summer");  // "ZAVREL_été"
    // The lookup differs both ways: small letters against the stored ZAVREL, and capital U+00C9
    // against the stored U+00E9. Folding ASCII letters alone would miss it.
    EXPECT_EQ(platform::getEnvironmentVariable(L"zavrel_\u00c9T\u00c9"), std::optional<std::wstring>(L"summer"));
    // A letter beyond ASCII whose capital is an ASCII one: the dotless i of "ZAVREL_PARıS".
    ScopedEnvironmentVariable dotless("ZAVREL_PAR\xC4\xB1S", "city");
    EXPECT_EQ(platform::getEnvironmentVariable(L"zavrel_paris"), std::optional<std::wstring>(L"city"));
    // Now two variables differ only in case. An exact match goes first, so each spelling finds its
    // own value.
    ScopedEnvironmentVariable b("ZAVRELTESTVAR", "upper");
    EXPECT_EQ(platform::getEnvironmentVariable(L"ZAVRELTESTVAR"), std::optional<std::wstring>(L"upper"));
    EXPECT_EQ(platform::getEnvironmentVariable(L"ZavrelTestVar"), std::optional<std::wstring>(L"mixed"));
}

TEST_F(EnvironmentTest, UnsetStaysUnsetAndEmptyStaysEmpty) {
    ScopedEnvironmentVariable unset("ZAVREL_TEST_UNSET_VARIABLE", nullptr);
    EXPECT_FALSE(platform::getEnvironmentVariable(L"ZAVREL_TEST_UNSET_VARIABLE").has_value());
    // An empty name finds nothing and is not an error.
    EXPECT_FALSE(platform::getEnvironmentVariable(L"").has_value());
    ScopedEnvironmentVariable empty("ZAVREL_TEST_EMPTY_VARIABLE", "");
    // A variable set to nothing still has a value, the empty string, which callers can tell from
    // an unset one.
    EXPECT_EQ(platform::getEnvironmentVariable(L"zavrel_test_empty_variable"), std::optional<std::wstring>(L""));
}

TEST_F(EnvironmentTest, StandardWindowsVariablesComeFromTheMachineFacts) {
    // With the host's own variable out of the way, the answer can only come from the posed machine
    // name.
    ScopedEnvironmentVariable host("COMPUTERNAME", nullptr);
    ScopedEnvironmentVariable posed("ZAVREL_OS_MACHINE_NAME", "POSED");
    {
        ScopedEnvironmentVariable defaults(platform::kWindowsEnvironmentDefaultsVariable, nullptr);
        EXPECT_EQ(platform::getEnvironmentVariable(L"ComputerName"), std::optional<std::wstring>(L"POSED"));
        // Starts at a value other than 0, so the check below proves that the call wrote its
        // result.
        int error = -1;
        const auto block = platform::environmentBlock(error);
        ASSERT_TRUE(block.has_value());
        EXPECT_EQ(error, 0);
        // The block lists the supplied variable too, in the same NAME=value form as real entries,
        // so it agrees with the single lookup.
        EXPECT_NE(std::find(block->begin(), block->end(), L"COMPUTERNAME=POSED"), block->end());
    }
    {
        // The value "0" switches the supplied variables off, and the name is then simply unset.
        ScopedEnvironmentVariable defaults(platform::kWindowsEnvironmentDefaultsVariable, "0");
        EXPECT_FALSE(platform::getEnvironmentVariable(L"COMPUTERNAME").has_value());
    }
    // A real variable beats the supplied one, even while the machine name is still posed.
    ScopedEnvironmentVariable real("COMPUTERNAME", "REAL");
    EXPECT_EQ(platform::getEnvironmentVariable(L"COMPUTERNAME"), std::optional<std::wstring>(L"REAL"));
}

TEST_F(EnvironmentTest, BlockKeepsHostEntriesAsWritten) {
    // The value holds an equals sign of its own, so only the first one separates name from value.
    // The bytes E2 82 AC decode to the euro sign, U+20AC.
    ScopedEnvironmentVariable a("ZAVREL_BLOCK_TEST", "x=y\xE2\x82\xAC");
    int error = -1;
    const auto block = platform::environmentBlock(error);
    ASSERT_TRUE(block.has_value());
    EXPECT_NE(std::find(block->begin(), block->end(), L"ZAVREL_BLOCK_TEST=x=y\u20ac"), block->end());
}

}  // namespace

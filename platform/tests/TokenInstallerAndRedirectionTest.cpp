// TokenInstallerAndRedirectionTest.cpp — the process token's groups from the accounts records,
// the installer's version numbers, related-product errors and log setting, and the per-thread
// WOW64 redirection switch.
#include <platform/Accounts.h>
#include <platform/Msi.h>
#include <platform/MsiInstall.h>
#include <platform/Wow64Redirection.h>

#include <MsiTestFiles.h>
#include <ScopedEnvironmentVariable.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

using namespace platform;
namespace acc = platform::accounts;

namespace {

/// The mark of the Administrators group in this process's token; none when the token lacks it.
std::optional<bool> administratorsDenyOnly() {
    std::vector<acc::TokenGroup> groups;
    EXPECT_EQ(acc::processTokenGroups(groups), 0u);
    EXPECT_FALSE(groups.empty());
    // A failed EXPECT does not stop the function, so this guard keeps front() away from an empty
    // list.
    if (!groups.empty()) {
        // Everyone is expected as the first group, so the order of the list matters here and not
        // only its content.
        EXPECT_EQ(groups.front().sid, acc::kEveryoneSid);
    }
    for (const auto& g : groups)
        if (g.sid == acc::kAdministratorsSid) return g.denyOnly;
    return std::nullopt;
}

}  // namespace

TEST(ProcessToken, AdministratorsEnabledOnlyInAnAdministratorsProcess) {
    testsupport::TempSystemRoot root;
    if (!acc::isAdministrator()) {
        GTEST_SKIP() << "recording accounts needs an administrator's process";
    }
    const std::wstring account = acc::currentAccountName();
    // Drops the part before the backslash: PC\ann gives ann. Without a backslash, find returns
    // npos, adding 1 wraps to 0, and the whole name is kept.
    const std::wstring user = account.substr(account.find(L'\\') + 1);
    EXPECT_EQ(administratorsDenyOnly(), false) << "root without a record";
    {
        // Makes the process count as not being an administrator's until the block ends, whoever
        // runs the test.
        testsupport::ScopedEnvironmentVariable notAdministrator("ZAVREL_ADMINISTRATOR", "0");
        EXPECT_EQ(administratorsDenyOnly(), std::nullopt) << "neither administrator nor member";
    }
    // The flag beside each group name is its deny-only mark, so both memberships are recorded as
    // enabled.
    ASSERT_EQ(acc::createAccount(L"", user, L"pw", {{L"Users", false}, {L"Administrators", false}}), 0u);
    EXPECT_EQ(administratorsDenyOnly(), false);
    {
        testsupport::ScopedEnvironmentVariable notAdministrator("ZAVREL_ADMINISTRATOR", "0");
        // The record is the same as above; only the process has changed, and that alone turns the
        // group to deny only.
        EXPECT_EQ(administratorsDenyOnly(), true) << "a member whose process is not elevated";
    }
    // Deleted first so that the same user can be recorded again with a different membership.
    ASSERT_EQ(acc::deleteAccount(L"", user), 0u);
    ASSERT_EQ(acc::createAccount(L"", user, L"pw", {{L"Administrators", true}}), 0u);
    // The record wins here: the process is an administrator's, yet the group stays deny only.
    EXPECT_EQ(administratorsDenyOnly(), true) << "recorded for deny only";
}

TEST(InstallerQueries, VersionNumbersRelatedProductErrorsAndTheLogSetting) {
    testsupport::TempSystemRoot root;
    const std::wstring code = L"{3C3C3C3C-0000-4000-8000-000000000001}";
    // The first GUID is the product code queried below, and the second is the one that the related
    // products are looked up by. In the version 14.07.2 the minor part has a leading zero, and the
    // expected answer is 7, so the parts are read as numbers.
    testsupport::buildMsiWithFiles(root.path() / "drives" / "c" / "pkg" / "v.msi",
                                   {"{3C3C3C3C-0000-4000-8000-000000000001}", "{0F0F0F0F-0000-4000-8000-0000000000F7}", "14.07.2",
                                    "Versioned", {{"", "v.txt", "v"}}});
    ASSERT_EQ(msiInstallProduct(L"C:\\pkg\\v.msi", L""), 0u);
    for (const auto& [property, expected] : {std::pair{L"VersionMajor", L"14"}, std::pair{L"VersionMinor", L"7"}}) {
        wchar_t buffer[64];
        // Goes in as the room in the buffer and comes back as the length of the text without its
        // terminator: 64 becomes 2 for "14".
        std::uint32_t size = 64;
        ASSERT_EQ(msiGetProductInfo(code, property, buffer, &size), 0u);
        EXPECT_EQ(std::wstring(buffer, size), expected);
    }
    std::uint32_t size = 0;
    // With no buffer at all, the unknown product is still what gets reported.
    EXPECT_EQ(msiGetProductInfo(L"{3C3C3C3C-0000-4000-8000-000000000009}", L"VersionMajor", nullptr, &size), kMsiErrorUnknownProduct);
    // A version text of any length still gives its numbers.
    const std::string longVersion = "3.12." + std::string(80, '1');
    const std::wstring longCode = L"{3C3C3C3C-0000-4000-8000-000000000002}";
    testsupport::buildMsiWithFiles(root.path() / "drives" / "c" / "pkg" / "long.msi",
                                   {"{3C3C3C3C-0000-4000-8000-000000000002}", "{0F0F0F0F-0000-4000-8000-0000000000F8}", longVersion,
                                    "Long version", {{"", "l.txt", "l"}}});
    ASSERT_EQ(msiInstallProduct(L"C:\\pkg\\long.msi", L""), 0u);
    for (const auto& [property, expected] : {std::pair{L"VersionMajor", L"3"}, std::pair{L"VersionMinor", L"12"}}) {
        // The version text is 85 characters long and this buffer holds 8, so the call succeeds
        // only if the room is measured against the short answer, such as "12", and not against the
        // whole version.
        wchar_t buffer[8];
        // Set again on each pass, because the call before has replaced it with a length.
        size = 8;
        ASSERT_EQ(msiGetProductInfo(longCode, property, buffer, &size), 0u) << property;
        EXPECT_EQ(std::wstring(buffer, size), expected);
    }

    std::wstring related;
    // Asked in lower case although the package has upper case: GUIDs match without regard to case.
    // The second product has another GUID in this place, so the first product is the answer at
    // index 0.
    EXPECT_EQ(msiEnumRelatedProducts(L"{0f0f0f0f-0000-4000-8000-0000000000f7}", 0, related), 0u);
    EXPECT_EQ(related, code);
    // Refused as malformed: an empty text, a GUID without braces, and one with a Z where a
    // hexadecimal digit belongs.
    for (const wchar_t* notAGuid : {L"", L"0F0F0F0F-0000-4000-8000-0000000000F7", L"{0F0F0F0F-0000-4000-8000-0000000000FZ}"})
        EXPECT_EQ(msiEnumRelatedProducts(notAGuid, 0, related), kMsiErrorInvalidParameter);

    ASSERT_EQ(msiEnableLog(kMsiLogModeVerbose, L"C:\\logs\\x.log", kMsiLogAttributeAppend), 0u);
    const MsiLogSetting setting = msiLogSetting();
    EXPECT_EQ(setting.mode, kMsiLogModeVerbose);
    EXPECT_EQ(setting.file, L"C:\\logs\\x.log");
    EXPECT_EQ(setting.attributes, kMsiLogAttributeAppend);
    // Mode 0 switches the log setting off again, so nothing of it is left for a later test.
    ASSERT_EQ(msiEnableLog(0, L"", 0), 0u);
    EXPECT_EQ(msiLogSetting().mode, 0u);
}

TEST(Wow64Redirection, SwitchedPerThreadAndOnlyUnderTheEmulationLayer) {
    {
        testsupport::ScopedEnvironmentVariable bits("ZAVREL_OS_BITS", "64");
        // Each disable saves the state it found in its own object. The reverts must therefore run
        // in the opposite order, inner before outer.
        Wow64RedirectionState outer, inner;
        ASSERT_TRUE(wow64DisableFsRedirection(outer));
        ASSERT_TRUE(wow64DisableFsRedirection(inner));
        // Starts as true, so the false expected below must have been written by the other thread.
        bool seenByOtherThread = true;
        // Joined at once, so the captured local outlives the thread and its value is ready for the
        // check.
        std::thread([&] { seenByOtherThread = wow64RedirectionDisabled(); }).join();
        EXPECT_FALSE(seenByOtherThread);
        EXPECT_TRUE(wow64RevertFsRedirection(inner));
        EXPECT_TRUE(wow64RedirectionDisabled()) << "the inner revert puts back the outer state";
        EXPECT_TRUE(wow64RevertFsRedirection(outer));
        EXPECT_FALSE(wow64RedirectionDisabled());
    }
    // Disabling is refused on all three machines, but only "missing" also reports the switch as
    // unavailable. With "32" and "fail" it is there and the call itself fails.
    for (const char* bits : {"32", "fail", "missing"}) {
        SCOPED_TRACE(bits);
        testsupport::ScopedEnvironmentVariable machine("ZAVREL_OS_BITS", bits);
        Wow64RedirectionState saved;
        EXPECT_FALSE(wow64DisableFsRedirection(saved));
        EXPECT_FALSE(wow64RedirectionDisabled());
        EXPECT_EQ(wow64RedirectionAvailable(), std::string(bits) != "missing");
    }
}

TEST(InstallerQueries, RecordsThatCannotBeReadAreNoAnswer) {
    // A machine database that cannot be opened: the installer cannot tell whether a product is
    // there, which is not the same as a product it does not have.
    testsupport::TempSystemRoot root;
    // A folder stands where the database file belongs, so opening it fails even for root, whom
    // file permissions would not stop.
    std::filesystem::create_directories(root.path() / "machine.sqlite");
    const std::wstring code = L"{3C3C3C3C-0000-4000-8000-000000000001}";
    std::wstring related;
    EXPECT_EQ(msiEnumRelatedProducts(L"{0F0F0F0F-0000-4000-8000-0000000000F7}", 0, related), kMsiErrorBadConfiguration);
    // Removing a product and configuring it to its default state give the same answer as the
    // query: the unreadable database is reported before anything is said about the product.
    EXPECT_EQ(msiConfigureProductEx(code, 0, kMsiInstallStateAbsent, L"REMOVE=\"ALL\""), kMsiErrorBadConfiguration);
    EXPECT_EQ(msiConfigureProductEx(code, 0, kMsiInstallStateDefault, L""), kMsiErrorBadConfiguration);
}

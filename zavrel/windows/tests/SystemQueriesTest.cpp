// SystemQueriesTest.cpp — version comparisons, the password rule, the language choice and the
// registry queries in a temporary system root.
#include <zavrel/windows/InstallRegistry.h>
#include <zavrel/windows/SystemQueries.h>

#include <platform/Utf8.h>

#include "TempSystemRoot.h"

#include <gtest/gtest.h>

// Checks two different version orderings, then the password and language rules, then the queries
// that read the registry. VersionCompare returns the difference of the first unequal parts within
// a given depth, while compareVersionStr returns only -1, 0 or 1. The registry test builds its
// keys step by step in a temporary root, so its expectations depend on the order of the writes.
TEST(TivoltVersions, VersionCompareByDepthWith64BitParts) {
    struct Case { const wchar_t* a; const wchar_t* b; int depth; int result; };
    // The result is a difference, not just a sign: 2 - 10 gives -8, and a missing part counts as
    // 0, so 1.2.3 against 1.2 gives 3 at depth 3. A part ends at its first non-digit, so "4beta"
    // is 4 and "beta" is 0. Differences too large for an int are clamped to its limits.
    const Case cases[] = {
        {L"1.2", L"1.10", 2, -8}, {L"1.2.3", L"1.2", 2, 0}, {L"1.2.3", L"1.2", 3, 3},
        {L"70000", L"4464", 1, 65536},  // no wrap at 65536
        {L"4beta", L"4", 1, 0}, {L"beta", L"0", 1, 0}, {L"1\\.5.2", L"1", 1, 0},
        {L"99999999999", L"0", 1, 2147483647}, {L"0", L"99999999999", 1, -2147483647 - 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::toUtf8(std::wstring(c.a) + L" ? " + c.b));
        EXPECT_EQ(VersionCompare(c.a, c.b, c.depth), c.result);
    }
    // Cleared first, so that the 87 must come from the rejected depth of 0.
    SetLastError(0);
    EXPECT_THROW((void)VersionCompare(L"1", L"1", 0), long);
    EXPECT_EQ(GetLastError(), 87u);
}

TEST(TivoltVersions, CompareVersionStrByTokens) {
    struct Case { const wchar_t* a; const wchar_t* b; int result; };
    // When one version runs out of tokens it is the lower one, even if the rest is zeros: 1.0
    // comes before 1.0.0. Leading, trailing and repeated separators add no tokens.
    const Case cases[] = {{L"4.0", L"4.0.0.1", -1}, {L"4,1", L"4.1", 0}, {L"", L"0", -1}, {L"1.0", L"1.0.0", -1},
                          {L"2.0", L"10.0", -1}, {L"..3::", L"3", 0}, {L"", L"..", 0},
                          {L"70000", L"4464", 1}, {L"5#1", L"5 0", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::toUtf8(std::wstring(c.a) + L" ? " + c.b));
        EXPECT_EQ(compareVersionStr(c.a, c.b), c.result);
        // Swapping the arguments must flip the sign.
        EXPECT_EQ(compareVersionStr(c.b, c.a), -c.result);
    }
}

TEST(TivoltQueries, StrongPasswordsAndLanguages) {
    EXPECT_TRUE(isStrongPassword(L"joe", L"AbcdEfgh"));
    EXPECT_TRUE(isStrongPassword(L"joe", L"abcd1234"));
    // One kind of character is not enough, though two are. The next cases fail for being short,
    // for containing the user name and for an empty user name.
    EXPECT_FALSE(isStrongPassword(L"joe", L"abcdefgh"));
    EXPECT_FALSE(isStrongPassword(L"joe", L"Ab1!x"));
    EXPECT_FALSE(isStrongPassword(L"joe", L"xxjoeXX1!longer"));
    EXPECT_FALSE(isStrongPassword(L"", L"Abcdef12"));
    EXPECT_EQ(SupportedLanguageOf(0x0C04), 0x0404);  // Chinese (Hong Kong)
    EXPECT_EQ(SupportedLanguageOf(0x1004), 0x0804);  // Chinese (Singapore)
    EXPECT_EQ(SupportedLanguageOf(0x0804), 0x0804);
    EXPECT_EQ(SupportedLanguageOf(0x0C07), 0x0407);  // German (Austria)
    std::uint16_t id = 0;
    // A false return still leaves a usable id, which callers can rely on.
    EXPECT_FALSE(GetSupportedLocale(id));
    EXPECT_NE(id, 0);
}

TEST(TivoltQueries, WebServerAndJavaFromTheRegistry) {
    testsupport::TempSystemRoot root;
    EXPECT_FALSE(isIIS7OrHigher());
    CString command = L"unchanged";
    EXPECT_FALSE(GetJavaFromReg(&command));
    EXPECT_EQ(command.str(), L"unchanged");
    CInstallRegistry reg;
    ASSERT_TRUE(reg.CreateKey(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters"));
    // CreateKey leaves its key open in reg, and the Set calls write there until the next
    // CreateKey.
    ASSERT_TRUE(reg.SetDWord(L"MajorVersion", 6));
    EXPECT_FALSE(isIIS7OrHigher());
    ASSERT_TRUE(reg.SetDWord(L"MajorVersion", 10));
    EXPECT_TRUE(isIIS7OrHigher());
    ASSERT_TRUE(reg.CreateKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Quenex Vormil\\Suite Yarvel 4.0\\Installer", true));
    ASSERT_TRUE(reg.SetString(L"JDKPath", L"C:\\jdk"));
    EXPECT_TRUE(GetJavaFromReg(&command));
    EXPECT_EQ(command.str(), L"\"C:\\jdk\\bin\\java\"");
    // With both values present JREPath wins over JDKPath, and its trailing backslash is not
    // doubled.
    ASSERT_TRUE(reg.SetString(L"JREPath", L"C:\\jre\\"));
    EXPECT_TRUE(GetJavaFromReg(&command));
    EXPECT_EQ(command.str(), L"\"C:\\jre\\bin\\java\"");
}

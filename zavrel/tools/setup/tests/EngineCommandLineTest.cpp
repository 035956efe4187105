// EngineCommandLineTest.cpp — quoting read back through the platform's Windows split, and the
// engine's argument tail.
#include <zavrel/tools/setup/BootstrapLog.h>
#include <zavrel/tools/setup/EngineCommandLine.h>

#include <platform/CommandLine.h>

#include <gtest/gtest.h>

using namespace setuptool;

TEST(QuoteArgumentTest, EveryTextComesBackWholeFromTheWindowsSplit) {
    const std::wstring texts[] = {
        L"", L"plain", L"two words", L"C:\\Target\\", L"C:\\Target\\\\", L"\\", L"\\\\", L"a\"b", L"\"",
        L"\"\"", L"x\\\"y", L"x\\\\\"y", L"end\\\" -i evil", L"-q", L"\t tab", L"\\\\srv\\share\\",
        L"PROP=\"a b\"\\", L"caf\u00e9 \u4e2d\\"};
    for (const auto& a : texts) {
        SCOPED_TRACE(testing::PrintToString(a));
        // The text between two neighbours, so a quote that leaks would merge or split them.
        const auto split = platform::splitCommandLine(L"\"C:\\p\\Zavrel.exe\" " + QuoteArgument(L"before") + L" " +
                                                      QuoteArgument(a) + L" " + QuoteArgument(L"-after"));
        ASSERT_EQ(split.size(), 4u);
        EXPECT_EQ(split[1], L"before");
        EXPECT_EQ(split[2], a);
        EXPECT_EQ(split[3], L"-after");
    }
    // A folder's one trailing backslash is written doubled before the closing quote.
    EXPECT_EQ(QuoteArgument(L"C:\\Target\\"), L"\"C:\\Target\\\\\"");
    EXPECT_EQ(QuoteArgument(L""), L"\"\"");
}

TEST(BuildEngineArgumentsTest, WritesTheThreeFoldersBeforeThePassedOnText) {
    EXPECT_EQ(BuildEngineArguments(L"D:\\pkg\\", L" \"-q\"", L"D:\\pkg\\zavrel\\", L"C:\\T\\2026.01.02.03.04.05"),
              L" -engine \"D:\\pkg\\zavrel\\\\\" -bootstrapper \"D:\\pkg\\\\\" -l \"C:\\T\\2026.01.02.03.04.05\"  \"-q\"");
    const auto split = platform::splitCommandLine(
        L"\"Z.exe\"" + BuildEngineArguments(L"D:\\a\"b\\", L"", L"D:\\a\"b\\zavrel\\", L"C:\\log \\"));
    EXPECT_EQ(split, (std::vector<std::wstring>{L"Z.exe", L"-engine", L"D:\\a\"b\\zavrel\\", L"-bootstrapper",
                                                 L"D:\\a\"b\\", L"-l", L"C:\\log \\"}));
}

TEST(RemoveOwnArgumentsTest, ReturnsTheQuotedRestStartingWithABlank) {
    BootstrapLog closed;
    EXPECT_EQ(RemoveOwnArguments({L"setup"}, BootstrapBuild::Current, closed), L"");
    EXPECT_EQ(RemoveOwnArguments({L"setup", L"-s", L"-l", L"x"}, BootstrapBuild::Current, closed), L"");
    EXPECT_EQ(RemoveOwnArguments({L"setup", L"-q", L"", L"C:\\T\\"}, BootstrapBuild::Current, closed),
              L" \"-q\" \"\" \"C:\\T\\\\\"");
    // A value that begins with "-" is not taken as the option's value.
    EXPECT_EQ(RemoveOwnArguments({L"setup", L"-d", L"-debug"}, BootstrapBuild::Current, closed), L" \"-debug\"");
    // The older build drops "-l" with whatever follows it.
    EXPECT_EQ(RemoveOwnArguments({L"setup", L"-l", L"-q", L"-s"}, BootstrapBuild::Older, closed), L" \"-s\"");
    EXPECT_EQ(RemoveOwnArguments({L"setup", L"-q", L"-l"}, BootstrapBuild::Older, closed), L" \"-q\" \"-l\"");
}

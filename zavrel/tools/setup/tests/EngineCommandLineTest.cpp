// EngineCommandLineTest.cpp — the engine's argument tail, read back through the platform's
// Windows split, and the removal of the bootstrap's own options.
#include <zavrel/tools/setup/BootstrapLog.h>
#include <zavrel/tools/setup/EngineCommandLine.h>

#include <platform/CommandLine.h>
#include <platform/Utf8.h>

#include <gtest/gtest.h>

using namespace setuptool;

// Checks the text handed to the engine: the three folder options are written first, setup's own
// options are taken out of the user's arguments, and property values are masked for display. The
// quoting is tested both as exact text and by splitting it again, which must return the original
// values.
TEST(BuildEngineArgumentsTest, WritesTheThreeFoldersBeforeThePassedOnText) {
    EXPECT_EQ(BuildEngineArguments(L"D:\\pkg\\", L" \"-q\"", L"D:\\pkg\\zavrel\\", L"C:\\T\\2026.01.02.03.04.05"),
              L" -engine \"D:\\pkg\\zavrel\\\\\" -bootstrapper \"D:\\pkg\\\\\" -l \"C:\\T\\2026.01.02.03.04.05\"  \"-q\"");
    // A quote inside a folder and a blank before a final backslash must survive the round trip.
    // The program name is put in front because the split expects one as its first element.
    const auto split = platform::splitCommandLine(
        L"\"Z.exe\"" + BuildEngineArguments(L"D:\\a\"b\\", L"", L"D:\\a\"b\\zavrel\\", L"C:\\log \\"));
    EXPECT_EQ(split, (std::vector<std::wstring>{L"Z.exe", L"-engine", L"D:\\a\"b\\zavrel\\", L"-bootstrapper",
                                                 L"D:\\a\"b\\", L"-l", L"C:\\log \\"}));
}

TEST(RemoveOwnArgumentsTest, ReturnsTheQuotedRestStartingWithABlank) {
    // This log is never opened; the removal has to work without one.
    BootstrapLog closed;
    EXPECT_EQ(RemoveOwnArguments({L"setup"}, BootstrapBuild::Current, closed), L"");
    EXPECT_EQ(RemoveOwnArguments({L"setup", L"-s", L"-l", L"x"}, BootstrapBuild::Current, closed), L"");
    EXPECT_EQ(RemoveOwnArguments({L"setup", L"-q", L"", L"C:\\T\\"}, BootstrapBuild::Current, closed),
              L" \"-q\" \"\" \"C:\\T\\\\\"");
    // A value that begins with "-" is not taken as the option's value.
    EXPECT_EQ(RemoveOwnArguments({L"setup", L"-d", L"-debug"}, BootstrapBuild::Current, closed), L" \"-debug\"");
    // The older build drops "-l" with whatever follows it.
    EXPECT_EQ(RemoveOwnArguments({L"setup", L"-l", L"-q", L"-s"}, BootstrapBuild::Older, closed), L" \"-s\"");
    // A final "-l" has no following argument to drop, so the older build keeps it.
    EXPECT_EQ(RemoveOwnArguments({L"setup", L"-q", L"-l"}, BootstrapBuild::Older, closed), L" \"-q\" \"-l\"");
}

// Masking runs from the equals sign to the argument's closing quote, past blanks and escaped
// quotes. Arguments beginning with "-" keep their value, while a path such as C:\r=1.txt is masked
// like a property.
TEST(MaskedForDisplayTest, PropertyValuesAreHiddenAndTheRestKept) {
    const struct {
        const wchar_t* text;
        const wchar_t* shown;
    } cases[] = {
        {L" -engine \"D:\\z\\\\\" \"-q\"", L" -engine \"D:\\z\\\\\" \"-q\""},  // no property: unchanged
        {L" \"-q\" \"AdminPassword=s3cret\"", L" \"-q\" \"AdminPassword=********\""},
        {L" \"Pw=a b \\\"c\"", L" \"Pw=********\""},
        {L" \"-w\" \"C:\\r=1.txt\" \"-flag=x\"", L" \"-w\" \"C:\\r=********\" \"-flag=x\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::toUtf8(c.text));
        const std::wstring shown = MaskedForDisplay(c.text);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(shown.find(L"s3cret"), std::wstring::npos);
    }
}

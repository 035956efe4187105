// CommandLineTest.cpp — the Windows argument-splitting and quoting rules.
#include <platform/CommandLine.h>

#include <gtest/gtest.h>

namespace {

// `args` includes the program as its first item, so only an empty or blank line gives an empty
// list.
struct SplitCase {
    const char* name;
    std::wstring line;
    std::vector<std::wstring> args;
};

// The program name follows rules of its own: a backslash does not escape a quote there. In later
// arguments, backslashes before a quote are halved, and an odd one left over makes the quote
// literal: three and a quote give one backslash and a quote. Two quotes inside quoted text write
// one quote and end the quoting.
const SplitCase kSplitCases[] = {
    {"empty", L"", {}},
    {"blank", L"  \t ", {}},
    {"program only", L"prog", {L"prog"}},
    {"quoted program with blanks", L"\"C:\\Program Files\\a.exe\" x", {L"C:\\Program Files\\a.exe", L"x"}},
    {"program takes no escapes", L"C:\\dir\\\"odd x", {L"C:\\dir\\\"odd", L"x"}},
    {"unquoted program stops at blank", L"C:\\Program Files\\a.exe x", {L"C:\\Program", L"Files\\a.exe", L"x"}},
    {"blanks and tabs separate", L"p a\t b   c", {L"p", L"a", L"b", L"c"}},
    {"quotes group", L"p \"a b\" c", {L"p", L"a b", L"c"}},
    {"quotes inside an argument", L"p a\"b c\"d", {L"p", L"ab cd"}},
    {"empty quoted argument", L"p \"\" x", {L"p", L"", L"x"}},
    {"backslashes without quote are literal", L"p a\\\\b\\", {L"p", L"a\\\\b\\"}},
    {"even backslashes then quote", L"p a\\\\\"b c\"", {L"p", L"a\\b c"}},
    {"odd backslashes then quote", L"p a\\\"b", {L"p", L"a\"b"}},
    {"three backslashes then quote", L"p a\\\\\\\"b", {L"p", L"a\\\"b"}},
    {"trailing backslash in quotes", L"p \"C:\\dir\\\\\" x", {L"p", L"C:\\dir\\", L"x"}},
    {"quote after two quotes opens again", L"p \"a\"\"b\" c", {L"p", L"a\"b c"}},
    {"two quotes end the quoting", L"p \"a\"\"b c\"", {L"p", L"a\"b", L"c"}},
    {"three quotes outside", L"p \"\"\"a", {L"p", L"\"a"}},
    {"unterminated quote runs to the end", L"p \"a b", {L"p", L"a b"}},
    {"text right after the quoted program", L"\"a b\"c d", {L"a b", L"c", L"d"}},
    {"non-ASCII", L"p \"Größe ü\" 日本", {L"p", L"Größe ü", L"日本"}},
};

TEST(CommandLineTest, SplitsByTheWindowsRules) {
    for (const auto& c : kSplitCases) {
        // Names the case in a failure message, since all cases share one check.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::splitCommandLine(c.line), c.args);
    }
}

}  // namespace

TEST(QuoteCommandLineArgumentTest, EveryTextComesBackWholeFromTheWindowsSplit) {
    const auto quote = platform::quoteCommandLineArgument;
    // Mostly texts where quotes, blanks and backslashes meet, above all backslashes at the end,
    // which would escape the closing quote if written singly.
    const std::wstring texts[] = {
        L"", L"plain", L"two words", L"C:\\Target\\", L"C:\\Target\\\\", L"\\", L"\\\\", L"a\"b", L"\"",
        L"\"\"", L"x\\\"y", L"x\\\\\"y", L"end\\\" -i evil", L"-q", L"\t tab", L"\\\\srv\\share\\",
        L"PROP=\"a b\"\\", L"caf\u00e9 \u4e2d\\"};
    for (const auto& a : texts) {
        SCOPED_TRACE(testing::PrintToString(a));
        // The text between two neighbours, so a quote that leaks would merge or split them.
        const auto split = platform::splitCommandLine(L"\"C:\\p\\Zavrel.exe\" " + quote(L"before") + L" " + quote(a) +
                                                      L" " + quote(L"-after"));
        // Stops here on a wrong count, because the checks below index the list. A text such as
        // `end\" -i evil` would give more than four items if its quote closed the argument early.
        ASSERT_EQ(split.size(), 4u);
        EXPECT_EQ(split[1], L"before");
        EXPECT_EQ(split[2], a);
        EXPECT_EQ(split[3], L"-after");
    }
    // A folder's one trailing backslash is written doubled before the closing quote.
    EXPECT_EQ(quote(L"C:\\Target\\"), L"\"C:\\Target\\\\\"");
    // An empty argument needs its pair of quotes; written as nothing, it would vanish from the
    // split.
    EXPECT_EQ(quote(L""), L"\"\"");
}

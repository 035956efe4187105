// EngineHelpersTest.cpp — ReadIntFromFile on real files; the command-line quoting checked by
// splitting the quoted arguments with the platform's Windows splitter.
#include <zavrel/core/util/CommandLineQuoting.h>
#include <zavrel/core/util/ReadIntFromFile.h>

#include <platform/CommandLine.h>
#include <platform/HostPath.h>

#include "TempSystemRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(ReadIntFromFileTest, ReadsTheLeadingNumberOrLeavesTheTargetAlone) {
    testsupport::TempSystemRoot root;
    struct Case {
        const char* name;
        const char* content;  // nullptr: no file
        bool ok;
        std::int32_t value;
    };
    const Case cases[] = {
        {"missing file", nullptr, false, 5},
        {"digits without line end", "42", true, 42},
        {"blanks, line end, sign and a word", "  \r\n-7 build", true, -7},
        {"starts with a letter", "v12", false, 5},
        {"empty file", "", false, 5},
        {"largest 32-bit value", "2147483647\n", true, 2147483647},
        {"one more than that", "2147483648", false, 5},
        {"smallest 32-bit value", "-2147483648", true, -2147483647 - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = L"C:\\Engine\\version.txt";
        std::filesystem::remove(platform::toHostPath(path));
        if (c.content) testsupport::writeFile(platform::toHostPath(path), c.content);
        std::int32_t value = 5;
        EXPECT_EQ(ReadIntFromFile(path, value), c.ok);
        EXPECT_EQ(value, c.value);
    }
    // A folder and a FIFO in the file's place are refused without blocking.
    std::int32_t value = 5;
    std::filesystem::create_directories(platform::toHostPath(L"C:\\Engine\\folder"));
    EXPECT_FALSE(ReadIntFromFile(L"C:\\Engine\\folder", value));
    ASSERT_EQ(mkfifo(platform::toHostPath(L"C:\\Engine\\fifo").c_str(), 0600), 0);
    EXPECT_FALSE(ReadIntFromFile(L"C:\\Engine\\fifo", value));
    EXPECT_EQ(value, 5);
}

TEST(CommandLineQuotingTest, EscapesQuotesAndTheBackslashesBeforeThem) {
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"", L""},
        {L"plain text", L"plain text"},
        {L"C:\\dir\\\\", L"C:\\dir\\\\"},  // no quote: trailing backslashes stay
        {L"a\"b", L"a\\\"b"},
        {L"a\\\"b", L"a\\\\\\\"b"},        // one backslash before the quote: three and the quote
        {L"\"\"", L"\\\"\\\""},
        {L"x\\\\\"", L"x\\\\\\\\\\\""},
    };
    for (const auto& [text, escaped] : cases) {
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        EXPECT_EQ(EscapeCommandLineQuotes(text), escaped);
    }
}

TEST(CommandLineQuotingTest, QuotedArgumentsSplitBackUnchanged) {
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"", L"\"\""},
        {L"two words", L"\"two words\""},
        {L"C:\\Program Files\\Zavrel\\", L"\"C:\\Program Files\\Zavrel\\\\\""},
        {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
        {L"INSTALLDIR=C:\\a b\\", L"\"INSTALLDIR=C:\\a b\\\\\""},
        {L"\\\\server\\share \\\"x\\", L"\"\\\\server\\share \\\\\\\"x\\\\\""},
        {L"  \t padded \t ", L"\"  \t padded \t \""},
        {L"日本語 ünï", L"\"日本語 ünï\""},
    };
    for (const auto& [argument, quoted] : cases) {
        SCOPED_TRACE(std::string(argument.begin(), argument.end()));
        EXPECT_EQ(QuoteCommandLineArgument(argument), quoted);
        // The quoting is the escape of the argument with a closing quote, the escaping
        // backslash of that quote dropped and an opening quote put in front.
        std::wstring viaEscape = L"\"" + EscapeCommandLineQuotes(argument + L"\"");
        viaEscape.erase(viaEscape.size() - 2, 1);
        EXPECT_EQ(viaEscape, quoted);
        const auto split = platform::splitCommandLine(L"zavrel.exe " + quoted + L" " + quoted + L" --last");
        ASSERT_EQ(split.size(), 4u);
        EXPECT_EQ(split[1], argument);
        EXPECT_EQ(split[2], argument);
        EXPECT_EQ(split[3], L"--last");
    }
}

}  // namespace

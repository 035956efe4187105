// PropertyTextTest.cpp — the property text utilities.
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/core/util/StringUtil.h>

#include <zavrel/shared/StringConversion.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Tokens = std::vector<std::wstring>;

// Checks the helpers that interpret property texts and normalize paths, mostly through tables of
// input and expected result. The tests share no state. White space is treated differently from
// helper to helper: the true and false words ignore surrounding spaces, tabs and line feeds, while
// Trim strips spaces alone.
TEST(PropertyText, TrueAndFalseWords) {
    // Two flags instead of one, because a text can be neither: "y", "01" and the empty text answer
    // false to both questions.
    struct Case { std::wstring text; bool isTrue, isFalse; };
    const Case cases[] = {
        {L" Yes\t", true, false}, {L"TRUE", true, false}, {L"on", true, false},   {L"1", true, false},
        {L"\ttrue\n", true, false}, {L"False", false, true}, {L" no ", false, true}, {L"OFF", false, true},
        {L"0", false, true},      {L"y", false, false},    {L"", false, false},   {L"01", false, false},
        {L"t rue", false, false}, {L"yes!", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(PocoWrapper::toNarrow(L"'" + c.text + L"'"));
        EXPECT_EQ(StringUtil::IsTrue(c.text), c.isTrue);
        EXPECT_EQ(StringUtil::IsTrueText(c.text), c.isTrue);
        EXPECT_EQ(StringUtil::IsFalse(c.text), c.isFalse);
    }
    EXPECT_EQ(StringUtil::BoolToString(true), L"true");
    EXPECT_EQ(StringUtil::BoolToString(false), L"false");
    EXPECT_TRUE(StringUtil::IsTrue(StringUtil::BoolToString(true)));
    EXPECT_TRUE(StringUtil::IsFalse(StringUtil::BoolToString(false)));
}

TEST(PropertyText, TrimRemovesOnlySpaces) {
    EXPECT_EQ(StringUtil::Trim(L"  a b  "), L"a b");
    EXPECT_EQ(StringUtil::Trim(L"\t a \t"), L"\t a \t");
    EXPECT_EQ(StringUtil::Trim(L"   "), L"");
    EXPECT_EQ(StringUtil::Trim(L""), L"");
}

TEST(PropertyText, TokenizeAppendsNonEmptyRuns) {
    Tokens tokens{L"kept"};
    // Results go behind what the vector already holds, and empty runs add nothing: ";;a;;b;"
    // contributes a and b after "kept".
    StringUtil::Tokenize(L";;a;;b;", tokens, L";");
    EXPECT_EQ(tokens, (Tokens{L"kept", L"a", L"b"}));
    StringUtil::Tokenize(L"", tokens, L";");
    StringUtil::Tokenize(L";;;", tokens, L";");
    EXPECT_EQ(tokens.size(), 3u);
    Tokens several;
    // Each character of the last argument is a separator by itself, so comma, semicolon and space
    // all split here.
    StringUtil::Tokenize(L"a,b;c d", several, L",; ");
    EXPECT_EQ(several, (Tokens{L"a", L"b", L"c", L"d"}));
}

TEST(PropertyText, ListContainsComparesTrimmedEntriesIgnoringCase) {
    EXPECT_TRUE(StringUtil::ListContains(L"EN", L"de; en ;fr"));
    EXPECT_TRUE(StringUtil::ListContains(L"fr", L"de; en ;fr"));
    EXPECT_TRUE(StringUtil::ListContains(L"ÄB", L"äb"));
    // The empty entry between the two semicolons does not count as a match for an empty search
    // text.
    EXPECT_FALSE(StringUtil::ListContains(L"", L"de;;en"));
    EXPECT_FALSE(StringUtil::ListContains(L"en", L""));
    // Whole entries are compared, so "e" is not found inside "de".
    EXPECT_FALSE(StringUtil::ListContains(L"e", L"de;en"));
}

TEST(PropertyText, ToLowerAsciiChangesOnlyAToZ) {
    // '@' and '[' are the ASCII neighbours of A and Z and pin both ends of the range; the umlauts
    // keep their case.
    EXPECT_EQ(StringUtil::ToLowerAscii(L"AbZ-ÄÖ_@["), L"abz-ÄÖ_@[");
    EXPECT_EQ(StringUtil::ToWString(L"text"), L"text");
    EXPECT_EQ(StringUtil::ToWString(static_cast<const wchar_t*>(nullptr)), L"");
}

TEST(PropertyText, GetInfixTakesTheMiddleOnlyWhenBothEndsMatch) {
    struct Case { std::wstring text, prefix, suffix, expected; };
    const Case cases[] = {
        {L"$feature$Main$prereqspassed", L"$feature$", L"$prereqspassed", L"Main"},
        {L"$feature$a$b$prereqspassed", L"$feature$", L"$prereqspassed", L"a$b"},
        {L"$feature$$prereqspassed", L"$feature$", L"$prereqspassed", L""},
        {L"$feature$prereqspassed", L"$feature$", L"$prereqspassed", L""},  // shorter than both
        {L"$x$Main$prereqspassed", L"$feature$", L"$prereqspassed", L""},
        {L"$feature$$prereqspassed$prereqspassed", L"$feature$", L"$prereqspassed", L""},  // suffix met earlier
        {L"$feature$Main$other", L"$feature$", L"$prereqspassed", L""},
        {L"abc", L"", L"", L"abc"},
        {L"abc", L"a", L"", L"bc"},
    };
    // An empty answer stands both for a mismatch and for an empty middle. Prefix and suffix may
    // not overlap: "$feature$prereqspassed" has 22 characters, one less than the 9 and 14 of the
    // two ends, because a single dollar sign would have to serve both.
    for (const auto& c : cases) {
        SCOPED_TRACE(PocoWrapper::toNarrow(c.text));
        EXPECT_EQ(StringUtil::GetInfix(c.text, c.prefix, c.suffix), c.expected);
    }
}

TEST(PropertyText, NormalizeSlashes) {
    struct Case { std::wstring path, expected; };
    const Case cases[] = {
        {L"C:\\Program Files\\\\x\\", L"C:/Program Files/x"},
        {L"\\\\server\\share\\", L"//server/share"},
        {L"a\\ b \\c", L"a/b/c"},
        {L"a\\ \\b", L"a//b"},
        {L"a\\b\\ ", L"a/b/"},
        {L"", L""},
        {L"\\\\", L"//"},
        {L"a", L"a"},
        {L"/a//b/", L"/a/b"},
    };
    // Doubled separators collapse except for a leading pair, which a UNC path needs, and a final
    // separator is dropped. Segments are trimmed, but one made only of spaces still keeps its
    // separators, hence the double slash in "a//b".
    for (const auto& c : cases) {
        SCOPED_TRACE(PocoWrapper::toNarrow(c.path));
        EXPECT_EQ(PathUtil::NormalizeSlashes(c.path), c.expected);
    }
}

}  // namespace

// WideStringReplaceTest.cpp — replacement and translation of wide text.
#include <zavrel/core/util/WideStringReplace.h>

#include <Poco/Exception.h>
#include <gtest/gtest.h>

namespace {

// Drives replacement from one table and translation by direct calls. Each row goes through the
// in-place and the copying form, both with wide strings and with raw pointers, so the four
// overloads cannot drift apart. The empty pattern is tested separately because it throws.
struct ReplaceCase {
    const char* name;
    std::wstring input, from, to;
    std::wstring::size_type start;
    std::wstring expected;
};

// The search resumes behind the inserted text: "aba" with a replaced by aa gives "aabaa" and ends
// there, although the replacement contains the pattern.
const ReplaceCase kReplaceCases[] = {
    {"non-overlapping pairs", L"aaaa", L"aa", L"b", 0, L"bb"},
    {"replacement not searched again", L"aba", L"a", L"aa", 0, L"aabaa"},
    {"start position protects the prefix", L"aaXaa", L"a", L"-", 2, L"aaX--"},
    {"absent text leaves the string", L"hello", L"xyz", L"q", 0, L"hello"},
    {"line feeds to CR LF", L"a\nb\n", L"\n", L"\r\n", 0, L"a\r\nb\r\n"},
    {"removal", L"a\\b\\c", L"\\", L"", 0, L"abc"},
    {"non-ASCII text", L"größe Größe", L"ö", L"oe", 0, L"groeße Groeße"},
    {"start at the end", L"abc", L"c", L"x", 3, L"abc"},
    {"start beyond the end", L"abc", L"a", L"x", 10, L"abc"},
};

TEST(WideStringReplaceTest, ReplacesEveryOccurrenceInBothForms) {
    for (const auto& c : kReplaceCases) {
        SCOPED_TRACE(c.name);
        std::wstring inPlace = c.input;
        // The in-place form changes its argument and also returns the result, so both are
        // compared.
        EXPECT_EQ(PocoWrapper::replaceInPlace(inPlace, c.from, c.to, c.start), c.expected);
        EXPECT_EQ(inPlace, c.expected);
        std::wstring viaPointers = c.input;
        PocoWrapper::replaceInPlace(viaPointers, c.from.c_str(), c.to.c_str(), c.start);
        EXPECT_EQ(viaPointers, c.expected);
        EXPECT_EQ(PocoWrapper::replace(c.input, c.from, c.to, c.start), c.expected);
        EXPECT_EQ(PocoWrapper::replace(c.input, c.from.c_str(), c.to.c_str(), c.start), c.expected);
    }
}

TEST(WideStringReplaceTest, EmptyPatternThrowsAndLeavesTheString) {
    std::wstring text = L"abc";
    // An empty pattern would match at every position, so it is refused by an exception before the
    // text is touched.
    EXPECT_THROW(PocoWrapper::replaceInPlace(text, std::wstring(), L"x"), Poco::AssertionViolationException);
    EXPECT_THROW(PocoWrapper::replaceInPlace(text, L"", L"x"), Poco::AssertionViolationException);
    EXPECT_THROW((void)PocoWrapper::replace(text, L"", L"x"), Poco::AssertionViolationException);
    EXPECT_EQ(text, L"abc");
}

TEST(WideStringReplaceTest, TranslatesAndDropsCharactersWithoutPartner) {
    // Characters map by position: a becomes x, b becomes y, and c has no partner and is dropped,
    // which turns "cabbage" into "xyyxge".
    EXPECT_EQ(PocoWrapper::translate(L"cabbage", L"abc", L"xy"), L"xyyxge");
    EXPECT_EQ(PocoWrapper::translate(L"C:\\a\\b", L"\\", L"/"), L"C:/a/b");
    EXPECT_EQ(PocoWrapper::translate(L"äöü", L"äü", L"AU"), L"AöU");
    EXPECT_EQ(PocoWrapper::translate(L"", L"a", L"b"), L"");
    EXPECT_EQ(PocoWrapper::translate(L"abc", L"", L"xyz"), L"abc");
}

}  // namespace

// StringFunctionsTest.cpp — copying into caller arrays, multibyte case change in place,
// SplitString and the append operators.
#include <corvak/SStringFunctions.h>

#include "CorvakTestSupport.h"

namespace {

using namespace corvaktest;

TEST(StringFunctionsTest, BoundedCopyStaysInsideTheArray) {
    char out[8];
    // The filler shows which bytes a call touched: any '#' still there was not written.
    std::memset(out, '#', sizeof out);
    CopyString(out, 0, "abc");
    EXPECT_EQ(out[0], '#');   // size 0 writes nothing
    CopyString(out, 1, "abc");
    EXPECT_EQ(out[0], '\0');  // size 1: only the terminator
    EXPECT_EQ(out[1], '#');
    // The size covers the terminator, so 3 leaves room for two characters and the text is cut
    // without an error.
    CopyString(out, 3, "abc");
    EXPECT_STREQ(out, "ab");
    CopyString(out, 8, nullptr);
    EXPECT_STREQ(out, "");

    char16_t wide[8];
    // The array starts uninitialised, so the terminator after "abc" must come from the call. In
    // the next call the array size is the tighter limit: 3 units hold two characters and the zero,
    // although n allows 5.
    CopyStringN(wide, 8, u"abcdef", 3);
    EXPECT_EQ(std::u16string(wide), u"abc");
    CopyStringN(wide, 3, u"abcdef", 5);
    EXPECT_EQ(std::u16string(wide), u"ab");
    CopyString(wide, 8, nullptr);
    EXPECT_EQ(wide[0], u'\0');

    std::memset(out, '#', sizeof out);
    CopyStringN(out, 8, "abc", 3);  // n equal to the source length: no terminator
    // The explicit length is needed because the copy left no terminator. The fourth byte is still
    // the filler.
    EXPECT_EQ(std::string(out, 4), "abc#");
}

TEST(StringFunctionsTest, Concatenation) {
    char out[16] = "ab";
    ConcatString(out, sizeof out, "cd");
    ConcatStringN(out, sizeof out, "efgh", 2);
    EXPECT_STREQ(out, "abcdef");
    // A null source appends nothing and leaves the existing text alone.
    ConcatStringN(out, sizeof out, nullptr, 2);
    EXPECT_STREQ(out, "abcdef");
    char16_t wide[16] = u"x";
    ConcatStringN(wide, 16, u"yz", 1);
    EXPECT_EQ(std::u16string(wide), u"xy");
}

TEST(StringFunctionsTest, MultibyteCaseInPlace) {
    struct Case {
        const char* text;
        unsigned size;
        const char* upper;
    };
    // A size of -1 becomes the largest unsigned value, so only the terminator or an invalid byte
    // ends the work. With size 4, the first accented letter and 't' take 3 bytes, and the next
    // two-byte letter would end at 5, so it is dropped whole rather than split.
    const Case cases[] = {
        {"\xC3\xA9t\xC3\xA9 ok", static_cast<unsigned>(-1), "\xC3\x89T\xC3\x89 OK"},
        {"\xC3\xA9t\xC3\xA9 ok", 4, "\xC3\x89T"},  // only what fits in 4 bytes; the text is cut there
        {"\xFF" "abc", static_cast<unsigned>(-1), ""},  // invalid first byte: empty text
        {"ab\xFF" "cd", static_cast<unsigned>(-1), "AB"},
        {"", static_cast<unsigned>(-1), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char buffer[32];
        // The change happens in place, so each literal is first copied into a writable array.
        CopyString(buffer, sizeof buffer, c.text);
        MakeUpperCase(buffer, c.size);
        EXPECT_STREQ(buffer, c.upper);
    }
    char lower[] = "\xC3\x89T\xC3\x89";
    MakeLowerCase(lower, static_cast<unsigned>(-1));
    EXPECT_STREQ(lower, "\xC3\xA9t\xC3\xA9");
    char16_t wide[] = u"\u00C9T\u00C9";
    // For 16-bit text a size of 0 still converts the whole string, so it does not act as the byte
    // limit seen in the table.
    MakeLowerCase(wide, 0);
    EXPECT_EQ(std::u16string(wide), u"\u00E9t\u00E9");

    AssertCapture capture;
    char bad[] = "\xFF";
    // The preset 77 shows that a failed call leaves the size output untouched. On success it
    // becomes the byte length of the converted character, 2 here.
    unsigned newSize = 77;
    EXPECT_FALSE(MakeUpperCaseChar(bad, 1, &newSize));
    EXPECT_EQ(newSize, 77u);
    EXPECT_TRUE(capture.reported("false", "MakeUpperCaseChar: Fail to convert to wchar_t"));
    char good[8] = "\xC3\xA9";
    EXPECT_TRUE(MakeUpperCaseChar(good, 8, &newSize));
    EXPECT_EQ(newSize, 2u);
    EXPECT_STREQ(good, "\xC3\x89");
}

TEST(StringFunctionsTest, SplitStringKeepsEmptyPieces) {
    struct Case {
        const SLibUnit* text;
        std::vector<SLibString> parts;
    };
    // Each separator yields one more piece, so two commas alone give three empty pieces, and empty
    // text gives one empty piece rather than none.
    const Case cases[] = {
        {LT("a,b,"), {LT("a"), LT("b"), LT("")}},
        {LT(""), {LT("")}},
        {LT("whole"), {LT("whole")}},
        {LT(",,"), {LT(""), LT(""), LT("")}},
    };
    for (const Case& c : cases) {
        SIArray<SLibString> parts;
        // The leftover entry checks that SplitString replaces the array's contents instead of
        // adding to them.
        parts.Add(LT("stale"));
        const unsigned count = SplitString(c.text, parts, SLibChar(SLibUnit(',')));
        // The sizes are asserted first so that a mismatch stops the test before the loop indexes
        // past either list.
        ASSERT_EQ(count, c.parts.size());
        ASSERT_EQ(parts.GetSize(), c.parts.size());
        for (unsigned i = 0; i < count; ++i)
            EXPECT_TRUE(parts[i] == c.parts[i]) << i;
    }
}

TEST(StringFunctionsTest, StreamAppend) {
    SWCharString w;
    // The operators chain, appending a pointer, a single character and a string object in order
    // from left to right.
    w << u"ab" << SWChar(u'c') << SWCharString(u"de");
    EXPECT_TRUE(w == u"abcde");
    SAnsiString a;
    a << "x" << SAnsiChar('y') << SAnsiString("\xC3\xA9");
    EXPECT_EQ(show(a), "xy\xC3\xA9");
}

} // namespace

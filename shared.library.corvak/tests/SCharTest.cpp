// SCharTest.cpp — one character of each form: storage, conversions, classes and case.
#include <corvak/SChar.h>

#include "CorvakTestSupport.h"

namespace {

using namespace CORVAK_NAMESPACE;

// The zeroed storage leaves NUL bytes after the given ones, which is how a character that is cut
// short gets no valid second byte. strlen ends at the first zero byte, and the bytes must fit the
// storage, as nothing checks their number.
SAnsiChar ansi(const char* bytes) {
    CharData data{};
    std::memcpy(data.bytes, bytes, std::strlen(bytes));
    return SAnsiChar(data);
}

TEST(SCharTest, DefaultCharacterIsNulInEveryForm) {
    EXPECT_EQ(SWChar().getChar(), u'\0');
    EXPECT_EQ(SAsciiChar().getChar(), '\0');
    EXPECT_EQ(SAnsiChar().getChar(), '\0');
    // NUL has length 0 in the multibyte form but 1 in the wide form, so a length of 0 does not
    // mean the same in both.
    EXPECT_EQ(SAnsiChar().getLength(), 0u);
    EXPECT_EQ(SWChar().getLength(), 1u);
}

TEST(SCharTest, MultibyteLengthAndRejectedBytes) {
    EXPECT_EQ(ansi("a").getLength(), 1u);
    EXPECT_EQ(ansi("\xC3\xA9").getLength(), 2u);
    EXPECT_EQ(ansi("\xE3\x80\x80").getLength(), 3u);
    // The length is unsigned, so -1 arrives as the largest value and must be tested before it is
    // used as a count. The byte FF occurs nowhere in UTF-8.
    EXPECT_EQ(ansi("\xFF").getLength(), static_cast<unsigned>(-1));
    EXPECT_EQ(ansi("\xC3").getLength(), static_cast<unsigned>(-1));  // cut short
}

TEST(SCharTest, AsciiConversionRefusesWideCharacters) {
    char out = 'x';
    // The result is the number of characters written. On a refusal it is 0 and out keeps its old
    // value.
    EXPECT_EQ(SWChar(u'\u00E9').toAsciiChar(&out), 0u);
    EXPECT_EQ(out, 'x');
    EXPECT_EQ(SWChar(u'A').toAsciiChar(&out), 1u);
    EXPECT_EQ(out, 'A');
    EXPECT_EQ(ansi("\xC3\xA9").toAsciiChar(&out), 0u);
    EXPECT_EQ(SWChar(u'A').toAsciiChar(nullptr), 0u);
}

TEST(SCharTest, MultibyteFormOfAWideCharacter) {
    char out[8];
    // The filler makes it visible which bytes a call has written.
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(SWChar(u'\u00E9').toMBCSChar(out, 1), 2u);  // too small: the length, nothing written
    EXPECT_EQ(out[0], '#');
    EXPECT_EQ(SWChar(u'\u00E9').toMBCSChar(out, 4), 2u);
    // The two bytes are followed by zeros up to the given size of 4.
    EXPECT_EQ(std::string(out, 4), std::string("\xC3\xA9\0\0", 4));
    EXPECT_EQ(SWChar(char16_t(0xD800)).toMBCSChar(out, 4), static_cast<unsigned>(-1));  // lone surrogate
    EXPECT_EQ(ansi("\xC3\xA9").toMBCSChar(out, 6), 2u);
    EXPECT_EQ(std::string(out, 3), std::string("\xC3\xA9\0", 3));
}

TEST(SCharTest, BlankAndWhiteSpaceByForm) {
    EXPECT_TRUE(SWChar(u'\u3000').isBlank());
    EXPECT_TRUE(ansi("\xE3\x80\x80").isBlank());
    // A newline is no blank in the wide and multibyte forms, but it is one in the ASCII form.
    EXPECT_FALSE(SWChar(u'\n').isBlank());
    EXPECT_FALSE(ansi("\n").isBlank());
    EXPECT_TRUE(SAsciiChar('\n').isBlank());
    EXPECT_TRUE(SWChar(u'\n').isWhiteSpace());
    EXPECT_FALSE(ansi("\xFF").isWhiteSpace());  // undecodable: in no class
}

TEST(SCharTest, ClassesAndCaseOfEachForm) {
    EXPECT_TRUE(SWChar(u'\u00C9').isUpper());
    EXPECT_TRUE(ansi("\xC3\xA9").isLower());
    EXPECT_TRUE(ansi("\xC3\xA9").isAlpha());
    EXPECT_TRUE(SAsciiChar('7').isDigit());
    EXPECT_EQ(SWChar(u'\u00E9').toUpper().getChar(), u'\u00C9');
    EXPECT_EQ(SAsciiChar('q').toUpper().getChar(), 'Q');
    EXPECT_TRUE(ansi("\xC3\xA9").toUpper() == ansi("\xC3\x89"));
    // A failed case mapping does not give the character back unchanged.
    EXPECT_EQ(ansi("\xFF").toUpper().getChar(), '\0');  // cannot be mapped: NUL
}

TEST(SCharTest, MultibyteEqualityReadsTheFirstOperandsLength) {
    SAnsiChar a = ansi("a");
    CharData tail{};
    tail.bytes[0] = 'a';
    tail.bytes[1] = 'z';  // bytes after a one-byte character carry nothing
    EXPECT_TRUE(a == SAnsiChar(tail));
    // Both characters begin with C3, so the comparison has to reach the second byte.
    EXPECT_FALSE(ansi("\xC3\xA9") == ansi("\xC3\x89"));
    EXPECT_TRUE(SAnsiChar::isMBCSChar());
    EXPECT_TRUE(SWChar::isUnicode());
    EXPECT_TRUE(SAsciiChar::isAsciiChar());
}

} // namespace

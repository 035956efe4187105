// Numbers as text: integer parsing and formatting, the real parser, the short and fixed real
// formats, int_cast, and the string classes' number conversions.
#include "CorvakTestSupport.h"

#include <corvak/NeutralString.h>
#include <corvak/SStringConv.h>

#include <limits>

using namespace corvaktest;

// Checks conversions between numbers and text by comparing exact results, mostly at the limits of
// a type. Two families are compared: NeutralString, which tolerates trailing text, and the
// StringConv classes, which offer radixes and refuse a tail after a real. Parsing comes first,
// then integer and real formatting, the checked int_cast, and the string and caller-array forms.
// Target variables often start with a value that can't be the answer, so a conversion that leaves
// them untouched shows up.
TEST(NumbersTest, IntegerParsingFollowsTheLenientRules) {
    struct Case { const char* text; bool ok; int value; };
    // Parsing stops at a point or a blank and keeps the digits before it, so "12.7" gives 12, but
    // "+", "," and "x" make it fail. Empty text and a lone "-" count as zero. The smallest int is
    // written as a difference because 2147483648 is no int literal.
    const Case cases[] = {
        {"", true, 0},       {"-", true, 0},       {"12.7", true, 12},  {"12 apples", true, 12},
        {"+5", false, 0},    {"1,5", false, 0},    {"0x10", false, 0},  {"-42", true, -42},
        {"2147483647", true, 2147483647}, {"2147483648", false, 0}, {"-2147483648", true, -2147483647 - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at 99 to show that a failed parse, an overflow included, writes 0.
        int v = 99;
        EXPECT_EQ(NeutralString::ToNumber(lib(c.text), v), c.ok);
        EXPECT_EQ(v, c.value);
    }
    signed char sc = 0;
    EXPECT_TRUE(NeutralString::ToNumber(lib("-128"), sc));
    EXPECT_EQ(sc, -128);
    // The range is that of the target type: 128 and -129 each miss signed char by one.
    EXPECT_FALSE(NeutralString::ToNumber(lib("128"), sc));
    EXPECT_FALSE(NeutralString::ToNumber(lib("-129"), sc));
    unsigned int u = 0;
    // The string form refuses a negative number for an unsigned target, unlike the iterator form
    // tested further down.
    EXPECT_FALSE(NeutralString::ToNumber(lib("-1"), u));
    long long big = 0;
    EXPECT_TRUE(NeutralString::ToNumber(lib("-9223372036854775808"), big));
    EXPECT_EQ(big, std::numeric_limits<long long>::min());
    EXPECT_FALSE(NeutralString::ToNumber(lib("-9223372036854775809"), big));
    unsigned long long ubig = 0;
    EXPECT_TRUE(NeutralString::ToNumber(lib("18446744073709551615"), ubig));
    EXPECT_EQ(ubig, std::numeric_limits<unsigned long long>::max());
    EXPECT_FALSE(NeutralString::ToNumber(lib("18446744073709551616"), ubig));
}

TEST(NumbersTest, RadixParsingAndIteratorForm) {
    int v = 0;
    // With radix 16 a leading "0x" is accepted, and digits may be upper or lower case.
    EXPECT_TRUE(SWCharStringConv::FromString(SWCharString(u"0x1F"), v, 16));
    EXPECT_EQ(v, 31);
    EXPECT_TRUE(SAnsiStringConv::FromString(SAnsiString("ff"), v, 16));
    EXPECT_EQ(v, 255);
    for (int radix : {2, 10, 16, 36}) {
        SCOPED_TRACE(radix);
        // ":" directly follows "9" in ASCII, so it catches a digit test that runs one too far.
        EXPECT_FALSE(SAnsiStringConv::FromString(SAnsiString(":"), v, radix));
    }
    EXPECT_FALSE(SAnsiStringConv::FromString(SAnsiString("2"), v, 2));
    EXPECT_TRUE(SAnsiStringConv::FromString(SAnsiString("zz"), v, 36));
    EXPECT_EQ(v, 35 * 36 + 35);
    // Starts at 7, so the 0 afterwards was written by the failing call.
    unsigned int ui = 7;
    EXPECT_FALSE(SAnsiStringConv::FromString(SAnsiString("-1"), ui, 10));
    EXPECT_EQ(ui, 0u);

    // The iterator form takes a "-" for unsigned types too and wraps in the type's own width:
    // unsigned long is 64 bits here, so "-5" is 2^64 - 5, not the 4294967291 of 32 bits.
    static_assert(sizeof(unsigned long) == 8);
    SAsciiString text("-5");
    unsigned long ul = 0;
    EXPECT_TRUE(NeutralString::ToNumber(text.begin(), text.end(), ul));
    EXPECT_EQ(ul, 18446744073709551611ul);
    unsigned short us = 0;
    EXPECT_TRUE(NeutralString::ToNumber(text.begin(), text.end(), us));
    // 65536 - 5, the wrap in 16 bits.
    EXPECT_EQ(us, 65531u);
    SAsciiString blank("1 2");
    long l = 0;
    // A blank inside the range makes this form fail, where the string form accepts "12 apples".
    EXPECT_FALSE(NeutralString::ToNumber(blank.begin(), blank.end(), l));
}

// The return value counts the characters without the terminator. The sign is written in radix 10
// alone; other radixes show the two's complement bits.
TEST(NumbersTest, IntegerFormattingInEveryRadix) {
    char out[kIntegerTextUnits];
    // An int has 32 bits, so -1 is 32 ones.
    EXPECT_EQ(StringConvFromInteger(out, -1, 2), 32);
    EXPECT_EQ(std::string(out), std::string(32, '1'));
    EXPECT_EQ(StringConvFromInteger(out, -255, 10), 4);
    EXPECT_STREQ(out, "-255");
    // The signed char is widened to 32 bits first, which gives eight "F" and not two.
    EXPECT_EQ(StringConvFromInteger(out, static_cast<signed char>(-1), 16), 8);
    EXPECT_STREQ(out, "FFFFFFFF");
    // One sign and 19 digits make 20.
    EXPECT_EQ(StringConvFromInteger(out, std::numeric_limits<long long>::min(), 10), 20);
    EXPECT_STREQ(out, "-9223372036854775808");
    EXPECT_EQ(StringConvFromInteger(out, 0, 10), 1);
    EXPECT_STREQ(out, "0");
    // The widest text: 64 binary digits of a value with its top bit set.
    EXPECT_EQ(SAnsiStringConv::ToString(std::numeric_limits<unsigned long long>::max(), 2),
              SAnsiString(std::string(64, '1').c_str()));
    EXPECT_EQ(SWCharStringConv::ToString(-1LL, 2).getNChars(), 64u);
    EXPECT_EQ(SAnsiStringConv::ToString(255, 16), SAnsiString("FF"));
}

TEST(NumbersTest, IntegerTextRoundTrips) {
    const long long values[] = {0, 1, -1, 42, -99999, std::numeric_limits<long long>::max(),
                                std::numeric_limits<long long>::min()};
    for (long long v : values)
        for (int radix : {2, 8, 10, 16, 36}) {
            SCOPED_TRACE(std::to_string(v) + " radix " + std::to_string(radix));
            long long back = 0;
            // Radix 10 carries a sign and reads back as signed. In the other radixes -1 is written
            // as its full 64-bit pattern, which is too large for long long, so it is read as
            // unsigned and cast back.
            if (radix == 10) {
                ASSERT_TRUE(SWCharStringConv::FromString(SWCharStringConv::ToString(v, radix), back, radix));
                EXPECT_EQ(back, v);
            } else {
                unsigned long long ub = 0;
                ASSERT_TRUE(SAnsiStringConv::FromString(SAnsiStringConv::ToString(v, radix), ub, radix));
                EXPECT_EQ(static_cast<long long>(ub), v);
            }
        }
}

TEST(NumbersTest, RealParsing) {
    struct Case { const char* text; bool ok; double value; };
    // Blanks may stand around the sign and the exponent, so " - 1.5 e 2" is -150. Digits are
    // needed before or after the point and after the "e". Too large a value fails, while one too
    // small to represent, such as 1e-400, succeeds as 0.
    const Case cases[] = {
        {" - 1.5 e 2", true, -150}, {"1e", false, 0},      {"e5", false, 0},   {"1.5xyz", true, 1.5},
        {"1e309", false, 0},        {"1e308", true, 1e308}, {".5", true, 0.5},  {"5.", true, 5},
        {".", false, 0},            {"+2.25", true, 2.25},  {"1e-400", true, 0}, {"0.000001", true, 1e-6},
        {"123456789012345678901234", true, 1.2345678901234568e23},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double d = 7;
        EXPECT_EQ(NeutralString::ToNumber(lib(c.text), d), c.ok);
        // The value column means nothing for failing cases and is not compared there.
        if (c.ok) {
            EXPECT_DOUBLE_EQ(d, c.value);
        }
        double a = 7;
        EXPECT_EQ(NeutralString::ToNumber(SAsciiString(c.text), a), c.ok);
    }
    float f = 0;
    EXPECT_TRUE(NeutralString::ToNumber(lib("0.25"), f));
    EXPECT_FLOAT_EQ(f, 0.25f);
    // U+3000 is the ideographic space; it is skipped like a blank.
    SWCharString ideographic(u"\u3000-3");
    double w = 0;
    EXPECT_TRUE(NeutralStringToReal(ideographic, w, char16_t(0)));
    EXPECT_EQ(w, -3);
}

TEST(NumbersTest, ShortRealFormat) {
    struct Case { double value; const char* text; };
    // Large values are rounded to whole numbers: 123456789012345.75 goes up to ...346, while the
    // exact half .5 goes down to ...345. The last literal is already 1.0 as a double, so "1"
    // involves no rounding by the formatter.
    const Case cases[] = {
        {0.25, "0.25"}, {2, "2"}, {-1.5, "-1.5"}, {0.1, "0.1"}, {-0.000001, "-0.000001"},
        {123456789012345.75, "123456789012346"}, {123456789012345.5, "123456789012345"},
        {0, "0"}, {1234.5678, "1234.5678"}, {0.99999999999999999, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(narrow(NeutralString::FromNumber(c.value)), c.text);
        EXPECT_EQ(std::string(static_cast<const char*>(NeutralString::FromNumberToAscii(c.value))), c.text);
    }
    // Beyond the 64-bit range the fixed format with 15 decimals is used, no exponent.
    const std::string huge = narrow(NeutralString::FromNumber(1e20));
    EXPECT_EQ(huge, "100000000000000000000.000000000000000");
    // Exactly enough: sign, 309 digits, point and 15 decimals are 326 units, plus the terminator.
    SLibUnit units[327];
    EXPECT_EQ(NeutralString::FromNumber(units, -1e308), 326u);
    EXPECT_EQ(units[0], SLibUnit('-'));
}

TEST(NumbersTest, FixedRealFormat) {
    struct Case { double value; int decimals; const char* text; };
    // Exact halves differ by case: 2.5 without decimals gives "2", while 0.125 with two gives
    // "0.13". Rounding may carry into a new digit, as 9.999 to "10.00". After 15 significant
    // digits the big integer is filled with zeros.
    const Case cases[] = {
        {2.5, 0, "2"}, {2.6, 0, "3"}, {3.14159, 2, "3.14"}, {0.125, 2, "0.13"}, {1, 3, "1.000"},
        {9.999, 2, "10.00"}, {-0.5, 1, "-0.5"}, {1e20, 2, "100000000000000000000.00"},
        {123456789012345678.0, 0, "123456789012346000"}, {0, 2, "0.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(narrow(NeutralString::FromNumber(c.value, c.decimals)), c.text);
    }
    EXPECT_EQ(narrow(NeutralString::FromNumber(2.75f, 1)), "2.8");
}

TEST(NumbersTest, IntCastThrowsWithItsMessages) {
    EXPECT_EQ(int_cast<int32_t>(int64_t(-5)), -5);
    EXPECT_EQ(int_cast<uint8_t>(int8_t(127)), 127);
    try {
        int_cast<int32_t>(int64_t(1) << 40);
        // Reached just when the cast did not throw.
        FAIL();
    } catch (const PositiveOverflowException& e) {
        EXPECT_STREQ(e.what(), "int_cast error: positive overflow");
        EXPECT_EQ(e.kind(), 1);
        EXPECT_EQ(e.value(), int64_t(1) << 40);
    }
    try {
        int_cast<int32_t>(-(int64_t(1) << 40));
        FAIL();
    } catch (const NegativeOverflowException& e) {
        // The blank at the end belongs to the message.
        EXPECT_STREQ(e.what(), "int_cast error: negative overflow ");
        EXPECT_EQ(e.kind(), 2);
    }
    // A negative value for an unsigned type has its own kind and message and is not reported as a
    // negative overflow.
    try {
        int_cast<uint32_t>(int32_t(-1));
        FAIL();
    } catch (const IntCastException& e) {
        EXPECT_STREQ(e.what(), "int cast error: storing negative in unsigned data type");
        EXPECT_EQ(e.kind(), 3);
        EXPECT_EQ(e.value(), -1);
    }
    EXPECT_THROW(int_cast<int8_t>(uint8_t(200)), PositiveOverflowException);
    // Same width but different sign: 0x80000000 is one more than the largest int32_t.
    EXPECT_THROW(int_cast<int32_t>(uint32_t(0x80000000u)), PositiveOverflowException);
}

TEST(NumbersTest, StringConversionsOfRealsAndPointers) {
    // With no decimals the point still stays here, while NeutralString's fixed format drops it.
    EXPECT_EQ(SAnsiStringConv::ToString(1.0, 0), SAnsiString("1."));
    EXPECT_EQ(SWCharStringConv::ToString(2.5, 2), SWCharString(u"2.50"));
    // Large reals get the whole text, not a cut one.
    EXPECT_EQ(SAnsiStringConv::ToString(1e40, 2).getNChars(), 44u);
    double d = 0;
    // A tail makes this form return false, but the number read so far is stored all the same.
    // Callers must go by the result, not by the value.
    EXPECT_FALSE(SAnsiStringConv::FromString(SAnsiString("1.5x"), d));
    EXPECT_EQ(d, 1.5);
    EXPECT_FALSE(SWCharStringConv::FromString(SWCharString(), d));
    EXPECT_TRUE(SWCharStringConv::FromString(SWCharString(u"-2.5e1"), d));
    EXPECT_EQ(d, -25);
    void* p = nullptr;
    // Pointer text is read as hexadecimal, with no prefix needed.
    EXPECT_TRUE(SAnsiStringConv::FromString(SAnsiString("ff"), p));
    EXPECT_EQ(p, reinterpret_cast<void*>(0xFF));
    int local = 0;
    void* back = nullptr;
    EXPECT_TRUE(SWCharStringConv::FromString(SWCharStringConv::ToString(&local), back));
    EXPECT_EQ(back, &local);  // the full pointer width survives
}

TEST(NumbersTest, DigitTablesAndStreamAppends) {
    EXPECT_EQ(SWCharStringConv::StringFrom10Number2Digits(7), SWCharString(u"07"));
    EXPECT_EQ(SAnsiStringConv::StringFrom100Number(42), SAnsiString("42"));
    // Comparing addresses shows that both calls return the same stored string, not a new one per
    // call.
    EXPECT_EQ(&SAnsiStringConv::StringFrom100Number(42), &SAnsiStringConv::StringFrom100Number(42));
    EXPECT_EQ(SAsciiStringConv::StringFrom100Number(99), SAsciiString("99"));
    SAnsiString s("x=");
    // A real is appended with six decimals, and a char as the character itself, not as its code.
    s << 3.25 << ' ' << -7 << 'c';
    EXPECT_EQ(s, SAnsiString("x=3.250000 -7c"));
    SWCharString w;
    w << 12u << u'!' << 5LL;
    EXPECT_EQ(w, SWCharString(u"12!5"));
}

TEST(NumbersTest, WideTextsIntoCallerArraysAndStrings) {
    char16_t digits[64];
    ASSERT_EQ(SWCharStringConv::ToString(-1234L, digits), digits);
    EXPECT_EQ(std::u16string(digits), u"-1234");
    ASSERT_NE(SWCharStringConv::ToString(255u, digits, 16), nullptr);
    EXPECT_EQ(std::u16string(digits), u"FF");
    ASSERT_NE(SWCharStringConv::ToString(static_cast<short>(-7), digits), nullptr);
    EXPECT_EQ(std::u16string(digits), u"-7");
    // The largest signed value has 63 binary digits, which with the terminator fill the 64 units
    // exactly.
    ASSERT_NE(SWCharStringConv::ToString(~0ULL >> 1, digits, 2), nullptr);  // 63 digits fit
    EXPECT_EQ(std::u16string(digits).size(), 63u);
    // 64 binary digits and the terminator do not fit in 64 units: nothing is written past them.
    EXPECT_EQ(SWCharStringConv::ToString(-1LL, digits, 2), nullptr);
    // A refused conversion leaves the array empty, so the text of an earlier call can't be taken
    // for its result.
    EXPECT_EQ(digits[0], u'\0');
    int local = 0;
    ASSERT_NE(SWCharStringConv::ToString(&local, digits), nullptr);
    EXPECT_EQ(SWCharString(digits), SWCharStringConv::ToString(&local));

    char16_t real[320];
    ASSERT_NE(SWCharStringConv::ToString(2.5, real, 3), nullptr);
    EXPECT_EQ(std::u16string(real), u"2.500");
    // That makes 322 units before the terminator, more than the 320 available.
    EXPECT_EQ(SWCharStringConv::ToString(1e300, real, 20), nullptr);  // 301 digits, point, 20 decimals

    SWCharString out(u"old");
    // The string form replaces the old content instead of appending: 42 is 5 * 8 + 2, hence "52".
    SWCharStringConv::ToString(42, out, 8);
    EXPECT_EQ(out, SWCharString(u"52"));
    SWCharStringConv::ToString(static_cast<unsigned short>(65535), out);
    EXPECT_EQ(out, SWCharString(u"65535"));
    SWCharStringConv::ToString(0.5, out, 1);
    EXPECT_EQ(out, SWCharString(u"0.5"));
}

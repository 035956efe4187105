// Code sets: locale multibyte conversion, explicit code sets through ICU, the UTF engine's
// lenient rules, the UTF converter object. ICU's own UTF-8 conversion is the reference.
#include "CorvakTestSupport.h"

#include <corvak/CodeSets.h>

#include <unicode/ustring.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace corvaktest;
using Codes = MBCSCodesetConverter;

namespace {

// Keeps the closing NUL when the conversion counted one, which is why the expected lists in these
// tests end in 0.
std::vector<unsigned char> bytesOf(const SSimpleBuffer& b) {
    const unsigned char* p = b;
    return p ? std::vector<unsigned char>(p, p + b.getNBytes()) : std::vector<unsigned char>();
}

// Cuts off the closing NUL. This needs a conversion that yields at least that one byte, as an
// empty string does; an empty buffer would make end() - 1 invalid.
std::string utf8Of(const SLibString& s) {
    const std::vector<unsigned char> b = bytesOf(Codes::TToExplicitCodeset(s, Codes::UTF8));
    return std::string(b.begin(), b.end() - 1);
}

} // namespace

// These conversions follow the C library's habit: a null target only counts, the count leaves out
// the NUL, and a given capacity limits what is written. The expected bytes need a UTF-8 locale.
TEST(CodeSetsTest, LocaleConversionSubstitutesQuestionMarks) {
    const char16_t text[] = {u'a', 0xD800, u'\u00e9', 0};  // a lone surrogate has no form
    // Counts one byte for "a", one for the "?" that replaces the surrogate and two for U+00E9,
    // which makes 4.
    EXPECT_EQ(CodesetConverter::ucs2tombs(nullptr, text, 0), 4u);
    char out[8];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(CodesetConverter::ucs2tombs(out, text, sizeof out), 4u);
    EXPECT_STREQ(out, "a?\xc3\xa9");
    // No room for the last character: the rest is filled with "?" and the capacity returned.
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(CodesetConverter::ucs2tombs(out, text, 3), 3u);
    EXPECT_EQ(std::string(out, 3), "a??");
    // A real target with no room returns 0, unlike the null target above, which ignores the
    // capacity and counts.
    EXPECT_EQ(CodesetConverter::ucs2tombs(out, text, 0), 0u);

    char16_t units[8];
    // The stray byte 0xFF becomes one "?" and the pair C3 A9 one unit, so three units come from
    // four bytes.
    EXPECT_EQ(CodesetConverter::mbstoucs2(nullptr, "a\xff\xc3\xa9", 0), 3u);
    EXPECT_EQ(CodesetConverter::mbstoucs2(units, "a\xff\xc3\xa9", 8), 3u);
    EXPECT_EQ(std::u16string(units), u"a?\u00e9");
    EXPECT_EQ(CodesetConverter::wcstoucs2(nullptr, u"abc", 0), 3u);
    // Exactly two units fit, so the result is 2 and no NUL follows. Only units[1] is looked at,
    // because reading the array as a string would rely on older content.
    EXPECT_EQ(CodesetConverter::wcstoucs2(units, u"abc", 2), 2u);
    EXPECT_EQ(units[1], u'b');
}

// Converts into each code page and back. The output buffer includes a closing NUL, so even an
// empty string gives one byte.
TEST(CodeSetsTest, ExplicitCodeSets) {
    EXPECT_EQ(bytesOf(Codes::TToExplicitCodeset(SLibString(), Codes::UTF8)), (std::vector<unsigned char>{0}));
    EXPECT_EQ(bytesOf(Codes::TToExplicitCodeset(libText("ab"), Codes::CP1252)),
              (std::vector<unsigned char>{0x61, 0x62, 0}));
    // The euro sign tells the code pages apart: 0x80 in 1252, but 0xA4 in 28605 below.
    EXPECT_EQ(bytesOf(Codes::TToExplicitCodeset(libText("\xe2\x82\xac"), Codes::CP1252Alt)),
              (std::vector<unsigned char>{0x80, 0}));
    // Two characters of three UTF-8 bytes each become two double-byte codes, 93 FA and 96 7B.
    EXPECT_EQ(bytesOf(Codes::TToExplicitCodeset(libText("\xe6\x97\xa5\xe6\x9c\xac"), Codes::CP932)),
              (std::vector<unsigned char>{0x93, 0xFA, 0x96, 0x7B, 0}));
    EXPECT_EQ(bytesOf(Codes::TToExplicitCodeset(libText("\xe2\x82\xac"), Codes::CP28605)),
              (std::vector<unsigned char>{0xA4, 0}));
    EXPECT_EQ(bytesOf(Codes::TToExplicitCodeset(libText("\xc3\xa9"), Codes::LocaleMBCS)),
              (std::vector<unsigned char>{0xC3, 0xA9, 0}));
    // A character the code page lacks becomes "?".
    EXPECT_EQ(bytesOf(Codes::TToExplicitCodeset(libText("\xe6\x97\xa5"), Codes::CP1252)),
              (std::vector<unsigned char>{'?', 0}));

    EXPECT_EQ(utf8Of(Codes::ExplicitCodesetToT("\x93\xFA\x96\x7B", Codes::CP932)), "\xe6\x97\xa5\xe6\x9c\xac");
    EXPECT_EQ(utf8Of(Codes::ExplicitCodesetToT("\x80", Codes::CP1252)), "\xe2\x82\xac");
    EXPECT_EQ(utf8Of(Codes::ExplicitCodesetToT("\xA4", Codes::CP28605)), "\xe2\x82\xac");
    EXPECT_TRUE(Codes::ExplicitCodesetToT("", Codes::CP1252).isEmpty());
    // C3 announces a second byte, but 0x28 is not a continuation byte. The whole text then becomes
    // one "?"; the valid "(" is not kept.
    EXPECT_EQ(utf8Of(Codes::ExplicitCodesetToT("\xc3\x28", Codes::UTF8)), "?");
#if defined(CORVAK_WIDE_UNITS)
    // Only 16-bit units can hold a lone surrogate as it is, so the lenient decoding of ED A0 80 to
    // D800 is checked in that build alone.
    const SLibString surrogate = Codes::ExplicitCodesetToT("\xed\xa0\x80", Codes::UTF8);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(surrogate)), std::u16string(1, char16_t(0xD800)));
#endif

    // Every byte 0x20..0xFF that 1252 defines survives the round trip.
    for (int b = 0x20; b <= 0xFF; ++b) {
        // 1252 assigns no character to 0x81, 0x8D, 0x8F, 0x90 and 0x9D, so they have no round trip
        // to check; 0x7F is left out as well.
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D || b == 0x7F)
            continue;
        SCOPED_TRACE(b);
        // The input is read as a C string, so the byte needs a NUL after it. This is one more
        // reason why the loop could not start at 0.
        const char in[2] = {static_cast<char>(b), 0};
        EXPECT_EQ(bytesOf(Codes::TToExplicitCodeset(Codes::ExplicitCodesetToT(in, Codes::CP1252), Codes::CP1252)),
                  (std::vector<unsigned char>{static_cast<unsigned char>(b), 0}));
    }

    // The size counts the closing NUL, so the failure text itself is nine characters long.
    const std::vector<unsigned char> failure = bytesOf(Codes::FailureBuffer());
    ASSERT_EQ(failure.size(), 10u);
    EXPECT_EQ(failure[0], '?');
    EXPECT_EQ(failure[9], 0);
}

// Text in the locale encoding (UTF-8 here) into code pages: well-formed text and text with bad
// bytes, each bad byte a "?" of its own as the C library decides it, whatever way is taken.
TEST(CodeSetsTest, LocaleTextIntoCodePagesWellFormedOrNot) {
    struct Case {
        const char* text;
        Codes::ExplicitCodeset cs;
        std::vector<unsigned char> bytes;  // without the NUL
    };
    // The first text is written as two literals because a hex escape takes in every hex digit that
    // follows, and "b" would otherwise join \xa9. In the cut-short row the bytes E6 and 97 each
    // give a "?", as neither is a character alone.
    const Case cases[] = {
        {"a\xc3\xa9" "b", Codes::CP1252, {'a', 0xE9, 'b'}},
        {"\xe2\x82\xac \xe6\x97\xa5", Codes::CP1252, {0x80, ' ', '?'}},
        {"\xf0\x9f\x98\x80!", Codes::CP1252, {'?', '!'}},  // one character beyond 16 bits, one "?"
        {"\xe6\x97\xa5\xe6\x9c\xac", Codes::CP932, {0x93, 0xFA, 0x96, 0x7B}},
        {"a\xff", Codes::CP1252, {'a', '?'}},
        {"\xc0\xaf", Codes::CP1252, {'?', '?'}},  // an overlong slash
        {"x\xe6\x97", Codes::CP932, {'x', '?', '?'}},  // cut short by the end
        {"\xe6\x97\xa5\x80\xe6\x9c\xac", Codes::CP932, {0x93, 0xFA, '?', 0x96, 0x7B}},
        {"\xc3\xa9\xc3", Codes::CP28605, {0xE9, '?'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
#if defined(CORVAK_WIDE_UNITS)
        // The 16-bit build holds the locale text as its units first.
        const SLibString text = Codes::ExplicitCodesetToT(c.text, Codes::LocaleMBCS);
#else
        const SLibString text = libText(c.text);
#endif
        std::vector<unsigned char> expected = c.bytes;
        expected.push_back(0);
        EXPECT_EQ(bytesOf(Codes::TToExplicitCodeset(text, c.cs)), expected);
    }
}

// Values go through in lenient mode that strict UTF-8 forbids, while malformed bytes are still
// refused. The checks run from UCS-4 to UTF-8, then lengths, then decoding failures.
TEST(CodeSetsTest, UtfEngineLenientRules) {
    SSimpleBuffer out;
    // Beyond Unicode but within four bytes: 0x110000 >> 18 is 4, giving F4, and the next six bits
    // are 0x10, giving 90. The value 0x200000 below no longer fits four bytes and is written as
    // U+FFFD, EF BF BD.
    const uint32_t beyond[] = {0x110000, 0};
    ASSERT_TRUE(CUTFConverter::UCS4ToUTF8(beyond, out));
    EXPECT_EQ(bytesOf(out), (std::vector<unsigned char>{0xF4, 0x90, 0x80, 0x80, 0}));
    const uint32_t huge[] = {0x200000, 0};
    ASSERT_TRUE(CUTFConverter::UCS4ToUTF8(huge, out));
    EXPECT_EQ(bytesOf(out), (std::vector<unsigned char>{0xEF, 0xBF, 0xBD, 0}));

    // Lengths include the NUL. The first function joins the pair, 1 + 4 + 1 = 6; the second counts
    // each half as three bytes, 1 + 3 + 3 + 1 = 8.
    EXPECT_EQ(CUTFConverter::UTF16ToUTF8Length(u"a\U0001F600"), 6u);
    EXPECT_EQ(CUTFConverter::WideCharToUTF8Length(u"a\U0001F600"), 8u);
    // The unpaired unit D800 is encoded as it stands in three bytes, ED A0 80, so the length is 1
    // + 3 + 1 = 5.
    const char16_t lone[] = {u'x', 0xD800, 0};
    ASSERT_TRUE(CUTFConverter::UTF16ToUTF8(SUmbString(lone), out));
    EXPECT_EQ(bytesOf(out), (std::vector<unsigned char>{'x', 0xED, 0xA0, 0x80, 0}));
    EXPECT_EQ(CUTFConverter::UTF16ToUTF8Length(lone), 5u);

    // The old content shows that a failed conversion leaves the target alone. The three inputs are
    // a five-byte form, an overlong slash and a sequence cut off by the NUL.
    SUmbString text(u"keep");
    EXPECT_FALSE(CUTFConverter::UTF8ToUTF16(reinterpret_cast<const unsigned char*>("\xf8\x88\x80\x80\x80"), text));
    EXPECT_FALSE(CUTFConverter::UTF8ToUTF16(reinterpret_cast<const unsigned char*>("\xc0\xaf"), text));
    EXPECT_FALSE(CUTFConverter::UTF8ToUTF16(reinterpret_cast<const unsigned char*>("ab\xe6\x97"), text));
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(text)), u"keep");
    // A null source counts as empty text: it succeeds and clears the target, where the failures
    // above kept it.
    ASSERT_TRUE(CUTFConverter::UTF8ToUTF16(nullptr, text));
    EXPECT_TRUE(text.isEmpty());

    uint32_t units[4];
    // The result 4 equals the source's UTF-16 units with the NUL, 1 + 2 + 1, although the pair
    // becomes a single value. With or without a target the number is the same, so it can be used
    // to size the array.
    EXPECT_EQ(CUTFConverter::UTF16ToUCS4(u"a\U0001F600", nullptr, 0), 4u);
    EXPECT_EQ(CUTFConverter::UTF16ToUCS4(u"a\U0001F600", units, 4), 4u);
    EXPECT_EQ(units[1], 0x1F600u);
    SUmbString back;
    // The source has no length argument and is read up to its zero, so this also shows that the
    // call above ended its output with one.
    ASSERT_TRUE(CUTFConverter::UCS4ToUTF16(units, back));
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(back)), u"a\U0001F600");
}

TEST(CodeSetsTest, Utf16AndUtf8RoundTripAgainstIcu) {
    std::u16string text;
    // Takes values at the edges where the UTF-8 length changes: U+0800 is the first with three
    // bytes, U+FFFF the last, U+10000 the first with four and U+10FFFF the last of all.
    for (char32_t c : {U'a', U'\u00e9', U'\u0800', U'\uffff', U'\U00010000', U'\U0010FFFF', U'\u4e00'}) {
        if (c > 0xFFFF) {
            text += static_cast<char16_t>(((c - 0x10000) >> 10) + 0xD800);
            text += static_cast<char16_t>(((c - 0x10000) & 0x3FF) + 0xDC00);
        } else {
            text += static_cast<char16_t>(c);
        }
    }
    SSimpleBuffer utf8;
    ASSERT_TRUE(CUTFConverter::UTF16ToUTF8(SUmbString(text.c_str()), utf8));
    char reference[64];
    int32_t length = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strToUTF8(reference, sizeof reference, &length, text.data(), static_cast<int32_t>(text.size()), &error);
    ASSERT_TRUE(U_SUCCESS(error));
    // ICU reports the length without the NUL while the library's buffer counts it, hence the + 1
    // here and in the length check below.
    ASSERT_EQ(utf8.getNBytes(), static_cast<unsigned>(length) + 1);
    EXPECT_EQ(std::memcmp(static_cast<const unsigned char*>(utf8), reference, static_cast<size_t>(length)), 0);
    EXPECT_EQ(CUTFConverter::UTF16ToUTF8Length(text.c_str()), static_cast<unsigned>(length) + 1);
    SUmbString back;
    ASSERT_TRUE(CUTFConverter::UTF8ToUTF16(utf8, back));
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(back)), text);

    // One byte for "a", two for U+00E9 and the NUL make 4. An empty text still has its NUL and so
    // a length of 1, as the last check shows.
    CUTFConverter object(SWCharString(u"a\u00e9"));
    EXPECT_EQ(object.getLength(), 4u);
    EXPECT_STREQ(reinterpret_cast<const char*>(object.getBuffer()), "a\xc3\xa9");
    CUTFConverter copy(object);
    EXPECT_NE(copy.getBuffer(), object.getBuffer());  // each owns its bytes
    EXPECT_EQ(CUTFConverter(SWCharString()).getLength(), 1u);
}

TEST(CodeSetsTest, CharacterClasses) {
    EXPECT_TRUE(is_upper('A'));
    EXPECT_TRUE(is_lower('a'));
    EXPECT_TRUE(is_digit('7'));
    EXPECT_TRUE(is_punct('!'));
    EXPECT_TRUE(is_space(' '));
    EXPECT_FALSE(is_alpha('1'));
    // Ranges given by their end points only: the code points between are in no class.
    EXPECT_TRUE(is_alpha(0x4E00));
    EXPECT_FALSE(is_alpha(0x4E01));
    EXPECT_TRUE(is_alpha(0x9FA5));
    EXPECT_TRUE(is_space(0x00A0));
    EXPECT_TRUE(is_space(0x200B));
    EXPECT_FALSE(is_space(0x2028));
    EXPECT_TRUE(is_digit(0x0661));
    EXPECT_FALSE(is_digit(0x00B2));
    // U+01C5 is a titlecase letter and is put in both the upper and the lower class, so the two do
    // not exclude each other.
    EXPECT_TRUE(is_upper(0x01C5));
    EXPECT_TRUE(is_lower(0x01C5));
    EXPECT_FALSE(is_alpha(0xFFFF));
    // Rows whose 3.1 classes differ from later versions.
    EXPECT_TRUE(is_lower(0x00AA));
    EXPECT_TRUE(is_punct(0x00AD));
    EXPECT_TRUE(is_alpha(0x10D0));
    EXPECT_FALSE(is_lower(0x10D0));
    EXPECT_TRUE(is_alpha(0x13A0));
    EXPECT_FALSE(is_upper(0x13A0));
    EXPECT_TRUE(is_digit(0x1369));
    // The flags are this test's own sum: 1 alpha, 2 lower, 4 upper, 8 space, 0x10 punct, 0x20
    // digit. U+00C0 as an uppercase letter is 1 + 4 = 5 and U+01C5 is 1 + 2 + 4 = 7. Comparing the
    // whole sum also catches a class that should not be set.
    struct Row { uint16_t unit; int flags; };
    const Row rows[] = {{0x00A0, 8}, {0x00A1, 0x10}, {0x00AA, 3}, {0x00C0, 5}, {0x00DF, 3}, {0x01C5, 7},
                        {0x0660, 0x20}, {0x2000, 8}, {0x3000, 8}, {0xFF10, 0x20}, {0xFF21, 5}, {0xFF41, 3},
                        {0xFFDC, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.unit);
        const int flags = (is_alpha(r.unit) ? 1 : 0) | (is_lower(r.unit) ? 2 : 0) | (is_upper(r.unit) ? 4 : 0) |
                          (is_space(r.unit) ? 8 : 0) | (is_punct(r.unit) ? 0x10 : 0) | (is_digit(r.unit) ? 0x20 : 0);
        EXPECT_EQ(flags, r.flags);
    }
}

// Every unit from 0x80 up with a class is one row of the table (each row has a class). The count
// follows the Unicode 3.1 characters with the categories of the oldest database at hand (3.2):
// later categories would add the section and pilcrow signs, modifier letters and angle brackets.
TEST(CodeSetsTest, CharacterClassTableRows) {
    int rows = 0;
    // The counter is 32 bits wide because a 16-bit one would wrap from 0xFFFF to 0 and the loop
    // would not end.
    for (uint32_t unit = 0x80; unit <= 0xFFFF; ++unit) {
        const auto c = static_cast<uint16_t>(unit);
        if (is_alpha(c) || is_lower(c) || is_upper(c) || is_space(c) || is_punct(c) || is_digit(c)) ++rows;
    }
    // A guard for the table as a whole: a unit that gains its first class or loses its last one
    // changes the count, even if no single check names it.
    EXPECT_EQ(rows, 7223);
    struct Case { uint16_t unit; bool alpha, punct; };
    const Case cases[] = {{0x00A7, false, false}, {0x00B6, false, false}, {0x02B9, false, false},
                          {0x02C6, false, false}, {0x0374, false, false}, {0x2132, false, false},
                          {0x2308, false, false}, {0x0F14, false, false}, {0x166D, false, true},
                          {0x1885, true, false},  {0x00B7, false, true},  {0x02B0, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        EXPECT_EQ(is_alpha(c.unit), c.alpha);
        EXPECT_EQ(is_punct(c.unit), c.punct);
    }
}

// Pseudo-random text puts sequences of all four UTF-8 lengths next to each other in many orders.
// ICU's output is compared byte for byte, and the text must survive the way back.
TEST(CodeSetsTest, LongMixedTextsMatchIcuAndCutSequencesFail) {
    // Every length class of sequence at every alignment, through the engine's unchecked runs.
    std::u16string text;
    // The seed is fixed, so each run tests the same text and a failure can be repeated.
    uint32_t seed = 12345;
    for (int i = 0; i < 6000; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Takes higher bits of the seed, since the lowest bits of this kind of generator repeat
        // after a few steps.
        const uint32_t kind = (seed >> 16) % 4;
        const uint32_t r = seed >> 8;
        // The ranges are 0x20 to 0x7E, 0x80 to 0x7FF, 0x800 to 0xD7FF and 0x10000 to 0x10FFFE.
        // None yields a NUL, which would end the text early at c_str(), or a lone surrogate, which
        // ICU would reject.
        if (kind == 0)
            text += static_cast<char16_t>(0x20 + r % 0x5F);
        else if (kind == 1)
            text += static_cast<char16_t>(0x80 + r % 0x780);
        else if (kind == 2)
            text += static_cast<char16_t>(0x800 + r % 0xD000);  // below the surrogates
        else {
            const uint32_t c = 0x10000 + r % 0xFFFFF;
            text += static_cast<char16_t>(((c - 0x10000) >> 10) + 0xD800);
            text += static_cast<char16_t>(((c - 0x10000) & 0x3FF) + 0xDC00);
        }
    }
    SSimpleBuffer utf8;
    ASSERT_TRUE(CUTFConverter::UTF16ToUTF8(SUmbString(text.c_str()), utf8));
    // Four bytes a unit is more than enough: a single unit needs at most three, and a pair needs
    // four for its two units.
    std::string reference(text.size() * 4, '\0');
    int32_t length = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strToUTF8(reference.data(), static_cast<int32_t>(reference.size()), &length, text.data(),
                static_cast<int32_t>(text.size()), &error);
    ASSERT_TRUE(U_SUCCESS(error));
    reference.resize(static_cast<size_t>(length));
    ASSERT_EQ(utf8.getNBytes(), reference.size() + 1);
    EXPECT_EQ(std::memcmp(static_cast<const unsigned char*>(utf8), reference.data(), reference.size()), 0);
    SUmbString back;
    ASSERT_TRUE(CUTFConverter::UTF8ToUTF16(utf8, back));
    // Compared inside EXPECT_TRUE so that a failure does not print thousands of units.
    EXPECT_TRUE(std::u16string(static_cast<const char16_t*>(back)) == text);

    // A text cut inside its last sequence fails as a whole.
    const std::string tail = std::string("a\xc3\xa9") + "\xe6\x97\xa5";
    // Removing one byte leaves E6 97 and removing two leaves E6, both incomplete. Removing three
    // would take away the whole character and leave valid text, so the loop stops before that.
    for (size_t cut = 1; cut < 3; ++cut) {
        SCOPED_TRACE(cut);
        const std::string cutText = tail.substr(0, tail.size() - cut);
        EXPECT_FALSE(CUTFConverter::UTF8ToUTF16(reinterpret_cast<const unsigned char*>(cutText.c_str()), back));
    }
}

namespace {

// Reads up to the terminating zero, so the holder's text must have one. A holder without a block
// gives an empty vector.
template <class Unit>
std::vector<Unit> unitsOf(const CSmartRefCountPtr<UTFBuffer_t<Unit>>& holder) {
    std::vector<Unit> units;
    for (const Unit* p = holder->getBuffer(); p != nullptr && *p != 0; ++p)
        units.push_back(*p);
    return units;
}

// Reaches the protected whole-text conversion.
struct ConverterProbe : CUTFConverter {
    using CUTFConverter::ConvertToUTFString;
};

} // namespace

// The same conversions as above, but the result lands in a reference-counted holder. The same two
// pointers are used again and again, so each conversion must replace the earlier result.
TEST(CodeSetsTest, ConversionsIntoCountedHolders) {
    CSmartRefCountPtr<UTF8Buffer> bytes;
    const uint32_t beyond[] = {'a', 0x110000, 0x200000, 0};
    ASSERT_TRUE(CUTFConverter::UCS4ToUTF8(beyond, bytes));
    EXPECT_EQ(unitsOf(bytes), (std::vector<unsigned char>{'a', 0xF4, 0x90, 0x80, 0x80, 0xEF, 0xBF, 0xBD}));
    // The capacity is four bytes for each of the four source units, the zero included, while the
    // text takes only 1 + 4 + 3 + 1 = 9. It tells the room set aside, not the length.
    EXPECT_EQ(bytes->getCapacity(), 16u);

    const char16_t lone[] = {u'x', 0xD800, u'\u00e9', 0};
    ASSERT_TRUE(CUTFConverter::UTF16ToUTF8(SUmbString(lone), bytes));
    EXPECT_EQ(unitsOf(bytes), (std::vector<unsigned char>{'x', 0xED, 0xA0, 0x80, 0xC3, 0xA9}));

    CSmartRefCountPtr<UTF32Buffer> wide;
    // Decoding is lenient here: ED A0 80 becomes the value D800 and is not refused, while the
    // overlong C0 AF further down is.
    ASSERT_TRUE(CUTFConverter::UTF8ToUCS4(reinterpret_cast<const unsigned char*>("a\xF0\x9F\x98\x80\xED\xA0\x80"), wide));
    EXPECT_EQ(unitsOf(wide), (std::vector<unsigned int>{'a', 0x1F600, 0xD800}));
    ASSERT_TRUE(CUTFConverter::UTF16ToUCS4(SUmbString(u"a\U0001F600"), wide));
    EXPECT_EQ(unitsOf(wide), (std::vector<unsigned int>{'a', 0x1F600}));

    // Null and empty sources succeed without a block; a rejected sequence frees the block.
    ASSERT_TRUE(CUTFConverter::UCS4ToUTF8(nullptr, bytes));
    EXPECT_EQ(bytes->getBuffer(), nullptr);
    ASSERT_TRUE(CUTFConverter::UTF16ToUTF8(SUmbString(), bytes));
    EXPECT_EQ(bytes->getBuffer(), nullptr);
    ASSERT_TRUE(CUTFConverter::UTF16ToUCS4(SUmbString(), wide));
    EXPECT_EQ(wide->getBuffer(), nullptr);
    // "ok" is valid and comes before the bad bytes, so this checks that a half-converted text is
    // not left in the holder.
    EXPECT_FALSE(CUTFConverter::UTF8ToUCS4(reinterpret_cast<const unsigned char*>("ok\xC0\xAF"), wide));
    EXPECT_EQ(wide->getBuffer(), nullptr);
    EXPECT_EQ(wide->getCapacity(), 0u);

    // A holder is shared by its pointers, and keeps its one block.
    CSmartRefCountPtr<UTF8Buffer> holder = new UTF8Buffer();
    CSmartRefCountPtr<UTF8Buffer> second = holder;
    EXPECT_EQ(holder->getCount(), 2);
    unsigned char* block = holder->allocate(8);
    ASSERT_NE(block, nullptr);
    // The capture starts after the first allocate, so what it reports comes from the second one.
    // That call ignores the 64, returns the existing block and leaves the capacity at 8.
    AssertCapture reports;
    EXPECT_EQ(second->allocate(64), block);
    EXPECT_TRUE(reports.reported("false"));
    EXPECT_EQ(second->getCapacity(), 8u);
}

// Covers the conversion that hands out a raw block, then the object built on the same text.
TEST(CodeSetsTest, WholeTextConversionAndConverterObject) {
    unsigned char* start = nullptr;
    unsigned char* end = nullptr;
    const char16_t text[] = {u'a', 0xD83D, 0xDE00, 0xDC00, 0};
    // The block comes back through the last argument and belongs to the caller, who releases it
    // with std::free. On return both pointers are at its beginning, so the length has to be taken
    // from the return value.
    const unsigned written = ConverterProbe::ConvertToUTFString(SWCharString(text), end, start);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start, end);
    EXPECT_EQ(written, 9u);  // a, the pair's four bytes, the lone half's three, the NUL
    EXPECT_EQ(std::vector<unsigned char>(start, start + written),
              (std::vector<unsigned char>{'a', 0xF0, 0x9F, 0x98, 0x80, 0xED, 0xB0, 0x80, 0}));
    std::free(start);

    // The braces matter: with round brackets this line would declare a function taking a parameter
    // named text.
    CUTFConverter converter{SWCharString(text)};
    EXPECT_EQ(converter.getLength(), 9u);
    // Index 5 follows the "a" at 0 and the pair's four bytes at 1 to 4, so it is the first byte of
    // the lone half.
    EXPECT_EQ(converter.getBuffer()[5], 0xED);
    CUTFConverter copy(converter);
    EXPECT_NE(copy.getBuffer(), converter.getBuffer());
    // Changing the original after copying shows that the copy has its own bytes: it keeps length 9
    // while the original falls to the single NUL.
    converter.setText(SWCharString());
    EXPECT_EQ(converter.getLength(), 1u);
    EXPECT_EQ(converter.getBuffer()[0], 0);
    EXPECT_EQ(copy.getLength(), 9u);
}

// Conversions of the three string instantiations to and from the other text forms; every pair
// round-trips what both sides can represent.
#include "CorvakTestSupport.h"

#include <corvak/SStringConv.h>

#include <cstring>
#include <string>

using namespace corvaktest;

namespace {
// The all-ones value stands for a failed conversion. A successful call returns a small count, so
// one comparison tells refusal from success.
constexpr unsigned kFail = 0xFFFFFFFFu;
const unsigned char* u8(const char* s) { return reinterpret_cast<const unsigned char*>(s); }
} // namespace

TEST(StringFormsTest, AsciiOutputReplacesOtherCharacters) {
    char out[8];
    AssertCapture asserts;
    // The result counts the terminator: 'a', '?' and the closing zero make 3. The replaced
    // character raises an assertion report, yet the call still succeeds with usable text.
    EXPECT_EQ(SWCharString(u"a\u00e9").toAscii(out, sizeof out), 3u);
    EXPECT_STREQ(out, "a?");
    EXPECT_TRUE(asserts.reported("false", "Not a valid ASCII string in SString"));
    // Three characters need four bytes with the terminator, so a capacity of 3 fails outright
    // instead of cutting the text, and 4 is just enough.
    EXPECT_EQ(SAnsiString("abc").toAscii(out, 3), kFail);
    EXPECT_EQ(SAsciiString("abc").toAscii(out, 4), 4u);
}

TEST(StringFormsTest, Utf8Output) {
    unsigned char out[16];
    // The count differs by string type. The ASCII string includes the terminator, giving 3 for
    // "ab", while the 16-bit and multibyte strings leave it out, giving 2 for the same text.
    EXPECT_EQ(SAsciiString("ab").toUTF8(out, sizeof out), 3u);
    EXPECT_EQ(SWCharString(u"ab").toUTF8(out, sizeof out), 2u);
    EXPECT_EQ(SWCharString(u"\u00e9").toUTF8(out, sizeof out), 2u);
    EXPECT_STREQ(reinterpret_cast<char*>(out), "\xc3\xa9");
    // A high surrogate with no partner has no UTF-8 form, so the whole conversion fails rather
    // than writing the 'a' and a substitute.
    const char16_t lone[] = {u'a', 0xD800, 0};
    EXPECT_EQ(SWCharString(lone).toUTF8(out, sizeof out), kFail);
    EXPECT_EQ(SWCharString(u"abc").toUTF8(out, 3), kFail);  // no room for the terminator
    EXPECT_EQ(SAnsiString("\xc3\xa9x").toUTF8(out, sizeof out), 3u);
    // The size queries do include the terminator, unlike toUTF8 on the same types: 1 byte for 'a',
    // 4 for the character beyond the 16-bit range and 1 for the zero make 6.
    EXPECT_EQ(SWCharString(u"a\U0001F600").getNBytesForUTF8(), 6u);
    EXPECT_EQ(SAnsiString("\xc3\xa9").getNBytesForUTF8(), 3u);
}

TEST(StringFormsTest, InputFromEveryForm) {
    SWCharString w;
    EXPECT_TRUE(w.fromUTF8(u8("\xc3\xa9t\xc3\xa9")));
    EXPECT_EQ(w, SWCharString(u"\u00e9t\u00e9"));
    EXPECT_FALSE(w.fromUTF8(u8("\xed\xa0\x80")));  // an encoded surrogate is refused here
    EXPECT_TRUE(w.isEmpty());                        // and the 16-bit string is left empty
    EXPECT_TRUE(w.fromMBCS("\xc3\xa9"));
    EXPECT_EQ(w, SWCharString(u"\u00e9"));
    EXPECT_TRUE(w.fromAscii("abcdef", 3));
    EXPECT_EQ(w, SWCharString(u"abc"));
    const char16_t units[] = {u'x', u'y', u'z'};
    // The length is in bytes, not units: 4 bytes are two 16-bit units, so 'z' is left out. The
    // array has no terminator, so the length alone bounds the read.
    EXPECT_TRUE(w.fromUChar(units, 4));
    EXPECT_EQ(w, SWCharString(u"xy"));

    // A refused input leaves the multibyte string as it was, whereas the 16-bit string above is
    // emptied. The input here is a two-byte sequence cut after its first byte.
    SAnsiString a("keep");
    EXPECT_FALSE(a.fromUTF8(u8("\xc3")));
    EXPECT_EQ(a, SAnsiString("keep"));
    EXPECT_TRUE(a.fromUmb(u"\u00e9"));
    EXPECT_EQ(a, SAnsiString("\xc3\xa9"));
    // Coming from 16-bit text, a lone surrogate becomes '?' and the call succeeds, while toUTF8
    // fails on the same kind of input.
    const char16_t lone[] = {0xD800, u'b', 0};
    EXPECT_TRUE(a.fromWChar(lone));
    EXPECT_EQ(a, SAnsiString("?b"));

    SAsciiString s("old");
    AssertCapture asserts;
    // The ASCII string does not substitute on input: one character outside ASCII refuses the whole
    // text, and the old value stays.
    EXPECT_FALSE(s.fromWChar(u"\u00e9"));
    EXPECT_EQ(s, SAsciiString("old"));
    EXPECT_TRUE(asserts.reported("false", "Not a valid ASCII string in WChar"));
    EXPECT_FALSE(s.fromMBCS("\xc3\xa9"));
    EXPECT_FALSE(s.fromUmb(u"\u00e9"));
    EXPECT_TRUE(s.fromUmb(u"new"));
    EXPECT_EQ(s, SAsciiString("new"));
}

TEST(StringFormsTest, EveryPairRoundTrips) {
    const char* samples[] = {"", "plain", "caf\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac", "\xf0\x9f\x98\x80!"};
    for (const char* utf8 : samples) {
        SCOPED_TRACE(utf8);
        SWCharString w;
        ASSERT_TRUE(w.fromUTF8(u8(utf8)));
        // 16-bit -> multibyte -> 16-bit
        std::string mbcs(w.getNBytesForMBCS(), '\0');
        // The buffer was sized with room for the terminator, and toMBCS counts it too, so the two
        // agree even for the empty sample, where both are 1.
        EXPECT_EQ(w.toMBCS(mbcs.data(), static_cast<unsigned>(mbcs.size())), mbcs.size());
        SAnsiString a;
        ASSERT_TRUE(a.fromMBCS(mbcs.c_str()));
        EXPECT_EQ(a, SAnsiString(utf8));  // the locale is C.UTF-8
        // multibyte -> 16-bit units -> 16-bit string
        std::u16string units(a.getNBytesForUmb() / 2, u'\0');
        // Capacity goes in as bytes but the result comes back in units, terminator included, hence
        // the division by 2 above and the multiplication here.
        EXPECT_EQ(a.toUmb(units.data(), static_cast<unsigned>(units.size() * 2)), units.size());
        SWCharString back;
        ASSERT_TRUE(back.fromUmb(units.c_str()));
        EXPECT_EQ(back, w);
        // 16-bit -> UTF-8 -> multibyte
        std::string bytes(w.getNBytesForUTF8(), '\0');
        // The buffer includes the terminator but the 16-bit string's toUTF8 does not count it, so
        // the result is one less than the size.
        EXPECT_EQ(w.toUTF8(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<unsigned>(bytes.size())),
                  bytes.size() - 1);
        // Going through c_str() drops the terminator stored inside bytes, which would otherwise
        // make the comparison fail.
        EXPECT_EQ(std::string(bytes.c_str()), utf8);
        SAnsiString fromUtf8;
        ASSERT_TRUE(fromUtf8.fromUTF8(u8(bytes.c_str())));
        EXPECT_EQ(fromUtf8, a);
    }
    SAsciiString ascii("text");
    std::u16string units(ascii.getNBytesForUmb() / 2, u'\0');
    EXPECT_EQ(ascii.toUmb(units.data(), static_cast<unsigned>(units.size() * 2)), 5u);
    SAsciiString again;
    ASSERT_TRUE(again.fromUmb(units.c_str()));
    EXPECT_EQ(again, ascii);
}

TEST(StringFormsTest, CopyAcrossWidthsAndAsciiFromOtherStrings) {
    SWCharString w(u"x");
    EXPECT_TRUE(w.copyFrom("caf\xc3\xa9"));
    EXPECT_EQ(w, SWCharString(u"caf\u00e9"));
    // The cast selects the narrow overload, since a bare nullptr would fit the 16-bit one as well.
    // A null source counts as empty text and succeeds.
    EXPECT_TRUE(w.copyFrom(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(w.isEmpty());
    SAnsiString a("x");
    EXPECT_TRUE(a.copyFrom(u"\u00e9"));
    EXPECT_EQ(a, SAnsiString("\xc3\xa9"));
    EXPECT_EQ(ToAnsiString(u"ok"), SAnsiString("ok"));
    SAsciiString s("x");
    EXPECT_FALSE(s.copyFrom(u"\u00e9"));
    EXPECT_EQ(s, SAsciiString("x"));

    EXPECT_EQ(SAsciiString(SWCharString(u"abc"), true), SAsciiString("abc"));
    // With false as the second argument the same source yields an empty string instead of its
    // characters.
    EXPECT_TRUE(SAsciiString(SWCharString(u"abc"), false).isEmpty());
    EXPECT_EQ(SAsciiString(SAnsiString("ab"), true), SAsciiString("ab"));
    SAsciiString appended("a");
    // The second argument limits how many characters are taken: "bc" from the narrow text, then
    // "x" from the 16-bit one.
    appended.concatFromAsciiCharacters("bcd", 2);
    appended.concatFromAsciiCharacters(u"xyz", 1);
    EXPECT_EQ(appended, SAsciiString("abcx"));
}

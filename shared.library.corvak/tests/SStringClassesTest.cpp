// SStringClassesTest.cpp — the named string classes: order, comparison, search, substrings,
// trimming, case, iterators and the unit comparison.
#include <corvak/SStringClasses.h>

#include "CorvakTestSupport.h"

namespace {

using namespace corvaktest;

// compareFast looks at length before content, so "b" sorts before "aa". The operators < and ==
// must agree with its result, or sorted containers and equality tests would contradict it.
TEST(SStringClassesTest, FastOrderIsShorterFirstThenUnitByUnit) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int expected;
    };
    const Case cases[] = {
        {u"b", u"aa", -1}, {u"ab", u"ba", -1}, {u"abc", u"abc", 0}, {u"", u"a", -1},
        {u"\uFFFF", u"a", 1},  // units compare as unsigned numbers
        {u"abcd", u"abce", -1}, {u"abcde", u"abcdf", -1}, {u"xbcde", u"abcde", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show(SWCharString(c.a)) + " vs " + show(SWCharString(c.b)));
        EXPECT_EQ(SWCharString(c.a).compareFast(c.b), c.expected);
        EXPECT_EQ(SWCharString(c.a) < SWCharString(c.b), c.expected < 0);
        EXPECT_EQ(SWCharString(c.a) == SWCharString(c.b), c.expected == 0);
    }
    EXPECT_TRUE(SAnsiString("b") < SAnsiString("aa"));
    EXPECT_TRUE(SAnsiString("\xC3\xA9") > SAnsiString("ab"));  // same length: bytes unsigned
}

TEST(SStringClassesTest, CollationAndCaseBlindComparison) {
    // compare puts "aa" before "b", the reverse of the length-first order of compareFast, so the
    // two cannot replace each other. The first two checks rely on the sign alone, while the ASCII
    // class is held to exactly -1.
    EXPECT_LT(SWCharString(u"aa").compare(u"b"), 0);
    EXPECT_LT(SAnsiString("aa").compare("b"), 0);
    EXPECT_EQ(SAsciiString("aa").compare("b"), -1);
    EXPECT_EQ(SWCharString(u"Stra\u00C9e").compareNoCase(u"STRA\u00E9E"), 0);
    // The literals are split after the escapes because a hex escape takes in every hex digit that
    // follows: without the gap, the letter e would become part of the number.
    EXPECT_EQ(SAnsiString("Stra\xC3\x89" "e").compareNoCase("STRA\xC3\xA9" "E"), 0);
    EXPECT_EQ(SWCharString(u"abc").compareNoCase(u"ABD"), -1);
    EXPECT_EQ(SAnsiString("\xFF" "a").compareNoCase("\xFF" "A"), 0);  // undecodable: byte fallback
    EXPECT_EQ(SWCharString(u"abc").compareBinary(u"abd"), -1);
    EXPECT_EQ(SWCharString(u"abc").compareBinary(u"ab"), 1);
}

// Null compares equal to an empty string and to nothing longer. Whether case matters is decided by
// the class, including when the other side is a raw pointer.
TEST(SStringClassesTest, EqualityWithNullAndCaseInsensitiveClasses) {
    EXPECT_TRUE(SWCharString() == static_cast<const char16_t*>(nullptr));
    EXPECT_FALSE(SWCharString(u"a") == static_cast<const char16_t*>(nullptr));
    EXPECT_TRUE(SWCharStringCI(u"abc") == SWCharStringCI(u"ABC"));
    EXPECT_FALSE(SWCharString(u"abc") == SWCharString(u"ABC"));
    EXPECT_TRUE(SWCharStringCI(u"abc") == u"AbC");
    EXPECT_TRUE(SAnsiStringCI("\xC3\xA9t\xC3\xA9") == SAnsiStringCI("\xC3\x89T\xC3\x89"));
    // Folding happens before ordering: by raw bytes a (97) would sort after A (65) and the result
    // would be false.
    EXPECT_TRUE(SAnsiStringCI("abc") < SAnsiStringCI("ABD"));
}

TEST(SStringClassesTest, SearchFromStartAndFromAPosition) {
    const SWCharString s(u"one two one");
    // An empty key matches at the start instead of counting as not found. A failed search returns
    // the end position, so callers test isAtEnd.
    EXPECT_EQ(s.find(SWCharString()), s.begin());
    EXPECT_TRUE(s.find(u"three").isAtEnd());
    EXPECT_EQ(s.getCharIndex(s.find(u"two")), 4u);
    EXPECT_EQ(s.getCharIndex(s.findFirst(SWChar(u'o'))), 0u);
    EXPECT_EQ(s.getCharIndex(s.findLast(SWChar(u'o'))), 8u);
    EXPECT_TRUE(s.findFirst(SWChar(u'z')).isAtEnd());
    SWCharString::iterator second = s.find(u"one");
    ++second;
    // Searching from an iterator begins at its own position, here index 1, and so skips the match
    // at 0. The iterator itself does not move: the next search still finds the space at index 3.
    EXPECT_EQ(s.getCharIndex(second.find(SWCharString(u"one"))), 8u);
    EXPECT_EQ(s.getCharIndex(second.find(SWChar(u' '))), 3u);

    const SAnsiString a("caf\xC3\xA9 au lait \xC3\xA9t\xC3\xA9");
    // Indexes count characters: the match is the 14th character, index 13, though it starts at
    // byte 14 because of the earlier é.
    EXPECT_EQ(a.getCharIndex(a.find("\xC3\xA9t")), 13u);
    EXPECT_EQ(a.getCharIndex(a.findLast(*a.find("\xC3\xA9"))), 15u);
    // The byte 0xC3 does occur in the text as the first half of é. A plain byte search would stop
    // inside a character.
    EXPECT_TRUE(a.find("\xC3").isAtEnd());   // a key the locale rejects is never found
    EXPECT_TRUE(SAsciiString("abc").find("bd").isAtEnd());
}

TEST(SStringClassesTest, CaseInsensitiveFindAnswersInTheOriginal) {
    const SWCharStringCI s(u"Hello WORLD");
    const SWCharString::iterator at = s.find(u"world");
    // The result must point into the buffer of s itself, not into a case-folded copy, or the
    // caller would hold a position in the wrong text.
    EXPECT_EQ(at.cursor(), static_cast<const char16_t*>(s) + 6);
    EXPECT_TRUE(s.find(u"moon").isAtEnd());
    const SAnsiStringCI a("\xC3\x89t\xC3\xA9 X");
    // The offset is in bytes: two for É, one for t, two for é and one for the space make 6.
    EXPECT_EQ(a.find(SAnsiString("x")).cursor(), static_cast<const char*>(a) + 6);
}

TEST(SStringClassesTest, SubstringsClampAndShare) {
    const SWCharString s(u"abcdef");
    // Asking for the whole text or more returns a string on the same block, with no copying of
    // units.
    EXPECT_EQ(WProbe::header(s.right(6u)), WProbe::header(s));
    EXPECT_EQ(WProbe::header(s.right(60u)), WProbe::header(s));
    EXPECT_TRUE(s.right(2u) == u"ef");
    EXPECT_TRUE(s.left(2u) == u"ab");
    EXPECT_TRUE(s.left(99u) == u"abcdef");
    EXPECT_TRUE(s.mid(2u) == u"cdef");
    EXPECT_TRUE(s.mid(2u, 2u) == u"cd");
    EXPECT_TRUE(s.mid(5u, 9u) == u"f");
    EXPECT_TRUE(s.mid(9u).isEmpty());
    // An index equal to the length yields NUL rather than failing, just as mid past the end yields
    // an empty string.
    EXPECT_EQ(s.getAt(6u).getChar(), u'\0');
    EXPECT_EQ(s.getAt(1u).getChar(), u'b');
    SWCharString::iterator at = s.begin();
    at += 3;
    EXPECT_TRUE(s.left(at) == u"abc");
    EXPECT_TRUE(s.right(at) == u"def");
    EXPECT_TRUE(s.mid(at, 2u) == u"de");

    const SAnsiString a("\xC3\xA9t\xC3\xA9");  // été: 3 characters, 5 bytes
    EXPECT_EQ(a.getNChars(), 3u);
    EXPECT_EQ(show(a.right(1u)), "\xC3\xA9");
    EXPECT_EQ(show(a.mid(1u, 1u)), "t");
    EXPECT_EQ(a.getAt(2u) == *a.begin(), true);

    const SAsciiString ascii("range");
    SAsciiString::iterator first(ascii);
    ++first;
    SAsciiString::iterator last(first);
    last += 3;
    // The range includes first and excludes last: positions 1 and 4 of "range" give "ang". With
    // the two swapped, the constructor reports an assertion and yields an empty string.
    EXPECT_EQ(std::string(SAsciiString(first, last)), "ang");
    AssertCapture capture;
    EXPECT_TRUE(SAsciiString(last, first).isEmpty());
    EXPECT_TRUE(capture.reported("0"));
}

TEST(SStringClassesTest, TrimmingKeepsUntouchedBuffers) {
    struct Case {
        const char16_t* text;
        const char16_t* trimmed;
    };
    const Case cases[] = {
        {u"   ", u""}, {u"abc", u"abc"}, {u"  abc", u"abc"}, {u"abc \t\n", u"abc"},
        {u"\u3000 a b \u3000", u"a b"}, {u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show(SWCharString(c.text)));
        SWCharString s(c.text);
        s.trim();
        EXPECT_TRUE(s == c.trimmed);
    }
    SWCharString keep(u"abc");
    const auto* before = WProbe::header(keep);
    keep.trim();
    // With nothing to trim, the block stays the same; with nothing left after trimming, the string
    // returns to the static empty buffer.
    EXPECT_EQ(WProbe::header(keep), before);
    SWCharString spaces(u"   ");
    spaces.trim();
    EXPECT_TRUE(WProbe::onEmptyBuffer(spaces));

    SAnsiString a("\xE3\x80\x80 x\xC3\xA9 \xE3\x80\x80");
    a.trim();
    EXPECT_EQ(show(a), "x\xC3\xA9");
    SAnsiString invalidEdge("\xFF x \xFF");
    invalidEdge.trim();  // an undecodable byte is no white space
    EXPECT_EQ(show(invalidEdge), "\xFF x \xFF");
}

TEST(SStringClassesTest, CaseOfTheWholeText) {
    SWCharString w(u"Stra\u00DFe \u00E9t\u00E9");
    w.toUpper();
    // The letter ß has no single upper-case unit in this mapping and stays, so the length does not
    // change and lowering restores the text.
    EXPECT_TRUE(w == u"STRA\u00DFE \u00C9T\u00C9");
    w.toLower();
    EXPECT_TRUE(w == u"stra\u00DFe \u00E9t\u00E9");
    SAnsiString a("\xC3\xA9t\xC3\xA9 \xFF ok");
    a.toUpper();  // an invalid byte stays as it is and the rest is still mapped
    EXPECT_EQ(show(a), "\xC3\x89T\xC3\x89 \xFF OK");
    EXPECT_EQ(a.getTotalBytes(), 11u);
    SAnsiString shrinking("\xC4\xB1");  // dotless i: two bytes, upper case I is one
    // Mapping can change the byte count, so the multibyte version cannot assume an in-place
    // overwrite of equal length; here the text shrinks from two bytes to one.
    shrinking.toUpper();
    EXPECT_EQ(show(shrinking), "I");
    SAsciiString ascii("MiXeD");
    ascii.toLower();
    EXPECT_EQ(std::string(ascii), "mixed");
}

TEST(SStringClassesTest, MultibyteStepsOverWholeCharactersAndRejectedBytes) {
    const SAnsiString s("a\xC3\xA9\xFF\xE2\x82\xAC\xC3");  // a é <FF> € <C3 cut short>
    EXPECT_EQ(s.getNChars(), 5u);
    std::vector<std::ptrdiff_t> offsets;
    // Each step advances by a whole character, or by one byte where none can be decoded, so a bad
    // byte cannot stall the loop. The iterator difference is in bytes, hence 1 to 3 for é and 4 to
    // 7 for €.
    for (SAnsiString::iterator it = s.begin(); !it.isAtEnd(); ++it)
        offsets.push_back(it - s.begin());
    EXPECT_EQ(offsets, (std::vector<std::ptrdiff_t>{0, 1, 3, 4, 7}));
    SAnsiString::iterator far = s.begin();
    far += 100;  // stops at the terminator
    EXPECT_EQ(far, s.end());
    EXPECT_EQ((*SAnsiString::iterator(static_cast<const char*>(s) + 3)).getChar(), '\xFF');
    EXPECT_EQ(s.end() - s.begin(), 8);
}

TEST(SStringClassesTest, ForeignPositionIsReported) {
    const SWCharString s(u"abc");
    const SWCharString other(u"xyz");
    AssertCapture capture;
    // The walk through s never meets the foreign position, so it ends at the terminator, returns
    // the length 3 and reports the assertion.
    EXPECT_EQ(s.getCharIndex(other.begin()), 3u);
    EXPECT_TRUE(capture.reported("iter2 == iter"));
    SAnsiString a("\xC3\xA9");
    // Byte 1 lies between the two bytes of é, so no character boundary equals it. The result
    // counts the character it falls in as passed.
    EXPECT_EQ(a.getCharIndex(SAnsiString::iterator(static_cast<const char*>(a) + 1)), 1u);  // inside a character
}

TEST(SStringClassesTest, UnitComparisonWordsAndAlignment) {
    // The alignment fixes which path is taken: arrays on a four-byte boundary allow two units to
    // be compared at once. A count of 3 ends in the middle of such a pair, so the differing x and
    // y must be left out.
    alignas(4) const char16_t a[] = {u'a', u'b', u'c', u'x', 0, 0};
    alignas(4) const char16_t b[] = {u'a', u'b', u'c', u'y', 0, 0};
    EXPECT_EQ(ucscmp_fast(a, b, 3), 0);  // the fourth unit does not count
    EXPECT_EQ(ucscmp_fast(a, b, 4), -1);
    alignas(4) const char16_t c[] = {u'a', 0, u'p', u'q'};
    alignas(4) const char16_t d[] = {u'a', 0, u'r', u'q'};
    EXPECT_EQ(ucscmp_fast(c, d, 4), -1);              // aligned: NUL units are compared through
    // Starting one unit later puts both pointers two bytes off the boundary. The result is 0
    // although p and r differ, so callers must not rely on what follows a NUL.
    EXPECT_EQ(ucscmp_fast(c + 1, d + 1, 3), 0);       // unaligned: stops at the common NUL
    // The total includes the terminator and is in bytes: two units of two bytes here, and two
    // bytes plus one in the multibyte case.
    EXPECT_EQ(SWCharString(u"\u00FF").getTotalBytes(), 4u);
    EXPECT_EQ(SAnsiString("\xC3\xA9").getTotalBytes(), 3u);
}

} // namespace

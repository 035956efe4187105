// ObUrlTest.cpp — object URLs: parsing and printing back, the map's order and case rules,
// typed properties with their range checks, array properties, and pair-text syntax errors.
#include <corvak/CObUrl.h>
#include <corvak/SDateTime.h>

#include "CorvakTestSupport.h"

#include <string>

using namespace corvaktest;

namespace {

// Wraps a name as SLibStringCI, the key type of the property calls, so a test can store "Id" and
// ask for "ID".
SLibStringCI ci(const char* text) { return SLibStringCI(lib(text)); }

// Gives "<missing>" when GetPropString returns false, which keeps an absent property apart from
// one stored with empty text.
std::string prop(const CObUrl& url, const char* name) {
    SLibString value;
    return url.GetPropString(ci(name), value) ? narrow(value) : "<missing>";
}

TEST(ObUrlTest, ObjectUrlsParseAndPrintBack) {
    const char* const roundTrips[] = {
        "Report?Id=5&Title=Q1+sales",
        "Cls?a=%26%3D%3F&bb=x+y",
        "Cls?",
        "k=v",
        "Cls?=x&a=",  // the empty name sorts first
#if defined(CORVAK_WIDE_UNITS)
        "Cls?u=%u20AC%E9",  // the 8-bit build escapes the bytes of its multibyte text instead
#endif
    };
    // Each text has to survive three routes: parsed and printed, printed by MakeURLA and parsed
    // again, and MakeURLA read directly. The literals must already be in printed form, with pairs
    // in map order, a blank as "+" and escapes in upper-case hex, or the comparison fails although
    // the parse was right.
    for (const char* text : roundTrips) {
        SCOPED_TRACE(text);
        CObUrl url(lib(text));
        EXPECT_EQ(narrow(url.MakeURL()), text);
        EXPECT_EQ(narrow(CObUrl(url.MakeURLA()).MakeURL()), text);
        EXPECT_EQ(std::string(static_cast<const char*>(url.MakeURLA())), text);
    }

    CObUrl url(lib("Report?Id=5&Title=Q1+sales"));
    EXPECT_EQ(narrow(url.GetClassNameW()), "Report");
    EXPECT_EQ(narrow(url.GetProtocol()), "object");
    long id = 0;
    EXPECT_TRUE(url.GetPropLong(ci("ID"), id));
    EXPECT_EQ(id, 5);
    EXPECT_EQ(prop(url, "title"), "Q1 sales");
    EXPECT_TRUE(url.GetObjectUrl().isEmpty());  // only MakeURL writes the pair text
    EXPECT_EQ(narrow(url.MakeURL()), "Report?Id=5&Title=Q1+sales");
    EXPECT_EQ(narrow(url.GetObjectUrl()), "Id=5&Title=Q1+sales");

    // Copies own their pairs.
    CObUrl copy(url);
    copy.SetPropLong(ci("id"), 6);
    EXPECT_EQ(prop(url, "id"), "5");
    CObUrl assigned;
    assigned = copy;
    // Changed after the assignment: assigned has to keep the 6 it took over, so operator=
    // duplicates the pairs just as the copy constructor does.
    copy.SetPropLong(ci("id"), 7);
    EXPECT_EQ(prop(assigned, "id"), "6");
    EXPECT_EQ(narrow(assigned.GetClassNameW()), "Report");
}

TEST(ObUrlTest, MapOrderAndCaseOfNames) {
    CObUrl url;
    // The insert order differs from the printed order. Shorter names come first and names of equal
    // length follow the alphabet: a (1), zz (2), bbb (3), Name (4).
    url.SetPropString(ci("zz"), lib("1"));
    url.SetPropString(ci("a"), lib("2"));
    url.SetPropString(ci("bbb"), lib("3"));
    url.SetPropString(ci("Name"), lib("4"));
    // Names match without case, so this replaces the value 4 but keeps the spelling stored first:
    // the pair prints as Name=5.
    url.SetPropString(ci("NAME"), lib("5"));
    EXPECT_EQ(narrow(url.MakeURL()), "a=2&zz=1&bbb=3&Name=5");
    url.SetClassName(ci("C"));
    EXPECT_EQ(narrow(url.MakeURL()), "C?a=2&zz=1&bbb=3&Name=5");

    std::string walked;
    // An iterator walk meets the pairs in the same order in which MakeURL prints them.
    for (CObUrl::Iterator at = url.Begin(); !at.IsEnd(); ++at)
        walked += narrow(url.GetName(at)) + ":" + narrow(url.GetValueString(at)) + " ";
    EXPECT_EQ(walked, "a:2 zz:1 bbb:3 Name:5 ");

    // A name repeated within one text follows the same rule as repeated setting: one entry, first
    // spelling, last value.
    CObUrl parsed(lib("a=1&A=2"));
    EXPECT_EQ(parsed.GetNameValuePairMap()->GetCount(), 1u);
    EXPECT_EQ(narrow(parsed.MakeURL()), "a=2");

    CObUrl more(lib("b=9&zz=0"));
    // Add merges into the existing map: zz changes from 1 to 0, b is new and lands between a and
    // zz, and the class name C stays because the added URL has none.
    url.Add(more);
    EXPECT_EQ(narrow(url.MakeURL()), "C?a=2&b=9&zz=0&bbb=3&Name=5");
}

TEST(ObUrlTest, QueryStringsAndSyntaxErrors) {
    // parses is the expected result of ParseParameter; pairs can be non-empty even when it is
    // false, since pairs completed before the fault are kept.
    struct Case {
        const char* text;
        bool parses;
        const char* pairs;  // MakeURL of what was kept
    };
    // An empty name or value is legal, but a pair without "=" is not, and neither is a second "="
    // in one pair. What survives depends on where the fault lies: "a=1=2" fails inside its first
    // pair and keeps nothing, while in "a=1&b=2=3" the "&" has already completed a=1.
    const Case cases[] = {
        {"a=1&b=2", true, "a=1&b=2"}, {"a=", true, "a="},         {"=x", true, "=x"},
        {"a=1&", false, "a=1"},       {"a", false, ""},           {"&a=1", false, ""},
        {"a=1=2", false, ""},         {"a=1&b", false, "a=1"},    {"a=1&b=2=3", false, "a=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Created before the parsing calls and anew for each case, so the check at the end of the
        // loop concerns this text alone.
        AssertCapture reports;
        CMapNameValuePair map;
        EXPECT_EQ(map.ParseParameter(lib(c.text)), c.parses);
        const SAsciiString ascii(c.text);
        CMapNameValuePair map7;
        EXPECT_EQ(map7.ParseParameter(ascii.begin()), c.parses);
        EXPECT_EQ(map7.GetCount(), map.GetCount());
        CObUrl url(lib(c.text));
        EXPECT_EQ(narrow(url.MakeURL()), c.pairs);
        EXPECT_EQ(reports.reported("false"), !c.parses);
    }
    AssertCapture reports;
    CMapNameValuePair map;
    EXPECT_FALSE(map.ParseParameter(lib("x=1&y")));
    EXPECT_TRUE(reports.reported("false", "Error: Wrong number of parameters in URL [x=1&y]"));
    EXPECT_FALSE(map.ParseParameter(lib("x=1=2")));
    EXPECT_TRUE(reports.reported("false", "Error: Wrong number of parameters in URL "));

    CObUrl url(lib("Cls?a=1"));
    url.SetQueryString(lib("a=1&b"));  // pairs before the fault stay; the class name too
    EXPECT_EQ(narrow(url.MakeURL()), "Cls?a=1");
    // An empty query string clears the pair text only; the parsed pairs and the class name remain,
    // so MakeURL still prints them.
    url.SetQueryString(SLibString());
    EXPECT_TRUE(url.GetObjectUrl().isEmpty());
    EXPECT_EQ(narrow(url.MakeURL()), "Cls?a=1");
    // Unlike SetQueryString, a whole object URL replaces both the class name and the pairs, so a=1
    // is gone.
    url.SetObjectUrl(lib("Other?z=2"));
    EXPECT_EQ(narrow(url.MakeURL()), "Other?z=2");

    SLibString left = lib("keep"), right;
    // Without a "?" the result is false, the whole text goes to the right part and the left part
    // is not touched.
    EXPECT_FALSE(CObUrl::SplitFullURL(lib("no-mark"), left, right));
    EXPECT_EQ(narrow(left), "keep");
    EXPECT_EQ(narrow(right), "no-mark");
    // The split is at the first "?"; a later one stays in the right part.
    EXPECT_TRUE(CObUrl::SplitFullURL(lib("a?b?c"), left, right));
    EXPECT_EQ(narrow(left) + "|" + narrow(right), "a|b?c");
}

TEST(ObUrlTest, TypedProperties) {
    CObUrl url;
    // The integers sit at the limits of their ranges, so a conversion through a narrower or
    // wrongly signed type would change the text or the value read back.
    url.SetPropByte(ci("byte"), 255);
    url.SetPropShort(ci("short"), -32768);
    url.SetPropUShort(ci("ushort"), 65535);
    // The minimum is written as -max - 1 because a literal is read without its sign: 2147483648
    // does not fit a 32-bit long, nor 9223372036854775808 a long long.
    url.SetPropLong(ci("long"), -2147483647L - 1);
    url.SetPropInt64s(ci("int64"), -9223372036854775807LL - 1);
    url.SetPropDWord(ci("dword"), 4294967295UL);
    url.SetPropBool(ci("yes"), true);
    url.SetPropBool(ci("no"), false);
    url.SetPropDouble(ci("real"), 2.5);
    url.SetPropString(ci("ascii"), SAsciiString("plain"));
    // Shorter names first; "-" is escaped by table 1.
    EXPECT_EQ(narrow(url.MakeURL()), "no=0&yes=1&byte=255&long=%2D2147483648&real=2.5&ascii=plain&dword=4294967295"
                                     "&int64=%2D9223372036854775808&short=%2D32768&ushort=65535");
    // Every stored text reads back through its getter.
    unsigned char b = 0;
    short s = 0;
    unsigned short us = 0;
    long l = 0;
    long long ll = 0;
    unsigned long dw = 0;
    bool flag = false;
    double real = 0;
    EXPECT_TRUE(url.GetPropByte(ci("BYTE"), b) && b == 255);
    EXPECT_TRUE(url.GetPropShort(ci("short"), s) && s == -32768);
    EXPECT_TRUE(url.GetPropUShort(ci("ushort"), us) && us == 65535);
    EXPECT_TRUE(url.GetPropLong(ci("long"), l) && l == -2147483647L - 1);
    EXPECT_TRUE(url.GetPropInt64s(ci("int64"), ll) && ll == -9223372036854775807LL - 1);
    EXPECT_TRUE(url.GetPropDWord(ci("dword"), dw) && dw == 4294967295UL);
    EXPECT_TRUE(url.GetPropBool(ci("yes"), flag) && flag);
    EXPECT_TRUE(url.GetPropDouble(ci("real"), real) && real == 2.5);

    // Out of range or no number: false, and 0 (the bool keeps its value).
    CObUrl bad(lib("us=65536&s=-32769&b=256&l=2147483648&ul=4294967296&neg=-1&word=yes&two=2"));
    // Starts at 1 so that the 0 checked below must come from the failing getter; 65536 is one
    // above the largest unsigned short.
    us = 1;
    EXPECT_FALSE(bad.GetPropUShort(ci("us"), us));
    EXPECT_EQ(us, 0);
    EXPECT_FALSE(bad.GetPropShort(ci("s"), s));
    EXPECT_FALSE(bad.GetPropByte(ci("b"), b));
    // The range is that of 32 bits even where long has 64, so 2147483648 is refused here and
    // 4294967296 by GetPropULong. The -1 is refused too instead of wrapping round.
    EXPECT_FALSE(bad.GetPropLong(ci("l"), l));
    EXPECT_FALSE(bad.GetPropULong(ci("ul"), dw));
    EXPECT_FALSE(bad.GetPropULong(ci("neg"), dw));
    flag = true;
    EXPECT_FALSE(bad.GetPropBool(ci("word"), flag));
    EXPECT_TRUE(flag);
    flag = false;
    // A number other than 1 also counts as true.
    EXPECT_TRUE(bad.GetPropBool(ci("two"), flag));
    EXPECT_TRUE(flag);
    // A missing property leaves the output alone, unlike a bad number, which sets it to 0, so a
    // caller can preset a default such as 42.
    l = 42;
    EXPECT_FALSE(bad.GetPropLong(ci("missing"), l));
    EXPECT_EQ(l, 42);

    // A value above 127 does not fit a 7-bit string.
    CObUrl wide(lib("w=%E9"));
    // %E9 decodes to 233. The failed read must leave this text in place.
    SAsciiString ascii("keep");
    AssertCapture reports;
    EXPECT_FALSE(wide.GetPropString(ci("w"), ascii));
    EXPECT_STREQ(ascii, "keep");
    EXPECT_TRUE(url.GetPropString(ci("ascii"), ascii));
    EXPECT_STREQ(ascii, "plain");
}

TEST(ObUrlTest, DatesAndArrays) {
    CObUrl url;
    // Dates are stored as milliseconds since the start of 1970: one day is 24 * 60 * 60 * 1000 =
    // 86400000. An invalid date is stored as empty text.
    url.SetPropDateTime(ci("day"), SDateTime(1970, 1, 2, 0));
    url.SetPropDateTime(ci("none"), SDateTime());
    EXPECT_EQ(prop(url, "day"), "86400000");
    EXPECT_EQ(prop(url, "none"), "");
    SDateTime when;
    EXPECT_TRUE(url.GetPropDateTime(ci("day"), when));
    EXPECT_TRUE(when == SDateTime(1970, 1, 2, 0));
    // True says that the property exists, not that it holds a date: empty text and "x" both give
    // true and an invalid date. Callers need IsValid as well.
    EXPECT_TRUE(url.GetPropDateTime(ci("none"), when));
    EXPECT_FALSE(when.IsValid());
    CObUrl before(lib("t=-1000&bad=x"));
    EXPECT_TRUE(before.GetPropDateTime(ci("t"), when));
    // One second before 1970 is the last second of the previous day: 86400000 - 1000 = 86399000
    // milliseconds into it.
    EXPECT_TRUE(when == SDateTime(1969, 12, 31, 86399000));
    EXPECT_TRUE(before.GetPropDateTime(ci("bad"), when));
    EXPECT_FALSE(when.IsValid());
    EXPECT_FALSE(before.GetPropDateTime(ci("missing"), when));

    SIArray<unsigned long> numbers;
    numbers.Add(1);
    numbers.Add(4294967295UL);
    // An array becomes pair text of its own inside one property, with the element's index as the
    // name.
    url.SetPropDWordArray(ci("n"), &numbers);
    EXPECT_EQ(prop(url, "n"), "0=1&1=4294967295");
    SIArray<unsigned long> readNumbers;
    readNumbers.Add(7);  // elements already there move behind the read ones
    EXPECT_TRUE(url.GetPropDWordArray(ci("n"), &readNumbers));
    ASSERT_EQ(readNumbers.GetSize(), 3u);
    EXPECT_EQ(readNumbers[0], 1u);
    EXPECT_EQ(readNumbers[1], 4294967295UL);
    EXPECT_EQ(readNumbers[2], 7u);

    SIArray<SLibString> texts;
    texts.Add(lib("a b"));
    texts.Add(lib("c&d"));
    texts.Add(lib("e=f%"));
    // Elements are escaped before they are joined, so the bare "&" and "=" in the property text
    // are separators only.
    url.SetPropStringArray(ci("s"), &texts);
    EXPECT_EQ(prop(url, "s"), "0=a+b&1=c%26d&2=e%3Df%25");
    // The nested text is encoded once more in the whole URL, and reads back.
    const SLibString whole = url.MakeURL();
    // The second encoding also escapes the "%" of the first: "c&d" is c%26d in the property and
    // c%2526d in the URL.
    EXPECT_NE(narrow(whole).find("s=0%3Da%2Bb%261%3Dc%2526d%262%3De%253Df%2525"), std::string::npos);
    CObUrl parsed(whole);
    SIArray<SLibString> readTexts;
    EXPECT_TRUE(parsed.GetPropStringArray(ci("S"), &readTexts));
    ASSERT_EQ(readTexts.GetSize(), 3u);
    EXPECT_EQ(narrow(readTexts[0]) + "|" + narrow(readTexts[1]) + "|" + narrow(readTexts[2]), "a b|c&d|e=f%");
    // A gap ends the array; a missing property reads as none.
    CObUrl gap(lib("g=0%3Dx%262%3Dz"));
    // The property decodes to "0=x&2=z"; index 1 is absent, so reading stops after x and z is not
    // delivered.
    SIArray<SLibString> gapTexts;
    EXPECT_TRUE(gap.GetPropStringArray(ci("g"), &gapTexts));
    EXPECT_EQ(gapTexts.GetSize(), 1u);
    EXPECT_TRUE(gap.GetPropStringArray(ci("missing"), &gapTexts));
    EXPECT_EQ(gapTexts.GetSize(), 1u);
}

// A value with characters from 128 on is escaped like any other: its "&" and "=" can neither
// add pairs to the URL nor elements to an array property, in either build.
TEST(ObUrlTest, EightBitValuesCannotAddPairs) {
    // Left unescaped, the "&" would start a pair named admin, and the second "=" would make the
    // text malformed.
    const SLibString hostile = libText("\xc3\xbc&admin=1=2");
    CObUrl url;
    url.SetClassName(ci("Cls"));
    url.SetPropString(ci("k"), hostile);
    SIArray<SLibString> elements;
    // Left unescaped, this element would supply its own index 1 with the value x, in conflict with
    // the real second element y.
    elements.Add(libText("\xc3\xbc&1=x"));
    elements.Add(lib("y"));
    url.SetPropStringArray(ci("list"), &elements);

    CObUrl parsed(url.MakeURL());
    EXPECT_EQ(parsed.GetNameValuePairMap()->GetCount(), 2u);
    SLibString value;
    EXPECT_FALSE(parsed.GetPropString(ci("admin"), value));
    ASSERT_TRUE(parsed.GetPropString(ci("k"), value));
    EXPECT_TRUE(value == hostile);
    SIArray<SLibString> back;
    EXPECT_TRUE(parsed.GetPropStringArray(ci("list"), &back));
    ASSERT_EQ(back.GetSize(), 2u);
    EXPECT_TRUE(back[0] == elements[0]);
    EXPECT_EQ(narrow(back[1]), "y");
}

TEST(ObUrlTest, MakeUrlReportsAnotherProtocol) {
    CObUrl url(lib("C?a=1"));
    AssertCapture reports;
    // The comparison is binary, so the capital letter alone makes it fail. MakeURL reports that
    // and still returns the complete text.
    url.SetProtocol(lib("Object"));
    EXPECT_EQ(narrow(url.MakeURL()), "C?a=1");
    EXPECT_TRUE(reports.reported("m_Protocol.compareBinary(objectString)==0"));
}

} // namespace

// NameValuePairsTest.cpp — the URL text form of name/value pairs: both encoding tables, the
// strict and lenient decoders (escapes cut short, NULs, lone surrogates), the code-set forms,
// the pair list, Encode/ConcatPairs/ConcatUrl and the tokenizer; and that a pair's value never
// reaches a trace file.
#include <corvak/CNameValuePairs.h>
#include <corvak/ParamLineArgs.h>
#include <corvak/SLogger.h>

#include "CorvakTestSupport.h"
#include "LoggerInternal.h"
#include "TempSystemRoot.h"

#include <cstring>
#include <filesystem>
#include <string>

using namespace corvaktest;
using NVP = CNameValuePairs;
using Codes = MBCSCodesetConverter;

namespace {

// Checks the URL text form of name/value pairs by running tables of inputs through encoders and
// decoders and comparing exact text. The first tests cover single strings: encoding, strict and
// lenient decoding, then the 7-bit, multibyte and code-set variants. Later tests build on that
// with splitting a list into pairs, joining pairs and cutting tokens, and the last one reads back
// trace files to show that values stay out of them. Where a report is expected or ruled out, an
// AssertCapture has to be alive before the call under test, since it is then asked what was
// reported.
std::u16string u16(const SWCharString& s) { return std::u16string(static_cast<const char16_t*>(s)); }

// One text with its two encoded forms. table1 is what URLStrEncode and URLStrEncodeAppend write,
// table3 what URLStrEncodeAppend3 writes. The forms differ for the blank, "~" and "-", which
// table3 leaves as they are.
struct EncodeCase {
    const char16_t* text;
    const char16_t* table1;
    const char16_t* table3;
};

// A literal "+" is escaped in both forms, because the decoder reads a bare "+" as a blank: "a+b"
// must become "a%2Bb" to survive a round trip. Units below 0x100 take the short escape (U+00E9
// gives "%E9"), higher ones the "%u" form, and a character outside the 16-bit range is written as
// two surrogate escapes.
const EncodeCase kEncodeCases[] = {
    {u"", u"", u""},
    {u"A.b_9", u"A.b_9", u"A.b_9"},
    {u"a b", u"a+b", u"a b"},
    {u"a+b", u"a%2Bb", u"a%2Bb"},
    {u"50%", u"50%25", u"50%25"},
    {u"x=y&z", u"x%3Dy%26z", u"x%3Dy%26z"},
    {u"a b&c", u"a+b%26c", u"a b%26c"},
    {u"$,{}~-", u"%24%2C%7B%7D%7E%2D", u"%24%2C%7B%7D~-"},
    {u"\u0001\u001f\u007f", u"%01%1F%7F", u"%01%1F%7F"},
    {u"caf\u00e9", u"caf%E9", u"caf%E9"},
    {u"\u20ac5", u"%u20AC5", u"%u20AC5"},
    {u"\U0001F600", u"%uD83D%uDE00", u"%uD83D%uDE00"},
};

// Takes a text through the encoders first and then decodes the expected forms, not the produced
// ones, so an encoder error can't hide a decoder error that mirrors it.
TEST(NameValuePairsTest, BothTablesEncodeAndTheSixteenBitTextDecodesBack) {
    for (const auto& c : kEncodeCases) {
        SCOPED_TRACE(show(SWCharString(c.text)));
        EXPECT_EQ(u16(NVP::URLStrEncode(SWCharString(c.text))), c.table1);
        EXPECT_EQ(u16(NVP::URLStrEncode(c.text)), c.table1);
        // The "<" shows that the append form keeps what the target already holds.
        SWCharString three(u"<");
        NVP::URLStrEncodeAppend3(three, c.text);
        EXPECT_EQ(u16(three), std::u16string(u"<") + c.table3);
        // The 7-bit overloads write the same characters.
        SAsciiString ascii, ascii3;
        NVP::URLStrEncodeAppend(ascii, c.text);
        NVP::URLStrEncodeAppend3(ascii3, c.text);
        // The 7-bit result is widened unit by unit to compare it with the 16-bit column. That
        // works because the encoded forms consist of ASCII characters, even for U+20AC, which is
        // written as "%u20AC".
        EXPECT_EQ(std::u16string(static_cast<const char*>(ascii), static_cast<const char*>(ascii) + ascii.getNChars()),
                  c.table1);
        EXPECT_EQ(std::u16string(static_cast<const char*>(ascii3), static_cast<const char*>(ascii3) + ascii3.getNChars()),
                  c.table3);
        // Round trips through both decoders.
        EXPECT_EQ(u16(NVP::URLStrDecode(SWCharString(c.table1))), c.text);
        SWCharString strict;
        // The strict decoder gets the table3 form, so this also shows that a plain blank passes
        // through unchanged, while the lenient call above turns "+" into one.
        EXPECT_TRUE(NVP::tryURLStrDecode(strict, c.table3, static_cast<unsigned>(std::char_traits<char16_t>::length(c.table3))));
        EXPECT_EQ(u16(strict), c.text);
    }
    // Read after the loop has encoded through both tables, so the flags are checked in their state
    // after use, not before it.
    EXPECT_TRUE(NVP::tableGenerated);
    EXPECT_TRUE(NVP::tableGenerated3);
    // Despite the name, an entry holds the encoded text of the character used as its index: the
    // blank gives "+" in the first table and stays a blank in the third.
    EXPECT_STREQ(NVP::decodeTable[' '], "+");
    EXPECT_STREQ(NVP::decodeTable3[' '], " ");
    EXPECT_EQ(std::u16string(NVP::decodeTableW['&']), u"%26");
}

// One encoded text and what both decoders make of it. For "x%u" the strict decoder fails and
// leaves "x", while the lenient one drops the "%" and goes on, giving "xu". For "%%41" the lenient
// decoder drops the first "%" and then still decodes "%41" to "A".
struct DecodeCase {
    const char16_t* text;
    bool strictOk;
    const char16_t* strict;   // what the strict decoder left in out
    const char16_t* lenient;  // the lenient result
    bool reported;            // the lenient decoder made its report
};

// Every invalid escape takes one path: the strict decoder stops, the lenient one reports and
// drops the "%". No escape reads past the text, writes a NUL or a lone surrogate half.
const DecodeCase kDecodeCases[] = {
    {u"a+b%41%u0042", true, u"a bAB", u"a bAB", false},
    {u"%e9%u00E9", true, u"\u00e9\u00e9", u"\u00e9\u00e9", false},
    {u"100%", false, u"100", u"100", true},
    {u"%4", false, u"", u"4", true},
    {u"%zz", false, u"", u"zz", true},
    {u"x%u", false, u"x", u"xu", true},
    {u"%u12", false, u"", u"u12", true},
    {u"%u12G4", false, u"", u"u12G4", true},
    {u"%00end", false, u"", u"00end", true},
    {u"a%u0000", false, u"a", u"au0000", true},
    {u"%uD800", false, u"", u"uD800", true},
    {u"%uD800x", false, u"", u"uD800x", true},
    {u"%uDE00", false, u"", u"uDE00", true},
    {u"%uD83D%uDE00!", true, u"\U0001F600!", u"\U0001F600!", false},
    {u"%uD83D\xDE00", true, u"\U0001F600", u"\U0001F600", false},
    {u"%%41", false, u"", u"A", true},
};

// Surrogates are accepted as a pair, whether the low half is escaped or a raw unit: "%uD83D"
// followed by the unit 0xDE00 gives one character. A half alone or a low half first is an invalid
// escape.
TEST(NameValuePairsTest, StrictAndLenientDecodingOfHostileEscapes) {
    for (const auto& c : kDecodeCases) {
        SCOPED_TRACE(show(SWCharString(c.text)));
        SWCharString out;
        EXPECT_EQ(NVP::tryURLStrDecode(out, c.text, static_cast<unsigned>(std::char_traits<char16_t>::length(c.text))),
                  c.strictOk);
        // Compared after a failure too: the text decoded before the bad escape stays in the
        // target, as "100" does for "100%".
        EXPECT_EQ(u16(out), c.strict);
        // Created after the strict call, so what it records comes from the lenient decoder alone.
        // A new capture per case keeps one case's report from counting for the next.
        AssertCapture reports;
        EXPECT_EQ(u16(NVP::URLStrDecode(SWCharString(c.text))), c.lenient);
        EXPECT_EQ(reports.reported("This should never happen, since the data should be encoded correctly"), c.reported);
    }
}

TEST(NameValuePairsTest, DecodingStaysInsideTheGivenRange) {
    // Only the first units count: an escape cut by the range is invalid, never read on.
    SWCharString out;
    // The range ends before "%41", so three units decode to "a b" and the escape behind them has
    // no effect.
    EXPECT_TRUE(NVP::tryURLStrDecode(out, u"a+b%41", 3));
    EXPECT_EQ(u16(out), u"a b");
    out.empty();
    // Two units show the decoder just "%4". The missing digit does lie in memory behind the range,
    // so reading on would wrongly succeed.
    EXPECT_FALSE(NVP::tryURLStrDecode(out, u"%41", 2));
    out.empty();
    // The escape needs six units and gets five, so its last digit is cut off.
    EXPECT_FALSE(NVP::tryURLStrDecode(out, u"%u0041", 5));
    // NUL units inside the range are dropped, not taken as the end.
    const char16_t withNul[] = {u'a', 0, u'%', u'4', u'1', 0, u'b'};
    out.empty();
    EXPECT_TRUE(NVP::tryURLStrDecode(out, withNul, 7));
    EXPECT_EQ(u16(out), u"aAb");
    // Overlong input: a megabyte of escapes decodes completely.
    std::u16string big;
    // One round is 11 units, 1.1 million in total, and decodes to four characters.
    for (int i = 0; i < 100000; ++i)
        big += u"%41%u20AC+b";
    std::u16string expected;
    for (int i = 0; i < 100000; ++i)
        expected += u"A\u20ac b";
    EXPECT_EQ(u16(NVP::URLStrDecode(SWCharString(big.c_str()))), expected);
    // Encoding does not give back the input: "A" needs no escape and comes out plain, so the
    // expected text is built separately from the one decoded above.
    std::u16string encoded;
    for (int i = 0; i < 100000; ++i)
        encoded += u"A%u20AC+b";
    EXPECT_EQ(u16(NVP::URLStrEncode(SWCharString(expected.c_str()))), encoded);
}

TEST(NameValuePairsTest, SevenBitDecoders) {
    SAsciiString out("keep");
    bool unicode = false;
    // An empty range succeeds and leaves the target's earlier text alone.
    EXPECT_TRUE(NVP::tryURLStrDecode(out, "", 0, &unicode));
    EXPECT_EQ(show(SAnsiString(static_cast<const char*>(out))), "keep");
    out.empty();
    // A "%u" escape is valid here but is not written to the 7-bit target, even when its value
    // would fit: "%u0042" leaves no "B" in the result. The flag tells the caller that such an
    // escape was met.
    EXPECT_TRUE(NVP::tryURLStrDecode(out, "a+b%41%u0042c", 13, &unicode));
    EXPECT_STREQ(out, "a bAc");
    EXPECT_TRUE(unicode);
    out.empty();
    // The flag pointer may be null; the "%u" escape still counts as valid.
    EXPECT_TRUE(NVP::tryURLStrDecode(out, "%u0042", 6, nullptr));
    for (const char* bad : {"100%", "%4", "%00", "%u0000", "%u12"}) {
        SCOPED_TRACE(bad);
        SAsciiString o;
        EXPECT_FALSE(NVP::tryURLStrDecode(o, bad, static_cast<unsigned>(std::strlen(bad)), nullptr));
    }

    const SAsciiString text("a%u20AC+b%zz");
    AssertCapture reports;
    // Decoding the same kind of text into a 16-bit string keeps the "%u" character, and the
    // invalid "%zz" loses its "%" and is reported.
    EXPECT_EQ(u16(NVP::URLStrDecode(text.begin(), text.end())), u"a\u20ac bzz");
    EXPECT_TRUE(reports.reported("This should never happen, since the data should be encoded correctly"));

    // The piece before the first escape.
    const SAsciiString plain("ab+c");
    // concatUntilEncoded moves the caller's iterator, so decoding can resume where it stopped. It
    // appends the plain run, returns true when it stopped at something encoded and counts "+" as
    // such: "ab+c" yields "ab" and leaves the iterator at index 2.
    SAsciiString::iterator pos = plain.begin();
    SDecodedString piece(u">");
    EXPECT_TRUE(piece.concatUntilEncoded(pos, plain.end()));
    EXPECT_EQ(u16(piece), u">ab");
    EXPECT_EQ(pos - plain.begin(), 2);
    SAsciiString::iterator tail = plain.begin();
    // Steps over "ab+", since the call above stopped at the "+" without consuming it. From "c" on
    // nothing is encoded, so the result is false, yet the "c" is still appended.
    tail += 3;
    EXPECT_FALSE(piece.concatUntilEncoded(tail, plain.end()));
    EXPECT_EQ(u16(piece), u">abc");
}

// The multibyte encoder works on bytes, not characters: the two UTF-8 bytes of one letter become
// two escapes, with no report, and decoding puts the same bytes back.
TEST(NameValuePairsTest, MultibyteEncoderRefusesEightBitAndDecoderTakesEscapes) {
    EXPECT_EQ(show(NVP::URLStrEncode(SAnsiString("a b&c"))), "a+b%26c");
    EXPECT_EQ(show(NVP::URLStrEncode(SAnsiString("plain"))), "plain");
    {
        AssertCapture reports;
        EXPECT_EQ(show(NVP::URLStrEncode(SAnsiString("a \xc3\xbc&"))), "a+%C3%BC%26");  // escaped per byte
        EXPECT_FALSE(reports.reported("0"));
        EXPECT_EQ(show(NVP::URLStrDecode(NVP::URLStrEncode(SAnsiString("\xc3\xbc=\xe2\x82\xac")))),
                  "\xc3\xbc=\xe2\x82\xac");
    }
    struct Case {
        const char* text;
        const char* decoded;
        bool reported;
    };
    // This lenient decoder skips more than the 16-bit one: besides the "%" it drops the character
    // after it, so "%zzq" becomes "zq" and "%u" becomes empty. Plain byte escapes are copied as
    // bytes, while "%u00FC" is converted to the string's code page, which is why "%u00FC%C3%BC"
    // gives the same letter twice.
    const Case cases[] = {
        {"a+b%41", "a bA", false},
        {"%u00FC%C3%BC", "\xc3\xbc\xc3\xbc", false},
        {"plain \xc3\xbc", "plain \xc3\xbc", false},
        {"100%", "100", true},
        {"%zzq", "zq", true},       // the "%" and the character after it are dropped
        {"%00x", "0x", true},       // no NUL: the escape is invalid
        {"%uD800x", "D800x", true},  // no surrogate half in the code page
        {"%uD83D%uDE00", "\xf0\x9f\x98\x80", false},  // a whole pair is one character
        {"%u", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        AssertCapture reports;
        EXPECT_EQ(show(NVP::URLStrDecode(SAnsiString(c.text))), c.decoded);
        EXPECT_EQ(reports.reported("This should never happen, since the data should be encoded correctly"), c.reported);
    }
}

TEST(NameValuePairsTest, CodeSetForms) {
    struct Case {
        const char* utf8;
        // True leaves reserved punctuation such as "/" and "&" alone and writes a blank as "%20".
        // False escapes it and writes the blank as "+", so "a b/c" becomes "a%20b/c" or "a+b%2Fc".
        bool keepReserved;
        const char* encoded;
        const char* decoded;  // a "+" kept as reserved reads back as a blank
    };
    const Case cases[] = {
        {"\xc3\xbc b", false, "%C3%BC+b", "\xc3\xbc b"},
        {"\xc3\xbc b", true, "%C3%BC%20b", "\xc3\xbc b"},
        {"a b/c", true, "a%20b/c", "a b/c"},
        {"a b/c", false, "a+b%2Fc", "a b/c"},
        {"!#$&*+-./:<>?@_`~", true, "!#$&*+-./:<>?@_`~", "!#$&* -./:<>?@_`~"},
        {"%\"'", true, "%25%22%27", "%\"'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(narrow(NVP::URLStrEncodeBytewise(libText(c.utf8), Codes::UTF8, c.keepReserved)), c.encoded);
        EXPECT_TRUE(NVP::URLStrDecodeAndConvert(c.encoded, Codes::UTF8) == libText(c.decoded));
    }
    EXPECT_TRUE(NVP::URLStrEncodeBytewise(SLibString(), Codes::UTF8, false).isEmpty());
    // A character the code set lacks is the code set's "?", as the converter writes it.
    EXPECT_EQ(narrow(NVP::URLStrEncodeBytewise(libText("a\xe2\x82\xac"), Codes::CP932, false)), "a%3F");
    // A byte escape takes its meaning from the code set: 0xFC is a letter in CP1252. A "%u" escape
    // names the UTF-16 unit itself and gives the same letter under UTF-8 in the next check.
    EXPECT_TRUE(NVP::URLStrDecodeAndConvert("%FC", Codes::CP1252) == libText("\xc3\xbc"));
    EXPECT_TRUE(NVP::URLStrDecodeAndConvert("x%u00FCy", Codes::UTF8) == libText("x\xc3\xbcy"));
    EXPECT_TRUE(NVP::URLStrDecodeAndConvert("%uD83D%uDE00", Codes::UTF8) == libText("\xf0\x9f\x98\x80"));
    EXPECT_TRUE(NVP::URLStrDecodeAndConvert(nullptr, Codes::UTF8).isEmpty());
    // Escapes that would cut the text or leave half a pair stay as written.
    for (const char* kept : {"100%", "%4", "%00", "%u0000", "%uD800", "%uDE00%uD83D", "%u12"}) {
        SCOPED_TRACE(kept);
        EXPECT_EQ(narrow(NVP::URLStrDecodeAndConvert(kept, Codes::UTF8)), kept);
    }
    // Bytes that are no UTF-8 become the converter's "?": never a wrong character.
    EXPECT_EQ(narrow(NVP::URLStrDecodeAndConvert("%FF", Codes::UTF8)), "?");
}

TEST(NameValuePairsTest, PairListHandsOutDecodedPairs) {
    struct Case {
        const char* list;
        std::vector<std::pair<const char*, const char*>> pairs;
    };
    // The list is split before decoding, so an escaped "&" stays in its value: "n+1=a%26b" is one
    // pair. A second "=" ends the value, and "x=1=2" loses the "2". An empty stretch between two
    // "&" still counts as a pair with empty name and value.
    const Case cases[] = {
        {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
        {"x=1=2", {{"x", "1"}}},
        {"flag", {{"flag", ""}}},
        {"n+1=a%26b&=v&k=", {{"n 1", "a&b"}, {"", "v"}, {"k", ""}}},
        {"a=1&&b", {{"a", "1"}, {"", ""}, {"b", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        CNameValuePairs list(lib(c.list));
        for (const auto& [name, value] : c.pairs) {
            // Must stop the test on failure, since Next would otherwise be called on an exhausted
            // list.
            ASSERT_TRUE(list.HasMorePairs());
            SLibString n, v;
            list.Next(n, v);
            EXPECT_EQ(narrow(n), name);
            EXPECT_EQ(narrow(v), value);
        }
        EXPECT_FALSE(list.HasMorePairs());
    }
    CNameValuePairs utf8(lib("n%C3%BC=v%C3%BC%u20AC"));
    SLibString n, v;
    // With a code set given, the byte escapes are read as UTF-8, and a "%u" escape may stand
    // beside them in the same value.
    utf8.Next(n, v, Codes::UTF8);
    EXPECT_TRUE(n == libText("n\xc3\xbc"));
    EXPECT_TRUE(v == libText("v\xc3\xbc\xe2\x82\xac"));

    AssertCapture reports;
    CNameValuePairs().AssertValid();
    EXPECT_TRUE(reports.reported("! string.isEmpty ( )"));
}

TEST(NameValuePairsTest, EncodeConcatPairsAndConcatUrl) {
    // Names and values alternate up to the null that ends the list. An empty value is kept as
    // "k=", not dropped.
    EXPECT_EQ(narrow(NVP::Encode(LT("n"), LT("v w"), LT("k"), LT(""), nullptr)), "n=v+w&k=");
    EXPECT_EQ(narrow(NVP::Encode(LT("a&b"), LT("c=d"))), "a%26b=c%3Dd");
    {
        AssertCapture reports;
        // The null comes where a value is due, so the call reports and returns nothing, not a half
        // pair.
        EXPECT_TRUE(NVP::Encode(LT("n"), nullptr).isEmpty());
        EXPECT_TRUE(reports.reported("FALSE"));
    }
    // Empty parts are skipped without leaving a stray "&". A null ends the list, so in the last
    // call below "b=2" is not looked at, and a null first part gives an empty result.
    EXPECT_EQ(narrow(NVP::ConcatPairs(LT("a=1"), LT(""), LT("b=2"), nullptr)), "a=1&b=2");
    EXPECT_EQ(narrow(NVP::ConcatPairs(LT(""), LT("b=2"))), "b=2");
    EXPECT_TRUE(NVP::ConcatPairs(static_cast<const SLibUnit*>(nullptr), LT("b=2")).isEmpty());
    EXPECT_EQ(narrow(NVP::ConcatPairs(LT("a=1"), nullptr, LT("b=2"))), "a=1");

    struct Join {
        const char* a;
        const char* b;
        const char* joined;
    };
    // Two non-empty sides end up with exactly one "&" between them, whether neither, one or both
    // bring it along. An empty side adds none.
    const Join joins[] = {{"a=1&", "b=2", "a=1&b=2"}, {"", "b", "b"}, {"a", "", "a"},
                          {"a", "&b", "a&b"},        {"a", "b", "a&b"}, {"a&", "&b", "a&b"}};
    for (const auto& j : joins) {
        SCOPED_TRACE(std::string(j.a) + " + " + j.b);
        EXPECT_EQ(narrow(NVP::ConcatUrl(lib(j.a), lib(j.b))), j.joined);
    }
}

TEST(NameValuePairsTest, Tokenizer) {
    RSStrTok tok(lib("a,b,c"));
    EXPECT_EQ(narrow(tok.Next(SLibUnit(','))), "a");
    EXPECT_EQ(narrow(tok.rest()), "b,c");
    RSStrTok right(lib("a,b,c"));
    // RightStr works from the last comma: it returns the piece just before it and leaves what
    // follows as the rest. LeftStr then takes that whole rest, after which Next gives empty text.
    EXPECT_EQ(narrow(right.RightStr(SLibUnit(','))), "b");
    EXPECT_EQ(narrow(right.rest()), "c");
    EXPECT_EQ(narrow(right.LeftStr()), "c");
    EXPECT_TRUE(right.IsEmpty());
    EXPECT_TRUE(right.Next().isEmpty());

    RSStrTok multi(LT("x::y::"));
    EXPECT_EQ(narrow(multi.Next(LT("::"))), "x");
    // Without an argument Next reuses the "::" of the call before. The closing "::" is consumed
    // with "y", so no empty token is left over.
    EXPECT_EQ(narrow(multi.Next()), "y");
    EXPECT_TRUE(multi.IsEmpty());

    AssertCapture reports;
    RSStrTok none(lib("a,b"));
    // Null and empty delimiters and a null text are reported and otherwise ignored: the tokenizer
    // still holds "a,b" afterwards.
    none.SetToken(static_cast<const SLibUnit*>(nullptr));
    none.SetToken(LT(""));
    none.Set(static_cast<const SLibUnit*>(nullptr));
    EXPECT_TRUE(reports.reported("Token != NULL"));
    EXPECT_TRUE(reports.reported("!SString( Token ).isEmpty()"));
    EXPECT_TRUE(reports.reported("String != NULL"));
    EXPECT_EQ(narrow(none.Next()), "a,b");  // no token: the whole rest, never a loop
}

// A pair list's values carry passwords: the trace names the pair and the value's length only.
TEST(NameValuePairsTraceTest, NoValueReachesTheTraceFiles) {
    testsupport::TempSystemRoot root;
    const std::filesystem::path drive = root.path() / "drives" / "c";
    // The logging path on C: maps to this folder of the temporary root, so it is made before the
    // logger starts.
    std::filesystem::create_directories(drive);
    loggerinternal::replaceBridgeForTest({});
    ASSERT_TRUE(SLogger::Initialize(CParamLineArgs(lib("prog -loggingPath C:\\nvplogs -trace -notraceini"))));
    CNameValuePairs list(lib("user=admin&password=S3cr%45t%26x&pin=Qx7pin"));
    SLibString n, v;
    while (list.HasMorePairs())
        list.Next(n, v);
    CNameValuePairs coded(lib("token=%C3%BCbersecret"));
    coded.Next(n, v, Codes::UTF8);
    // Ends logging before the files are read below.
    SLogger::Terminate();

    std::string all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(drive / "nvplogs"))
        if (entry.is_regular_file())
            all += testsupport::readFile(entry.path());
    // The lengths count decoded characters: "S3cr%45t%26x" is 12 units as written but "S3crEt&x"
    // has 8, and the token has 10. Finding these lines also proves that tracing was on; without
    // them the search for secrets would pass on empty files.
    for (const char* shown : {"Name password Value length 8", "Name user Value length 5", "Name token Value length 10"}) {
        SCOPED_TRACE(shown);
        EXPECT_NE(all.find(shown), std::string::npos);
    }
    // Looks for the password both decoded and as written. The token is searched without its first
    // letter, so the match doesn't depend on how the file encodes it.
    for (const char* secret : {"S3crEt", "S3cr%45t", "admin", "Qx7pin", "bersecret"}) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(all.find(secret), std::string::npos);
    }
}

} // namespace

// The string helper: replacing, comment removal, trimming by a set, base64 with the "_."
// alphabet, word splitting with and without escapes, relative path resolution.
#include "CorvakTestSupport.h"

#include <corvak/SStringHelper.h>

#include <vector>

using namespace corvaktest;

namespace {

// Turns the words into standard strings, so a whole result can be compared with a literal list and
// printed on failure.
std::vector<std::string> list(const SIArray<SLibString>& words) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < words.GetSize(); ++i)
        out.push_back(narrow(words[i]));
    return out;
}

} // namespace

TEST(StringHelperTest, ReplaceAndTrim) {
    SLibString s = lib("aaa");
    // Matching goes from left to right without overlap: the first two characters become "b" and
    // the last 'a' has no partner left.
    SStringHelper::replaceSubString(s, lib("aa"), lib("b"));
    EXPECT_EQ(narrow(s), "ba");
    s = lib("abab");
    SStringHelper::replaceSubString(s, lib("a"), lib("aa"));  // inserted text is not rescanned
    EXPECT_EQ(narrow(s), "aabaab");
    // An empty search text matches nothing, so the string stays as it is instead of gaining an
    // insertion at each position.
    SStringHelper::replaceSubString(s, lib(""), lib("x"));
    EXPECT_EQ(narrow(s), "aabaab");

    s = lib("file.txt");
    EXPECT_TRUE(SStringHelper::replaceSubStringAtEnd(s, lib(".txt"), lib(".bak")));
    EXPECT_EQ(narrow(s), "file.bak");
    // A search text longer than the string, or an empty one, is reported as not found and nothing
    // is replaced.
    EXPECT_FALSE(SStringHelper::replaceSubStringAtEnd(s, lib("longer than the text"), lib("")));
    EXPECT_FALSE(SStringHelper::replaceSubStringAtEnd(s, lib(""), lib("x")));
    EXPECT_TRUE(SStringHelper::replaceSubStringAtStart(s, lib("file"), lib("data")));
    EXPECT_EQ(narrow(s), "data.bak");
    EXPECT_FALSE(SStringHelper::replaceSubStringAtStart(s, lib("x"), lib("y")));

    s = lib("--a-b--");
    SStringHelper::trim(s, lib("-"));
    EXPECT_EQ(narrow(s), "a-b");
    s = lib("xxyx");
    // Only the leading run goes: two 'x' are removed, 'y' stops the trimming, and the final 'x'
    // stays.
    SStringHelper::trimLeft(s, lib("x"));
    EXPECT_EQ(narrow(s), "yx");
    s = lib("----");
    SStringHelper::trim(s, lib("-"));
    EXPECT_EQ(narrow(s), "");

    SLibString escaped;
    SStringHelper::escapeDelimiters(lib("a,b;c"), escaped, SLibUnit('\\'), lib(",;"));
    EXPECT_EQ(narrow(escaped), "a\\,b\\;c");

    SIArray<SLibString> items;
    EXPECT_EQ(narrow(SStringHelper::convertArrayToString(items, lib(","))), "");
    items.Add(lib("a"));
    items.Add(lib("b"));
    EXPECT_EQ(narrow(SStringHelper::convertArrayToString(items, lib(", "))), "a, b");
    SISet<SLibString> set;
    set.insert(lib("y"));
    set.insert(lib("x"));
    // The joined text follows the set's sorted order, not the order of insertion, so "y" added
    // first still comes second.
    EXPECT_EQ(narrow(SStringHelper::convertSetToString(set, lib("+"))), "x+y");
}

TEST(StringHelperTest, RemoveComments) {
    struct Case { const char* text; const char* expected; };
    // A comment runs from the marker up to the line end, which is kept. When a "\r\n" lies ahead,
    // a lone "\n" does not end the comment, so the third row also loses "b". Without any "\r\n",
    // as in the fourth row, "\n" does end it.
    const Case cases[] = {
        {"x=1 # c\r\ny=2", "x=1 \r\ny=2"},
        {"a # b", "a "},
        {"a #c\nb\r\nd", "a \r\nd"},
        {"a #1\nb #2\nc", "a \nb \nc"},
        {"plain", "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SLibString s = lib(c.text);
        SStringHelper::removeComments(s, lib("#"));
        EXPECT_EQ(narrow(s), c.expected);
    }
}

TEST(StringHelperTest, Base64WithItsOwnAlphabet) {
    const unsigned char fbff[] = {0xFB, 0xFF};
    // The 16 bits split into 111110, 111111 and 1111 filled up with two zeros: 62, 63 and 60. The
    // first two map to '_' and '.', and 60 is '8' as in ordinary base64. No padding is added.
    EXPECT_EQ(narrow(SStringHelper::toString(fbff, 2)), "_.8");
    const unsigned char zero[] = {0};
    EXPECT_EQ(narrow(SStringHelper::toString(zero, 1)), "AA");

    // Encoding and decoding are inverse for every length and byte value.
    std::vector<unsigned char> data;
    // Because 7 is odd, the bytes step through all 256 values before repeating, so the 300-byte
    // run covers every byte value.
    for (int i = 0; i < 300; ++i)
        data.push_back(static_cast<unsigned char>(i * 7 + 3));
    // The lengths include each remainder modulo 3, since a final group of one, two or three bytes
    // is encoded differently: 29, 30 and 31 leave 2, 0 and 1.
    for (unsigned n : {0u, 1u, 2u, 3u, 4u, 29u, 30u, 31u, 300u}) {
        SCOPED_TRACE(n);
        const SLibString text = SStringHelper::toString(data.data(), n);
        SSimpleBuffer back;
        ASSERT_TRUE(SStringHelper::fromString(text, back));
        ASSERT_EQ(back.getNBytes(), n);
        EXPECT_TRUE(n == 0 || back == data.data());
        // The spare element keeps the vector non-empty when n is 0, while the capacity passed
        // below is still exactly n.
        std::vector<unsigned char> array(n + 1);
        unsigned written = 0;
        EXPECT_TRUE(SStringHelper::fromString(text, array.data(), n, written));
        EXPECT_EQ(written, n);
        if (n > 0) {
            // A capacity one byte short is refused rather than filled with part of the data.
            EXPECT_FALSE(SStringHelper::fromString(text, array.data(), n - 1, written));
            EXPECT_EQ(written, n);
        }
    }

    SSimpleBuffer out;
    // Five characters leave one over after a group of four, and its 6 bits cannot make a byte.
    // Empty text, by contrast, is valid and decodes to nothing.
    EXPECT_FALSE(SStringHelper::fromString(lib("ABCDE"), out));
    EXPECT_TRUE(SStringHelper::fromString(lib(""), out));
    EXPECT_TRUE(out.isEmpty());
    // Characters outside the alphabet are refused, not decoded as all bits set.
    for (const char* bad : {"AB+/", "A=", "AB C"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(SStringHelper::fromString(lib(bad), out));
    }
#if defined(CORVAK_WIDE_UNITS)
    // The same accented letter is a single unit above 0x7F here and two bytes in the narrow build,
    // and both forms must be refused.
    EXPECT_FALSE(SStringHelper::fromString(SLibString(u"A\u00e9"), out));
#else
    EXPECT_FALSE(SStringHelper::fromString(SLibString("A\xc3\xa9"), out));
#endif
}

TEST(StringHelperTest, MakeWords) {
    SIArray<SLibString> words;
    // The first flag turns on quote handling and the second returns the delimiters as words. With
    // both off, runs of delimiters leave no empty words.
    SStringHelper::makeWords(lib(" a  b "), words, lib(" "), false, false);
    EXPECT_EQ(list(words), (std::vector<std::string>{"a", "b"}));
    // With delimiters kept, each space becomes a word of its own, so the double space gives two
    // entries.
    SStringHelper::makeWords(lib(" a  b "), words, lib(" "), false, true);
    EXPECT_EQ(list(words), (std::vector<std::string>{" ", "a", " ", " ", "b", " "}));
    // Quotes protect the space inside "y z", and an empty pair gives an empty word, the one way an
    // empty word arises here. Empty input gives no words.
    SStringHelper::makeWords(lib("x \"y z\" \"\""), words, lib(" "), true, false);
    EXPECT_EQ(list(words), (std::vector<std::string>{"x", "y z", ""}));
    SStringHelper::makeWords(lib(""), words, lib(" "), true, false);
    EXPECT_TRUE(list(words).empty());

    const SLibUnit esc = '\\';
    // The escape character is dropped only where it protects something: before a delimiter, or
    // before a quote when quote handling is on. Before 'n', or at the very end of the text, it
    // stays as an ordinary character.
    SStringHelper::makeWords(lib("a\\,b,c"), words, esc, lib(","), false, false);
    EXPECT_EQ(list(words), (std::vector<std::string>{"a,b", "c"}));
    SStringHelper::makeWords(lib("a\\nb"), words, esc, lib(","), false, false);
    EXPECT_EQ(list(words), (std::vector<std::string>{"a\\nb"}));
    SStringHelper::makeWords(lib("a,,b\\"), words, esc, lib(","), false, false);
    EXPECT_EQ(list(words), (std::vector<std::string>{"a", "b\\"}));
    SStringHelper::makeWords(lib("p \"q, r\" \"\" s\\\"t"), words, esc, lib(" "), true, false);
    EXPECT_EQ(list(words), (std::vector<std::string>{"p", "q, r", "", "s\"t"}));
    // With both flags on, the quote marks themselves also come back as separate words.
    SStringHelper::makeWords(lib("a \"b\""), words, esc, lib(" "), true, true);
    EXPECT_EQ(list(words), (std::vector<std::string>{"a", " ", "\"", "b", "\""}));
}

TEST(StringHelperTest, GetAbsolutePath) {
    struct Case { const char* start; const char* relative; bool ok; const char* expected; };
    // A start without a trailing backslash loses its last part, so "C:\a\b" with "c" gives
    // "C:\a\c". Surplus ".." steps stop at the root if a name follows, giving "C:\x", but ".."
    // alone from the root fails. Forward slashes become backslashes and outer spaces are dropped.
    const Case cases[] = {
        {"C:\\a\\b\\", "..\\c\\.\\d", true, "C:\\a\\c\\d"},
        {"C:\\a\\b", "c", true, "C:\\a\\c"},
        {"C:\\", "..", false, "unchanged"},
        {" C:/a/ ", "b/c", true, "C:\\a\\b\\c"},
        {"C:\\a\\", "..\\..\\..\\x", true, "C:\\x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        // The preset text shows that a failed call leaves the output alone.
        SLibString out = lib("unchanged");
        EXPECT_EQ(SStringHelper::getAbsolutePath(lib(c.start), lib(c.relative), out), c.ok);
        EXPECT_EQ(narrow(out), c.expected);
    }
    AssertCapture asserts;
    SLibString out;
    // The starting folder must itself be absolute. A relative one is both reported as a failed
    // assertion and refused.
    EXPECT_FALSE(SStringHelper::getAbsolutePath(lib("a\\b\\"), lib("c"), out));
    EXPECT_TRUE(asserts.reported("IsAbsolutePath(startingDir)"));
}

// Placeholder scanning, separator splitting and LIKE patterns.
#include "CorvakTestSupport.h"

#include <corvak/SQueryString.h>
#include <corvak/SScanString.h>
#include <corvak/SStrTok.h>


using namespace corvaktest;

// Checks three text helpers: reading values by numbered placeholders, splitting at a separator,
// and matching LIKE patterns. Inputs are built with lib and results compared through narrow, both
// from the shared test support. The scanner and the splitter keep their place between calls, so
// the order of reads is part of what is tested. A pattern has to be parsed before like is asked
// about a text.
TEST(ScanStringTest, PlaceholdersAndTypedReads) {
    SScanString scan(lib("user=joe id=42 ratio=0.5"), lib("user=%1 id=%2 ratio=%3"));
    EXPECT_EQ(scan.getNumVars(), 3);
    SLibString user;
    long id = 0;
    double ratio = 0;
    scan >> user >> id >> ratio;
    EXPECT_EQ(narrow(user), "joe");
    EXPECT_EQ(id, 42);
    EXPECT_EQ(ratio, 0.5);
    EXPECT_TRUE(scan.varOut(1));
    EXPECT_TRUE(scan.varOut(2));
    EXPECT_TRUE(scan.varOut(3));
    EXPECT_FALSE(scan.varOut(4));
    long past = 5;
    scan >> past;  // beyond the last value: unchanged
    EXPECT_EQ(past, 5);

    // Values come out in the order of the placeholder numbers, not of the text: %2 takes "a" and
    // %1 takes "b", so the first read gives "b".
    SScanString swapped(lib("a b"), lib("%2 %1"));
    SLibString first;
    swapped >> first;
    EXPECT_EQ(narrow(first), "b");

    SScanString comma(lib("x,y"), lib("%1,%2"));
    SLibString x, y;
    comma >> x >> y;
    EXPECT_EQ(narrow(x), "x");
    EXPECT_EQ(narrow(y), "y");

    // The literal part has to match too: "b=" is not "a=", so no value is found.
    EXPECT_EQ(SScanString(lib("b=5"), lib("a=%1")).getNumVars(), 0);
    // Blanks around a literal in the format need not be present in the text.
    SScanString spaced(lib("x=7"), lib("x = %1"));
    unsigned short seven = 0;
    spaced >> seven;
    EXPECT_EQ(seven, 7);
    // %0 is not a placeholder; numbering begins at 1.
    EXPECT_EQ(SScanString(lib("5"), lib("%0")).getNumVars(), 0);

    // A value that is not a number is marked unread; a negative into unsigned too.
    SScanString bad(lib("abc -3 q"), lib("%1 %2 %3"));
    short s = 0;
    unsigned long u = 0;
    SLibChar c;
    // A failed read still uses up its value. Otherwise "abc" would block the later reads, and c
    // could not receive the third value, "q".
    bad >> s >> u >> c;
    EXPECT_FALSE(bad.varOut(1));
    EXPECT_FALSE(bad.varOut(2));
    EXPECT_TRUE(bad.varOut(3));
    EXPECT_EQ(c, SLibChar(SLibUnit('q')));

    // Placeholder numbers beyond the first five grow the table.
    SScanString many(lib("v"), lib("%12"));
    // The count is of values found, not the highest placeholder number. varOut(12) stays false
    // because nothing has read that value yet.
    EXPECT_EQ(many.getNumVars(), 1);
    EXPECT_FALSE(many.varOut(12));
}

TEST(StrTokTest, SplitsAtEverySeparator) {
    SStrTok tok(lib("a,,b"), lib(","));
    EXPECT_EQ(narrow(tok.Next()), "a");
    EXPECT_EQ(narrow(tok.Next()), "");
    EXPECT_EQ(narrow(tok.Next()), "b");
    // At the end Next gives an empty text, just as it does for the empty piece between two commas.
    // IsEmpty is what tells the two apart.
    EXPECT_TRUE(tok.IsEmpty());
    EXPECT_EQ(narrow(tok.Next()), "");

    // The separator is one whole string. Taken as a set of characters, "<>" would give an empty
    // piece between "a" and "b".
    SStrTok multi(lib("a<>b"), lib("<>"));
    EXPECT_EQ(narrow(multi.Next()), "a");
    EXPECT_EQ(narrow(multi.Next()), "b");
    SStrTok whole(lib("abc"), lib(";"));
    EXPECT_EQ(narrow(whole.Next()), "abc");

    SStrTok kv(lib("k=v"), lib("="));
    // After RightStr, GetString gives the right part as well, no longer the whole "k=v".
    EXPECT_EQ(narrow(kv.RightStr()), "v");
    EXPECT_EQ(narrow(kv.GetString()), "v");

    AssertCapture asserts;
    kv.SetToken(SLibString());
    EXPECT_TRUE(asserts.reported("!SString( Token ).isEmpty()"));
    kv.SetString(lib("a=b"));
    EXPECT_EQ(narrow(kv.Next()), "a");  // the old separator stays
}

TEST(QueryStringTest, MatchesLikePatterns) {
    struct Case { const char* pattern; const char* text; bool match; };
    // Plain letters match in either case ("a%" takes "ABC"), but a bracket range does not
    // ("[a-c]x" refuses "Bx"). Range bounds may stand in either order, and a caret alone in
    // brackets is an ordinary character. In "[a]b]" the set runs to the last bracket and so
    // contains "]", while "[a]x[b]" is two sets.
    const Case cases[] = {
        {"a%", "ABC", true},      {"a%", "a", true},        {"a_c", "abc", true},     {"a_c", "ac", false},
        {"a_c", "abcd", false},   {"%", "", true},          {"_", "", false},         {"a", "", false},
        {"", "", true},           {"", "a", false},         {"[a-c]x", "bx", true},   {"[a-c]x", "Bx", false},
        {"BX", "bx", true},       {"[c-a]", "b", true},     {"[^0-9]", "x", true},    {"[^0-9]", "5", false},
        {"[^]", "^", true},       {"[a]b]", "]", true},     {"[a]b]", "b", true},     {"[a]x[b]", "axb", true},
        {"100[%]", "100%", true}, {"100[%]", "1000", false}, {"[]]", "]", true},      {"[[]", "[", true},
        {"%b%d", "abcd", true},   {"%b%d", "abce", false},  {"%ab", "aab", true},     {"_%_", "ab", true},
        {"_%_", "a", false},      {"%x_", "axbxc", true},   {"a-b", "a-b", true},     {"[-a]", "-", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.text);
        SQueryString q(lib(c.pattern));
        ASSERT_TRUE(q.parse());
        EXPECT_EQ(q.like(lib(c.text)), c.match);
    }
    // An unclosed set, a closing bracket without its opening one and an empty set each make parse
    // fail.
    for (const char* bad : {"[abc", "a]b", "[]"}) {
        SCOPED_TRACE(bad);
        AssertCapture asserts;
        SQueryString q(lib(bad));
        EXPECT_FALSE(q.parse());
    }
    SQueryString original(lib("a%"));
    ASSERT_TRUE(original.parse());
    SQueryString copy(original);  // the text only: parse again
    ASSERT_TRUE(copy.parse());
    EXPECT_TRUE(copy.like(lib("abc")));
}

TEST(QueryStringTest, WildcardHelpers) {
    const SLibString pattern = lib("50%_*");
    // WrapWildCardCharsFromString takes a plain unit pointer. This copy holds the units for both
    // calls below.
    const std::basic_string<SLibUnit> text(static_cast<const SLibUnit*>(pattern));
    // "%" and "_" are put in brackets and so lose their special meaning, while "*" turns into the
    // LIKE wildcard "%".
    EXPECT_EQ(narrow(SQueryString::WrapWildCardCharsFromString(text.c_str())), "50[%][_]%");
    // "*" does not count as a wildcard here, but a single "]" does, as the third check shows.
    EXPECT_FALSE(SQueryString::ContainsWildcards(lib("a*b")));
    EXPECT_FALSE(SQueryString::ContainsWildcards(lib("")));
    EXPECT_TRUE(SQueryString::ContainsWildcards(lib("a]")));
    SLibString name = lib("O'Neil");
    // The argument is changed in place: the quote is doubled.
    EXPECT_TRUE(SInfoQueryString::ValidateAStringValue(name));
    EXPECT_EQ(narrow(name), "O''Neil");
    // A wrapped text matches itself literally.
    SQueryString q(SQueryString::WrapWildCardCharsFromString(text.c_str()));
    ASSERT_TRUE(q.parse());
    // The "%" made from "*" matches the empty rest. "50%x" fails earlier, because "[_]" takes
    // nothing but an underscore.
    EXPECT_TRUE(q.like(lib("50%_")));
    EXPECT_FALSE(q.like(lib("50%x")));
}

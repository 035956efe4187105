// CallTextTest.cpp — the text form of a Call: writer, stream reader, position reader, and
// texts from a hostile peer.
#include "CallText.h"

#include <gtest/gtest.h>

#include <string>

using namespace Tralvo400;
using Tralvo400::Interceptors::Call;

namespace {

// Checks the text form of a Call by writing one and reading it back with both readers, read_stream
// and read_position. sample() supplies a filled Call with awkward values, such as quotes, an empty
// value, a negative pid, and a setting that contains ";" and "]"; kEmptyText fixes the layout of a
// default one. Later tests edit a written text by reordering, cutting, repeating or nesting its
// fields, and check what each reader returns. A failed stream read must also leave its target
// unchanged.
Call sample() {
    Call c;
    c.tick = 1;
    c.depth = 1;
    c.root = Context::Step{{"app", "run"}, {"h", 7, 9, 1, 1}};
    c.caller = c.root;
    c.callee = Context::Step{{"db", "q\"uote"}, {"h", -7, 9, 1, 2}};
    c.vars = {{"USER", "a\"b"}, {"empty", ""}};
    c.settings = {{"s", "v;w]"}};
    c.passport = "PASS";
    return c;
}

// The exact text for a default Call: zero and empty fields are written too, in this order, so any
// change to the writer's layout shows here.
const char* const kEmptyText =
    "{tick=0;depth=0;"
    "root={name={component=\"\";method=\"\";};id={host=\"\";pid=0;tid=0;data_id=0;step_id=0;};};"
    "caller={name={component=\"\";method=\"\";};id={host=\"\";pid=0;tid=0;data_id=0;step_id=0;};};"
    "callee={name={component=\"\";method=\"\";};id={host=\"\";pid=0;tid=0;data_id=0;step_id=0;};};"
    "vars=[];settings=[];passport=\"\";}";

}  // namespace

TEST(CallTextTest, AnEmptyCallIsWrittenInTheLayoutAndReadsBackWithBothReaders) {
    EXPECT_EQ(CallText::write(Call()), kEmptyText);
    // Starts filled, so reading the empty text has to reset every field and clear both maps, not
    // just add to them.
    Call byStream = sample(), byPosition;
    EXPECT_TRUE(CallText::read_stream(kEmptyText, byStream));
    EXPECT_EQ(byStream, Call());
    EXPECT_TRUE(CallText::read_position(kEmptyText, byPosition));
    EXPECT_EQ(byPosition, Call());
}

TEST(CallTextTest, AFullCallRoundTripsWithQuotesDoubled) {
    const Call c = sample();
    const std::string text = CallText::write(c);
    // A quote inside a value is doubled: a"b is written as "a""b".
    EXPECT_NE(text.find("vars=[{key=\"USER\";value=\"a\"\"b\";}{key=\"empty\";value=\"\";}]"), std::string::npos)
        << text;
    Call byStream, byPosition;
    EXPECT_TRUE(CallText::read_stream(text, byStream));
    EXPECT_EQ(byStream, c);
    EXPECT_TRUE(CallText::read_position(text, byPosition));
    EXPECT_EQ(byPosition, c);
}

TEST(CallTextTest, TheStreamReaderTakesWhitespaceAndUnknownFields) {
    std::string text = CallText::write(sample());
    // Position 1 is just after the opening brace, so the unknown field comes before tick; the next
    // insertion goes just before the closing brace.
    text.insert(1, " extra=[{key=\"a\";value=\"b\";}];\n");
    // The "}" stands inside quotes, so skipping the unknown record must not take it for the end.
    text.insert(text.size() - 1, "more={x=1;inner={y=\"}\";};};  later=17;\t");
    text.replace(text.find("tick="), 5, "tick =\n");
    text += "  \n";
    Call c;
    EXPECT_TRUE(CallText::read_stream(text, c)) << text;
    EXPECT_EQ(c, sample());
}

TEST(CallTextTest, BadTextsFailAndLeaveTheTargetAlone) {
    const std::string good = CallText::write(sample());
    std::string swapped = good;  // depth before tick
    // 15 is the length of "tick=1;depth=1;", so exactly these two fields change places.
    swapped.replace(swapped.find("tick=1;depth=1;"), 15, "depth=1;tick=1;");
    std::string missing = good;
    missing.erase(missing.find("passport="), std::string("passport=\"PASS\";").size());
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"known key out of order", swapped},
        {"known key missing", missing},
        {"trailing characters", good + "x"},
        {"negative unsigned tick", "{tick=-1;" + good.substr(good.find("depth="))},
        {"empty", ""},
        {"cut short", good.substr(0, good.size() / 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Call target = sample();
        // Differs from the "PASS" in the texts, so a passport stored before the failure would
        // show.
        target.passport = "unchanged";
        const Call before = target;
        EXPECT_FALSE(CallText::read_stream(c.text, target));
        EXPECT_EQ(target, before);
    }
    Call c;
    EXPECT_FALSE(CallText::read_position(missing, c)) << "the position reader fails on a missing key too";
}

TEST(CallTextTest, DuplicateKeysKeepTheLastByStreamAndTheFirstByPosition) {
    std::string text = CallText::write(Call());
    // The two readers disagree on a repeated key, so code that reads such a text gets a value that
    // depends on the reader it uses.
    text.replace(text.find("vars=[]"), 7, "vars=[{key=\"k\";value=\"1\";}{key=\"k\";value=\"2\";}]");
    Call byStream, byPosition;
    ASSERT_TRUE(CallText::read_stream(text, byStream));
    ASSERT_TRUE(CallText::read_position(text, byPosition));
    EXPECT_EQ(byStream.vars.at("k"), "2");
    EXPECT_EQ(byPosition.vars.at("k"), "1");
}

TEST(CallTextTest, HostileTextsFailCleanly) {
    const std::string good = CallText::write(Call());
    // An unknown value has to be skipped whole, and without a depth limit 200,000 levels could use
    // up the stack of a recursive reader.
    std::string deep = "{extra=";
    for (int i = 0; i < 200000; ++i) deep += "{a=";
    std::string deepMaps = "{extra=";
    for (int i = 0; i < 200000; ++i) deepMaps += "[{";
    std::string openQuote = good;
    // 11 is the length of the empty passport field. With its closing quote gone, the string takes
    // in the final ";}" and runs to the end of the text.
    openQuote.replace(openQuote.find("passport=\"\""), 11, "passport=\"never closed");
    const std::string huge = "{tick=1;depth=1;root=" + std::string(1 << 20, '{');
    std::string hugeString = good;
    hugeString.replace(hugeString.find("passport=\"\""), 11, "passport=\"" + std::string(1 << 20, 'x'));
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"deeply nested unknown records", deep},
        {"deeply nested unknown maps", deepMaps},
        {"open quote", openQuote},
        {"1 MB of braces", huge},
        {"1 MB string without its closing quote", hugeString},
        {"unknown value without end", "{x=abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Call target;
        EXPECT_FALSE(CallText::read_stream(c.text, target));
        Call scratch;
        // Only the result is checked here; what scratch holds after the failure is not.
        EXPECT_FALSE(CallText::read_position(c.text, scratch));
    }
    std::string nestedOk = good;
    std::string value;
    // Builds records nested two levels short of kMaxSkipDepth, each "{a=" matched by a "};" below.
    // Two levels have the form {a={a=1;};}; and the last semicolon also ends the field x.
    for (int i = 0; i < CallText::kMaxSkipDepth - 2; ++i) value += "{a=";
    value += "1;";
    for (int i = 0; i < CallText::kMaxSkipDepth - 2; ++i) value += "};";
    nestedOk.insert(1, "x=" + value);
    Call target;
    EXPECT_TRUE(CallText::read_stream(nestedOk, target)) << "nesting within the limit is read";
}

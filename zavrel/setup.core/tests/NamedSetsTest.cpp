// NamedSetsTest.cpp — the named set actions over their serialized form.
#include <zavrel/setupcore/Sketto.h>

#include "NamedSets.h"
#include "SkettoTestSupport.h"

#include <gtest/gtest.h>

using namespace skettotest;

namespace {
// The add and remove actions both write their map to this property.
const std::wstring kMapOut = L"SerializedNamedSetMapProperty";
const std::wstring kUnionOut = L"UnifiedSetValuesProperty";
}  // namespace

// In the serialized form ";" separates sets, ":" ends a set's name and "," separates its values.
// Names and values both come out sorted and without repeats, so adding "2,1,2" as b to "a:x" gives
// "a:x;b:1,2".
TEST(SkettoNamedSets, AddWritesTheSortedMap) {
    struct Case {
        const wchar_t* map;
        const wchar_t* name;
        const wchar_t* contents;
        const wchar_t* expected;
    };
    // The second case shows that a set given no contents is still kept, as its name and a bare
    // colon.
    const Case cases[] = {
        {L"a:x", L"b", L"2,1,2", L"a:x;b:1,2"},
        {L"", L"b", L"", L"b:"},
        {L"z:1", L"a", L"q,,p", L"a:,p,q;z:1"},           // an empty value sorts first
        {L"b:1;a:2;b:3", L"c", L"c", L"a:2;b:3;c:c"},      // a repeated name keeps the last piece
        {L"B:1", L"a", L"Z,a", L"B:1;a:Z,a"},              // ordinal: upper case before lower case
        {L"a:1:ignored", L"b", L"x", L"a:1;b:x"},          // parts after the values are dropped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.map) << " + " << std::wstring(c.name));
        const ActionRun run = runAction(&AddNamedSetToMap,
                                  {{L"SerializedNamedSetMap", c.map}, {L"SetName", c.name}, {L"SerializedSetContents", c.contents}});
        EXPECT_EQ(run.result, 0);
        // One owner left means the action kept no reference to the context.
        EXPECT_EQ(run.useCountAfter, 1);
        EXPECT_EQ(run.context->properties[kMapOut], c.expected);
    }
}

// The new contents take the place of the old ones and are not merged: x and y are gone and z alone
// remains. This counts as success and is reported as information, not as an error.
TEST(SkettoNamedSets, AddReplacesAnExistingSetAndSaysSo) {
    const ActionRun run = runAction(&AddNamedSetToMap,
                              {{L"SerializedNamedSetMap", L"a:x,y;b:1"}, {L"SetName", L"a"}, {L"SerializedSetContents", L"z"}});
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.context->properties[kMapOut], L"a:z;b:1");
    EXPECT_TRUE(run.context->logged(Severity::Info, L"AddNamedSetToMap: set with name a already exists."));
}

// A name holding one of the three separators could not be read back from the serialized form. The
// refusal writes no property at all, not even the unchanged map.
TEST(SkettoNamedSets, AddRefusesBadNamesWithoutOutput) {
    for (const wchar_t* name : {L"", L"a:b", L"a;b", L"a,b"}) {
        SCOPED_TRACE(testing::Message() << std::wstring(name));
        std::map<std::wstring, std::wstring> arguments{{L"SerializedNamedSetMap", L"a:x"}, {L"SerializedSetContents", L"1"}};
        // For the empty name the argument is left out altogether, so a name not given is refused
        // just like an empty one.
        if (*name != 0) arguments[L"SetName"] = name;
        const ActionRun run = runAction(&AddNamedSetToMap, arguments);
        EXPECT_EQ(run.result, 1);
        EXPECT_TRUE(run.context->properties.empty());
        EXPECT_TRUE(run.context->logged(
            Severity::Error, L"AddNamedSetToMap: setName cannot be an empty string or contain any reserved delmiters."));
    }
}

// A malformed piece costs an error line but does not fail the action: the good set a:x survives, b
// is added and the result is still 0.
TEST(SkettoNamedSets, BadPiecesAreLoggedAndDropped) {
    const ActionRun run = runAction(&AddNamedSetToMap,
                              {{L"SerializedNamedSetMap", L"a:x;junk;:v"}, {L"SetName", L"b"}, {L"SerializedSetContents", L"1"}});
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.context->properties[kMapOut], L"a:x;b:1");
    EXPECT_TRUE(run.context->logged(Severity::Error, L"WStringToNamedSet: List item missing label delimiter: |junk|"));
    EXPECT_EQ(run.context->count(Severity::Error), 3);  // missing delimiter, then two empty tokens
}

// Removing a set that is not there answers 1 but still writes the map, in sorted order, so
// "b:2;a:1" comes back as "a:1;b:2". A refused name in the add action, by contrast, writes
// nothing.
TEST(SkettoNamedSets, RemoveTakesOneSetOrReportsItMissing) {
    ActionRun run = runAction(&RemoveNamedSetFromMap, {{L"SerializedNamedSetMap", L"b:2;a:1"}, {L"SetName", L"b"}});
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.context->properties[kMapOut], L"a:1");

    run = runAction(&RemoveNamedSetFromMap, {{L"SerializedNamedSetMap", L"b:2;a:1"}, {L"SetName", L"c"}});
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.context->properties[kMapOut], L"a:1;b:2");
    EXPECT_TRUE(run.context->logged(Severity::Error, L"RemoveNamedSetFromMap: Set with name c not found in NamedSetMap."));
}

// The values of all sets are merged into one sorted list in which the shared y appears once. A
// delimiter that is missing or empty falls back to a comma. One that is too long is logged as an
// error, yet the action answers 0 and joins the values with nothing between them.
TEST(SkettoNamedSets, UnionByDelimiter) {
    struct Case {
        const wchar_t* delimiter;  // null: not given
        const wchar_t* expected;
        bool error;
    };
    const Case cases[] = {{nullptr, L"x,y,z", false}, {L"", L"x,y,z", false}, {L"|", L"x|y|z", false}, {L"||", L"xyz", true}};
    for (const auto& c : cases) {
        std::map<std::wstring, std::wstring> arguments{{L"SerializedNamedSetMap", L"a:x,y;b:y,z"}};
        if (c.delimiter != nullptr) arguments[L"OutputDelimiter"] = c.delimiter;
        const ActionRun run = runAction(&GetUnifiedSetValues, arguments);
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(run.context->properties[kUnionOut], c.expected);
        // Compared with the flag in both directions, so the valid delimiters are also shown not to
        // log this line.
        EXPECT_EQ(run.context->logged(Severity::Error, L"UnifiedNamedSetMapToWString: OutputDelimiter must be exactly one character."),
                  c.error);
    }
}

TEST(SkettoNamedSets, OrdinalOrderFollowsUtf16CodeUnits) {
    // U+1F600 is a surrogate pair (0xD83D...) in UTF-16 and sorts before U+FF21.
    sketto::OrdinalLess less;
    // Where wchar_t has 32 bits, comparing the characters directly gives the opposite answer, as
    // 0x1F600 is greater than 0xFF21. The order has to come from the UTF-16 units, where 0xD83D is
    // less than 0xFF21.
    EXPECT_TRUE(less(L"\U0001F600", L"\uFF21"));
    EXPECT_FALSE(less(L"\uFF21", L"\U0001F600"));
    // A text sorts before any longer text that starts with it.
    EXPECT_TRUE(less(L"a", L"ab"));
    EXPECT_TRUE(less(L"B", L"a"));
}

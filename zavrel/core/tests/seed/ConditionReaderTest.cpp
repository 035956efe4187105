// ConditionReaderTest.cpp — reading condition trees: conditions, and/or/not operators, and
// what happens to elements that are neither.
#include "seed/SeedParserUtil.h"

#include "SeedXml.h"
#include <LogCapture.h>

#include <gtest/gtest.h>

using namespace seedtest;
using namespace InstallModel;

namespace {

// Checks how SeedParserUtil turns a condition element into a tree: a condition holds attributes
// and at most one operator, and an operator holds further conditions or operators as operands.
// Since operands share a base type, the tests tell the kinds apart by dynamic casts. Unknown or
// surplus elements are logged and dropped while the rest of the tree is kept, whereas a 'not'
// without any operand is refused and a wrong root name trips an assertion.
std::shared_ptr<ICondition> asCondition(const std::shared_ptr<IConditionOperatable>& operand) {
    return std::dynamic_pointer_cast<ICondition>(operand);
}

}  // namespace

TEST(SeedConditionReaderTest, ConditionWithOrOfTwoConditions) {
    // The odd attribute values are deliberate: the reader stores them as written and does not
    // interpret them as booleans. The text and the comment between the operands must not be
    // counted as operands.
    SeedXml seed(R"(
        <condition property="a" value="1" casesensitive="false" trim="yes" isset="x" istrue="y" isfalse="">
          <or>
            <condition property="b" value="2"/>
            text between operands
            <!-- comment -->
            <condition property="c" value="3"/>
          </or>
        </condition>)");
    auto condition = SeedParserUtil::getCondition(seed.root());
    EXPECT_EQ(condition->GetType(), SeedElementType::Condition);
    EXPECT_EQ(textOf(condition->getProperty()), L"a");
    EXPECT_EQ(textOf(condition->getValue()), L"1");
    EXPECT_EQ(textOf(condition->getCaseSensitive()), L"false");
    EXPECT_EQ(textOf(condition->getTrim()), L"yes");
    EXPECT_EQ(textOf(condition->getIsSet()), L"x");
    EXPECT_EQ(textOf(condition->getIsTrue()), L"y");
    // An empty attribute is kept as an empty text, which differs from an absent one; the next test
    // expects null for a missing property.
    EXPECT_EQ(textOf(condition->getIsFalse()), L"");

    auto orOperator = std::dynamic_pointer_cast<IOrConditionOperator>(condition->getConditionOperator());
    ASSERT_NE(orOperator, nullptr);
    auto operands = orOperator->getConditionOperatables();
    ASSERT_EQ(operands->size(), 2u);
    EXPECT_EQ(textOf(asCondition(operands->at(0))->getProperty()), L"b");
    EXPECT_EQ(textOf(asCondition(operands->at(1))->getValue()), L"3");
}

TEST(SeedConditionReaderTest, OperatorsNestAndKeepTheirKinds) {
    // The outer 'and' has two operands of different kinds, a 'not' and another 'and', so casting
    // each result proves both the nesting and the order.
    SeedXml seed(R"(<condition><and><not><condition property="x"/></not><and/></and></condition>)");
    auto condition = SeedParserUtil::getCondition(seed.root());
    EXPECT_EQ(condition->getProperty(), nullptr);
    auto andOperator = std::dynamic_pointer_cast<IAndConditionOperator>(condition->getConditionOperator());
    ASSERT_NE(andOperator, nullptr);
    auto operands = andOperator->getConditionOperatables();
    ASSERT_EQ(operands->size(), 2u);
    auto notOperator = std::dynamic_pointer_cast<INotConditionOperator>(operands->at(0));
    ASSERT_NE(notOperator, nullptr);
    EXPECT_EQ(textOf(asCondition(notOperator->getConditionOperatable())->getProperty()), L"x");
    auto emptyAnd = std::dynamic_pointer_cast<IAndConditionOperator>(operands->at(1));
    ASSERT_NE(emptyAnd, nullptr);
    // An 'and' without operands is accepted and yields an empty list, unlike a 'not' without one,
    // which is refused further down.
    EXPECT_TRUE(emptyAnd->getConditionOperatables()->empty());
}

TEST(SeedConditionReaderTest, UnrecognisedElementsAreLoggedAndDropped) {
    struct Case {
        const char* name;
        const char* xml;
        std::vector<std::string> errors;
    };
    // The error lists are compared whole and in order. An unknown operand is first tried as an
    // operator, then rejected as an operand, and then dropped by the list reader, which gives
    // three lines for xor under 'and'. Under 'not' there is no list, so the third line is missing.
    // Surplus children give one line, since the second child is never read.
    const Case cases[] = {
        {"condition inside condition",
         R"(<condition property="a"><condition property="b"/></condition>)",
         {"getConditionOperator: Unexpected element: condition"}},
        {"two operators under a condition",
         R"(<condition><and/><or/></condition>)",
         {"GetSingleChildElement(): condition element unexpectedly has >1 child element."}},
        {"unknown operand under an operator",
         R"(<condition><and><xor/><condition property="k"/></and></condition>)",
         {"getConditionOperator: Unexpected element: xor", "getConditionOperatable: Unexpected element: xor",
          "getConditionOperatables: Unexpected element: xor"}},
        {"unknown operand under not",
         R"(<condition><not><xor/></not></condition>)",
         {"getConditionOperator: Unexpected element: xor", "getConditionOperatable: Unexpected element: xor"}},
        {"two operands under not",
         R"(<condition><not><condition property="first"/><condition property="second"/></not></condition>)",
         {"GetSingleChildElement(): not element unexpectedly has >1 child element."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each row keeps the errors of one row out of the next comparison.
        testsupport::LogCapture log;
        SeedXml seed(c.xml);
        auto condition = SeedParserUtil::getCondition(seed.root());
        EXPECT_EQ(log.errors(), c.errors);
    }

    // What survives of the trees above.
    SeedXml nested(R"(<condition property="a"><condition property="b"/></condition>)");
    auto outer = SeedParserUtil::getCondition(nested.root());
    EXPECT_EQ(textOf(outer->getProperty()), L"a");
    // The inner condition is not an operator, so it is dropped and leaves the outer one without an
    // operator instead of being merged into it.
    EXPECT_EQ(outer->getConditionOperator(), nullptr);

    SeedXml two(R"(<condition><and/><or/></condition>)");
    // With two operators the first in document order is kept, here the 'and'.
    EXPECT_NE(std::dynamic_pointer_cast<IAndConditionOperator>(SeedParserUtil::getCondition(two.root())->getConditionOperator()),
              nullptr);

    SeedXml unknown(R"(<condition><and><xor/><condition property="k"/></and></condition>)");
    auto andOperator =
        std::dynamic_pointer_cast<IAndConditionOperator>(SeedParserUtil::getCondition(unknown.root())->getConditionOperator());
    // Dropping xor must not end the list: the condition on k after it is still read, so one
    // operand remains.
    ASSERT_EQ(andOperator->getConditionOperatables()->size(), 1u);

    SeedXml badNot(R"(<condition><not><xor/></not></condition>)");
    auto notOperator =
        std::dynamic_pointer_cast<INotConditionOperator>(SeedParserUtil::getCondition(badNot.root())->getConditionOperator());
    ASSERT_NE(notOperator, nullptr);
    // The 'not' survives with a null operand. Code that walks the tree must allow for this,
    // because the refusal of a 'not' covers the case of no child element at all, not that of an
    // unrecognised child.
    EXPECT_EQ(notOperator->getConditionOperatable(), nullptr);

    SeedXml twoUnderNot(R"(<condition><not><condition property="first"/><condition property="second"/></not></condition>)");
    auto firstKept = std::dynamic_pointer_cast<INotConditionOperator>(
        SeedParserUtil::getCondition(twoUnderNot.root())->getConditionOperator());
    // As with two operators, the first operand is the one that stays.
    EXPECT_EQ(textOf(asCondition(firstKept->getConditionOperatable())->getProperty()), L"first");
}

TEST(SeedConditionReaderTest, OperatorReaderReturnsNullForOtherNames) {
    testsupport::LogCapture log;
    SeedXml seed(R"(<nand/>)");
    // Called directly, the operator reader logs one line; the further lines in the table above
    // come from the operand readers around it.
    EXPECT_EQ(SeedParserUtil::getConditionOperator(seed.root()), nullptr);
    EXPECT_EQ(log.errors(), std::vector<std::string>{"getConditionOperator: Unexpected element: nand"});
}

TEST(SeedConditionReaderTest, NotWithoutOperandIsRefused) {
    // With no child there is nothing to drop or repair, so the whole condition is refused.
    SeedXml emptyNot(R"(<condition><not/></condition>)");
    EXPECT_SEED_REFUSED(SeedParserUtil::getCondition(emptyNot.root()), "a 'not' condition operator has no operand");
}

TEST(SeedConditionReaderDeathTest, WrongElementNameIsAFaultOfTheCaller) {
    // The capital C alone makes the name wrong, so the comparison is case-sensitive.
    SeedXml wrongName(R"(<Condition property="a"/>)");
    EXPECT_SEED_DEATH(SeedParserUtil::getCondition(wrongName.root()),
                 literal("Assert(0 == strcmp(conditionElement->name(), SeedParserStrings::condition))"));
}

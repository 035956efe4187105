// PrerequisiteReaderTest.cpp — reading declared and referenced prerequisites.
#include "seed/SeedParserUtil.h"

#include "SeedXml.h"
#include <LogCapture.h>

#include <gtest/gtest.h>

using namespace seedtest;
using namespace InstallModel;

namespace {

// Parses the text and gives its root element to the reader, with testDU() as the source unit. The
// parsed document is a local and is gone on return, so the tests look at a result that must stand
// without it. Nothing is caught here, so a refusal reaches the calling test.
std::shared_ptr<IPrerequisite> readPrerequisite(const std::string& xml) {
    SeedXml seed(xml);
    return SeedParserUtil::getPrerequisite(seed.root(), testDU());
}

}  // namespace

TEST(SeedPrerequisiteReaderTest, DeclaredPrerequisiteWithChildrenAndCondition) {
    // The capture has to start before the read, or the empty error list checked at the end would
    // prove nothing about it.
    testsupport::LogCapture log;
    auto prerequisite = readPrerequisite(R"(
        <prerequisite id="DiskSpace" type="WARN" description="#disk#">
          <action id="CheckDisk"/>
          <!-- a comment -->
          <property id="Needed" value="100"/>
          <condition property="DiskOk" istrue="1"/>
        </prerequisite>)");
    EXPECT_EQ(prerequisite->GetType(), SeedElementType::Prerequisite);
    EXPECT_EQ(textOf(prerequisite->getId()), L"DiskSpace");
    EXPECT_EQ(prerequisite->getRef(), nullptr);
    // The seed says "WARN"; the reader hands the type back in lower case.
    EXPECT_EQ(textOf(prerequisite->getPrerequisiteType()), L"warn");
    EXPECT_EQ(prerequisite->getReason(), nullptr);
    EXPECT_EQ(textOf(prerequisite->getDescription()), L"#disk#");
    const auto children = prerequisite->getChildElements();
    // Of the four nodes under the prerequisite only the action and the property count as children,
    // in document order. The XML comment is skipped and the condition is kept apart, behind
    // getCondition().
    ASSERT_EQ(children->size(), 2u);
    EXPECT_EQ(children->at(0)->GetType(), SeedElementType::ActionRef);
    EXPECT_EQ(children->at(1)->GetType(), SeedElementType::PropertyElement);
    // Compares the units by value: the source DU given to the reader is passed on to the children.
    EXPECT_EQ(*children->at(0)->getSourceDU(), *testDU());
    ASSERT_NE(prerequisite->getCondition(), nullptr);
    EXPECT_EQ(textOf(prerequisite->getCondition()->getProperty()), L"DiskOk");
    EXPECT_TRUE(log.errors().empty());
}

TEST(SeedPrerequisiteReaderTest, ReferenceHasNoChildrenNoConditionNoType) {
    auto prerequisite = readPrerequisite(R"(<prerequisite ref="DiskSpace"/>)");
    EXPECT_EQ(textOf(prerequisite->getRef()), L"DiskSpace");
    EXPECT_EQ(prerequisite->getId(), nullptr);
    EXPECT_EQ(prerequisite->getPrerequisiteType(), nullptr);
    // A reference still has a child list, an empty one, so callers can loop over it without a null
    // check.
    ASSERT_NE(prerequisite->getChildElements(), nullptr);
    EXPECT_TRUE(prerequisite->getChildElements()->empty());
    EXPECT_EQ(prerequisite->getCondition(), nullptr);
}

// These faults are only logged: the read goes on and still yields a prerequisite.
TEST(SeedPrerequisiteReaderTest, RepairableFaultsAreLogged) {
    testsupport::LogCapture log;
    auto prerequisite = readPrerequisite(R"(
        <prerequisite id="p" type="Error">
          <check/>
          <condition property="x"/>
        </prerequisite>)");
    EXPECT_EQ(textOf(prerequisite->getPrerequisiteType()), L"error");
    EXPECT_TRUE(prerequisite->getChildElements()->empty());
    // The whole list is compared, so it also fixes the order, attributes before children, and
    // shows that neither the capital in "Error" nor the condition without a value is reported.
    EXPECT_EQ(log.errors(), (std::vector<std::string>{
                                "If prerequisite id is set, reason or description must also be set.",
                                "getPrerequisite: Unexpected element: check"}));
}

TEST(SeedPrerequisiteReaderTest, BreachesAreRefused) {
    // The cases with an id carry a reason as well, because a missing one is logged, not refused;
    // each seed thus holds just the breach it is named for.
    const BreachCase cases[] = {
        {"two conditions", R"(<prerequisite id="p" reason="r"><condition/><condition/></prerequisite>)",
         "a prerequisite has more than one 'condition' element"},
        {"unknown type", R"(<prerequisite id="p" reason="r" type="fatal"><condition/></prerequisite>)",
         "prerequisite type must be warn or error, not: fatal"},
        {"id and ref", R"(<prerequisite id="p" ref="q" reason="r"><condition/></prerequisite>)",
         "a prerequisite has both an 'id' and a 'ref' attribute"},
        {"reference with a child", R"(<prerequisite ref="q"><property id="a" value="b"/></prerequisite>)",
         "a prerequisite reference may have no children and no condition"},
        {"reference with a condition", R"(<prerequisite ref="q"><condition/></prerequisite>)", "a prerequisite reference may have no children and no condition"},
        {"neither id nor ref", R"(<prerequisite reason="r"/>)", "a prerequisite has neither an 'id' nor a 'ref' attribute"},
        {"id without condition", R"(<prerequisite id="p" reason="r"/>)",
         "the prerequisite p has no 'condition' element"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_SEED_REFUSED(
            readPrerequisite(c.xml),
            c.expected);
    }
}

// A wrong element name stops the process through an assertion instead of throwing, since picking
// the element is the caller's job and not a property of the seed.
TEST(SeedPrerequisiteReaderDeathTest, WrongElementIsAFaultOfTheCaller) {
    EXPECT_SEED_DEATH(readPrerequisite(R"(<prerequisites id="p"/>)"),
                      literal("Assert(0 == strcmp(prerequisiteElement->name(), SeedParserStrings::prerequisite))"));
}

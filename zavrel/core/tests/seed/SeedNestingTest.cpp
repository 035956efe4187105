// SeedNestingTest.cpp — the recursive readers stop a seed nested deeper than any real seed
// with a report, instead of exhausting the stack.
#include "seed/DUSeedReaders.h"
#include "seed/ProductSeedReaders.h"
#include "seed/SeedParserUtil.h"

#include "SeedXml.h"

#include <gtest/gtest.h>

using namespace seedtest;

namespace {

// Builds seeds whose elements nest to a chosen depth and feeds them to the condition, feature,
// product sequence and action sequence readers. The first test goes exactly to kLimit and expects
// a model, the second goes one level further and expects a refusal. The readers' own limit is
// thereby pinned from both sides: if it were lower, the first test would fail, and if it were
// higher, the second would.
constexpr int kLimit = 256;

/// `levels` nested `element` elements inside `open`/`close`, with `leaf` innermost.
std::string nested(const std::string& open, const std::string& element, int levels, const std::string& leaf,
                   const std::string& close) {
    std::string xml = open;
    for (int i = 0; i < levels; ++i) xml += "<" + element + ">";
    xml += leaf;
    for (int i = 0; i < levels; ++i) xml += "</" + element + ">";
    return xml + close;
}

std::string nestedConditions(int levels) {
    // The outer condition and the leaf come on top of `levels`, which counts the "not" elements
    // alone.
    return nested("<condition>", "not", levels, "<condition property=\"x\"/>", "</condition>");
}
// There is no wrapper here, so the root element is itself the first level.
std::string nestedSequences(int levels) { return nested("", "productSequence", levels, "", ""); }
/// `levels` nested action sequences (`element` with its identifying attribute) in "install".
std::string nestedActionSequences(const std::string& element, const std::string& attribute, int levels) {
    std::string xml = "<install>";
    for (int i = 0; i < levels; ++i) xml += "<" + element + " " + attribute + ">";
    xml += "<action id=\"a\"/>";
    for (int i = 0; i < levels; ++i) xml += "</" + element + ">";
    return xml + "</install>";
}

struct ActionSequenceForm {
    const char* element;
    const char* attribute;
};
constexpr ActionSequenceForm kActionSequenceForms[] = {{"actionSequence", "ref=\"s\""},
                                                       {"actionSequenceDeclaration", "id=\"s\""}};

}  // namespace

TEST(SeedNestingTest, DeepButSaneSeedsAreRead) {
    {
        SeedXml seed(nestedConditions(kLimit));
        EXPECT_NE(SeedParserUtil::getCondition(seed.root())->getConditionOperator(), nullptr);
    }
    {
        SeedXml seed(nested("", "feature", kLimit, "", ""));
        // The root is level 1 and its single child level 2, with the other 254 features below that
        // child.
        EXPECT_EQ(SeedParserUtil::GetFeature(seed.root(), L"32", testDU())->getChildFeatures()->size(), 1u);
    }
    {
        SeedXml seed(nestedSequences(kLimit));
        EXPECT_EQ(GetProductSequence(seed.root())->getChildElements()->size(), 1u);
    }
    // Both forms go through the same reader, so each has to reach the limit on its own.
    for (const auto& form : kActionSequenceForms) {
        SCOPED_TRACE(form.element);
        SeedXml seed(nestedActionSequences(form.element, form.attribute, kLimit));
        EXPECT_EQ(GetSeedElementList(seed.root(), testDU())->size(), 1u);
    }
}

TEST(SeedNestingTest, DeeperSeedsAreRefusedWithAReport) {
    // The refusal is matched by substring, so the depth printed before these words is not checked,
    // while the appended element name shows where reading stopped.
    const std::string message = "levels deep at element: ";
    {
        SeedXml seed(nestedConditions(kLimit + 1));
        EXPECT_SEED_REFUSED(SeedParserUtil::getCondition(seed.root()), message + "not");
    }
    {
        SeedXml seed(nested("", "feature", kLimit + 1, "", ""));
        EXPECT_SEED_REFUSED(SeedParserUtil::GetFeature(seed.root(), L"32", testDU()), message + "feature");
    }
    {
        SeedXml seed(nestedSequences(kLimit + 1));
        EXPECT_SEED_REFUSED(GetProductSequence(seed.root()), message + "productSequence");
    }
    for (const auto& form : kActionSequenceForms) {
        SeedXml seed(nestedActionSequences(form.element, form.attribute, kLimit + 1));
        EXPECT_SEED_REFUSED(GetSeedElementList(seed.root(), testDU()), message + form.element);
    }
}

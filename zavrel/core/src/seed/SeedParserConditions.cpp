// SeedParserConditions.cpp — readers of condition trees: "condition" elements and the "and",
// "or" and "not" operators between them. Conditions nest only through operators.
#include "seed/SeedParserUtil.h"

#include "SeedReaderSupport.h"

#include "model/impl/Condition.h"
#include "seed/SeedParserStrings.h"
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/XmlHelpers.h>

using namespace seedreader;
using InstallModel::SeedText;

// Builds a tree of condition objects from XML by mutual recursion. A condition hands its single
// child to the operator reader, which reads its operands through getConditionOperatable, and that
// leads back to a condition or to another operator. For example, a condition holding an "and" of a
// condition and a "not" becomes a Condition whose operator has two operands. Nothing is evaluated
// here: attribute texts are stored as read, and an absent one stays null. Unknown elements are
// reported and give null, while a "not" without an operand refuses the seed.
std::shared_ptr<InstallModel::ICondition> SeedParserUtil::getCondition(XmlNode* conditionElement) {
    INSTALL_ASSERT(conditionElement);
    INSTALL_ASSERT(0 == strcmp(conditionElement->name(), SeedParserStrings::condition));
    SeedText property = attributeText(conditionElement, SeedParserStrings::property);
    SeedText value = attributeText(conditionElement, SeedParserStrings::value);
    SeedText caseSensitive = attributeText(conditionElement, SeedParserStrings::casesensitive);
    SeedText trim = attributeText(conditionElement, SeedParserStrings::trim);
    SeedText isSet = attributeText(conditionElement, SeedParserStrings::isset);
    SeedText isTrue = attributeText(conditionElement, SeedParserStrings::istrue);
    SeedText isFalse = attributeText(conditionElement, SeedParserStrings::isfalse);

    std::shared_ptr<InstallModel::IConditionOperator> conditionOperator;
    // The child goes to the operator reader and not to getConditionOperatable, so a condition
    // placed directly inside another is reported as unexpected and conditionOperator stays null,
    // just as when there is no child.
    if (XmlNode* operatorElement = GetSingleChildElement(conditionElement, "")) {
        conditionOperator = getConditionOperator(operatorElement);
    }
    return makeSeedObject<InstallModel::Condition>(
        InstallModel::Condition::Fields{.property = std::move(property),
                                        .value = std::move(value),
                                        .caseSensitive = std::move(caseSensitive),
                                        .trim = std::move(trim),
                                        .isSet = std::move(isSet),
                                        .isTrue = std::move(isTrue),
                                        .isFalse = std::move(isFalse),
                                        .conditionOperator = std::move(conditionOperator)});
}

std::shared_ptr<InstallModel::IConditionOperator> SeedParserUtil::getConditionOperator(
    XmlNode* conditionOperatorElement) {
    INSTALL_ASSERT(conditionOperatorElement);
    // Each turn of the recursion passes through this method, since a condition reaches a deeper
    // one only by way of an operator. One guard here, held until the operands are read, therefore
    // covers the whole tree.
    const NestingGuard nesting(conditionOperatorElement);
    if (nameIs(conditionOperatorElement, SeedParserStrings::andElement)) {
        return makeSeedObject<InstallModel::AndConditionOperator>(getConditionOperatables(conditionOperatorElement));
    }
    if (nameIs(conditionOperatorElement, SeedParserStrings::orElement)) {
        return makeSeedObject<InstallModel::OrConditionOperator>(getConditionOperatables(conditionOperatorElement));
    }
    if (nameIs(conditionOperatorElement, SeedParserStrings::notElement)) {
        XmlNode* operand = GetSingleChildElement(conditionOperatorElement, "");
        SEED_REQUIRE(operand, conditionOperatorElement, L"a 'not' condition operator has no operand");
        return makeSeedObject<InstallModel::NotConditionOperator>(getConditionOperatable(operand));
    }
    reportUnrecognized("getConditionOperator: Unexpected element: " + elementName(conditionOperatorElement));
    return nullptr;
}

std::shared_ptr<InstallModel::IConditionOperatable> SeedParserUtil::getConditionOperatable(
    XmlNode* conditionOperatableElement) {
    INSTALL_ASSERT(conditionOperatableElement);
    INSTALL_ASSERT(conditionOperatableElement->type () == rapidxml::node_element);
    if (nameIs(conditionOperatableElement, SeedParserStrings::condition)) {
        return getCondition(conditionOperatableElement);
    }
    // Whatever is not a condition is tried as an operator; null means it was neither.
    std::shared_ptr<InstallModel::IConditionOperatable> conditionOperator =
        getConditionOperator(conditionOperatableElement);
    if (!conditionOperator) {
        reportUnrecognized("getConditionOperatable: Unexpected element: " + elementName(conditionOperatableElement));
    }
    return conditionOperator;
}

std::shared_ptr<InstallModel::ConditionOperatableList> SeedParserUtil::getConditionOperatables(
    XmlNode* parentElement) {
    INSTALL_ASSERT(parentElement);
    auto operands = makeSeedObject<InstallModel::ConditionOperatableList>();
    // An upper bound: unknown children are counted too but get no entry.
    operands->reserve(countChildElements(parentElement));
    forEachChildElement(parentElement, [&](XmlNode* child) {
        if (auto operand = getConditionOperatable(child)) {
            operands->push_back(std::move(operand));
        } else {
            // The operand is left out and the remaining ones are still read. One unknown child of
            // an "and" is reported three times on the way up: by getConditionOperator, by
            // getConditionOperatable and here.
            reportUnrecognized("getConditionOperatables: Unexpected element: " + elementName(child));
        }
    });
    return operands;
}

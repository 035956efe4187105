// SeedElementsTest.cpp — seed elements: kinds, downcasts, own copies of containers, operator
// lists, prerequisites, and the constructor checks as death tests.
#include <zavrel/core/model/impl/ActionDeclaration.h>
#include <zavrel/core/model/impl/ActionRef.h>
#include <zavrel/core/model/impl/Condition.h>
#include <zavrel/core/model/impl/DialogDeclaration.h>
#include <zavrel/core/model/impl/OutputData.h>
#include <zavrel/core/model/impl/Prerequisite.h>
#include <zavrel/core/model/impl/PropertyDeclaration.h>
#include <zavrel/core/model/impl/PropertyElement.h>
#include <zavrel/core/properties/PropertyUtil.h>

#include "ModelTestSupport.h"

#include <LogCapture.h>

#include <gtest/gtest.h>

#include <functional>

using namespace InstallModel;
using modeltest::AssertFailure;
using modeltest::SourceDU;
using modeltest::Text;

namespace {

std::shared_ptr<ICondition> MakeCondition(const wchar_t* property) {
    return std::make_shared<Condition>(Text(property), Text(L"1"), nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr);
}

std::shared_ptr<ActionDeclaration> MakeDeclaration(const std::shared_ptr<ParamDataList>& params,
                                                   const std::shared_ptr<OutputDataList>& outputs) {
    return std::make_shared<ActionDeclaration>(SourceDU(), Text(L"doIt"), nullptr, Text(L"Sketto.dll"),
                                               Text(L"sharedlib"), Text(L"C:\\pkg\\du\\"), Text(L"Run"), nullptr,
                                               nullptr, Text(L"main"), nullptr, params, outputs);
}

std::shared_ptr<LayoutMap> OneLayout() {
    auto layouts = std::make_shared<LayoutMap>();
    (*layouts)[L"main"] = std::make_shared<LayoutData>(Text(L"Create"), Text(L"Pages.dll"), Text(L"main"));
    return layouts;
}

// Each element interface fixes the kind its elements report; consumers switch on it and cast
// from the common base to the interface the kind names.
TEST(SeedElements, EveryKindReportsItsCodeAndCastsFromTheBase) {
    auto operand = std::make_shared<ConditionOperatableList>(1, MakeCondition(L"a"));
    struct Case {
        const char* name;
        std::shared_ptr<ISeedElement> element;
        int code;
        std::function<bool(const std::shared_ptr<ISeedElement>&)> castsToItsInterface;
    };
    const Case cases[] = {
        {"action ref",
         std::make_shared<ActionRef>(SourceDU(), Text(L"doIt"), nullptr, std::make_shared<ArgDataList>(), nullptr), 0,
         [](auto& e) { return std::dynamic_pointer_cast<IActionRef>(e) != nullptr; }},
        {"property element", std::make_shared<PropertyElement>(SourceDU(), Text(L"a"), Text(L"")), 1,
         [](auto& e) { return std::dynamic_pointer_cast<IPropertyElement>(e) != nullptr; }},
        {"action declaration", MakeDeclaration(std::make_shared<ParamDataList>(), nullptr), 8,
         [](auto& e) { return std::dynamic_pointer_cast<IActionDeclaration>(e) != nullptr; }},
        {"dialog declaration",
         std::make_shared<DialogDeclaration>(SourceDU(), Text(L"page"), false, nullptr, nullptr, nullptr, OneLayout()),
         10, [](auto& e) { return std::dynamic_pointer_cast<IDialogDeclaration>(e) != nullptr; }},
        {"prerequisite",
         std::make_shared<Prerequisite>(Text(L"p"), nullptr, nullptr, Text(L"why"), nullptr, nullptr,
                                        MakeCondition(L"a")),
         12, [](auto& e) { return std::dynamic_pointer_cast<IPrerequisite>(e) != nullptr; }},
        {"condition", MakeCondition(L"a"), 14,
         [](auto& e) { return std::dynamic_pointer_cast<ICondition>(e) != nullptr; }},
        {"and operator", std::make_shared<AndConditionOperator>(operand), 15,
         [](auto& e) { return std::dynamic_pointer_cast<IAndConditionOperator>(e) != nullptr; }},
        {"or operator", std::make_shared<OrConditionOperator>(operand), 15,
         [](auto& e) { return std::dynamic_pointer_cast<IOrConditionOperator>(e) != nullptr; }},
        {"not operator", std::make_shared<NotConditionOperator>(MakeCondition(L"a")), 15,
         [](auto& e) { return std::dynamic_pointer_cast<INotConditionOperator>(e) != nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(static_cast<int>(c.element->GetType()), c.code);
        EXPECT_TRUE(c.castsToItsInterface(c.element));
        // A condition tree element casts from the operand base as well.
        if (c.code == 14 || c.code == 15) {
            auto operatable = std::dynamic_pointer_cast<IConditionOperatable>(c.element);
            ASSERT_NE(operatable, nullptr);
            EXPECT_EQ(static_cast<int>(operatable->GetType()), c.code);
        }
        // A DU element knows the DU whose seed holds it; all share the one id object.
        if (auto duElement = std::dynamic_pointer_cast<IDUSeedElement>(c.element)) {
            EXPECT_EQ(duElement->getSourceDU(), SourceDU());
        }
    }
}

TEST(SeedElements, OperatorsReportTheirTypeAndHandOutFreshOperandLists) {
    auto first = MakeCondition(L"b");
    auto second = MakeCondition(L"c");
    auto operands = std::make_shared<ConditionOperatableList>(ConditionOperatableList{first, second});
    AndConditionOperator andOperator(operands);
    OrConditionOperator orOperator(operands);
    NotConditionOperator notOperator(first);
    EXPECT_EQ(andOperator.getOperatorType(), ConditionOperatorType::And);
    EXPECT_EQ(orOperator.getOperatorType(), ConditionOperatorType::Or);
    EXPECT_EQ(notOperator.getOperatorType(), ConditionOperatorType::Not);
    EXPECT_EQ(notOperator.getConditionOperatable(), first);

    auto one = andOperator.getConditionOperatables();
    auto two = andOperator.getConditionOperatables();
    ASSERT_NE(one, two);
    EXPECT_EQ(*one, *two);
    one->clear();  // editing a handed-out list leaves the operator unchanged
    EXPECT_EQ(*andOperator.getConditionOperatables(), (ConditionOperatableList{first, second}));
    auto fromOr = orOperator.getConditionOperatables();
    EXPECT_EQ(*fromOr, (ConditionOperatableList{first, second}));
    EXPECT_NE(fromOr, orOperator.getConditionOperatables());

    // An operator read without operands hands out empty lists, never null.
    AndConditionOperator empty(nullptr);
    ASSERT_NE(empty.getConditionOperatables(), nullptr);
    EXPECT_TRUE(empty.getConditionOperatables()->empty());
}

TEST(SeedElements, ElementsKeepTheirOwnCopiesOfTheContainersTheyAreGiven) {
    auto params = std::make_shared<ParamDataList>(1, std::make_shared<ParamData>(Text(L"path"), nullptr));
    auto outputs = std::make_shared<OutputDataList>(1, std::make_shared<OutputData>(Text(L"r"), Text(L"r")));
    auto declaration = MakeDeclaration(params, outputs);
    auto args = std::make_shared<ArgDataList>(1, std::make_shared<ArgData>(Text(L"path"), Text(L"")));
    ActionRef ref(SourceDU(), Text(L"doIt"), nullptr, args, outputs);
    auto reads = std::make_shared<ReadPropertyMap>(ReadPropertyMap{{L"InstallDir", nullptr}});
    auto writes = std::make_shared<WritePropertyMap>();
    (*writes)[L"Port"] = std::make_shared<WritePropertyData>(Text(L"4520"), true);
    auto validators = std::make_shared<ValidatorDataList>(
        1, std::make_shared<ValidatorData>(Text(L"CheckPort"), Text(L"Graxen.dll"), Text(L"Port"), Text(L""),
                                           Text(L"error"), Text(L"port.bad")));
    auto layouts = OneLayout();
    DialogDeclaration dialog(SourceDU(), Text(L"page"), true, reads, writes, validators, layouts);

    params->clear();
    outputs->clear();
    args->clear();
    reads->clear();
    writes->clear();
    validators->clear();
    layouts->clear();

    EXPECT_EQ(declaration->getParams()->size(), 1u);
    EXPECT_EQ(declaration->getOutputs()->size(), 1u);
    EXPECT_EQ(ref.getArgs()->size(), 1u);
    EXPECT_EQ(ref.getOutputs()->size(), 1u);
    EXPECT_EQ(dialog.getReadProperties()->count(L"InstallDir"), 1u);
    EXPECT_EQ(dialog.getReadProperties()->at(L"InstallDir"), nullptr);  // present, without value
    EXPECT_TRUE(dialog.getWriteProperties()->at(L"Port")->isOptional());
    EXPECT_EQ(*dialog.getValidators()->at(0)->getCheckingProperty(), L"Port");
    EXPECT_EQ(*dialog.getLayouts()->at(L"main")->getFunction(), L"Create");
    EXPECT_TRUE(dialog.getAllReadProperties());
}

TEST(SeedElements, OutputListsTellNoneFromAnUnnamedOutput) {
    EXPECT_EQ(MakeDeclaration(std::make_shared<ParamDataList>(), nullptr)->getOutputs(), nullptr);
    auto unnamed = MakeDeclaration(std::make_shared<ParamDataList>(), std::make_shared<OutputDataList>());
    ASSERT_NE(unnamed->getOutputs(), nullptr);
    EXPECT_TRUE(unnamed->getOutputs()->empty());

    ActionRef ref(SourceDU(), Text(L"doIt"), nullptr, std::make_shared<ArgDataList>(), nullptr);
    EXPECT_EQ(ref.getOutputs(), nullptr);
    EXPECT_TRUE(ref.getArgs()->empty());
}

TEST(SeedElements, AbsentTextsStayNullAndEmptyTextsStayPresent) {
    PropertyDeclaration declaration(Text(L"InstallDir"), Text(L""), nullptr, nullptr, Text(L"#dir#"), nullptr);
    ASSERT_NE(declaration.getHidden(), nullptr);
    EXPECT_TRUE(declaration.getHidden()->empty());
    EXPECT_EQ(declaration.getIsMutable(), nullptr);
    EXPECT_EQ(declaration.getDefaultValue(), nullptr);

    const auto property = Text(L"p");
    Condition condition(property, nullptr, Text(L""), nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(condition.getProperty(), property);  // the same shared text, not a copy
    EXPECT_EQ(condition.getValue(), nullptr);
    EXPECT_EQ(*condition.getCaseSensitive(), L"");
    EXPECT_EQ(condition.getConditionOperator(), nullptr);
}

// The declaration keeps its flags as written; the property model reads them.
TEST(SeedElements, DeclarationFlagsAreInterpretedByThePropertyModel) {
    struct Case {
        const char* name;
        SeedText hidden;
        bool notHidden;
    };
    const Case cases[] = {
        {"absent", nullptr, true}, {"blank", Text(L"  "), true}, {"yes", Text(L"yes"), false},
        {"Yes", Text(L"Yes"), false}, {"no", Text(L"no"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto declaration = std::make_shared<PropertyDeclaration>(Text(L"Password"), c.hidden, nullptr, nullptr,
                                                                 nullptr, nullptr);
        EXPECT_EQ(declaration->getHidden(), c.hidden);
        EXPECT_EQ(PropertyUtil::IsNotHidden(std::shared_ptr<IPropertyDeclaration>(declaration)), c.notHidden);
    }
}

TEST(SeedElements, PrerequisitesKeepChildrenInOrderAndAReferenceHasAnEmptyList) {
    auto action = std::make_shared<ActionRef>(SourceDU(), Text(L"check"), nullptr, std::make_shared<ArgDataList>(),
                                              nullptr);
    auto setting = std::make_shared<PropertyElement>(SourceDU(), Text(L"x"), Text(L"1"));
    auto condition = MakeCondition(L"x");
    Prerequisite declared(Text(L"diskSpace"), nullptr, Text(L"warn"), nullptr, Text(L"Needs space"),
                          std::make_shared<DUSeedElementList>(DUSeedElementList{action, setting}), condition);
    EXPECT_EQ(*declared.getChildElements(), (DUSeedElementList{action, setting}));
    EXPECT_EQ(declared.getCondition(), condition);

    for (auto children : {std::shared_ptr<DUSeedElementList>(), std::make_shared<DUSeedElementList>()}) {
        Prerequisite reference(nullptr, Text(L"diskSpace"), nullptr, nullptr, nullptr, children, nullptr);
        ASSERT_NE(reference.getChildElements(), nullptr);
        EXPECT_TRUE(reference.getChildElements()->empty());
        EXPECT_EQ(reference.getCondition(), nullptr);
        EXPECT_EQ(*reference.getRef(), L"diskSpace");
    }
}

// Every constructor check ends the run with the checked expression in the fatal log line.
TEST(SeedElementsDeathTest, ConstructorChecksNameTheirExpression) {
    const SeedText t = Text(L"x");
    const auto noArgs = std::make_shared<ArgDataList>();
    const auto noParams = std::make_shared<ParamDataList>();
    const auto children = std::make_shared<DUSeedElementList>(
        1, std::make_shared<PropertyElement>(SourceDU(), Text(L"a"), Text(L"b")));
    struct Case {
        const char* expression;
        std::function<void()> build;
    };
    const Case cases[] = {
        {"sourceDU.get() != NULL", [&] { PropertyElement(nullptr, t, t); }},
        {"id.get() != NULL", [&] { PropertyElement(SourceDU(), nullptr, t); }},
        {"value_.get() != NULL", [&] { PropertyElement(SourceDU(), t, nullptr); }},
        {"id", [&] { PropertyDeclaration(nullptr, t, t, t, t, t); }},
        {"name.get() != NULL", [&] { ParamData(nullptr, t); }},
        {"name.get() != NULL", [&] { ArgData(nullptr, t); }},
        {"value.get() != NULL", [&] { ArgData(t, nullptr); }},
        {"id", [&] { OutputData(nullptr, t); }},
        {"id.get() != NULL",
         [&] { ActionDeclaration(SourceDU(), nullptr, t, t, t, t, t, t, t, t, t, noParams, nullptr); }},
        {"sourceName.get() != NULL",
         [&] { ActionDeclaration(SourceDU(), t, t, nullptr, t, t, t, t, t, t, t, noParams, nullptr); }},
        {"sourceType.get() != NULL",
         [&] { ActionDeclaration(SourceDU(), t, t, t, nullptr, t, t, t, t, t, t, noParams, nullptr); }},
        {"paramDataList.get() != NULL",
         [&] { ActionDeclaration(SourceDU(), t, t, t, t, t, t, t, t, t, t, nullptr, nullptr); }},
        {"id.get() != NULL", [&] { ActionRef(SourceDU(), nullptr, t, noArgs, nullptr); }},
        {"argDataList.get() != NULL", [&] { ActionRef(SourceDU(), t, t, nullptr, nullptr); }},
        {"(id && !ref) || (!id && ref)", [&] { Prerequisite(t, t, t, t, t, nullptr, MakeCondition(L"a")); }},
        {"(id && !ref) || (!id && ref)", [&] { Prerequisite(nullptr, nullptr, t, t, t, nullptr, nullptr); }},
        {"condition", [&] { Prerequisite(t, nullptr, t, t, t, nullptr, nullptr); }},
        {"!childElements || childElements->empty ()",
         [&] { Prerequisite(nullptr, t, nullptr, nullptr, nullptr, children, nullptr); }},
        {"!condition", [&] { Prerequisite(nullptr, t, nullptr, nullptr, nullptr, nullptr, MakeCondition(L"a")); }},
        {"identifier.get() != NULL",
         [&] { DialogDeclaration(SourceDU(), nullptr, false, nullptr, nullptr, nullptr, OneLayout()); }},
        {"layoutData.get() != NULL",
         [&] { DialogDeclaration(SourceDU(), t, false, nullptr, nullptr, nullptr, nullptr); }},
        {"value.get() != NULL", [&] { WritePropertyData(nullptr, false); }},
        {"function.get() != NULL", [&] { LayoutData(nullptr, t, t); }},
        {"library.get() != NULL", [&] { LayoutData(t, nullptr, t); }},
        {"type.get() != NULL", [&] { LayoutData(t, t, nullptr); }},
        {"function.get() != NULL", [&] { ValidatorData(nullptr, t, t, t, t, t); }},
        {"library.get() != NULL", [&] { ValidatorData(t, nullptr, t, t, t, t); }},
        {"checkingProperty.get() != NULL", [&] { ValidatorData(t, t, nullptr, t, t, t); }},
        {"arguments.get() != NULL", [&] { ValidatorData(t, t, t, nullptr, t, t); }},
        {"severity.get() != NULL", [&] { ValidatorData(t, t, t, t, nullptr, t); }},
        {"errormsg.get() != NULL", [&] { ValidatorData(t, t, t, t, t, nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_DEATH({ testsupport::LogToStderr(); c.build(); }, AssertFailure(c.expression));
    }
}

}  // namespace

// SeedElementsTest.cpp — seed elements: kinds, downcasts, own copies of containers, operator
// lists, prerequisites, and the constructor checks as death tests.
#include "model/impl/ActionDeclaration.h"
#include "model/impl/ActionRef.h"
#include "model/impl/Condition.h"
#include "model/impl/DialogDeclaration.h"
#include "model/impl/OutputData.h"
#include "model/impl/Prerequisite.h"
#include "model/impl/PropertyDeclaration.h"
#include "model/impl/PropertyElement.h"
#include <zavrel/core/properties/PropertyUtil.h>

#include "ModelTestSupport.h"

#include <LogCapture.h>

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

using namespace InstallModel;
using modeltest::AssertFailure;
using modeltest::SourceDU;
using modeltest::Text;

namespace {

// Pointer is a smart pointer type such as std::shared_ptr; its element_type is const when the
// pointed-to list cannot be changed through it. The check works on types alone, so nothing is
// built or called.
template <class Pointer>
constexpr bool kReadOnly = std::is_const_v<typename Pointer::element_type>;

// Elements are immutable: the lists they hold are handed out read only.
static_assert(kReadOnly<decltype(std::declval<const IActionDeclaration&>().getParams())>);
// As std::declval stands in for an object, these lines are settled at compile time, and a getter
// that starts to return a pointer to a changeable list stops the build.
static_assert(kReadOnly<decltype(std::declval<const IActionDeclaration&>().getOutputs())>);
static_assert(kReadOnly<decltype(std::declval<const IActionRef&>().getArgs())>);
static_assert(kReadOnly<decltype(std::declval<const IDialogDeclaration&>().getReadProperties())>);
static_assert(kReadOnly<decltype(std::declval<const IDialogDeclaration&>().getLayouts())>);
static_assert(kReadOnly<decltype(std::declval<const IPrerequisite&>().getChildElements())>);
// Constructors with many texts take them by name only: texts in a row, possibly in the wrong
// order, do not make an element.
static_assert(!std::is_constructible_v<ActionDeclaration, std::shared_ptr<const RevisionedID>, SeedText, SeedText,
                                       SeedText, SeedText, SeedText, SeedText, SeedText, SeedText, SeedText, SeedText,
                                       std::shared_ptr<ParamDataList>, std::shared_ptr<OutputDataList>>);
// Seven texts and an operator in a row must not form a Condition. A constructor that took them
// would make the trait true and stop the build here, whereas the Fields struct forces each text to
// be named at the call.
static_assert(!std::is_constructible_v<Condition, SeedText, SeedText, SeedText, SeedText, SeedText, SeedText,
                                       SeedText, std::shared_ptr<IConditionOperator>>);
static_assert(!std::is_constructible_v<PropertyDeclaration, SeedText, SeedText, SeedText, SeedText, SeedText,
                                       SeedText>);
// Three texts of one type are just as easy to swap, so LayoutData is held to the same rule.
static_assert(!std::is_constructible_v<LayoutData, SeedText, SeedText, SeedText>);

// Builds the smallest condition the tests need: a property name compared with the value "1". The
// fields that are not named stay null, among them the operator.
std::shared_ptr<ICondition> MakeCondition(const wchar_t* property) {
    return std::make_shared<Condition>(Condition::Fields{.property = Text(property), .value = Text(L"1")});
}

// The parameter list must not be null, because the constructor asserts on it. The output list may
// be null, which means that the declaration has no outputs element at all.
std::shared_ptr<ActionDeclaration> MakeDeclaration(const std::shared_ptr<ParamDataList>& params,
                                                   const std::shared_ptr<OutputDataList>& outputs) {
    // Fields left out here, such as actionText and the rollback and cleanup entry points, stay
    // null, so this also shows that the constructor accepts them absent. Designated initialisers
    // have to follow the order in which the struct declares its members.
    return std::make_shared<ActionDeclaration>(ActionDeclaration::Fields{.sourceDU = SourceDU(),
                                                                         .id = Text(L"doIt"),
                                                                         .sourceName = Text(L"Sketto.dll"),
                                                                         .sourceType = Text(L"sharedlib"),
                                                                         .sourceDir = Text(L"C:\\pkg\\du\\"),
                                                                         .executeEntryPoint = Text(L"Run"),
                                                                         .defaultInstallSequence = Text(L"main"),
                                                                         .paramDataList = params,
                                                                         .outputDataList = outputs});
}

// Gives a dialog the layout map its constructor requires, with a single entry under the key main.
// All three texts of the entry are set because LayoutData asserts on each of them. Every call
// returns a new map, so one test can clear its own.
std::shared_ptr<LayoutMap> OneLayout() {
    auto layouts = std::make_shared<LayoutMap>();
    (*layouts)[L"main"] = std::make_shared<LayoutData>(
        LayoutData::Fields{.function = Text(L"Create"), .library = Text(L"Pages.dll"), .type = Text(L"main")});
    return layouts;
}

// Each element interface fixes the kind its elements report; consumers switch on it and cast
// from the common base to the interface the kind names.
TEST(SeedElements, EveryKindReportsItsCodeAndCastsFromTheBase) {
    // The count-and-value form makes a list of one condition, which the And and Or cases share.
    auto operand = std::make_shared<ConditionOperatableList>(1, MakeCondition(L"a"));
    // Holds an element through the common base pointer, the number its GetType must give, and a
    // cast to the interface that belongs to that number.
    struct Case {
        const char* name;
        std::shared_ptr<ISeedElement> element;
        int code;
        std::function<bool(const std::shared_ptr<ISeedElement>&)> castsToItsInterface;
    };
    // The codes are written as plain numbers, so a shift in the enumeration is caught even if
    // every element shifts with it. The three operators share code 15, so the code alone does not
    // tell them apart; getOperatorType does.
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
         std::make_shared<Prerequisite>(
             Prerequisite::Fields{.id = Text(L"p"), .reason = Text(L"why"), .condition = MakeCondition(L"a")}),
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
        // The kind is compared as an integer, which also makes a mismatch print as a number.
        EXPECT_EQ(static_cast<int>(c.element->GetType()), c.code);
        EXPECT_TRUE(c.castsToItsInterface(c.element));
        // A condition tree element casts from the operand base as well.
        if (c.code == 14 || c.code == 15) {
            // Codes 14 and 15 are a plain condition and an operator, the two things that can be an
            // operand, which is how operators can nest. The ASSERT guards the call below it.
            auto operatable = std::dynamic_pointer_cast<IConditionOperatable>(c.element);
            ASSERT_NE(operatable, nullptr);
            // The kind read through the operand interface must agree with the one read through the
            // seed element base.
            EXPECT_EQ(static_cast<int>(operatable->GetType()), c.code);
        }
        // A DU element knows the DU whose seed holds it; all share the one id object.
        if (auto duElement = std::dynamic_pointer_cast<IDUSeedElement>(c.element)) {
            // This compares pointers, not id texts. It holds because SourceDU returns the same
            // static object on each call and the element keeps that pointer instead of copying the
            // id.
            EXPECT_EQ(duElement->getSourceDU(), SourceDU());
        }
    }
}

TEST(SeedElements, OperatorsReportTheirTypeAndHandOutFreshOperandLists) {
    auto first = MakeCondition(L"b");
    auto second = MakeCondition(L"c");
    // Both operators are built from this one list, so a change that leaked from one of them could
    // reach the other.
    auto operands = std::make_shared<ConditionOperatableList>(ConditionOperatableList{first, second});
    AndConditionOperator andOperator(operands);
    OrConditionOperator orOperator(operands);
    // Not takes a single operand rather than a list, and hands back that very pointer.
    NotConditionOperator notOperator(first);
    EXPECT_EQ(andOperator.getOperatorType(), ConditionOperatorType::And);
    EXPECT_EQ(orOperator.getOperatorType(), ConditionOperatorType::Or);
    EXPECT_EQ(notOperator.getOperatorType(), ConditionOperatorType::Not);
    EXPECT_EQ(notOperator.getConditionOperatable(), first);

    auto one = andOperator.getConditionOperatables();
    auto two = andOperator.getConditionOperatables();
    // Two calls give different list objects with equal contents. Equal here means the same
    // condition pointers in the same order, as comparing shared pointers compares addresses.
    ASSERT_NE(one, two);
    EXPECT_EQ(*one, *two);
    // Emptying one handed-out list would show in the next call if the operator had given out its
    // own.
    one->clear();  // editing a handed-out list leaves the operator unchanged
    EXPECT_EQ(*andOperator.getConditionOperatables(), (ConditionOperatableList{first, second}));
    auto fromOr = orOperator.getConditionOperatables();
    EXPECT_EQ(*fromOr, (ConditionOperatableList{first, second}));
    // fromOr is still alive while the second list is made, so the two addresses cannot be equal by
    // reuse of memory.
    EXPECT_NE(fromOr, orOperator.getConditionOperatables());

    // An operator read without operands hands out empty lists, never null.
    AndConditionOperator empty(nullptr);
    // A null operand list is accepted by the constructor and read back as an empty one, so callers
    // can loop without a null test.
    ASSERT_NE(empty.getConditionOperatables(), nullptr);
    EXPECT_TRUE(empty.getConditionOperatables()->empty());
}

TEST(SeedElements, ElementsKeepTheirOwnCopiesOfTheContainersTheyAreGiven) {
    // The containers are kept in local variables on purpose: the test empties them after the
    // elements are built and then looks for the contents in the elements.
    auto params = std::make_shared<ParamDataList>(1, std::make_shared<ParamData>(Text(L"path"), nullptr));
    auto outputs = std::make_shared<OutputDataList>(1, std::make_shared<OutputData>(Text(L"r"), Text(L"r")));
    // The same outputs list goes to this declaration and to the action ref below, so one clear
    // tests the copies of both.
    auto declaration = MakeDeclaration(params, outputs);
    auto args = std::make_shared<ArgDataList>(1, std::make_shared<ArgData>(Text(L"path"), Text(L"")));
    ActionRef ref(SourceDU(), Text(L"doIt"), nullptr, args, outputs);
    // A read property may have a null value. The key alone says that the property is read, so look
    // it up by key and test the value before use.
    auto reads = std::make_shared<ReadPropertyMap>(ReadPropertyMap{{L"InstallDir", nullptr}});
    auto writes = std::make_shared<WritePropertyMap>();
    (*writes)[L"Port"] = std::make_shared<WritePropertyData>(Text(L"4520"), true);
    auto validators = std::make_shared<ValidatorDataList>(
        1, std::make_shared<ValidatorData>(ValidatorData::Fields{.function = Text(L"CheckPort"),
                                                                 .library = Text(L"Graxen.dll"),
                                                                 .checkingProperty = Text(L"Port"),
                                                                 .arguments = Text(L""),
                                                                 .severity = Text(L"error"),
                                                                 .errormsg = Text(L"port.bad")}));
    auto layouts = OneLayout();
    // The third argument, true, is the flag that getAllReadProperties returns at the end of the
    // test; it stands beside the map of named properties and does not replace it.
    DialogDeclaration dialog(SourceDU(), Text(L"page"), true, reads, writes, validators, layouts);

    // All containers are emptied only after every element exists. An element that had kept the
    // caller's pointer would now be empty too, and the size checks below would fail.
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
    // count is checked before at, since at throws on a missing key and the null value alone would
    // not prove that the key is there.
    EXPECT_EQ(dialog.getReadProperties()->count(L"InstallDir"), 1u);
    EXPECT_EQ(dialog.getReadProperties()->at(L"InstallDir"), nullptr);  // present, without value
    // The second constructor argument of WritePropertyData was true and comes back as the optional
    // flag.
    EXPECT_TRUE(dialog.getWriteProperties()->at(L"Port")->isOptional());
    EXPECT_EQ(*dialog.getValidators()->at(0)->getCheckingProperty(), L"Port");
    EXPECT_EQ(*dialog.getLayouts()->at(L"main")->getFunction(), L"Create");
    EXPECT_TRUE(dialog.getAllReadProperties());
}

TEST(SeedElements, OutputListsTellNoneFromAnUnnamedOutput) {
    // A null output list and an empty one are different answers: null stays null, and an empty
    // list stays a present, empty list. Code that reads the outputs has to test for null before it
    // asks for the size.
    EXPECT_EQ(MakeDeclaration(std::make_shared<ParamDataList>(), nullptr)->getOutputs(), nullptr);
    auto unnamed = MakeDeclaration(std::make_shared<ParamDataList>(), std::make_shared<OutputDataList>());
    ASSERT_NE(unnamed->getOutputs(), nullptr);
    EXPECT_TRUE(unnamed->getOutputs()->empty());

    ActionRef ref(SourceDU(), Text(L"doIt"), nullptr, std::make_shared<ArgDataList>(), nullptr);
    // An action ref keeps the same distinction for its outputs. Its argument list has no such null
    // state, because the constructor asserts on a null list.
    EXPECT_EQ(ref.getOutputs(), nullptr);
    EXPECT_TRUE(ref.getArgs()->empty());
}

TEST(SeedElements, AbsentTextsStayNullAndEmptyTextsStayPresent) {
    // hidden is given as an empty text, while isMutable and defaultValue are not named at all. The
    // first must read back as a present empty text and the others as null, so a reader can tell an
    // empty value from one that was left out.
    PropertyDeclaration declaration(
        PropertyDeclaration::Fields{.id = Text(L"InstallDir"), .hidden = Text(L""), .description = Text(L"#dir#")});
    ASSERT_NE(declaration.getHidden(), nullptr);
    EXPECT_TRUE(declaration.getHidden()->empty());
    EXPECT_EQ(declaration.getIsMutable(), nullptr);
    EXPECT_EQ(declaration.getDefaultValue(), nullptr);

    const auto property = Text(L"p");
    // value and the operator are left out, so a condition can be built from a property alone and
    // reads back null for the rest.
    Condition condition(Condition::Fields{.property = property, .caseSensitive = Text(L"")});
    EXPECT_EQ(condition.getProperty(), property);  // the same shared text, not a copy
    EXPECT_EQ(condition.getValue(), nullptr);
    // The dereference relies on the empty text being kept as a present object; had it been turned
    // into null, this line would crash rather than fail.
    EXPECT_EQ(*condition.getCaseSensitive(), L"");
    EXPECT_EQ(condition.getConditionOperator(), nullptr);
}

// The declaration keeps its flags as written; the property model reads them.
TEST(SeedElements, DeclarationFlagsAreInterpretedByThePropertyModel) {
    // Takes the text of the hidden flag as it would be declared and the answer expected from
    // PropertyUtil::IsNotHidden, which is the negated sense.
    struct Case {
        const char* name;
        SeedText hidden;
        bool notHidden;
    };
    // An absent flag, a blank one and no all leave the property visible. Both yes and Yes hide it,
    // so letter case does not count.
    const Case cases[] = {
        {"absent", nullptr, true}, {"blank", Text(L"  "), true}, {"yes", Text(L"yes"), false},
        {"Yes", Text(L"Yes"), false}, {"no", Text(L"no"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto declaration = std::make_shared<PropertyDeclaration>(
            PropertyDeclaration::Fields{.id = Text(L"Password"), .hidden = c.hidden});
        // The declaration returns the same text pointer it was given, null included: it neither
        // trims the blank text nor turns Yes into yes. Reading the text as a flag is left to the
        // next call.
        EXPECT_EQ(declaration->getHidden(), c.hidden);
        EXPECT_EQ(PropertyUtil::IsNotHidden(std::shared_ptr<IPropertyDeclaration>(declaration)), c.notHidden);
    }
}

TEST(SeedElements, PrerequisitesKeepChildrenInOrderAndAReferenceHasAnEmptyList) {
    // Two DU elements of different kinds are used as children, so the order check below cannot
    // pass if they are swapped.
    auto action = std::make_shared<ActionRef>(SourceDU(), Text(L"check"), nullptr, std::make_shared<ArgDataList>(),
                                              nullptr);
    auto setting = std::make_shared<PropertyElement>(SourceDU(), Text(L"x"), Text(L"1"));
    auto condition = MakeCondition(L"x");
    // This is the declaring form: it has an id, no ref, and a condition, which the constructor
    // demands when there is an id. The reason text is left out, and that is accepted.
    Prerequisite declared(
        Prerequisite::Fields{.id = Text(L"diskSpace"),
                             .type = Text(L"warn"),
                             .description = Text(L"Needs space"),
                             .childElements = std::make_shared<DUSeedElementList>(DUSeedElementList{action, setting}),
                             .condition = condition});
    // The lists are equal when they hold the same element pointers in the same order, so copies of
    // the children would fail as well.
    EXPECT_EQ(*declared.getChildElements(), (DUSeedElementList{action, setting}));
    EXPECT_EQ(declared.getCondition(), condition);

    // Runs the referring form with a null child list and with an empty one; both must read back as
    // an empty list. The first entry is spelled out as a shared pointer because the two entries of
    // the braced list need one common type.
    for (auto children : {std::shared_ptr<DUSeedElementList>(), std::make_shared<DUSeedElementList>()}) {
        // The referring form has a ref and neither id nor condition, since its constructor refuses
        // a condition or any children next to a ref.
        Prerequisite reference(Prerequisite::Fields{.ref = Text(L"diskSpace"), .childElements = children});
        ASSERT_NE(reference.getChildElements(), nullptr);
        EXPECT_TRUE(reference.getChildElements()->empty());
        EXPECT_EQ(reference.getCondition(), nullptr);
        EXPECT_EQ(*reference.getRef(), L"diskSpace");
    }
}

// Every constructor check ends the run with the checked expression in the fatal log line.
TEST(SeedElementsDeathTest, ConstructorChecksNameTheirExpression) {
    // One shared text fills every field that a case does not aim at, so the null argument alone is
    // what trips the check.
    const SeedText t = Text(L"x");
    // The argument and parameter lists are empty but present, which is enough for the checks that
    // look for null.
    const auto noArgs = std::make_shared<ArgDataList>();
    const auto noParams = std::make_shared<ParamDataList>();
    // Needs one entry, because the check on a reference lets an empty child list through.
    const auto children = std::make_shared<DUSeedElementList>(
        1, std::make_shared<PropertyElement>(SourceDU(), Text(L"a"), Text(L"b")));
    // Every text present, then one field cleared by the case.
    const auto fullDeclaration = [&](const std::function<void(ActionDeclaration::Fields&)>& clear) {
        // The output list is not set, as null is allowed there. The case that clears paramDataList
        // relies on noParams being present before the change.
        ActionDeclaration::Fields fields{.sourceDU = SourceDU(),
                                         .id = t,
                                         .actionText = t,
                                         .sourceName = t,
                                         .sourceType = t,
                                         .sourceDir = t,
                                         .executeEntryPoint = t,
                                         .rollbackEntryPoint = t,
                                         .cleanupEntryPoint = t,
                                         .defaultInstallSequence = t,
                                         .defaultUninstallSequence = t,
                                         .paramDataList = noParams};
        // The change is made on the finished struct just before it is returned, so each case
        // differs from a full declaration by the one field its lambda sets to null.
        clear(fields);
        return fields;
    };
    // Does the same for the validator, where none of the six texts may be null, so there is one
    // case for each of them.
    const auto fullValidator = [&](const std::function<void(ValidatorData::Fields&)>& clear) {
        ValidatorData::Fields fields{
            .function = t, .library = t, .checkingProperty = t, .arguments = t, .severity = t, .errormsg = t};
        clear(fields);
        return fields;
    };
    // build wraps the constructor call in a function, so the table can hold all cases without
    // running any of them. The call happens later, inside the death statement.
    struct Case {
        const char* expression;
        std::function<void()> build;
    };
    // The expressions are the ones the constructors log, so renaming a checked variable or
    // rewriting a check means changing its text here. Short texts such as id and name.get() !=
    // NULL occur for several classes, so the message alone does not tell which constructor failed.
    // The lambdas capture the locals above by reference, which works because the table is used
    // within this same function.
    const Case cases[] = {
        {"sourceDU.get() != NULL", [&] { PropertyElement(nullptr, t, t); }},
        {"id.get() != NULL", [&] { PropertyElement(SourceDU(), nullptr, t); }},
        {"value_.get() != NULL", [&] { PropertyElement(SourceDU(), t, nullptr); }},
        {"id",
         [&] {
             PropertyDeclaration(PropertyDeclaration::Fields{
                 .id = nullptr, .hidden = t, .isMutable = t, .local = t, .description = t, .defaultValue = t});
         }},
        {"name.get() != NULL", [&] { ParamData(nullptr, t); }},
        {"name.get() != NULL", [&] { ArgData(nullptr, t); }},
        {"value.get() != NULL", [&] { ArgData(t, nullptr); }},
        {"id", [&] { OutputData(nullptr, t); }},
        {"id.get() != NULL", [&] { ActionDeclaration(fullDeclaration([](auto& f) { f.id = nullptr; })); }},
        {"sourceName.get() != NULL",
         [&] { ActionDeclaration(fullDeclaration([](auto& f) { f.sourceName = nullptr; })); }},
        {"sourceType.get() != NULL",
         [&] { ActionDeclaration(fullDeclaration([](auto& f) { f.sourceType = nullptr; })); }},
        {"paramDataList.get() != NULL",
         [&] { ActionDeclaration(fullDeclaration([](auto& f) { f.paramDataList = nullptr; })); }},
        {"id.get() != NULL", [&] { ActionRef(SourceDU(), nullptr, t, noArgs, nullptr); }},
        {"argDataList.get() != NULL", [&] { ActionRef(SourceDU(), t, t, nullptr, nullptr); }},
        {"(id && !ref) || (!id && ref)",
         [&] {
             // With both id and ref set, each half of the expression is false and the check fails.
             // The condition is supplied so that its absence cannot be the cause. The next case
             // sets neither, which makes both halves false again.
             Prerequisite(Prerequisite::Fields{
                 .id = t, .ref = t, .type = t, .reason = t, .description = t, .condition = MakeCondition(L"a")});
         }},
        {"(id && !ref) || (!id && ref)",
         [&] { Prerequisite(Prerequisite::Fields{.type = t, .reason = t, .description = t}); }},
        {"condition", [&] { Prerequisite(Prerequisite::Fields{.id = t, .type = t, .reason = t, .description = t}); }},
        {"!childElements || childElements->empty ()",
         [&] { Prerequisite(Prerequisite::Fields{.ref = t, .childElements = children}); }},
        {"!condition", [&] { Prerequisite(Prerequisite::Fields{.ref = t, .condition = MakeCondition(L"a")}); }},
        {"identifier.get() != NULL",
         [&] { DialogDeclaration(SourceDU(), nullptr, false, nullptr, nullptr, nullptr, OneLayout()); }},
        {"layoutData.get() != NULL",
         [&] { DialogDeclaration(SourceDU(), t, false, nullptr, nullptr, nullptr, nullptr); }},
        {"value.get() != NULL", [&] { WritePropertyData(nullptr, false); }},
        {"function.get() != NULL", [&] { LayoutData({.function = nullptr, .library = t, .type = t}); }},
        {"library.get() != NULL", [&] { LayoutData({.function = t, .library = nullptr, .type = t}); }},
        {"type.get() != NULL", [&] { LayoutData({.function = t, .library = t, .type = nullptr}); }},
        {"function.get() != NULL", [&] { ValidatorData(fullValidator([](auto& f) { f.function = nullptr; })); }},
        {"library.get() != NULL", [&] { ValidatorData(fullValidator([](auto& f) { f.library = nullptr; })); }},
        {"checkingProperty.get() != NULL",
         [&] { ValidatorData(fullValidator([](auto& f) { f.checkingProperty = nullptr; })); }},
        {"arguments.get() != NULL", [&] { ValidatorData(fullValidator([](auto& f) { f.arguments = nullptr; })); }},
        {"severity.get() != NULL", [&] { ValidatorData(fullValidator([](auto& f) { f.severity = nullptr; })); }},
        {"errormsg.get() != NULL", [&] { ValidatorData(fullValidator([](auto& f) { f.errormsg = nullptr; })); }},
    };
    for (const auto& c : cases) {
        // The trace shows the expression; where several cases share it, the position in the table
        // has to be worked out by hand.
        SCOPED_TRACE(c.expression);
        // Building inside the statement means that the failed check ends the process that
        // EXPECT_DEATH starts for it, and the loop goes on to the next case. AssertFailure escapes
        // the characters that have a meaning in a pattern, so "!condition" stays as it is while
        // the parentheses and bars of the id and ref rule are matched literally.
        EXPECT_DEATH({ testsupport::LogToStderr(); c.build(); }, AssertFailure(c.expression));
    }
}

}  // namespace

// DialogValidatorReaderTest.cpp — reading page declarations of the new UI layer and validator
// declarations and references.
#include "seed/ProductSeedReaders.h"
#include "seed/ValidatorDeclaration.h"

#include "SeedXml.h"
#include <LogCapture.h>

#include <gtest/gtest.h>

#include <type_traits>

using namespace seedtest;
using namespace InstallModel;

namespace {

// These checks cover the reading of new-style page declarations, validator declarations and
// validator references. The first part runs at compile time: kReadOnly looks at the type a
// returned pointer points to, so a getter that handed out a changeable list would break the build.
// The tests then parse small XML texts, pass the root element to the matching reader and compare
// the getters, the captured log or the refusal message. The order of children, the difference
// between null and empty results, and the fallback for severity get the most attention.
template <class Pointer>
constexpr bool kReadOnly = std::is_const_v<typename Pointer::element_type>;

// Page and validator elements hand out the lists they hold read only.
static_assert(kReadOnly<decltype(std::declval<const IValidatorDeclaration&>().getParams())>);
// std::declval names a const object without creating one, so only the return type of the getter is
// examined and nothing runs.
static_assert(kReadOnly<decltype(std::declval<const IValidatorRef&>().getArgs())>);
static_assert(kReadOnly<decltype(std::declval<const IDialogDeclaration2&>().getParams())>);
static_assert(kReadOnly<decltype(std::declval<const IDialogRef2&>().getValidators())>);
// A validator declaration takes its seven texts by name only.
static_assert(!std::is_constructible_v<ValidatorDeclaration, std::shared_ptr<const RevisionedID>, SeedText, SeedText,
                                       SeedText, SeedText, SeedText, SeedText, SeedText,
                                       std::shared_ptr<ParamDataList>>);

}  // namespace

TEST(SeedDialogDeclaration2ReaderTest, MixedChildrenKeepTheirOrder) {
    // The DU is kept in a variable so that the test can later check that the declaration returns
    // this very object.
    const auto du = testDU();
    // The kinds of children are interleaved and the source stands in the middle, so the reader
    // must accept them in mixed order while each list keeps the order of its own kind.
    SeedXml seed(R"(
        <dialogDeclaration2 id="DlgPorts">
          <validatorRef id="v1"/>
          <param name="p1" default="d"/>
          <output id="o1"/>
          <source name="LxDialogs.dll" type="sharedlib"><execute entryPoint="GetSharedDialog"/></source>
          <param name="p2"/>
          <validatorRef id="v2" severity="warn"><arg name="min" value="1"/></validatorRef>
          <output id="o2" property="P2"/>
        </dialogDeclaration2>)");
    auto declaration = GetDialogDeclaration2(du, seed.root());
    EXPECT_EQ(declaration->GetType(), SeedElementType::DialogDeclaration2);
    EXPECT_EQ(declaration->getSourceDU(), du);
    EXPECT_EQ(*declaration->getId(), L"DlgPorts");
    EXPECT_EQ(*declaration->getSourceName(), L"LxDialogs.dll");
    EXPECT_EQ(*declaration->getSourceType(), L"sharedlib");
    EXPECT_EQ(textOf(declaration->getEntryPoint()), L"GetSharedDialog");
    ASSERT_EQ(declaration->getParams()->size(), 2u);
    // The second param comes after the source and an output in the XML, yet it has index 1,
    // because positions count params only.
    EXPECT_EQ(*declaration->getParams()->at(1)->getName(), L"p2");

    const auto validators = declaration->getValidators();
    ASSERT_EQ(validators->size(), 2u);
    EXPECT_EQ(*validators->at(0)->getId(), L"v1");
    // A reference without a severity returns null and no default, so a caller can tell "not given"
    // from a stated value such as the warn of v2.
    EXPECT_EQ(validators->at(0)->getSeverity(), nullptr);
    EXPECT_EQ(textOf(validators->at(1)->getSeverity()), L"warn");
    EXPECT_EQ(*validators->at(1)->getArgs()->at(0)->getValue(), L"1");
    // Fresh lists on every call, holding the same references.
    const auto again = declaration->getValidators();
    EXPECT_NE(again, validators);
    // The line above compares the list pointers, this one the elements. As the elements are
    // pointers too, equality means the same reference objects and not merely equal content.
    EXPECT_EQ(*again, *validators);

    const auto outputs = declaration->getOutputs();
    ASSERT_EQ(outputs->size(), 2u);
    EXPECT_EQ(*outputs->at(1)->getProperty(), L"P2");
    // The outputs follow the same rule as the validators: a second call returns another list, so a
    // caller must not compare lists by pointer.
    EXPECT_NE(declaration->getOutputs(), outputs);
}

// Outputs have three states: no output element gives null, a single unnamed one gives an empty
// list, and named ones give a filled list. Code that treats null and empty alike loses the
// difference between the first two.
TEST(SeedDialogDeclaration2ReaderTest, OutputsNoneOrUnnamed) {
    SeedXml none(R"(<dialogDeclaration2 id="d"><source name="l" type="t"/></dialogDeclaration2>)");
    auto withoutOutputs = GetDialogDeclaration2(testDU(), none.root());
    EXPECT_EQ(withoutOutputs->getOutputs(), nullptr);
    // A source without an execute child is accepted and leaves the entry point null.
    EXPECT_EQ(withoutOutputs->getEntryPoint(), nullptr);
    EXPECT_TRUE(withoutOutputs->getValidators()->empty());

    SeedXml unnamed(R"(<dialogDeclaration2 id="d"><source name="l" type="t"/><output/></dialogDeclaration2>)");
    // The declaration is a temporary that is gone after this statement, so the list must stay
    // valid without it.
    auto emptyOutputs = GetDialogDeclaration2(testDU(), unnamed.root())->getOutputs();
    ASSERT_NE(emptyOutputs, nullptr);
    EXPECT_TRUE(emptyOutputs->empty());
}

// The validatorRef inside the declaration is passed over without an error; the empty error list at
// the end covers this read as well as that of the separate reference.
TEST(SeedValidatorReaderTest, DeclarationAndReferences) {
    testsupport::LogCapture log;
    SeedXml seed(R"(
        <validatorDeclaration id="PortFree" severity="warn" errormsg="#busy#" waitmsg="#wait#">
          <source name="Graxen.dll" type="sharedlib"><execute entryPoint="ValidatePort"/></source>
          <param name="port"/>
          <validatorRef id="ignored"/>
        </validatorDeclaration>)");
    auto declaration = GetValidatorDeclaration(testDU(), seed.root());
    EXPECT_EQ(declaration->GetType(), SeedElementType::ValidatorDeclaration);
    EXPECT_EQ(*declaration->getId(), L"PortFree");
    EXPECT_EQ(*declaration->getSeverity(), L"warn");
    EXPECT_EQ(textOf(declaration->getErrorMsg()), L"#busy#");
    EXPECT_EQ(textOf(declaration->getWaitMsg()), L"#wait#");
    EXPECT_EQ(*declaration->getSourceName(), L"Graxen.dll");
    EXPECT_EQ(textOf(declaration->getEntryPoint()), L"ValidatePort");
    EXPECT_EQ(declaration->getParams()->size(), 1u);

    SeedXml ref(R"(<validatorRef id="PortFree" errormsg="m"><arg name="port" value="80"/></validatorRef>)");
    auto validatorRef = GetValidatorRef(ref.root());
    EXPECT_EQ(validatorRef->GetType(), SeedElementType::ValidatorRef);
    // Severity and wait message are missing from this reference and stay null, while the error
    // message that was given is returned.
    EXPECT_EQ(validatorRef->getSeverity(), nullptr);
    EXPECT_EQ(textOf(validatorRef->getErrorMsg()), L"m");
    EXPECT_EQ(validatorRef->getWaitMsg(), nullptr);
    EXPECT_EQ(*validatorRef->getArgs()->at(0)->getName(), L"port");
    EXPECT_TRUE(log.errors().empty());
}

// The comparison is case sensitive, so "Warn" does not count as warn and becomes block, the
// stricter reading. "Block" ends up as block too, but only through the fallback, which is why it
// also logs an error. Each message names the reader that met the value.
TEST(SeedValidatorReaderTest, UnknownSeverityBecomesBlock) {
    testsupport::LogCapture log;
    SeedXml declaration(R"(<validatorDeclaration id="v" severity="Warn"><source name="l" type="t"/></validatorDeclaration>)");
    EXPECT_EQ(*GetValidatorDeclaration(testDU(), declaration.root())->getSeverity(), L"block");
    SeedXml ref(R"(<validatorRef id="v" severity="Block"/>)");
    EXPECT_EQ(textOf(GetValidatorRef(ref.root())->getSeverity()), L"block");
    EXPECT_EQ(log.errors(),
              (std::vector<std::string>{
                  "GetValidatorDeclaration(): severity is not block or warn, so defaulting to block. Invalid severity: Warn",
                  "GetValidatorRef(): severity is not block or warn, so defaulting to block. Invalid severity: Block"}));
}

TEST(SeedDialogValidatorReaderTest, BreachesAreRefused) {
    // A severity that is missing or empty is refused, each with its own message, unlike an unknown
    // one, which falls back to block. An unnamed output is accepted alone but refused beside a
    // named one. Sources with a rollback or cleanup entry point are refused because these elements
    // have just one entry point.
    const BreachCase cases[] = {
        {"validator declaration without severity",
         R"(<validatorDeclaration id="v"><source name="l" type="t"/></validatorDeclaration>)",
         "element 'validatorDeclaration' has no 'severity' attribute"},
        {"validator declaration with empty severity",
         R"(<validatorDeclaration id="v" severity=""><source name="l" type="t"/></validatorDeclaration>)",
         "element 'validatorDeclaration' has an empty 'severity' attribute"},
        {"validator declaration with a cleanup entry point",
         R"(<validatorDeclaration id="v" severity="warn"><source name="l" type="t"><cleanup entryPoint="c"/></source></validatorDeclaration>)",
         "element 'validatorDeclaration' has one entry point only; its source names a rollback or cleanup entry point"},
        {"page declaration with a rollback entry point",
         R"(<dialogDeclaration2 id="d"><source name="l" type="t"><rollback entryPoint="r"/></source></dialogDeclaration2>)",
         "element 'dialogDeclaration2' has one entry point only; its source names a rollback or cleanup entry point"},
        {"page declaration without source", R"(<dialogDeclaration2 id="d"/>)", "element 'dialogDeclaration2' has no 'source' element"},
        {"page declaration without id", R"(<dialogDeclaration2><source name="l" type="t"/></dialogDeclaration2>)",
         "element 'dialogDeclaration2' has no 'id' attribute"},
        {"validator reference with empty id", R"(<dialogDeclaration2 id="d"><source name="l" type="t"/><validatorRef id=""/></dialogDeclaration2>)",
         "element 'validatorRef' has an empty 'id' attribute"},
        {"page declaration with an unnamed output among others",
         R"(<dialogDeclaration2 id="d"><source name="l" type="t"/><output id="a"/><output/></dialogDeclaration2>)",
         "an unnamed 'output' element must stand alone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The document is built inside the checked block, so each case starts from a fresh parse.
        EXPECT_SEED_REFUSED(
            {
                SeedXml seed(c.xml);
                if (std::string(seed.root()->name()) == "validatorDeclaration")
                    GetValidatorDeclaration(testDU(), seed.root());
                else
                    GetDialogDeclaration2(testDU(), seed.root());
            },
            c.expected);
    }
}

TEST(SeedDialogValidatorReaderDeathTest, WrongElementIsAFaultOfTheCaller) {
    // The element is a valid validator declaration, so the only thing wrong is that it goes to the
    // page reader.
    SeedXml seed(R"(<validatorDeclaration id="v" severity="warn"><source name="l" type="t"/></validatorDeclaration>)");
    // A wrong root element trips an assertion and ends the process; it is not refused like bad
    // input. The expected text quotes the asserted expression, so renaming the parameter or the
    // constant in the reader means changing it here too.
    EXPECT_SEED_DEATH(GetDialogDeclaration2(testDU(), seed.root()),
                      literal("Assert(0 == strcmp(dialogDeclarationElement->name(), ProductSeedStrings::dialogDeclaration2))"));
}

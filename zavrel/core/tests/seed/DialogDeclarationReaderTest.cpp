// DialogDeclarationReaderTest.cpp — reading page declarations of the old UI layer, from a
// seed and from stand-alone page files.
#include "seed/SeedFiles.h"
#include "seed/SeedParserUtil.h"

#include "SeedXml.h"
#include <LogCapture.h>

#include <TempSystemRoot.h>
#include <gtest/gtest.h>

using namespace seedtest;
using namespace InstallModel;

namespace {

// These tests feed short XML texts to the reader of old-style page declarations and check the
// object, the log or the refusal that comes back. Most go through readDeclaration, which parses
// the text, passes the root element to GetDialogDeclaration and picks seed or stand-alone mode by
// its flag. The parsed document is local to that helper, so the returned declaration has to hold
// its values by itself. The file tests call ReadStandaloneDialogFile instead, on files written
// below a temporary system root. Odd content falls in two groups: some is logged and skipped, some
// is refused with a fixed message.
std::shared_ptr<IDialogDeclaration> readDeclaration(const std::string& xml, bool standalone = false) {
    SeedXml seed(xml);
    return SeedParserUtil::GetDialogDeclaration(seed.root(), testDU(), standalone);
}

// The text holds the awkward cases on purpose: properties without a value or an id, two layout
// functions of the same type, and a second readProperties block after the layout. Changing it
// shifts the counts checked in FullDeclaration.
const char* const kFullDeclaration = R"(
    <dialogDeclaration id="DlgInstallDir">
      <readProperties>
        <property id="InstallDir" value="C:\x"/>
        <property id="NoValue"/>
        <property value="anonymous"/>
      </readProperties>
      <writeProperties>
        <property id="InstallDir" default="C:\y" optional="Yes"/>
        <property id="Bare"/>
      </writeProperties>
      <validation>
        <validator function="CheckDir" library="Graxen.dll" property="InstallDir" severity="block" errormsg="#bad#"/>
        <validator function="CheckPort" library="Graxen.dll" property="Port" argument="1-65535" severity="warn" errormsg="#port#"/>
      </validation>
      <layout>
        <layoutFunction type="main" library="Frollin.dll" function="First"/>
        <layoutFunction type="main" library="Frollin.dll" function="Second"/>
      </layout>
      <readProperties><property id="Later" value="1"/></readProperties>
    </dialogDeclaration>)";

}  // namespace

TEST(SeedDialogDeclarationReaderTest, FullDeclaration) {
    testsupport::LogCapture log;
    auto declaration = readDeclaration(kFullDeclaration);
    EXPECT_EQ(declaration->GetType(), SeedElementType::DialogDeclaration);
    EXPECT_EQ(*declaration->getId(), L"DlgInstallDir");
    EXPECT_FALSE(declaration->getAllReadProperties());

    const auto read = declaration->getReadProperties();
    // Three entries come from the first block and one from the second, so a repeated
    // readProperties block adds to the map instead of replacing it: 3 + 1 = 4.
    ASSERT_EQ(read->size(), 4u);
    EXPECT_EQ(textOf(read->at(L"InstallDir")), L"C:\\x");
    // A property without a value keeps its key and maps to null. Since at() throws for a missing
    // key, this line checks both the presence of the key and the null.
    EXPECT_EQ(read->at(L"NoValue"), nullptr);
    // A property without an id is not dropped; it is stored under the empty key.
    EXPECT_EQ(textOf(read->at(L"")), L"anonymous");
    EXPECT_EQ(textOf(read->at(L"Later")), L"1");

    const auto write = declaration->getWriteProperties();
    ASSERT_EQ(write->size(), 2u);
    EXPECT_EQ(*write->at(L"InstallDir")->getDefault(), L"C:\\y");
    // The flag is written "Yes" in the XML, so its case does not matter; a property without the
    // attribute, such as Bare, is not optional.
    EXPECT_TRUE(write->at(L"InstallDir")->isOptional());
    EXPECT_EQ(textOf(write->at(L"Bare")->getDefault()), L"");
    EXPECT_FALSE(write->at(L"Bare")->isOptional());

    const auto validators = declaration->getValidators();
    ASSERT_EQ(validators->size(), 2u);
    EXPECT_EQ(*validators->at(0)->getFunction(), L"CheckDir");
    // A missing argument attribute gives an empty text and not null, which is why the result can
    // be dereferenced here.
    EXPECT_EQ(*validators->at(0)->getArguments(), L"");
    EXPECT_EQ(*validators->at(1)->getCheckingProperty(), L"Port");
    EXPECT_EQ(*validators->at(1)->getArguments(), L"1-65535");
    EXPECT_EQ(*validators->at(1)->getSeverity(), L"warn");
    EXPECT_EQ(*validators->at(1)->getErrorMessage(), L"#port#");

    const auto layouts = declaration->getLayouts();
    // Layouts are keyed by type. Both functions have the type main, so the later one, Second,
    // takes the place of First and one entry remains.
    ASSERT_EQ(layouts->size(), 1u);
    EXPECT_EQ(*layouts->at(L"main")->getFunction(), L"Second");
    // The replaced function was still parsed and logged, so each of the two leaves exactly one
    // line although only the second is in the map.
    EXPECT_EQ(countLines(log.lines(), "Parsed Dialog Layout Declaration: Frollin.dll First main"), 1);
    EXPECT_EQ(countLines(log.lines(), "Parsed Dialog Layout Declaration: Frollin.dll Second main"), 1);
    EXPECT_TRUE(log.errors().empty());
}

TEST(SeedDialogDeclarationReaderTest, AllPropertiesFlag) {
    // Case and surrounding blanks are ignored, as "TRUE" and " true " show. An unknown word such
    // as "maybe" and an empty value read as false and are not refused.
    const std::pair<const char*, bool> cases[] = {{"yes", true},   {"on", true},     {"1", true},
                                                  {"TRUE", true},  {" true ", true}, {"false", false},
                                                  {"maybe", false}, {"", false}};
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        auto declaration = readDeclaration(std::string(R"(<dialogDeclaration id="d"><readProperties allProperties=")") +
                                           value + R"("/></dialogDeclaration>)");
        EXPECT_EQ(declaration->getAllReadProperties(), expected);
    }
    // A later false does not clear a flag that an earlier element set.
    auto sticky = readDeclaration(
        R"(<dialogDeclaration id="d"><readProperties allProperties="yes"/><readProperties allProperties="no"/></dialogDeclaration>)");
    EXPECT_TRUE(sticky->getAllReadProperties());
}

TEST(SeedDialogDeclarationReaderTest, NoLayoutGivesAnEmptyMap) {
    auto declaration = readDeclaration(R"(<dialogDeclaration id="d"/>)");
    // A declaration without a layout block returns an empty map and not null, so callers can
    // search it without a check.
    ASSERT_NE(declaration->getLayouts(), nullptr);
    EXPECT_TRUE(declaration->getLayouts()->empty());
    EXPECT_TRUE(declaration->getValidators()->empty());
}

TEST(SeedDialogDeclarationReaderTest, UnexpectedChildrenAreLoggedAndSkipped) {
    testsupport::LogCapture log;
    auto declaration = readDeclaration(R"(
        <dialogDeclaration id="d">
          <readProperties><prop id="a"/><property id="b"/></readProperties>
          <writeProperties><value id="c"/></writeProperties>
          <validation><check/></validation>
          <layout><function/></layout>
          <pages/>
        </dialogDeclaration>)");
    // The wrong element prop is skipped but its sibling after it is still read, which leaves just
    // the property b.
    EXPECT_EQ(declaration->getReadProperties()->size(), 1u);
    EXPECT_TRUE(declaration->getWriteProperties()->empty());
    // The errors come in document order. A wrong child inside a block is reported with the name
    // that was expected there, while an unknown block such as pages is reported by its own name
    // alone. Comparing the whole list also proves that nothing else was reported.
    EXPECT_EQ(log.errors(),
              (std::vector<std::string>{
                  "GetDialogDeclaration(): Unexpected element.  Expecting 'property', got: prop",
                  "GetDialogDeclaration(): Unexpected element.  Expecting 'property', got: value",
                  "GetDialogDeclaration(): Unexpected element.  Expecting 'validator', got: check",
                  "GetDialogDeclaration(): Unexpected element.  Expecting 'layoutFunction', got: function",
                  "GetDialogDeclaration(): Unexpected element: pages"}));
}

// In stand-alone mode the id comes from the identifier child; the id attribute on the dialog
// element has no effect.
TEST(SeedDialogDeclarationReaderTest, StandaloneDialogTakesTheIdentifier) {
    auto declaration =
        readDeclaration(R"(<dialog id="ignored"><identifier id="DlgWelcome"/><readProperties allProperties="1"/></dialog>)",
                        true);
    EXPECT_EQ(*declaration->getId(), L"DlgWelcome");
    EXPECT_TRUE(declaration->getAllReadProperties());
}

TEST(SeedDialogDeclarationReaderTest, StandaloneDialogFile) {
    testsupport::TempSystemRoot root;
    testsupport::writeFile(root.path() / "drives" / "c" / "ui" / "DlgWelcome.xml",
                           R"(<?xml version="1.0" encoding="utf-8"?>
<dialog>
  <identifier id="DlgWelcome"/>
  <writeProperties><property id="Accepted" default="no"/></writeProperties>
</dialog>)");
    auto declaration = ReadStandaloneDialogFile(L"C:\\ui\\DlgWelcome.xml");
    ASSERT_NE(declaration, nullptr);
    EXPECT_EQ(*declaration->getId(), L"DlgWelcome");
    // A page file belongs to no seed, so the source DU is an empty object. It is not null, and
    // callers can still ask it questions.
    EXPECT_TRUE(declaration->getSourceDU()->IsEmpty());
    EXPECT_EQ(*declaration->getWriteProperties()->at(L"Accepted")->getDefault(), L"no");

    // Capturing starts only after the successful read, so the list compared below holds messages
    // of the failed read alone.
    testsupport::LogCapture log;
    // A file that cannot be opened yields null and one logged error; it is not treated as a
    // refusal.
    EXPECT_EQ(ReadStandaloneDialogFile(L"C:\\ui\\Missing.xml"), nullptr);
    EXPECT_EQ(log.errors(), std::vector<std::string>{"Could not open file C:\\ui\\Missing.xml"});
}

TEST(SeedDialogDeclarationReaderTest, StandaloneDialogFileErrorsNameTheFile) {
    testsupport::TempSystemRoot root;
    testsupport::writeFile(root.path() / "drives" / "c" / "ui" / "DlgOdd.xml",
                           R"(<dialog><identifier id="DlgOdd"/><extras/></dialog>)");
    testsupport::LogCapture log;
    ASSERT_NE(ReadStandaloneDialogFile(L"C:\\ui\\DlgOdd.xml"), nullptr);
    // This compares lines() and not errors(), because the file name in brackets and the "Error:"
    // mark are part of what is checked. The unknown element does not stop the read, so the
    // declaration above is not null.
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "[C:\\ui\\DlgOdd.xml] Error: GetDialogDeclaration(): Unexpected element: extras"});
}

TEST(SeedDialogDeclarationReaderTest, BreachesAreRefused) {
    struct Case {
        const char* name;
        const char* xml;
        bool standalone;
        const char* expected;
    };
    // Each text breaks a single rule and is otherwise complete, so the message can only come from
    // that rule. A missing and an empty id give the same message here, and an id on the dialog
    // element does not make up for a missing identifier.
    const Case cases[] = {
        {"identifier in a seed declaration", R"(<dialogDeclaration id="d"><identifier id="x"/></dialogDeclaration>)", false,
         "GetDialogDeclaration(): 'identifier' element unexpectedly provided in a non-standalone dialog declaration."},
        {"two identifiers", R"(<dialog><identifier id="x"/><identifier id="y"/></dialog>)", true,
         "Got multiple 'identifier' elements, expecting one."},
        {"standalone without identifier", R"(<dialog id="x"/>)", true, "a stand-alone dialog has no 'identifier' element with an 'id'"},
        {"declaration without id", R"(<dialogDeclaration/>)", false, "element 'dialogDeclaration' has no 'id' attribute, or an empty one"},
        {"declaration with empty id", R"(<dialogDeclaration id=""/>)", false, "element 'dialogDeclaration' has no 'id' attribute, or an empty one"},
        {"validator without function",
         R"(<dialogDeclaration id="d"><validation><validator library="l" property="p" severity="s" errormsg="e"/></validation></dialogDeclaration>)",
         false, "element 'validator' has no 'function' attribute"},
        {"validator without errormsg",
         R"(<dialogDeclaration id="d"><validation><validator function="f" library="l" property="p" severity="s"/></validation></dialogDeclaration>)",
         false, "element 'validator' has no 'errormsg' attribute"},
        {"layout function without type",
         R"(<dialogDeclaration id="d"><layout><layoutFunction library="l" function="f"/></layout></dialogDeclaration>)", false,
         "element 'layoutFunction' has no 'type' attribute"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_SEED_REFUSED(readDeclaration(c.xml, c.standalone), c.expected);
    }
}

TEST(SeedDialogDeclarationReaderDeathTest, SeedDeclarationReadAsStandaloneIsAFaultOfTheCaller) {
    // A root element that does not fit the chosen mode ends the process instead of being refused
    // like bad input. GoogleTest runs suites whose names end in DeathTest before the others.
    EXPECT_SEED_DEATH(readDeclaration(R"(<dialogDeclaration id="d"/>)", true), "SeedParserStrings::standaloneDialog");
}

// ActionReaderTest.cpp — reading action declarations and references with their sources,
// parameters, arguments and outputs.
#include "seed/SeedParserUtil.h"

#include "SeedXml.h"
#include <LogCapture.h>

#include <gtest/gtest.h>

using namespace seedtest;
using namespace InstallModel;

namespace {

// Feeds small XML snippets to the action readers of SeedParserUtil and checks the declaration or
// reference that comes back. Input takes one of three paths: it is read into a model, it is read
// with a logged error, or it is refused with a message naming the element and attribute. A root
// element with the wrong name is a fourth matter, an assertion about the caller. The two helpers
// parse a snippet, pass its root to the reader and return the model after their SeedXml has gone
// out of scope, so the tests also rely on the model outliving the document.
std::shared_ptr<IActionDeclaration> readDeclaration(const std::string& xml, const std::wstring& seedPath = L"") {
    SeedXml seed(xml);
    return SeedParserUtil::getActionDeclaration(seed.root(), testDU(), seedPath);
}

std::shared_ptr<IActionRef> readRef(const std::string& xml) {
    SeedXml seed(xml);
    return SeedParserUtil::getActionRef(seed.root(), testDU());
}

}  // namespace

// Parameters and outputs are interleaved in the snippet on purpose: the reader must sort them into
// two lists and keep document order within each.
TEST(SeedActionReaderTest, FullDeclaration) {
    const auto du = testDU();
    SeedXml seed(R"(
        <actionDeclaration id="InstallFiles" actionText="#Copying#">
          <source name="Sketto.dll" type="sharedlib">
            <execute entryPoint="Run"/><rollback entryPoint="Undo"/><cleanup entryPoint="Tidy"/>
          </source>
          <defaultActionSequence install="files" uninstall="unfiles"/>
          <param name="target" default="[InstallDir]"/>
          <output id="result" property="FilesResult"/>
          <param name="mode"/>
          <output id="count"/>
        </actionDeclaration>)");
    auto declaration = SeedParserUtil::getActionDeclaration(seed.root(), du, L"C:\\pkg\\du\\seed.xml");
    EXPECT_EQ(declaration->GetType(), SeedElementType::ActionDeclaration);
    EXPECT_EQ(declaration->getSourceDU(), du);
    EXPECT_EQ(*declaration->getId(), L"InstallFiles");
    EXPECT_EQ(textOf(declaration->getActionText()), L"#Copying#");
    EXPECT_EQ(*declaration->getSourceName(), L"Sketto.dll");
    EXPECT_EQ(*declaration->getSourceType(), L"sharedlib");
    // The source directory comes from the seed path with the file name cut off and the trailing
    // backslash kept: C:\pkg\du\seed.xml gives C:\pkg\du\.
    EXPECT_EQ(textOf(declaration->getSourceDir()), L"C:\\pkg\\du\\");
    EXPECT_EQ(textOf(declaration->getExecuteEntryPoint()), L"Run");
    EXPECT_EQ(textOf(declaration->getRollbackEntryPoint()), L"Undo");
    EXPECT_EQ(textOf(declaration->getCleanupEntryPoint()), L"Tidy");
    EXPECT_EQ(textOf(declaration->getDefaultInstallSequence()), L"files");
    EXPECT_EQ(textOf(declaration->getDefaultUninstallSequence()), L"unfiles");
    const auto params = declaration->getParams();
    ASSERT_EQ(params->size(), 2u);
    EXPECT_EQ(*params->at(0)->getName(), L"target");
    EXPECT_EQ(textOf(params->at(0)->getDefault()), L"[InstallDir]");
    // A parameter without a default attribute has a null default, which textOf shows as <null>, so
    // it cannot be mistaken for an empty default.
    EXPECT_EQ(textOf(params->at(1)->getDefault()), L"<null>");
    const auto outputs = declaration->getOutputs();
    ASSERT_EQ(outputs->size(), 2u);
    EXPECT_EQ(*outputs->at(0)->getProperty(), L"FilesResult");
    EXPECT_EQ(*outputs->at(1)->getId(), L"count");
    // An output without a property attribute takes its id as the property name, so "count" is
    // written to the property count, while "result" above goes to FilesResult.
    EXPECT_EQ(*outputs->at(1)->getProperty(), L"count");
}

TEST(SeedActionReaderTest, AbsentPartsOfADeclaration) {
    // The rollback element is present but has no entryPoint, which must read the same as the
    // execute and cleanup elements that are absent: a null entry point.
    auto bare = readDeclaration(R"(<actionDeclaration id="a"><source name="l" type="t"><rollback/></source></actionDeclaration>)");
    EXPECT_EQ(bare->getExecuteEntryPoint(), nullptr);
    EXPECT_EQ(bare->getRollbackEntryPoint(), nullptr);
    EXPECT_EQ(bare->getCleanupEntryPoint(), nullptr);
    EXPECT_EQ(bare->getDefaultInstallSequence(), nullptr);
    EXPECT_EQ(bare->getDefaultUninstallSequence(), nullptr);
    // The helper passed an empty seed path, so there is no folder to derive and the directory is
    // null rather than an empty text.
    EXPECT_EQ(bare->getSourceDir(), nullptr);
    ASSERT_NE(bare->getParams(), nullptr);
    EXPECT_TRUE(bare->getParams()->empty());
    // Absent parameters give an empty list, but absent outputs give null. The difference carries
    // meaning, because an empty output list is what a single unnamed output element produces, as
    // checked next.
    EXPECT_EQ(bare->getOutputs(), nullptr);

    auto unnamedOutput =
        readDeclaration(R"(<actionDeclaration id="a"><source name="l" type="t"/><output/></actionDeclaration>)");
    ASSERT_NE(unnamedOutput->getOutputs(), nullptr);
    EXPECT_TRUE(unnamedOutput->getOutputs()->empty());
}

// The first source in document order wins, and the exact comparison of the log shows that the
// extra one costs a single error and does not refuse the declaration.
TEST(SeedActionReaderTest, SecondSourceIsLoggedAndIgnored) {
    testsupport::LogCapture log;
    auto declaration = readDeclaration(
        R"(<actionDeclaration id="a"><source name="first" type="t"/><source name="second" type="t"/></actionDeclaration>)");
    EXPECT_EQ(*declaration->getSourceName(), L"first");
    EXPECT_EQ(log.errors(), std::vector<std::string>{
                                "GetSingleChildElement(): actionDeclaration element unexpectedly has >1 child element "
                                "with name source."});
}

TEST(SeedActionReaderTest, ReferenceWithArgumentsAndOutputs) {
    const auto du = testDU();
    // The unknown element between the two arguments must neither end the list nor take a place in
    // it, so two arguments are expected.
    SeedXml seed(R"(
        <action id="InstallFiles" actionText="t">
          <arg name="target" value="D:\x"/>
          <unknown/>
          <arg name="empty" value=""/>
          <output id="r"/>
        </action>)");
    auto ref = SeedParserUtil::getActionRef(seed.root(), du);
    EXPECT_EQ(ref->GetType(), SeedElementType::ActionRef);
    EXPECT_EQ(ref->getSourceDU(), du);
    EXPECT_EQ(*ref->getId(), L"InstallFiles");
    const auto args = ref->getArgs();
    ASSERT_EQ(args->size(), 2u);
    EXPECT_EQ(*args->at(0)->getValue(), L"D:\\x");
    EXPECT_EQ(*args->at(1)->getName(), L"empty");
    // An empty value is a valid argument and stays an empty text. Leaving the attribute out is a
    // breach, as the table of breaches below shows.
    EXPECT_EQ(*args->at(1)->getValue(), L"");
    ASSERT_EQ(ref->getOutputs()->size(), 1u);
    // References apply the same fallback as declarations: without a property attribute the id r
    // names the property.
    EXPECT_EQ(*ref->getOutputs()->at(0)->getProperty(), L"r");

    auto noOutputs = readRef(R"(<action id="x"/>)");
    // Without any output element the list is null here too, while the argument list exists and is
    // empty.
    EXPECT_EQ(noOutputs->getOutputs(), nullptr);
    EXPECT_TRUE(noOutputs->getArgs()->empty());
}

TEST(SeedActionReaderTest, BreachesAreRefused) {
    // The output rows pin down one rule from several sides: an output with no attributes is legal
    // in a declaration, and there it must be the sole output, whatever the order. An output that
    // has a property but no id does not count as unnamed; it is reported as lacking its id.
    const BreachCase cases[] = {
        {"unnamed output in a reference", R"(<action id="a"><output/></action>)", "an unnamed 'output' element is only allowed in a declaration"},
        {"unnamed output after another",
         R"(<actionDeclaration id="a"><source name="l" type="t"/><output id="x"/><output/></actionDeclaration>)",
         "an unnamed 'output' element must stand alone"},
        {"two unnamed outputs",
         R"(<actionDeclaration id="a"><source name="l" type="t"/><output/><output/></actionDeclaration>)",
         "an unnamed 'output' element must stand alone"},
        {"output after an unnamed one",
         R"(<actionDeclaration id="a"><source name="l" type="t"/><output/><output id="x"/></actionDeclaration>)",
         "an unnamed 'output' element must stand alone"},
        {"output with a property only", R"(<action id="a"><output property="p"/></action>)", "element 'output' has no 'id' attribute"},
        {"argument without value", R"(<action id="a"><arg name="n"/></action>)", "element 'arg' has no 'value' attribute"},
        {"argument without name", R"(<action id="a"><arg value="v"/></action>)", "element 'arg' has no 'name' attribute"},
        {"parameter with empty name", R"(<actionDeclaration id="a"><source name="l" type="t"/><param name=""/></actionDeclaration>)",
         "element 'param' has an empty 'name' attribute"},
        {"declaration without source", R"(<actionDeclaration id="a"/>)", "element 'actionDeclaration' has no 'source' element"},
        {"source with empty name", R"(<actionDeclaration id="a"><source name="" type="t"/></actionDeclaration>)",
         "element 'source' has an empty 'name' attribute"},
        {"source without type", R"(<actionDeclaration id="a"><source name="l"/></actionDeclaration>)",
         "element 'source' has no 'type' attribute"},
        {"declaration without id", R"(<actionDeclaration><source name="l" type="t"/></actionDeclaration>)",
         "element 'actionDeclaration' has no 'id' attribute"},
        {"reference with empty id", R"(<action id=""/>)", "element 'action' has an empty 'id' attribute"},
    };
    // The name of the root element picks the reader, so a new row needs no extra field, but its
    // root must be either action or a declaration; anything else would reach the declaration
    // reader and trip its assertion.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_SEED_REFUSED(
            {
                SeedXml seed(c.xml);
                if (std::string(seed.root()->name()) == "action") SeedParserUtil::getActionRef(seed.root(), testDU());
                else SeedParserUtil::getActionDeclaration(seed.root(), testDU(), L"");
            },
            c.expected);
    }
}

// Calling a reader with the wrong element is a broken precondition, so it ends in an assertion
// instead of a refusal that could be caught and reported.
TEST(SeedActionReaderDeathTest, WrongElementNames) {
    // Everything but the root name is valid for a declaration, so the name check is the one thing
    // that can fail.
    SeedXml declaration(R"(<action id="a"><source name="l" type="t"/></action>)");
    EXPECT_SEED_DEATH(SeedParserUtil::getActionDeclaration(declaration.root(), testDU(), L""),
                 literal("Assert(0 == strcmp(actionDeclarationElement->name(), SeedParserStrings::actionDeclaration))"));
    // The name "actions" begins with "action", which shows that the whole name is compared and not
    // a prefix.
    SeedXml ref(R"(<actions id="a"/>)");
    EXPECT_SEED_DEATH(SeedParserUtil::getActionRef(ref.root(), testDU()),
                 literal("Assert(0 == strcmp(actionRefElement->name(), SeedParserStrings::action))"));
}

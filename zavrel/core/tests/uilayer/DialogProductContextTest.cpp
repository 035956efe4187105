// DialogProductContextTest.cpp — what a page sees through its context: the binding of its
// reference's arguments and outputs against the declaration, reads through the write bank,
// the kept values and the product, writes only to declared outputs, and nothing else.
#include "uilayer/PageRoadTestSupport.h"

#include <zavrel/core/uilayer/DialogProductContext.h>

namespace {

using pageroad::PageRoadMachine;
using UILayerUtils::DialogBindingMap;

// Binds a page reference against its declaration, then drives the context a page would be given,
// comparing returned values, bank contents and logged errors. The fixture loads these declarations
// into a machine, and Show() turns a reference into a showing that holds the context, a write bank
// and a keep bank. A read goes from the argument's bound text through the resolver to the write
// bank first, then the keep bank, then the product's bank. A write goes through the output binding
// to a property in the write bank. Since the error lists are compared whole and in order, adding
// or moving a call in a test changes what must be expected.
const char* const kDeclarations = R"(<declarations>
  <dialogDeclaration2 id="Folder">
    <source name="Frollin.dll" type="sharedlib"><execute entryPoint="GetSharedDialog"/></source>
    <param name="folder"/><param name="title" default="#folder.title#"/><param name="hint"/>
    <output id="Folder" property="InstallDir"/><output id="Mode"/>
  </dialogDeclaration2>
  <dialogDeclaration2 id="Bare">
    <source name="Frollin.dll" type="sharedlib"><execute entryPoint="GetSharedDialog"/></source>
  </dialogDeclaration2>
</declarations>)";

// The Error lines but those of the UI texts the machine does not have.
std::vector<std::string> ContextErrors(PageRoadMachine& machine) {
    // The filter drops lines by two substrings, so an error on another subject stays in the list
    // and breaks the exact comparisons.
    std::vector<std::string> lines;
    for (const auto& line : machine.log().errors())
        if (line.find("uitext") == std::string::npos && line.find("UI Text") == std::string::npos) lines.push_back(line);
    return lines;
}

class DialogProductContextTest : public ::testing::Test {
protected:
    DialogProductContextTest() { machine.declare(kDeclarations); }

    // The declaration is fixed to Folder whatever id the reference carries, and at() throws if the
    // seed text did not declare it. Preparing the showing already binds the arguments, so the
    // error about the missing hint is logged here, before the page reads anything.
    UILayerUtils::DialogShowing Show(const std::string& reference) {
        return UILayerUtils::PrepareDialogShowing(L"Folder", PageRoadMachine::Ref(reference),
                                                  machine.dialogDeclarations->at(L"Folder"), machine.context(),
                                                  machine.resolver());
    }

    PageRoadMachine machine;
};

TEST_F(DialogProductContextTest, BindingCompletesTheReferenceFromTheDeclaration) {
    const auto reference = PageRoadMachine::Ref(R"(<dialogRef2 id="Folder">
        <arg name="folder" value="[InstallDir]"/><arg name="extra" value="x"/>
        <arg name="SetupUILanguage" value="fr"/>
        <output id="Mode" property="SetupMode"/><output id="Stray"/>
      </dialogRef2>)");
    const auto declaration = machine.dialogDeclarations->at(L"Folder");
    // The reference passes "fr", but the binding must replace it with this placeholder, so the
    // page gets the machine's language rather than the caller's value.
    const std::wstring language = L"[setup.core.prime-4.0-core$SetupUILanguage]";
    // folder takes the reference's value, title falls back to the declared default, and hint has
    // neither, so it is left out. The undeclared extra is reported yet still bound.
    EXPECT_EQ(*UILayerUtils::BindDialogArguments(reference, declaration),
              (DialogBindingMap{{L"folder", L"[InstallDir]"},
                                {L"title", L"#folder.title#"},
                                {L"extra", L"x"},
                                {L"SetupUILanguage", language},
                                {L"setup.core.prime-4.0-core$SetupUILanguage", language}}));
    // Mode takes its target from the reference. Stray names no property and maps to its own id,
    // though it is reported. Folder is absent from the reference and comes from the declaration,
    // with InstallDir as target.
    EXPECT_EQ(*UILayerUtils::BindDialogOutputs(reference, declaration),
              (DialogBindingMap{{L"Mode", L"SetupMode"}, {L"Stray", L"Stray"}, {L"Folder", L"InstallDir"}}));
    // Argument errors precede output errors because the arguments are bound first. The two extras
    // are not in the reference's order, where extra stands before SetupUILanguage.
    EXPECT_EQ(machine.log().errors(), (std::vector<std::string>{"No value or default for argument: hint",
                                                                "Extra arg found: SetupUILanguage",
                                                                "Extra arg found: extra",
                                                                "Extra output id found: Stray"}));
}

TEST_F(DialogProductContextTest, PageWritesOnlyDeclaredOutputsIntoItsOwnBankAndReadsThemBack) {
    machine.bank()->setValue(L"_$InstallDir", L"C:\\Old\\");
    machine.bank()->setValue(L"_$Secret", L"s3cret");
    machine.bank()->setValue(L"setup.core.prime-4.0-core$SetupUILanguage", L"de");
    const auto showing = Show(R"(<dialogRef2 id="Folder"><arg name="folder" value="[InstallDir]"/></dialogRef2>)");
    auto& page = *showing.context;

    EXPECT_EQ(*page.GetArgument(L"folder"), L"C:\\Old\\");
    EXPECT_EQ(*page.GetArgument(L"SetupUILanguage"), L"de") << "readable on every page";
    EXPECT_EQ(*page.GetArgument(L"$internal.contextType"), L"ProductContext");
    // The kept values of a rejected attempt sit between this attempt's and the product's.
    showing.keepBank->setValue(L"_$InstallDir", L"C:\\Kept\\");
    // The argument is bound to the text [InstallDir] and resolved at the read, so a value put into
    // the keep bank after the showing was prepared is still seen.
    EXPECT_EQ(*page.GetArgument(L"folder"), L"C:\\Kept\\");
    // FOLDER matches the output Folder, whose declared property is InstallDir, so the value lands
    // under _$InstallDir in the write bank.
    page.SetProperty(L"FOLDER", L"D:\\New\\");  // output ids compare without case
    page.SetProperty(L"mode", L"custom");       // an output without a target writes its own id
    page.SetProperty(L"Secret", L"stolen");
    EXPECT_EQ(*page.GetArgument(L"folder"), L"D:\\New\\") << "the page reads what it wrote";
    // An unknown argument yields an empty string, not null, which is why the result can be
    // dereferenced; the miss shows up in the log.
    EXPECT_EQ(*page.GetArgument(L"missing"), L"");

    EXPECT_EQ(showing.writeBank->getValue(L"_$InstallDir"), L"D:\\New\\");
    EXPECT_EQ(showing.writeBank->getValue(L"_$Mode"), L"custom");
    // Two ids, InstallDir and Mode, prove that the refused write to Secret left no entry behind.
    EXPECT_EQ(showing.writeBank->getPropertyIds()->size(), 2u);
    EXPECT_EQ(machine.bank()->getValue(L"_$InstallDir"), L"C:\\Old\\") << "the product is not written";
    EXPECT_EQ(machine.bank()->getValue(L"_$Secret"), L"s3cret");

    // No direct reads of the product's properties.
    EXPECT_EQ(page.getProperty(L"Secret"), nullptr);
    // The direct readers answer null or an empty string although Secret has a value in the
    // product's bank, and each attempt logs its own error.
    EXPECT_EQ(page.getPropertyIds(), nullptr);
    EXPECT_EQ(page.getValue(L"Secret"), L"");
    EXPECT_EQ(ContextErrors(machine),
              (std::vector<std::string>{"No value or default for argument: hint",
                                        "Dialog set undeclared output id: Secret",
                                        "Attempting to read invalid argument: missing",
                                        "Dialog attempting to read the property Secret",
                                        "Dialog attempting to get propertyids",
                                        "Dialog attempting to get the value of the property Secret"}));
}

TEST(DialogProductContextDeathTest, DeclarationWithoutOutputTagIsFatal) {
    PageRoadMachine machine;
    machine.declare(kDeclarations);
    // The statement runs in a child process, so its abort does not end the test program. Bare has
    // no output tag at all, which differs from an empty one.
    EXPECT_DEATH((void)UILayerUtils::BindDialogOutputs(PageRoadMachine::Ref(R"(<dialogRef2 id="Bare"/>)"),
                                                       machine.dialogDeclarations->at(L"Bare")),
                 "Dialog declaration must have an output tag: Bare");
}

}  // namespace

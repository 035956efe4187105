// ValidatorRefsTest.cpp — validators of new-style pages run for real from a library loaded by
// name: which references a page runs, argument binding with defaults, the defaults of a failing
// result, faults that fail blocking, the stop at a blocking failure and message formatting.
#include "sequence/ProductSequenceTestSupport.h"
#include "seed/SeedXml.h"
#include "ui/ValidatorTestSupport.h"

#include <zavrel/core/validation/ValidatorRefs.h>

namespace {

using namespace prodseqtest;
using seedtest::SeedXml;

// Runs validators that are described in seed XML, from the parsing of declarations and references
// to the finished result. The fixture turns these declarations into a map and hands it to the run
// functions together with the property bank, the resolver and the dialogs. A test first scripts
// the answers of the test library by key, then runs references whose Name argument is such a key.
// Ordinary failures come back only in the result, while faults also reach the dialogs and the log.
// Further tests cover the choice of a page's list, argument binding and message formatting.
const char* const kDeclarations = R"(<declarations>
  <validatorDeclaration id="Check" severity="block" errormsg="#Check.Failed#">
    <source name="ZavrelTestValidators.dll" type="sharedlib"><execute entryPoint="Validate"/></source>
    <param name="Name"/><param name="Output" default="[Typed]"/>
  </validatorDeclaration>
  <validatorDeclaration id="Soft" severity="warn" errormsg="Soft: [$validator.output]">
    <source name="ZavrelTestValidators.dll" type="sharedlib"><execute entryPoint="Validate"/></source>
    <param name="Name"/><param name="Output" default=""/>
  </validatorDeclaration>
  <validatorDeclaration id="NoEntry" severity="warn" errormsg="">
    <source name="ZavrelTestValidators.dll" type="sharedlib"><execute entryPoint="Missing"/></source>
  </validatorDeclaration>
  <validatorDeclaration id="NoLibrary" severity="warn" errormsg="#Declared#">
    <source name="Absent.dll" type="sharedlib"><execute entryPoint="Validate"/></source>
  </validatorDeclaration>
  <validatorDeclaration id="Script" severity="warn">
    <source name="check.pl" type="perl"><execute entryPoint="main"/></source>
  </validatorDeclaration>
</declarations>)";

// Gives each test freshly parsed declarations and the two properties that the validators rely on,
// so that a test has to vary only the references and the scripted answers.
class ValidatorRefsTest : public ProductSequenceMachine {
protected:
    ValidatorRefsTest() {
        SeedXml xml(kDeclarations);
        auto map = std::make_shared<InstallModel::ValidatorDeclarationMap>();
        // The nodes belong to the XML document above, which has to last through this loop. Entries
        // are keyed by the declaration's own id, so a repeated id would replace the earlier entry.
        for (auto* node = xml.root()->first_node(); node; node = node->next_sibling()) {
            auto declaration = GetValidatorDeclaration(ProductSourceDU(), node);
            (*map)[*declaration->getId()] = declaration;
        }
        // The map is filled through the local pointer first, because the member gives read access
        // only.
        declarations = map;
        // The declarations name their libraries without a folder. This property supplies it, as
        // the full paths in the messages of the failure test show.
        bank->setValue(L"$ui.binary.dir", validatortest::kUIBinaryFolder);
        // The default "[Typed]" resolves to this text, so finding it in a result proves that the
        // default was both bound and resolved.
        bank->setValue(Product(L"Typed"), L"typed value");
    }

    // The XML document is gone when this returns, so the reference has to keep its own id and
    // arguments.
    static std::shared_ptr<InstallModel::IValidatorRef> Ref(const std::string& xml) {
        SeedXml seed(xml);
        return GetValidatorRef(seed.root());
    }
    /// References to "Check" or "Soft" by key, in order.
    static InstallModel::ValidatorRefList Refs(const std::vector<std::pair<std::string, std::string>>& idAndKey) {
        InstallModel::ValidatorRefList list;
        for (const auto& [id, key] : idAndKey)
            list.push_back(Ref("<validatorRef id=\"" + id + "\"><arg name=\"Name\" value=\"" + key + "\"/></validatorRef>"));
        return list;
    }
    ValidatorResult Run(const std::shared_ptr<InstallModel::IValidatorRef>& reference) {
        return RunValidatorRef(reference, declarations, bank, resolver, dialogs);
    }

    // Can use the root's path because base classes are complete before members are initialized.
    validatortest::TestValidators validators{root.path()};
    std::shared_ptr<const InstallModel::ValidatorDeclarationMap> declarations;
};

TEST_F(ValidatorRefsTest, AnswersOfTheValidatorWithTheDefaultsOfReferenceAndDeclaration) {
    // Each line pairs a key with an answer, and text after the answer becomes the validator's
    // output, as with "out text". The answer "warning" is a failure with code 1 that brings its
    // own severity.
    validators.script("good pass\nbad fail\nsoft warning\nbad-out fail out text\nblocked block\n");
    // What a failing validator leaves open is filled from the reference if it has the attribute,
    // otherwise from the declaration. For the key "bad" that gives block and #Check.Failed#, or
    // warn and #Ref# when the reference says so.
    struct Case {
        const char* name;
        std::string reference;
        int code;
        std::wstring severity;
        std::wstring message;
        std::wstring output;
    } cases[] = {
        // A pass keeps its empty severity and message; the parameter's default names a property.
        {"pass", R"(<validatorRef id="Check"><arg name="Name" value="good"/></validatorRef>)", 0, L"", L"",
         L"typed value"},
        {"fail takes the declaration's values", R"(<validatorRef id="Check"><arg name="Name" value="bad"/></validatorRef>)",
         1, L"block", L"#Check.Failed#", L"typed value"},
        {"fail takes the reference's values",
         R"(<validatorRef id="Check" severity="warn" errormsg="#Ref#"><arg name="Name" value="bad"/></validatorRef>)", 1,
         L"warn", L"#Ref#", L"typed value"},
        {"the validator's own severity stands", R"(<validatorRef id="Check"><arg name="Name" value="soft"/></validatorRef>)",
         1, L"warn", L"#Check.Failed#", L"typed value"},
        {"the validator's own output", R"(<validatorRef id="Soft"><arg name="Name" value="bad-out"/></validatorRef>)", 1,
         L"warn", L"Soft: [$validator.output]", L"out text"},
        {"a reference's argument replaces the default",
         R"(<validatorRef id="Check"><arg name="Name" value="blocked"/><arg name="Output" value="x[Typed]y"/></validatorRef>)",
         1, L"block", L"#Check.Failed#", L"xtyped valuey"},
    };
    // Properties inside a longer argument are replaced in place, so "x[Typed]y" reaches the
    // validator as "xtyped valuey".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ValidatorResult result = Run(Ref(c.reference));
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.severity, c.severity);
        EXPECT_EQ(result.message, c.message);
        // The validator's output is the single message argument, and it is delivered for a pass as
        // well as for a failure.
        ASSERT_EQ(result.messageArguments.size(), 1u);
        EXPECT_EQ(result.messageArguments[0], c.output);
    }
    // A validator that ran and answered fail or block is no fault, so the provider hears nothing
    // about it.
    EXPECT_TRUE(dialogs->messages.empty());
}

// A validator that cannot be found, loaded or called, or that answers an unknown code, never
// lets the page through: it fails blocking and the provider is told why.
TEST_F(ValidatorRefsTest, ValidatorsThatCannotRunFailBlockingThroughTheProvider) {
    // A number in the script is answered as the code itself. The key "nobody" is left out on
    // purpose: the test library answers 7 for it, which is just as unknown as 5.
    validators.script("odd 5\n");
    // The result and the log can carry different texts. A message from the reference or the
    // declaration stays in the result, as #Ref# does, while the log names the technical cause.
    // NoEntry has an empty message and Script has none, so there the technical text takes its
    // place.
    struct Case {
        const char* name;
        std::string reference;
        std::wstring message;
        std::string logged;
    } cases[] = {
        {"unknown code", R"(<validatorRef id="Check"><arg name="Name" value="odd"/></validatorRef>)", L"#Check.Failed#",
         "Validator Check answered the unknown code 5"},
        {"key the script lacks", R"(<validatorRef id="Soft"><arg name="Name" value="nobody"/></validatorRef>)",
         L"Soft: [$validator.output]", "Validator Soft answered the unknown code 7"},
        {"missing entry point", R"(<validatorRef id="NoEntry"/>)",
         L"Unable to get the validator function Missing from C:\\Program Files\\Zavrel\\ui\\ZavrelTestValidators.dll",
         "Unable to get the validator function Missing from"},
        {"missing library", R"(<validatorRef id="NoLibrary" errormsg="#Ref#"/>)", L"#Ref#",
         "Unable to get the validator function Validate from C:\\Program Files\\Zavrel\\ui\\Absent.dll"},
        {"source type", R"(<validatorRef id="Script"/>)",
         L"Validator Script has the source type \"perl\"; only \"sharedlib\" validators can be run.",
         "Validator Script has the source type \"perl\""},
        {"missing declaration", R"(<validatorRef id="Nowhere"/>)", L"Can not find the validator declaration for Nowhere",
         "Can not find validator declaration for Nowhere"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The provider is shared by the rounds, so it is emptied to show that each reference
        // reports exactly once.
        dialogs->messages.clear();
        const ValidatorResult result = Run(Ref(c.reference));
        EXPECT_EQ(result.code, 1);
        // Soft, NoEntry, NoLibrary and Script declare the severity warn, yet a fault raises it to
        // block.
        EXPECT_EQ(result.severity, L"block");
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(dialogs->messages.size(), 1u);
        // The log is not emptied between rounds as the messages are, so the expected text has to
        // be specific to its case.
        EXPECT_TRUE(log.contains(c.logged));
    }
}

TEST_F(ValidatorRefsTest, ABlockingFailureEndsTheListUnlessEveryValidatorMustRun) {
    validators.script("a pass\nb fail\nc fail\nd pass\n");
    const auto references = Refs({{"Check", "a"}, {"Soft", "b"}, {"Check", "c"}, {"Check", "d"}});
    // The pass of a and the failure of b, which Soft declares as warn, let the list go on. The
    // failure of c blocks, so d is not run and three results remain.
    const auto stopped = RunValidatorRefs(references, declarations, bank, resolver, dialogs);
    ASSERT_EQ(stopped->size(), 3u);
    EXPECT_EQ(stopped->at(1).severity, L"warn");  // a warning does not stop the list
    EXPECT_EQ(stopped->back().severity, L"block");
    EXPECT_EQ(validators.calls(), (std::vector<std::string>{"Validate a", "Validate b", "Validate c"}));

    const auto all = RunAllValidatorRefs(references, declarations, bank, resolver, dialogs);
    ASSERT_EQ(all->size(), 4u);
    // The code 0 belongs to d and shows that the run went on past the blocking failure of c.
    EXPECT_EQ(all->back().code, 0);
    // Four calls and not seven: those of the first run are not listed again.
    EXPECT_EQ(validators.calls(), (std::vector<std::string>{"Validate a", "Validate b", "Validate c", "Validate d"}));
}

TEST_F(ValidatorRefsTest, PagesRunTheirOwnListTheDeclarationsOrNone) {
    SeedXml pages(R"(<pages>
      <dialogDeclaration2 id="DlgPorts"><source name="LxDialogs.dll" type="sharedlib"/>
        <validatorRef id="Check"><arg name="Name" value="declared"/></validatorRef>
        <validatorRef id="Soft"><arg name="Name" value="declared"/></validatorRef>
      </dialogDeclaration2>
      <dialogRef2 id="DlgPorts" validate="false"/>
      <dialogRef2 id="DlgPorts"/>
      <dialogRef2 id="DlgPorts" validate="true"><validatorRef id="Soft"><arg name="Name" value="own"/></validatorRef></dialogRef2>
    </pages>)");
    // Relies on the declaration being the first child; the loop below starts at its next sibling
    // and takes the rest as references.
    auto* node = pages.root()->first_node();
    auto map = std::make_shared<InstallModel::DialogDeclaration2Map>();
    (*map)[L"DlgPorts"] = GetDialogDeclaration2(ProductSourceDU(), node);
    std::vector<std::shared_ptr<InstallModel::IDialogRef2>> refs;
    // Order matters for the checks: refs[0] has validate="false", refs[1] leaves the attribute out
    // and refs[2] brings a list of its own.
    for (node = node->next_sibling(); node; node = node->next_sibling()) refs.push_back(GetDialogRef2(node));

    // Switching validation off wins over the two validators of the declaration, and the answer is
    // an empty list, not a null pointer.
    EXPECT_TRUE(GetValidatorRefs(refs[0], map)->empty());
    // A reference that says nothing about validation gets the declaration's list in its order,
    // Check before Soft.
    const auto declared = GetValidatorRefs(refs[1], map);
    ASSERT_EQ(declared->size(), 2u);
    EXPECT_EQ(*declared->at(1)->getId(), L"Soft");
    const auto own = GetValidatorRefs(refs[2], map);  // replaces the declaration's list
    ASSERT_EQ(own->size(), 1u);
    EXPECT_EQ(*own->at(0)->getArgs()->at(0)->getValue(), L"own");
}

TEST_F(ValidatorRefsTest, ArgumentsBindWithDefaultsAndReadThroughTheContext) {
    SeedXml seed(R"(<validatorDeclaration id="Args" severity="block">
        <source name="ZavrelTestValidators.dll" type="sharedlib"><execute entryPoint="Validate"/></source>
        <param name="Name"/><param name="Output" default="[Typed]"/><param name="Required"/><param name="name" default="lower"/>
      </validatorDeclaration>)");
    const auto declaration = GetValidatorDeclaration(ProductSourceDU(), seed.root());
    // Binding keeps the passed value of Name and fills Output and "name" from their defaults.
    // Required has neither, so it is logged and gets no entry, while Extra is logged but stays in
    // the map. "[Typed]" is still unresolved at this stage.
    const auto arguments = BindValidatorArguments(
        Ref(R"(<validatorRef id="Args"><arg name="Name" value="n"/><arg name="Extra" value="e"/></validatorRef>)"),
        declaration);
    // Names compare with case: "name" is its own parameter and takes its default.
    EXPECT_EQ(*arguments, (std::map<std::wstring, std::wstring>{
                              {L"Extra", L"e"}, {L"Name", L"n"}, {L"Output", L"[Typed]"}, {L"name", L"lower"}}));
    EXPECT_TRUE(log.contains("Error: No value or default for argument: Required"));
    EXPECT_TRUE(log.contains("Error: Extra arg found: Extra"));

    // Property references are resolved on the way through the context, not by the binding:
    // "[Typed]!" is read as "typed value!".
    const auto context = CreateValidatorContext({{L"Output", L"[Typed]!"}}, bank, resolver);
    EXPECT_EQ(*context->GetArgument(L"Output"), L"typed value!");
    // Neither this name nor the next is in the map passed in; the context answers them itself, the
    // second with the value that the fixture put into the bank.
    EXPECT_EQ(*context->GetArgument(L"$internal.contextType"), L"ProductContext");
    EXPECT_EQ(*context->GetArgument(L"$ui.binary.dir"), validatortest::kUIBinaryFolder);
    // An unknown name gives an empty text that can be dereferenced, and the mistake is visible
    // only in the log.
    EXPECT_EQ(*context->GetArgument(L"Unknown"), L"");
    EXPECT_TRUE(log.contains("Error: Attempting to read argument that does not exist: Unknown"));
}

TEST(ValidationMessageTest, LineEndsAndTheValidatorOutput) {
    ValidatorResult withOutput;
    // Only the first argument replaces the placeholder, at both places where it occurs; the second
    // must not appear.
    withOutput.messageArguments = {L"C:\\x", L"unused"};
    const ValidatorResult without;
    // The doubled backslash makes this a backslash followed by the letter n, as it would stand in
    // a seed text. The formatter turns these two characters into CR LF.
    const std::wstring text = L"Bad\\nfolder [$validator.output], again [$validator.output]";
    EXPECT_EQ(FormatValidationMessage(text, withOutput), L"Bad\r\nfolder C:\\x, again C:\\x");
    // Without an argument the placeholder stays in the text, but the line end is converted all the
    // same.
    EXPECT_EQ(FormatValidationMessage(text, without), L"Bad\r\nfolder [$validator.output], again [$validator.output]");
}

using ValidatorRefsDeathTest = ValidatorRefsTest;

// GoogleTest runs suites whose name ends in DeathTest ahead of the others, which is why the
// fixture has a second name here.
TEST_F(ValidatorRefsDeathTest, APageWithoutDeclarationIsFatal) {
    SeedXml seed(R"(<dialogRef2 id="DlgMissing"/>)");
    const auto reference = GetDialogRef2(seed.root());
    // An empty map instead of a null pointer, so that the lookup itself runs and finds nothing.
    const auto none = std::make_shared<InstallModel::DialogDeclaration2Map>();
    // The call runs in a child process, and the pattern is matched against what that process
    // writes to its error stream before it dies.
    EXPECT_DEATH((void)GetValidatorRefs(reference, none), "Unable to find dialogDeclaration for DlgMissing");
}

}  // namespace

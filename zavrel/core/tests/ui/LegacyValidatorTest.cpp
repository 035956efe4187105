// LegacyValidatorTest.cpp — validators of old-style pages over "ValidatorsDispatch" of a real
// library: answers, the optional-property rule, faults that fail blocking, the bank's result
// order and the output in messages.
#include "ui/OldStylePageMachine.h"

#include <zavrel/core/ui/LegacyValidator.h>
#include <zavrel/core/ui/MessageDialogProvider.h>

#include <OutputCapture.h>

namespace {

using namespace oldpagetest;

// Runs the validators declared in an old-style page file against a real library and checks what
// the page would learn from them. A validator takes its property from the context, calls the named
// check through the library's dispatch function and turns the answer into a pass or into a message
// with a severity. A bank runs several validators and sorts their results by severity. The tests
// separate two kinds of failure: a check that ran and said no, and a check that could not run,
// which is also reported to the dialog provider.
const char* const kPage = R"(<dialog>
  <identifier id="DlgDir"/>
  <writeProperties><property id="InstallDir"/><property id="Comment" optional="Yes"/></writeProperties>
  <validation>
    <validator function="warnCheck" library="ZavrelTestValidators" property="Comment" severity="warn" errormsg="warned [$validator.output]"/>
    <validator function="passCheck" library="ZavrelTestValidators" property="InstallDir" severity="block" errormsg="never"/>
    <validator function="blockCheck" library="ZavrelTestValidators" property="InstallDir" argument="a1" severity="block" errormsg="blocked [$validator.output] / [$validator.output]"/>
    <validator function="anyCheck" library="Absent" property="InstallDir" severity="warn" errormsg=""/>
  </validation>
</dialog>)";

class LegacyValidatorTest : public OldStylePageMachine {
protected:
    // The page goes through the real file reader, so the validators get their attributes exactly
    // as a page file declares them.
    LegacyValidatorTest() {
        PageFile(L"DlgDir", kPage);
        page = LoadDialogDeclarationFile(kDialogFolder + L"\\DlgDir.xml");
    }
    // The index follows the order in kPage: 0 is warnCheck, 1 passCheck, 2 blockCheck, and 3 the
    // check whose library "Absent" cannot be bound.
    std::shared_ptr<IValidator> Make(std::size_t index) {
        return CreateValidator(page->getValidators()->at(index), context, dialogs);
    }
    std::shared_ptr<InstallModel::IDialogDeclaration> page;
};

TEST_F(LegacyValidatorTest, TheBankListsPassesThenWarningsThenErrorsWithTheLastOutput) {
    ASSERT_NE(page, nullptr);
    // The library fills {value} and {args} from the call. With InstallDir set to C:\Apps and
    // argument a1, the output is "out-C:\Apps-a1", and it replaces both placeholders in the
    // message of blockCheck.
    validators.script("warnCheck fail w\npassCheck pass\nblockCheck fail out-{value}-{args}\n");
    context->SetProperty(L"Comment", L"c");
    context->SetProperty(L"InstallDir", L"C:\\Apps");
    // This local bank of validators hides the fixture's property bank of the same name.
    ValidatorBank bank;
    for (std::size_t i = 0; i < 3; ++i) ASSERT_TRUE(bank.Add(Make(i)));
    // A null validator is refused and leaves the count at three.
    EXPECT_FALSE(bank.Add(nullptr));
    EXPECT_EQ(bank.Validators().size(), 3u);

    const auto results = bank.Validate({});
    EXPECT_FALSE(results->allValid);
    // The keys are 0 for a pass, 1 for a warning and 2 for a blocking error. The pass comes first
    // although warnCheck was declared before it, and its message is empty although the page
    // declares "never".
    const std::vector<std::pair<int, std::wstring>> expected = {
        {0, L""}, {1, L"warned w"}, {2, L"blocked out-C:\\Apps-a1 / out-C:\\Apps-a1"}};
    const std::vector<std::pair<int, std::wstring>> found(results->results.begin(), results->results.end());
    EXPECT_EQ(found, expected);
    // The checks run in the order they were added, which is not the order of the results.
    EXPECT_EQ(validators.calls(), (std::vector<std::string>{"ValidatorsDispatch warnCheck", "ValidatorsDispatch passCheck",
                                                            "ValidatorsDispatch blockCheck"}));
    EXPECT_TRUE(log.contains("Validation Failed for : InstallDir"));
    // Checks that ran and failed only return their messages; the provider is not involved.
    EXPECT_TRUE(dialogs->messages.empty());

    // The same validators are asked again under a new script, so an earlier failure must not stick
    // to them.
    validators.script("warnCheck pass\npassCheck pass\nblockCheck pass\n");
    EXPECT_TRUE(bank.Validate({})->allValid);
}

// The check fails in every row, so a pass can come only from the optional rule. That rule needs
// both a blank value and the property's id in the list: three blanks count as empty and "COMMENT"
// matches "Comment", but " x " is a value and fails.
TEST_F(LegacyValidatorTest, AFailingCheckOfAnEmptyOptionalPropertyPasses) {
    validators.script("warnCheck fail\n");
    struct Case {
        const char* name;
        std::wstring value;
        std::vector<std::wstring> optional;
        bool passes;
    } cases[] = {
        {"blank and optional in another case", L"   ", {L"Other", L"COMMENT"}, true},
        {"empty but not optional", L"", {L"Other"}, false},
        {"set and optional", L" x ", {L"Comment"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        context->SetProperty(L"Comment", c.value);
        EXPECT_EQ(Make(0)->validate(c.optional), c.passes);
    }
    // Only the first row can have logged this, as it is the only one that passes.
    EXPECT_TRUE(log.contains("Validator::validate return true the optional write property is empty: Comment"));
}

// A validator that cannot run fails, blocking even when it is declared as a warning, and the
// provider is told why; it never lets the page through.
TEST_F(LegacyValidatorTest, ValidatorsThatCannotRunFailBlockingThroughTheProvider) {
    const std::wstring library = validatortest::kUIBinaryFolder;
    struct Case {
        const char* name;
        const char* script;
        std::size_t index;
        std::wstring message;
        // Only the last row sets this. The folder is not restored afterwards, so a row placed
        // after it would also run without one.
        bool withoutFolder = false;
    } cases[] = {
        // The message keeps the declared text, with the (empty) output of the call.
        {"crashed check", "warnCheck crash\n", 0, L"warned "},
        {"unknown check", "", 0, L"warned "},
        {"library without the export", "", 3, L"Unable to get validator funtions from DLL: " + library + L"Absent.dll"},
        {"no UI binary folder", "", 3, L"[UIBinaryDir] is Missing...", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        validators.script(c.script);
        if (c.withoutFolder) bank->setValue(L"$ui.binary.dir", L"");
        // Clearing the list lets each row expect exactly one message of its own.
        dialogs->messages.clear();
        const auto validator = Make(c.index);
        // Comment is named as optional and this test gives it no value, yet validation still
        // fails. A fault is not excused by the optional rule that lets an ordinary failure pass.
        EXPECT_FALSE(validator->validate({L"Comment"}));
        // Both validators used here are declared as "warn". The severity is read after validate
        // because the fault is what raises it to 2.
        EXPECT_EQ(validator->GetSeverity(), 2);
        EXPECT_EQ(validator->GetMessage(), c.message);
        EXPECT_EQ(dialogs->messages.size(), 1u);
    }
    EXPECT_TRUE(log.contains("Validation crashed : ZavrelTestValidators"));
    EXPECT_TRUE(log.contains("Validation function is unkown or invalid: warnCheck"));
    EXPECT_TRUE(log.contains("Unable to get validator funtions from DLL: "));

    // The folder is still empty at this point, so the validator faults again. In a bank, that
    // fault counts as a blocking error under key 2 and not as a warning.
    ValidatorBank bank;
    ASSERT_TRUE(bank.Add(Make(3)));
    const auto results = bank.Validate({});
    EXPECT_FALSE(results->allValid);
    EXPECT_EQ(results->results.count(2), 1u);
}

// With the run's own providers: a silent run only logs the fault, an interactive one shows a
// box (the platform box, answered at once here).
TEST_F(LegacyValidatorTest, AFaultShowsABoxOnlyInAnInteractiveRun) {
    for (const bool silent : {true, false}) {
        SCOPED_TRACE(silent);
        const auto validator = CreateValidator(page->getValidators()->at(3), context, CreateMessageDialogProvider(silent));
        // The box is looked for on standard error. Each pass has its own capture, so text from one
        // run cannot count for the other.
        testsupport::OutputCapture box(testsupport::OutputCapture::StandardError);
        EXPECT_FALSE(validator->validate({}));
        const std::string shown = box.finish();
        // The text must be found exactly when the run is interactive. The fault itself is the same
        // in both runs, as the severity below shows.
        EXPECT_EQ(shown.find("Unable to get validator funtions from DLL: ") != std::string::npos, !silent) << shown;
        EXPECT_EQ(validator->GetSeverity(), 2);
    }
}

TEST_F(LegacyValidatorTest, PageFilesThatCannotBeReadGiveNothing) {
    // The writeProperties element is still open when the closing dialog tag arrives on the third
    // line, which is the line number expected in the log.
    PageFile(L"Broken", "<dialog><identifier id=\"Broken\"/>\n<writeProperties>\n</dialog>");
    // This file is well-formed XML, but its root element is not "dialog", so it is refused as
    // well.
    PageFile(L"OtherRoot", "<dialogDeclaration id=\"OtherRoot\"/>");
    EXPECT_EQ(LoadDialogDeclarationFile(kDialogFolder + L"\\Broken.xml"), nullptr);
    EXPECT_TRUE(log.contains("Parse error in file C:\\pkg\\dialogs\\Broken.xml, line: 3"));
    EXPECT_EQ(LoadDialogDeclarationFile(kDialogFolder + L"\\OtherRoot.xml"), nullptr);
    EXPECT_EQ(LoadDialogDeclarationFile(kDialogFolder + L"\\Missing.xml"), nullptr);
    // A valid file still reads after the failures. It was loaded by path alone, and its source DU
    // is the default RevisionedID.
    const auto read = LoadDialogDeclarationFile(kDialogFolder + L"\\DlgDir.xml");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(*read->getSourceDU(), RevisionedID());
}

// True means that the value is missing, not that the property is set. The error list is compared
// as a whole, so it also shows that the non-empty $a logged no error.
TEST(RequirePropertySetTest, OnlyAnEmptyValueIsReported) {
    testsupport::LogCapture log;
    EXPECT_FALSE(RequirePropertySet(L"$a", L"x"));
    EXPECT_TRUE(RequirePropertySet(L"$b", L""));
    EXPECT_EQ(log.errors(), std::vector<std::string>{"Property: [$b] needs to be set..."});
}

}  // namespace

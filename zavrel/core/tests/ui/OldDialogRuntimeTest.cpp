// OldDialogRuntimeTest.cpp — old-style pages run on the UI session's thread through the
// headless page library (interactive) or validated silently, with their exit states,
// validation messages and generic message dialogs.
#include <zavrel/core/ui/DialogRuntime.h>
#include <zavrel/core/ui/UISession.h>

#include <platform/MessageBox.h>
#include <platform/ThreadMessages.h>

#include "HeadlessUITestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using headlessui::HeadlessMachine;
using headlessui::SplitCall;
namespace fs = std::filesystem;

// The fixture declares this page for each of its tests, and the scripts address it by its page
// name, [InstallDir].
const std::string kInstallDirPage = "InstallDir.dialog";

// The id is widened character by character, which is only correct for ASCII ids. Without an
// argument the reference carries a null pointer, not an empty string.
std::shared_ptr<InstallModel::IDialogRef> Ref(const std::string& id, const wchar_t* argument = nullptr) {
    return std::make_shared<headlessui::TestDialogRef>(
        std::wstring(id.begin(), id.end()), argument ? std::make_shared<const std::wstring>(argument) : nullptr);
}

// The page is declared in the constructor, before any test body runs. InstallDir is a required
// property. The question mark makes Comment optional, so leaving it empty does not fail
// validation. The constructor takes the silent flag so that the silent fixture can share
// everything else.
class OldDialogTest : public ::testing::Test {
protected:
    explicit OldDialogTest(bool silent = false) : machine(silent) {
        machine.page(kInstallDirPage, {"InstallDir", "Comment?"}, "", "InstallDir");
    }

    /// Runs the page on a started session's thread, as the legacy layer does.
    int Run(const std::shared_ptr<InstallModel::IDialogRef>& ref) {
        // Each call uses a session of its own, started before the dialog runs and stopped before
        // the answer is returned, so a test can run several pages without one session affecting
        // the next.
        const auto session = CreateMFCUISession(false);
        session->Start();
        const int answer = session->RunDialogRuntime(machine.context(), nullptr, ref, nullptr, nullptr,
                                                     machine.resolver());
        session->Stop();
        return answer;
    }

    /// The entries the page library was called with ("DialogDispatch InstallDir 0,0", ...).
    std::vector<std::string> Entries() {
        // Each recorded line begins with the id of the calling thread. Only the part after it is
        // kept, so expectations do not depend on thread ids that change from run to run.
        std::vector<std::string> entries;
        for (const auto& line : machine.calls()) entries.push_back(SplitCall(line).second);
        return entries;
    }

    HeadlessMachine machine;
};

// Only the machine's flag differs: Run() creates the session the same way for both fixtures, so
// the silent behaviour has to come from the context handed to the runtime.
class SilentOldDialogTest : public OldDialogTest {
protected:
    SilentOldDialogTest() : OldDialogTest(true) {}
};

TEST_F(OldDialogTest, PageRunsOnTheSessionThreadWithItsResolvedArgumentAndWritesThroughItsContext) {
    machine.bank()->setValue(L"_$Target", L"D:\\Tally");
    // The page tries three writes, of which only InstallDir is a property it declares. It also
    // reads its argument, which puts the resolved text into the recorded calls where the test can
    // see it.
    machine.script("[InstallDir]\nread DialogArgument\noutput InstallDir=D:\\Tally\\bin\noutput $isSilent=true\n"
                   "output Other=refused\nbutton next\n");
    const auto session = CreateMFCUISession(false);
    session->Start();
    const int answer = session->RunDialogRuntime(machine.context(), nullptr,
                                                 Ref(kInstallDirPage, L"to [Target] and [ Target ] [Unset]"),
                                                 nullptr, nullptr, machine.resolver());
    session->Stop();
    EXPECT_EQ(answer, 0);

    const auto calls = machine.calls();
    // Stops the test if the count is wrong, because the lines below index both calls.
    ASSERT_EQ(calls.size(), 2u);
    const auto [thread, dispatch] = SplitCall(calls[0]);
    EXPECT_EQ(dispatch, "DialogDispatch InstallDir 0,0");
    EXPECT_NE(thread, std::to_string(platform::currentThreadId())) << "the page runs on the session's thread";
    EXPECT_EQ(SplitCall(calls[1]).first, thread);
    // Markers of set properties are replaced; spaced and unset markers stay.
    EXPECT_EQ(SplitCall(calls[1]).second, "read DialogArgument=to D:\\Tally and [ Target ] [Unset]");
    // Only the declared write property got through the page's view.
    EXPECT_EQ(machine.bank()->getValue(L"_$InstallDir"), L"D:\\Tally\\bin");
    // The refused writes leave no trace: Other is still empty, and $isSilent still reads "false"
    // although the page wrote "true".
    EXPECT_EQ(machine.bank()->getValue(L"_$Other"), L"");
    EXPECT_EQ(machine.bank()->getValue(L"$isSilent"), L"false");
}

TEST_F(OldDialogTest, ExitStatesBecomeNextBackOrCancel) {
    // Every outcome except back ends in answer 2, so for those only the logged line tells a user's
    // cancel from a crash or an unknown state. The page's exit code never reaches the caller: exit
    // 5 is answered with 2.
    const struct {
        const char* name;
        std::string script;
        int answer;
        const char* line;  // the line that names the outcome, "" for none
    } cases[] = {
        {"back", "[InstallDir]\nbutton back\n", 1, ""},
        {"cancel", "[InstallDir]\nbutton cancel\n", 2, "User has cancelled.  Exiting."},
        {"crash", "[InstallDir]\nexit 5\n", 2, "DialogRuntime has crashed.  Exiting."},
        {"unknown error", "[InstallDir]\nexit 6\n", 2, "DialogRuntime has encountered an unknown error.  Exiting."},
        {"unknown state", "[InstallDir]\nexit 9\n", 2, "DialogRuntime has returned an unknown exit state.  Exiting."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        machine.script(c.script);
        EXPECT_EQ(Run(Ref(kInstallDirPage)), c.answer);
        // Exactly one dispatch per case: a page that crashes or fails is not tried again, and
        // calls of earlier cases must not carry over.
        EXPECT_EQ(Entries(), std::vector<std::string>{"DialogDispatch InstallDir 0,0"});
        if (*c.line) {
            EXPECT_TRUE(machine.log().contains(c.line));
        }
    }
}

TEST_F(OldDialogTest, PagesThatCannotBeRunCancelWithoutCallingALibrary) {
    // The first page has an accepted layout type but names a library that does not exist; the
    // second differs from a runnable page only in the case of its type.
    machine.page("NoLib.dialog", {}, "", "NoLib", "mfc", "Missing");
    machine.page("Capital.dialog", {}, "", "Capital", "MFC");
    // Both pages have a script, so the empty list of entries at the end is not merely due to there
    // being nothing to run.
    machine.script("[NoLib]\n[Capital]\n");

    EXPECT_EQ(Run(Ref("NoLib.dialog")), 2);
    EXPECT_TRUE(machine.log().contains("DialogRuntime has encountered an unknown error.  Exiting."));

    // Only a layout of type "mfc" exactly is taken.
    EXPECT_EQ(Run(Ref("Capital.dialog")), 2);
    // The expected text includes the blank after the dialog's name, so it has to match character
    // for character.
    EXPECT_TRUE(machine.log().contains(
        "For dialog \"Capital.dialog \", no layout found or passed the condition check in the dialog declaration"));

    // A page neither declared nor in a file: the context cannot be built.
    EXPECT_EQ(Run(Ref("Nowhere.dialog")), 2);
    EXPECT_TRUE(machine.log().contains("Dialog \"Nowhere.dialog\" not found."));
    EXPECT_TRUE(Entries().empty());
}

// A page library that validates itself answers 4 and hands no results back: the user is told a
// blocking error through the message dialog provider, once, and the page is not run again.
TEST_F(OldDialogTest, NotValidatedWithoutResultsIsOneBlockingErrorAndCancels) {
    machine.script("[InstallDir]\nvalidate\n");  // InstallDir stays empty: the required check fails
    // The user presses the first button of the error message. That only dismisses it and does not
    // bring the page back.
    testsupport::ScopedEnvironmentVariable user(platform::kMessageBoxAnswerVariable, "0");
    EXPECT_EQ(Run(Ref(kInstallDirPage)), 2);
    // One dispatch and one failed validation, nothing after them. A second dispatch would mean the
    // page had been shown again.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"DialogDispatch InstallDir 0,0",
                                                   "validation failed Fill in every field."}));
    const auto errors = machine.log().errors();
    // Counted rather than searched for, because telling the user the same error twice would be
    // wrong as well.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "These values cannot be used:"), 1);
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Write properties did not pass validation.  Exiting."),
              errors.end());
}

TEST_F(SilentOldDialogTest, SilentRunValidatesWithoutCallingThePageLibrary) {
    // If the page were run after all, it would write "never" to InstallDir. The last check of this
    // test would then find that value instead of the folder set here.
    machine.script("[InstallDir]\noutput InstallDir=never\n");

    // The required write property is empty: a blocking failure, logged by the silent runtime.
    EXPECT_EQ(Run(Ref(kInstallDirPage)), 2);
    auto errors = machine.log().errors();
    EXPECT_NE(std::find(errors.begin(), errors.end(), "These values cannot be used:"), errors.end());
    EXPECT_TRUE(machine.log().contains("Fill in every field."));
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Write properties did not pass validation.  Exiting."),
              errors.end());

    // With the required property filled, the same page passes and the run goes on with answer 0.
    machine.bank()->setValue(L"_$InstallDir", L"C:\\Tally");
    EXPECT_EQ(Run(Ref(kInstallDirPage)), 0);
    EXPECT_TRUE(Entries().empty()) << "a silent run never calls the page library";
    EXPECT_EQ(machine.bank()->getValue(L"_$InstallDir"), L"C:\\Tally");
}

// The page's validators come from the page library itself (its "ValidatorsDispatch").
TEST_F(SilentOldDialogTest, SilentValidationByTheValidatorsOfThePageLibrary) {
    const fs::path validatorScript = machine.root() / "validators.txt";
    // The validators find their scripted answers through this variable. It stays set for the whole
    // test, while the file it names is rewritten for each case.
    testsupport::ScopedEnvironmentVariable scriptVariable("ZAVREL_TEST_VALIDATORS", validatorScript.c_str());
    // Port is required and its validator only warns; Proxy is optional and its validator blocks.
    // In the message, [$validator.output] is replaced by what the validator returned, so
    // "CheckPort warning {value}" with Port 8080 gives "Port 8080 is unusual".
    machine.page("Port.dialog", {"Port", "Proxy?"},
                 R"(<validator function="CheckPort" library="HeadlessDialogs" property="Port" severity="warn" )"
                 R"(errormsg="Port [$validator.output] is unusual"/>)"
                 R"(<validator function="CheckProxy" library="HeadlessDialogs" property="Proxy" severity="block" )"
                 R"(errormsg="Proxy unreachable"/>)",
                 "Port");
    // Port stays filled in all cases, so the check for required properties never decides the
    // outcome and only the validators do.
    machine.bank()->setValue(L"_$Port", L"8080");
    // The same "CheckProxy fail" blocks with answer 2 when Proxy holds a value but passes with 0
    // when it is empty. An answer the runtime does not know, such as 9, is not forgiven that way:
    // it blocks although Proxy is empty.
    const struct {
        const char* name;
        const wchar_t* proxy;
        const char* validators;
        int answer;
        const char* logged;  // a line that must be logged, "" for none
    } cases[] = {
        {"all pass", L"", "CheckPort pass\nCheckProxy pass\n", 0, ""},
        {"warning only: goes on after the warning", L"", "CheckPort warning {value}\nCheckProxy pass\n", 0,
         "Please check these values:\nPort 8080 is unusual"},
        {"blocking failure", L"http://proxy", "CheckPort pass\nCheckProxy fail\n", 2,
         "Error: These values cannot be used:\nProxy unreachable"},
        {"failure of an empty optional property passes", L"", "CheckPort pass\nCheckProxy fail\n", 0, ""},
        {"unknown answer fails blocking", L"", "CheckPort pass\nCheckProxy 9\n", 2,
         "Validation function is unkown or invalid: CheckProxy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set in every case, including to empty. Otherwise the proxy of the blocking case would
        // remain and make the case after it fail.
        machine.bank()->setValue(L"_$Proxy", c.proxy);
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before Run() lets the validators read it. Truncating removes the previous
        // case's answers.
        std::ofstream(validatorScript, std::ios::trunc) << c.validators;
        const std::string exiting = "Write properties did not pass validation.  Exiting.";
        // The log keeps growing over the cases, so each one compares counts from before and after
        // its run instead of searching for a line an earlier case may have left.
        const int exitingBefore = machine.log().count(exiting);
        const int loggedBefore = *c.logged ? machine.log().count(c.logged) : 0;
        EXPECT_EQ(Run(Ref("Port.dialog")), c.answer);
        if (*c.logged) {
            EXPECT_GT(machine.log().count(c.logged), loggedBefore);
        }
        // The exit line is added once for a blocked case and not at all for one that goes on, even
        // if it had a warning.
        EXPECT_EQ(machine.log().count(exiting), exitingBefore + (c.answer == 2 ? 1 : 0));
    }
    EXPECT_TRUE(Entries().empty()) << "a silent run never shows the page";
}

TEST_F(OldDialogTest, UnknownRuntimeTypeRunsSilentlyWithoutValidating) {
    // An unknown type does not yield null or an error but a silent runtime. It still needs the
    // binary folder set below, because silent runtimes assert on an empty one too.
    const auto runtime = CreateDialogRuntime(L"WX", 3, 4);
    runtime->SetBinaryDir(L"C:\\ui\\bin");
    runtime->SetResourceDir(L"C:\\ui\\res");
    runtime->SetDialog(L"HeadlessDialogs", L"InstallDir");
    const DialogRuntimeResult result = runtime->execute();
    EXPECT_EQ(result.exitState, 0);
    // A null pointer means that nothing was validated, which differs from a result object that
    // says everything is valid.
    EXPECT_EQ(result.validationResults, nullptr);
    EXPECT_TRUE(machine.log().contains("Requested unsupported dialogRuntime type: WX, returning a SILENT runtime"));
    EXPECT_TRUE(machine.log().contains("Calling silent dialog for InstallDir.  Properties will be unmodified."));
    EXPECT_TRUE(Entries().empty());
}

// A warning's button decides the answer: 0 goes on, 1 returns to the page, and closing it with -1
// cancels with 2. An error gives 2 even when button 0 is pressed, and an information gives 0 even
// when it is closed. An unknown kind gets an answer of its own, 6, which none of the known kinds
// produce here.
TEST_F(OldDialogTest, GenericMessagesReachTheUserThroughTheProviderAndNeverLoop) {
    const struct {
        const char* name;
        int type;
        const char* pressed;  // the scripted user's button, "" for the default
        int answer;
    } cases[] = {
        {"error, whatever is pressed, is blocking", dialogRuntime::Error, "0", 2},
        {"warning: go on", dialogRuntime::Warning, "0", 0},
        {"warning: show the page again", dialogRuntime::Warning, "1", 1},
        {"warning closed without a choice", dialogRuntime::Warning, "-1", 2},
        {"information", dialogRuntime::Information, "-1", 0},
        {"unknown kind", 7, "", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScopedEnvironmentVariable user(platform::kMessageBoxAnswerVariable, c.pressed);
        EXPECT_EQ(ShowGenericMessageDialog(machine.context(), nullptr, c.type, L"Disk D: is full.", nullptr,
                                           machine.resolver()),
                  c.answer);
    }
    // Can be checked after the loop, because kind 7 is the only one in the table that is not
    // known.
    EXPECT_TRUE(machine.log().contains("Unknown MessageDialogType detected"));
    EXPECT_TRUE(Entries().empty()) << "the page library has no generic message page to call";
}

TEST_F(SilentOldDialogTest, SilentGenericMessagesAreLoggedAndAnsweredWithoutAUser) {
    // Button 1 would make a warning answer 1 in an interactive run. The silent answer for it is 0,
    // which shows that the scripted user is not asked.
    testsupport::ScopedEnvironmentVariable user(platform::kMessageBoxAnswerVariable, "1");
    const struct {
        int type;
        int answer;
        bool error;
    } cases[] = {{dialogRuntime::Error, 2, true}, {dialogRuntime::Warning, 0, false},
                 {dialogRuntime::Information, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // The kind's number makes each text unique, so a count of exactly 1 works although all
        // cases write to the same log.
        const std::string text = "Message " + std::to_string(c.type);
        EXPECT_EQ(ShowGenericMessageDialog(machine.context(), nullptr, c.type, std::wstring(text.begin(), text.end()),
                                           nullptr, machine.resolver()),
                  c.answer);
        EXPECT_EQ(machine.log().count(text), 1);
        // Only the error kind carries the error prefix in the log. Warning and information are
        // logged too, but must not look like errors.
        EXPECT_EQ(machine.log().contains("Error: " + text), c.error);
    }
}

TEST(OldDialogSummaryTest, WarningsAndErrorsAreFormattedInResultOrder) {
    HeadlessMachine machine(false);
    machine.page(kInstallDirPage, {"InstallDir"}, "", "InstallDir");
    // The summary needs a UI context because result texts may contain markers that have to be
    // resolved, such as #Ok#.
    const UIContextParts parts = BuildUIContext(machine.context(), nullptr, nullptr, L"InstallDir.dialog", nullptr,
                                                machine.resolver(), nullptr);
    ASSERT_TRUE(parts);
    auto results = std::make_shared<ValidationResults>();
    results->allValid = false;
    // The first number sorts each result: 0 passed, 1 is a warning, 2 is an error. The kinds are
    // interleaved on purpose. The warnings collect "OK" and "low", the errors collect the resolved
    // blocking text and then "bad", each in the order given and each ended by a line break. The
    // passed entry adds no empty line to either text.
    results->results = {{2, L"#ValidationFailed.Blocking#"}, {0, L""}, {1, L"#Ok#"}, {1, L"low"}, {2, L"bad"}};
    const ValidationSummary summary = SummarizeValidationResults(results, parts.context);
    EXPECT_TRUE(summary.blocking);
    EXPECT_EQ(summary.warnings, L"OK\nlow\n");
    EXPECT_EQ(summary.errors, L"These values cannot be used:\nbad\n");

    results->results = {{1, L"low"}};
    // allValid is still false here, so it is not this flag alone that blocks: with a warning as
    // the only entry the run may go on.
    EXPECT_FALSE(SummarizeValidationResults(results, parts.context).blocking);
    // The warning entry is still in the list, yet the summary comes out empty. When allValid is
    // set, the entries are not turned into text.
    results->allValid = true;
    const ValidationSummary good = SummarizeValidationResults(results, parts.context);
    EXPECT_FALSE(good.blocking);
    EXPECT_EQ(good.warnings, L"");
}

}  // namespace

namespace {

// What a runtime cannot run without, and a page name its library does not know, end the
// process with the runtime's assertion.
TEST(OldDialogRuntimeDeathTest, MissingSettingsAndUnknownPageNamesAreFatal) {
    // In this style GoogleTest starts the test program anew for each death check instead of only
    // forking, which is the more reliable way when other threads may exist. The child runs this
    // test from its start up to the statement under check.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    HeadlessMachine machine(false);
    machine.script("[Known]\n");
    // Each case after the first fills in one more setting, so that the next check is the one that
    // fails. The first leaves library and page empty as well, and must still die over the binary
    // folder. The last has every setting, but the script only knows the page [Known], so the
    // library cannot find Ghost.
    const struct {
        const char* name;
        const wchar_t* type;
        const wchar_t* binaryDir;
        const wchar_t* library;
        const wchar_t* page;
        const char* message;
    } cases[] = {
        {"no binary folder, silent runtimes too", L"SILENT", L"", L"", L"", "m_binaryDir is empty"},
        {"no library", L"MFC", L"C:\\ui\\bin", L"", L"Known", "m_dialogDLL is empty"},
        {"no page name", L"MFC", L"C:\\ui\\bin", L"HeadlessDialogs", L"", "m_dialogName is empty"},
        {"unknown page name", L"MFC", L"C:\\ui\\bin", L"HeadlessDialogs", L"Ghost",
         "dialogName Ghost is not found in the library HeadlessDialogs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto runtime = CreateDialogRuntime(c.type, 0, 0);
        runtime->SetBinaryDir(c.binaryDir);
        runtime->SetResourceDir(L"C:\\ui\\res");
        runtime->SetDialog(c.library, c.page);
        // The call dies in a child process, so the loop carries on with the next case. The message
        // is matched as a pattern against what the child wrote to standard error, which ties each
        // death to its own cause.
        EXPECT_DEATH((void)runtime->execute(), c.message);
    }
}

}  // namespace

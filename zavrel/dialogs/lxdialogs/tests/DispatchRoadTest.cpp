// DispatchRoadTest.cpp — the dispatch build as the engine runs it: the old-style dialog runtime
// loads the library from "$ui.binary.dir" as "LxDialogs.dll" and calls DialogDispatch on the UI
// session's thread; the pages run modally, validate themselves through the dialog's validators
// and are answered by the scripted user. The engine's page position is followed through direct
// calls of the loaded entry.
#include <zavrel/core/ui/DialogRuntime.h>
#include <zavrel/core/ui/UISession.h>
#include <zavrel/core/util/DynamicLibrary.h>

#include <oxbel/Oxbel.h>

#include <platform/PageModel.h>
#include <platform/ScriptedUser.h>
#include <platform/ThreadMessages.h>
#include <platform/Utf8.h>

#include "ui/HeadlessUITestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

namespace fs = std::filesystem;
using headlessui::HeadlessMachine;

// The control of that id in a snapshot, or null.
const platform::ui::ControlState* ControlOf(const platform::ui::WindowState& state, int id) {
    // The pointer leads into the snapshot's own control list, so it is valid only while that
    // snapshot lives and is unchanged.
    for (const auto& control : state.controls)
        if (control.id == id) return &control;
    return nullptr;
}

// A page file of the dispatch build's page `function`, writing `writes` and reading everything.
std::string PageFile(const std::string& id, const std::string& function, const std::vector<std::string>& writes,
                     const std::string& validators) {
    // The texts go into the XML unescaped, so callers must pass names and validator elements that
    // are already valid there. Empty `validators` gives an empty validation element.
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<dialog>\n  <identifier id=\"" + id +
                      "\"/>\n  <readProperties allProperties=\"true\"/>\n  <writeProperties>\n";
    for (const auto& name : writes) xml += "    <property id=\"" + name + "\"/>\n";
    return xml + "  </writeProperties>\n  <validation>" + validators +
           "</validation>\n  <layout><layoutFunction type=\"mfc\" library=\"LxDialogs\" function=\"" + function +
           "\"/></layout>\n</dialog>\n";
}

const char* const kFolderCheck =
    R"(<validator function="CheckDir" library="HeadlessDialogs" property="InstallDir" severity="block" )"
    R"(errormsg="Folder [$validator.output] cannot be used"/>)";
// Severity "warn" makes the finding a question the user can pass, where "block" above holds the
// page.
const char* const kTypeCheck =
    R"(<validator function="CheckType" library="HeadlessDialogs" property="InstallType" severity="warn" )"
    R"(errormsg="Type [$validator.output] is unusual"/>)";

// Each test gets its own machine with the dispatch library, three page files and a validator
// script that passes everything. A test loads a user script, calls Run, then checks the answer,
// the properties and the recorded calls on the validating window.
class DispatchRoadTest : public ::testing::Test {
protected:
    // The members, the environment variable among them, are initialised before this body runs, so
    // the script written here is already the file that variable names.
    DispatchRoadTest() : machine(false) {
        // The copy is renamed because the page files ask for the library "LxDialogs", not for the
        // name of the dispatch build.
        fs::copy_file(testprograms::buildFolder() / "libLxDialogsDispatch.so",
                      HeadlessMachine::hostFolder(headlessui::kBinaryFolder) / "libLxDialogs.so",
                      fs::copy_options::overwrite_existing);
        page("Folder.dialog", "ChooseInstallDir", {"InstallDir"}, kFolderCheck);
        // The odd spelling is deliberate test data: the page must be found in any letter case, and
        // the user scripts address the window by this same spelling.
        page("Type.dialog", "chooseINSTALLtype", {"InstallType"}, kTypeCheck);
        page("Privacy.dialog", "ShowPrivacyStatement", {"DISABLEWEBUPDATESERVICE"}, "");
        std::ofstream(validatorScript_) << "CheckDir pass\nCheckType pass\n";
        machine.bank()->setValue(L"_$InstallDir", L"C:\\Tally\\");
        // The validating window and its call record are shared by the whole process and outlive a
        // test. The record is cleared after the delete because the delete is itself recorded.
        DeleteValidatingDialog();
        oxbel::ClearValidatingDialogCalls();
        user.install();
    }
    ~DispatchRoadTest() override { user.uninstall(); }

    void page(const std::string& id, const std::string& function, const std::vector<std::string>& writes,
              const std::string& validators) const {
        testsupport::writeFile(HeadlessMachine::hostFolder(headlessui::kDialogFolder) / (id + ".xml"),
                               PageFile(id, function, writes, validators));
    }
    // Replaces the whole script, so a validator the new text does not mention loses its earlier
    // "pass" line.
    void validators(const std::string& script) const { std::ofstream(validatorScript_, std::ios::trunc) << script; }

    /// Runs the page of a reference on a started UI session, as the legacy layer does.
    int Run(const std::wstring& id) {
        // A new session for each run, started and stopped around the dialog, so the page has ended
        // and its thread's work is done before the caller checks anything. The answer is the
        // page's result: 0 for Next, 1 for Back, 2 for Cancel.
        const auto session = CreateMFCUISession(false);
        session->Start();
        const int answer = session->RunDialogRuntime(
            machine.context(), nullptr, std::make_shared<headlessui::TestDialogRef>(id, nullptr), nullptr, nullptr,
            machine.resolver());
        session->Stop();
        return answer;
    }
    // Adds the "_$" prefix under which the bank keeps the pages' unqualified property names, as in
    // the constructor's InstallDir.
    std::wstring Value(const std::wstring& id) { return machine.bank()->getValue(L"_$" + id); }

    // Declaration order matters here: the script path is built from the machine's root, and the
    // environment variable from the script path.
    HeadlessMachine machine;
    platform::ui::ScriptedUser user;

private:
    fs::path validatorScript_ = machine.root() / "validators.txt";
    testsupport::ScopedEnvironmentVariable scriptVariable_{"ZAVREL_TEST_VALIDATORS", validatorScript_.c_str()};
};

TEST_F(DispatchRoadTest, NextStoresTheFolderWithItsSeparatorOnTheSessionThreadAndCaptionsTheValidatingWindow) {
    std::atomic<std::uint32_t> pageThread{0};
    // The listener is called on the page's thread while this one waits in Run, hence the atomic.
    // Zero means that no modal page ever started.
    const int listener = platform::ui::addModelListener([&pageThread](const platform::ui::ModelEvent& event) {
        if (event.kind == platform::ui::ModelEvent::Kind::ModalStarted) pageThread = event.threadId;
    });
    // After C++ unescaping the typed text is " D:\\Tally\\bin ", with a blank at each end and
    // doubled separators, so the check below can tell trimming from normalising.
    ASSERT_TRUE(user.loadScriptText("[ChooseInstallDir]\ntype 5021= D:\\\\Tally\\\\bin \nclick 4000\n"));
    EXPECT_EQ(Run(L"Folder.dialog"), 0);
    platform::ui::removeModelListener(listener);
    EXPECT_NE(pageThread.load(), 0u);
    EXPECT_NE(pageThread.load(), platform::currentThreadId()) << "the page runs modally on the UI session's thread";
    EXPECT_EQ(Value(L"InstallDir"), L"D:\\\\Tally\\\\bin\\") << "trimmed, a backslash appended, nothing else";
    // The first two calls come from making the page, the last three from its destructor after
    // Next.
    EXPECT_EQ(oxbel::ValidatingDialogCalls(),
              (std::vector<std::wstring>{L"GetValidatingDialog", L"Hide", L"GetValidatingDialog",
                                         L"SetCaption #DialogCaption#", L"Show"}));
    EXPECT_TRUE(oxbel::ValidatingDialog().visible);
    const auto log = user.log();
    EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::wstring& line) {
        return line.find(L"not done") != std::wstring::npos;
    }));
}

// The validators see the values of the attempt; a refused attempt's values are taken back, so
// Back after it leaves the property as it was.
TEST_F(DispatchRoadTest, ABlockedNextKeepsThePageAndUndoesItsWritesSoBackLeavesTheOldValue) {
    validators("CheckDir block {value}\n");
    ASSERT_TRUE(user.loadScriptText("[ChooseInstallDir]\ntype 5021=Q:\\bad\nclick 4000\nanswer 0\nthen\nclick 4001\n"));
    EXPECT_EQ(Run(L"Folder.dialog"), 1);
    EXPECT_EQ(Value(L"InstallDir"), L"C:\\Tally\\");
    const auto boxes = user.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"#ValidationCaption#");
    // The folder appears with the appended backslash though it was typed without one: the
    // validator sees what StoreValues wrote, not the field's text.
    EXPECT_EQ(boxes[0].text, L"#ValidationError#\nFolder Q:\\bad\\ cannot be used\n\n\n\n");
    EXPECT_EQ(boxes[0].icon, platform::MessageBoxIcon::Error);
    EXPECT_EQ(boxes[0].overName, L"ChooseInstallDir");
}

TEST_F(DispatchRoadTest, AWarningAnsweredNoGoesOnAndAnsweredYesStays) {
    validators("CheckType warning {value}\n");
    // The number after "answer" is the position of the button in the box's list {"Yes", "No"}, so
    // 1 is No, which lets the page end with Next.
    ASSERT_TRUE(user.loadScriptText("[chooseINSTALLtype]\nclick 5031\nclick 4000\nanswer 1\n"));
    EXPECT_EQ(Run(L"Type.dialog"), 0);
    EXPECT_EQ(Value(L"InstallType"), L"custom");
    ASSERT_EQ(user.boxes().size(), 1u);
    EXPECT_EQ(user.boxes()[0].text, L"#ValidationWarning#\nType custom is unusual\n\n\n\n");
    EXPECT_EQ(user.boxes()[0].buttons, (std::vector<std::wstring>{L"Yes", L"No"}));

    // Yes stays on the page (its write undone); then Cancel, confirmed, ends the run.
    ASSERT_TRUE(user.loadScriptText("[chooseINSTALLtype]\nclick 5030\nclick 4000\nanswer 0\nthen\nclick 4002\n"
                                    "[4100]\nclick 4006\n"));
    // Drops the calls of the first run, so the list checked below belongs to the second run alone.
    oxbel::ClearValidatingDialogCalls();
    EXPECT_EQ(Run(L"Type.dialog"), 2);
    // The second run wrote "default" for its refused Next. "custom", left by the first run, is
    // back only because that write was undone.
    EXPECT_EQ(Value(L"InstallType"), L"custom");
    // After Cancel the destructor removes the window, so no caption and no Show follow.
    EXPECT_EQ(oxbel::ValidatingDialogCalls(),
              (std::vector<std::wstring>{L"GetValidatingDialog", L"Hide", L"DeleteValidatingDialog"}));
}

TEST_F(DispatchRoadTest, ResumeInTheCancelConfirmationKeepsThePageAsItWas) {
    // 4004 in the confirmation resumes the page, whose own script then goes on with Next (4000).
    ASSERT_TRUE(user.loadScriptText("[ShowPrivacyStatement]\ncheck 7024\nclick 4002\nclick 4000\n"
                                    "[4100]\nclick 4004\n"));
    EXPECT_EQ(Run(L"Privacy.dialog"), 0);
    // The box was checked before the confirmation opened, so "1" shows that its state survived the
    // interruption.
    EXPECT_EQ(Value(L"DISABLEWEBUPDATESERVICE"), L"1");
    const auto confirmation = user.find(L"4100");
    EXPECT_FALSE(confirmation.has_value()) << "the confirmation is gone";
}

TEST_F(DispatchRoadTest, PrivacyPageReadsTheStatementOfTheSetupLanguage) {
    // No English statement is written, so the text found below can only come from the pt-BR file.
    testsupport::writeFile(HeadlessMachine::hostFolder(L"C:\\pkg\\res\\WebUpdate\\ISUSMsg_pt-BR.rtf"), "{\\rtf1 pt}");
    // The trailing backslash is required: ReadPrivacyStatement appends "WebUpdate\" directly to
    // this value.
    machine.bank()->setValue(L"$ui.resources.dir", L"C:\\pkg\\res\\");
    machine.bank()->setValue(L"setup.core.prime-4.0-core$SetupUILanguage", L"pt-BR");
    std::string rtf;
    // The statement is already in its control when the modal run starts, because onInitDialog put
    // it there. The text is copied out at that moment, as the window is gone once Run returns.
    const int listener = platform::ui::addModelListener([&rtf](const platform::ui::ModelEvent& event) {
        if (event.kind != platform::ui::ModelEvent::Kind::ModalStarted) return;
        if (const auto state = platform::ui::windowState(event.window); state && ControlOf(*state, 5002))
            rtf = ControlOf(*state, 5002)->rtf;
    });
    ASSERT_TRUE(user.loadScriptText("[ShowPrivacyStatement]\nclick 4000\n"));
    EXPECT_EQ(Run(L"Privacy.dialog"), 0);
    platform::ui::removeModelListener(listener);
    EXPECT_EQ(rtf, "{\\rtf1 pt}");
    // The script never touches the check box, and an unchecked box is stored as "0", not left
    // unset.
    EXPECT_EQ(Value(L"DISABLEWEBUPDATESERVICE"), L"0");
}

// DialogDispatch as the engine binds it, called on this thread with a context of its own.
class DispatchEntryTest : public DispatchRoadTest {
protected:
    // Calls the entry directly, so the position can be followed through left and top, which go in
    // and come back by address. The answers -100 (entry not found) and -101 (no context) lie
    // outside the entry's own results and mark a failed set-up.
    int Dispatch(const std::wstring& name, const std::wstring& page, int& left, int& top) {
        // The library object must outlive the call, since the function pointer taken from it leads
        // into the loaded code.
        const DynamicLibrary library(std::wstring(headlessui::kBinaryFolder) + L"LxDialogs.dll", L"DialogDispatch");
        const auto dispatch = library.as<DialogDispatchFunction>();
        if (dispatch == nullptr) return -100;
        const UIContextParts parts =
            BuildUIContext(machine.context(), nullptr, nullptr, page, nullptr, machine.resolver(), nullptr);
        if (!parts) return -101;
        return dispatch(name, &left, &top, parts.context);
    }
};

TEST_F(DispatchEntryTest, NamesMatchInAnyCaseOnlyWithoutSuffixAndUnknownOnesAnswerThreeWithoutABox) {
    int left = 10;
    int top = 20;
    // Three ways to miss: a known name with the ".dialog" suffix, a name that only the factory
    // build's table has (there with its suffix), and one that neither build knows.
    for (const wchar_t* name : {L"ChooseInstallDir.dialog", L"ChooseInstallType2", L"ShowLicenseAgreement"}) {
        SCOPED_TRACE(platform::toUtf8(name));
        EXPECT_EQ(Dispatch(name, L"Folder.dialog", left, top), 3);
    }
    EXPECT_TRUE(user.boxes().empty());
    EXPECT_TRUE(oxbel::ValidatingDialogCalls().empty()) << "no page was made";
    EXPECT_EQ(left, 10);
    EXPECT_EQ(top, 20);
}

// The page opens where the engine says; Next hands back where the user left it, Back and
// Cancel leave the engine's position alone.
TEST_F(DispatchEntryTest, PositionIsKeptBetweenPagesAndOnlyNextUpdatesIt) {
    std::mutex mutex;
    std::vector<std::pair<int, int>> opened;
    const int listener = platform::ui::addModelListener([&](const platform::ui::ModelEvent& event) {
        if (event.kind != platform::ui::ModelEvent::Kind::ModalStarted) return;
        const auto state = platform::ui::windowState(event.window);
        // The cancel confirmation is modal as well and would otherwise add a fourth position to
        // the list.
        if (!state || state->templateId == 4100) return;
        std::lock_guard<std::mutex> lock(mutex);
        opened.emplace_back(state->left, state->top);
    });
    // Every page is moved before it ends, so a position handed back by Back or Cancel would show
    // up as 5, 5 or 7, 7.
    ASSERT_TRUE(user.loadScriptText("[cHOOSEiNSTALLdIR]\nmove 300 200\nclick 4000\n"
                                    "[ChooseInstallType]\nmove 5 5\nclick 4001\n"
                                    "[ShowPrivacyStatement]\nmove 7 7\nclick 4002\n[4100]\nclick 4006\n"));
    int left = 40;
    int top = 30;
    // left and top carry over from call to call, as in the engine: Next changes 40, 30 to 300,
    // 200, and the two later pages must both open there.
    EXPECT_EQ(Dispatch(L"cHOOSEiNSTALLdIR", L"Folder.dialog", left, top), 0);
    EXPECT_EQ(std::make_pair(left, top), std::make_pair(300, 200));
    EXPECT_EQ(Dispatch(L"ChooseInstallType", L"Type.dialog", left, top), 1);
    EXPECT_EQ(std::make_pair(left, top), std::make_pair(300, 200));
    EXPECT_EQ(Dispatch(L"ShowPrivacyStatement", L"Privacy.dialog", left, top), 2);
    EXPECT_EQ(std::make_pair(left, top), std::make_pair(300, 200));
    platform::ui::removeModelListener(listener);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(opened, (std::vector<std::pair<int, int>>{{40, 30}, {300, 200}, {300, 200}}));
}

}  // namespace

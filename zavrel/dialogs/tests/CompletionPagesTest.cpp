// CompletionPagesTest.cpp — the completion pages of template 6148 and 4606 over install and
// uninstall runs that succeeded, failed or ended with warnings: the title and description, the
// link to the consolidated error log, the two lines appended to that log, Back and Cancel, and
// the choices recorded on Next.
//
// The DFO flag of the installer log, once set by a scan, stays set for the process; the cases
// with warnings therefore run in a fresh process each (the ...DeathTest suites).
#include "EndOfRunPageSupport.h"

#include "CheckBoxChoices.h"
#include "CompletionOutcome.h"
#include "CompletionPages.h"
#include "MultiChoiceCompletionPage.h"

#include <platform/Shell.h>
#include <platform/Utf8.h>

namespace {

using endofrun::CountOf;
using platform::ui::WindowState;

// The heading must open the consolidated log, including the blank line made by the double CRLF;
// ExpectLogWithPointers picks this one or the uninstall one by the kind of run.
const std::string kInstallHeading = "Errors/Warnings found during the installation are as follows\r\n\r\n";
const std::string kUninstallHeading = "Errors/Warnings found during the uninstallation are as follows\r\n\r\n";
// Compared byte for byte with the end of the log, so the leading CRLF and the space before each
// closing CRLF count. The product's lines are wide strings and are converted to UTF-8 because the
// log is read as a narrow string.
const std::string kPointerLines = "\r\n" + platform::toUtf8(frollin::kDfoHelpLine) + " \r\n" +
                                  platform::toUtf8(frollin::kOtherErrorsLine) + " \r\n";

class CompletionPages : public endofrun::EndOfRunPages {
protected:
    // Every test starts with the texts the pages look up and with one error already in the
    // installer log, so that each showing has something to collect.
    CompletionPages() {
        AddTexts({L"UninstallFailedMessage", L"UninstallMessage", L"InstallFailedMessage", L"InstallationWithWarnings",
                  L"Message", L"Description", L"HyperlinkText", L"CustomNextButton", L"MonitorToolCheck",
                  L"PatchUpdateCheck", L"LaunchDunvex", L"FinishButton", L"FailureUnInstallTitle",
                  L"FailureUnInstallDescription", L"SuccessUnInstallTitle", L"SuccessUnInstallDescription",
                  L"FailureInstallTitle", L"FailureInstallDescription", L"SuccessInstallTitle",
                  L"SuccessInstallDescription", L"Label.Monitor"});
        // ExpectLogWithPointers looks for this line exactly once, so a page that added to the old
        // consolidated log instead of rewriting it would give a count of two.
        InstallLog::Error("ERROR copying C:\\Program Files\\Tally\\tally.dll");
    }

    // Null removes the property, which keeps "no value" apart from an empty value. Names that are
    // not listed keep what an earlier case left in them, so a table loop has to pass every
    // property its rows depend on.
    void SetProperties(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> values) {
        for (const auto& [name, value] : values) {
            if (value == nullptr) machine.context->properties.erase(name);
            else machine.context->properties[name] = value;
        }
    }

    // The consolidated log after a showing: its heading, the collected line, and the two lines
    // once, at its end.
    void ExpectLogWithPointers(bool install) {
        const std::string log = ConsolidatedLog();
        // With position 0, rfind tests only the start of the log: it returns 0 for a match there
        // and npos otherwise.
        EXPECT_EQ(log.rfind(install ? kInstallHeading : kUninstallHeading, 0), 0u) << log;
        EXPECT_EQ(CountOf(log, "ERROR copying"), 1) << log;
        EXPECT_EQ(CountOf(log, platform::toUtf8(frollin::kOtherErrorsLine)), 1) << log;
        // The size is tested first because the subtraction is unsigned: on a log shorter than the
        // two lines it would wrap, and compare would throw instead of failing the expectation.
        EXPECT_TRUE(log.size() >= kPointerLines.size() &&
                    log.compare(log.size() - kPointerLines.size(), kPointerLines.size(), kPointerLines) == 0)
            << log;
    }

    // Presses Next and waits for the page to end with it.
    void Finish(PageRequest& shown) {
        // A failed ASSERT leaves only this helper, not the test that called it, so the caller goes
        // on to its own checks and to Close. The wait is bounded so that a page that does not end
        // fails the test instead of hanging it.
        ASSERT_TRUE(machine.user.click(DlgBase2::kNextButtonId));
        ASSERT_TRUE(shown.completion.tryWait(10000));
        EXPECT_EQ(page->GetResult(), DlgBase2::kResultNext);
    }
};

// One row holds the properties set before the page opens, the user's single action and what must
// be seen and stored afterwards. Null in a property column means the property is removed first.
struct OneBoxCase {
    const char* name;
    const wchar_t* dialogId;
    const wchar_t* isUninstall;     // null: no value
    const wchar_t* installFailed;
    const wchar_t* enableBack;
    const wchar_t* boxValue;        // the check box property's value before, null: none
    bool toggle;                    // the user clicks the box once
    const wchar_t* titleKey;
    bool linkShown;
    bool boxShownChecked;           // the box's check when the page opens (when it has one)
    const wchar_t* written;         // the check box property after Next, null: not written
};

TEST_F(CompletionPages, OneBoxPagesShowTheOutcomeAppendTheirLinesAndRecordTheChoice) {
    // Had the flag been set already, the rows that expect the plain success title would get the
    // one for warnings, so the test stops here rather than reporting misleading mismatches.
    ASSERT_FALSE(InstallLog::CheckIfDFOFailure()) << "this process met the DFO failure before";
    // Only "true", in whatever letter case, counts as InstallFailed here: "yes" and "1" still give
    // the success title. "yes" in IsUninstall leaves the run an install, while "1" and "Uninstall"
    // make it an uninstall. For the boxes only "1" checks, blanks around it ignored: " 1 " opens
    // checked and is written back as "1", whereas "true" opens unchecked and becomes "1" after the
    // user's click. An untouched, unchecked box still writes "0".
    const OneBoxCase cases[] = {
        {"install succeeded", L"ShowInstallComplete.dialog", nullptr, nullptr, nullptr, nullptr, false, L"Message",
         false, false, nullptr},
        {"InstallFailed TRUE fails", L"ShowInstallComplete.dialog", nullptr, L"TRUE", L"YES", nullptr, false,
         L"InstallFailedMessage", true, false, nullptr},
        {"InstallFailed yes and 1 do not", L"ShowInstallComplete.dialog", L"yes", L"yes", L"no", nullptr, false,
         L"Message", false, false, nullptr},
        {"uninstall succeeded", L"ShowUninstallComplete.dialog", L"Uninstall", L"1", nullptr, nullptr, false,
         L"UninstallMessage", false, false, nullptr},
        {"uninstall failed", L"ShowUninstallComplete.dialog", L"1", L"true", L"1", nullptr, false,
         L"UninstallFailedMessage", true, false, nullptr},
        {"monitor tool: 1 between spaces checks, Next keeps it", L"ShowInstallComplete_MonitorTool.dialog", nullptr,
         nullptr, L"true", L" 1 ", false, L"Message", false, true, L"1"},
        {"monitor tool: unchecked by the user", L"ShowInstallComplete_MonitorTool.dialog", nullptr, nullptr, nullptr,
         L"1", true, L"Message", false, true, L"0"},
        {"patch update: true does not check, the user does", L"ShowInstallComplete_PatchUpdate.dialog", nullptr,
         L"true", nullptr, L"true", true, L"InstallFailedMessage", true, false, L"1"},
        {"Dunvex after a failed uninstall", L"ShowLaunchDunvex.dialog", L"UNINSTALL", L"True", nullptr, nullptr, false,
         L"UninstallFailedMessage", true, false, L"0"},
        {"Dunvex, the install id", L"ShowInstallCompleteLaunchDunvex.dialog", nullptr, nullptr, nullptr, L"0", true,
         L"Message", false, false, L"1"},
    };
    // An id that is not in this map belongs to a page without a check box; the empty property name
    // then drives the expectations that the box is hidden and nothing is written.
    const std::map<std::wstring, std::wstring> boxOf = {
        {L"ShowInstallComplete_MonitorTool.dialog", L"RunMonitorTool"},
        {L"ShowInstallComplete_PatchUpdate.dialog", L"RunPatchUpdate"},
        {L"ShowLaunchDunvex.dialog", L"LaunchDunvex"},
        {L"ShowInstallCompleteLaunchDunvex.dialog", L"LaunchDunvex"},
    };
    // The text key differs from the property name for the first two boxes and is the same word for
    // the third.
    const std::map<std::wstring, std::wstring> labelOf = {
        {L"RunMonitorTool", L"MonitorToolCheck"}, {L"RunPatchUpdate", L"PatchUpdateCheck"}, {L"LaunchDunvex", L"LaunchDunvex"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto box = boxOf.find(c.dialogId);
        const std::wstring property = box == boxOf.end() ? L"" : box->second;
        // All rows share one machine. Without this, a choice written by an earlier row would still
        // be there when a page without a box is checked for having written none.
        for (const wchar_t* name : {L"RunMonitorTool", L"RunPatchUpdate", L"LaunchDunvex"}) SetProperties({{name, nullptr}});
        SetProperties({{L"IsUninstall", c.isUninstall}, {L"InstallFailed", c.installFailed},
                       {L"EnableBackButton", c.enableBack}});
        // Has to follow the clearing above, which would otherwise remove the row's starting value
        // again.
        if (!property.empty()) SetProperties({{property.c_str(), c.boxValue}});

        const auto shown = Open(c.dialogId);
        ASSERT_NE(shown, nullptr);
        // A snapshot taken before the user does anything; the click further down does not change
        // it.
        const WindowState state = State();
        EXPECT_EQ(Control(state, DlgBase2::kTitleId).text, Text(c.titleKey));
        EXPECT_EQ(Control(state, DlgBase2::kSubtitleId).text, Text(L"Description"));
        EXPECT_EQ(Control(state, DlgBase2::kNextButtonId).text, Text(L"CustomNextButton"));
        const auto& link = Control(state, DlgInstallComplete_CheckBox::kLinkId);
        EXPECT_EQ(link.visible, c.linkShown);
        // Text and target are expected on every row, also where the link is hidden: a successful
        // run still sets them and differs only in visibility.
        EXPECT_EQ(link.text, Text(L"HyperlinkText"));
        EXPECT_EQ(link.linkTarget, endofrun::kLogFolder + L"ErrorsAndWarnings.log");
        // The heading is expected to agree with the product's own reading of IsUninstall, and an
        // unset property means an install. The title key in the row checks the same decision
        // independently.
        const bool uninstall = c.isUninstall != nullptr && frollin::IsUninstallRun(c.isUninstall);
        ExpectLogWithPointers(!uninstall);

        // The expectation comes from IsSwitchOn itself, so this shows that the page obeys that
        // function, not which values the function accepts.
        EXPECT_EQ(Control(state, DlgBase2::kBackButtonId).enabled, c.enableBack != nullptr && frollin::IsSwitchOn(c.enableBack));
        // Cancel and the window's close command are off for failed runs as well as successful
        // ones, since there is nothing left to cancel.
        EXPECT_FALSE(Control(state, DlgBase2::kCancelButtonId).enabled);
        EXPECT_FALSE(state.hasCloseCommand);
        const auto& checkBox = Control(state, DlgInstallComplete_CheckBox::kCheckBoxId);
        // The box is looked up on every row: pages without a choice have the control too and keep
        // it hidden.
        EXPECT_EQ(checkBox.visible, !property.empty());
        if (!property.empty()) {
            EXPECT_EQ(checkBox.text, Text(labelOf.at(property)));
            EXPECT_EQ(checkBox.check, c.boxShownChecked ? 1 : 0);
        }
        // One click flips the starting state, so a box opened with "1" ends as "0" and one opened
        // with "0" ends as "1".
        if (c.toggle) {
            ASSERT_TRUE(machine.user.click(DlgInstallComplete_CheckBox::kCheckBoxId));
        }
        Finish(*shown);
        // Null occurs only in rows without a box. All three properties are tested, so a page that
        // wrote another page's choice would be caught.
        if (c.written == nullptr) {
            for (const wchar_t* name : {L"RunMonitorTool", L"RunPatchUpdate", L"LaunchDunvex"}) {
                EXPECT_FALSE(machine.context->has(name)) << platform::toUtf8(name);
            }
        } else {
            EXPECT_EQ(machine.context->get(property), c.written);
        }
        Close();
    }
    // Matched literally. The page with several boxes logs a differently worded line, so each test
    // has its own string.
    EXPECT_TRUE(machine.log.contains("Time taken to parse the zavrel.log in (seconds) = "));
}

// Each showing rewrites the log before appending, so the two lines are there once, however
// often the page is shown.
TEST_F(CompletionPages, ShowingTwiceLeavesOneCopyOfTheLinesAndNoLogMeansNoLink) {
    // Both showings are closed without Next, which shows that the log is written when the page
    // opens and not when it ends.
    for (int showing = 0; showing < 2; ++showing) {
        auto shown = Open(L"ShowInstallComplete.dialog");
        ASSERT_NE(shown, nullptr);
        Close();
    }
    ExpectLogWithPointers(true);

    // A log whose folder is missing has no consolidated log: the link gets no target and stays
    // hidden, and nothing is appended anywhere.
    InstallLog::close();
    // The fixture's log was closed first, so this is the only target left when the page looks for
    // a consolidated log.
    InstallLog::AddFileLogTarget(L"C:\\Missing\\zavrel.log", false, L"C:\\engine\\", InstallLog::LogLevel::Info);
    // A failed run normally shows the link, so finding it hidden below can only come from the
    // missing log.
    machine.context->properties[L"InstallFailed"] = L"true";
    const auto shown = Open(L"ShowInstallComplete.dialog");
    ASSERT_NE(shown, nullptr);
    const WindowState state = State();
    const auto& link = Control(state, DlgInstallComplete_CheckBox::kLinkId);
    EXPECT_FALSE(link.visible);
    EXPECT_EQ(link.linkTarget, L"");
    EXPECT_FALSE(std::filesystem::exists(Drive() / "Missing"));
    // Reads the consolidated log of the two earlier showings, which must still hold a single copy
    // of the lines.
    ExpectLogWithPointers(true);
    Close();
}

// Labels and names are lists divided by "|" and paired by position. startChecked runs parallel to
// boxTexts, so both need the same length.
struct MultiCase {
    const char* name;
    const wchar_t* labels;
    const wchar_t* names;
    const wchar_t* selection;    // before, null: none
    const wchar_t* itIsUninstall;
    std::vector<std::wstring> boxTexts;  // the boxes made, in order
    std::vector<int> startChecked;
    std::vector<int> clicks;     // boxes the user clicks
    const wchar_t* written;
    std::vector<const char*> boxes;  // message boxes met, by caption
};

TEST_F(CompletionPages, SeveralBoxesAreMadeFromTheListsCheckedByWholeNamesAndRecorded) {
    ASSERT_FALSE(InstallLog::CheckIfDFOFailure()) << "this process met the DFO failure before";
    // Box ids are consecutive: the box at index i has the id b0 + i.
    const int b0 = frollin::kFirstChoiceBoxId;
    // In the first row the empty piece is dropped, leaving two labels for two names; "Patch"
    // starts checked, the click adds "Monitor", and the result follows the order of the names, not
    // of the clicks. "ToolX|Other" leaves "Tool" unchecked although its letters occur in "ToolX".
    // "#Nope#" has no text and is shown as written. Two labels against one name make no boxes, and
    // Next then replaces the old selection "a" with an empty one, as it does on an uninstall.
    const MultiCase cases[] = {
        {"two labels with an empty piece, one translated", L"#Label.Monitor#||Patch now", L"Monitor|Patch",
         L"Patch", nullptr, {Text(L"Label.Monitor"), L"Patch now"}, {0, 1}, {b0}, L"Monitor|Patch", {}},
        {"a name inside a selected name is not selected", L"A|B|C", L"Tool|ToolX|Other", L"ToolX|Other", nullptr,
         {L"A", L"B", L"C"}, {0, 1, 1}, {}, L"ToolX|Other", {}},
        {"unchecking everything writes an empty selection", L"A|B", L"a|b", L"a|b", nullptr, {L"A", L"B"}, {1, 1},
         {b0, b0 + 1}, L"", {}},
        {"a number sign alone or with one letter is shown as written", L"#|#a|#Nope#", L"x|y|z", nullptr, nullptr,
         {L"#", L"#a", L"#Nope#"}, {0, 0, 0}, {b0 + 1}, L"y", {}},
        {"five entries: a warning, then five boxes", L"1|2|3|4|5", L"n1|n2|n3|n4|n5", L"n5", nullptr,
         {L"1", L"2", L"3", L"4", L"5"}, {0, 0, 0, 0, 1}, {}, L"n5", {"WARNING"}},
        {"unequal lists: an error and no boxes", L"A|B", L"a", L"a", nullptr, {}, {}, {}, L"", {"ERROR"}},
        {"an uninstall makes no boxes", L"A|B", L"a|b", L"a", L"Yes", {}, {}, {}, L"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // CheckBoxSelection in particular has to be set anew, because the Next of the previous row
        // has overwritten it.
        SetProperties({{L"CheckBoxStringIDs", c.labels}, {L"CheckBoxNames", c.names},
                       {L"CheckBoxSelection", c.selection}, {L"ItIsUninstall", c.itIsUninstall}});
        // The scripted user keeps every message box it has met, so a row compares only those added
        // since this count.
        const std::size_t boxesBefore = machine.user.boxes().size();
        const auto shown = Open(L"ShowInstallCompleteMultiCheckbox.dialog");
        ASSERT_NE(shown, nullptr);
        const auto boxes = machine.user.boxes();
        // Stops the row on a mismatch, because the loop below indexes the list by the expected
        // count.
        ASSERT_EQ(boxes.size() - boxesBefore, c.boxes.size());
        for (std::size_t i = 0; i < c.boxes.size(); ++i) {
            EXPECT_EQ(boxes[boxesBefore + i].caption, platform::fromUtf8(c.boxes[i]));
        }

        const WindowState state = State();
        // Testing for null is enough because the one value used in the table, "Yes", means an
        // uninstall on this page. A row with a value meaning "no" would need a real evaluation
        // here.
        const bool uninstall = c.itIsUninstall != nullptr;
        EXPECT_EQ(Control(state, DlgBase2::kTitleId).text, Text(uninstall ? L"SuccessUnInstallTitle" : L"SuccessInstallTitle"));
        EXPECT_EQ(Control(state, DlgBase2::kSubtitleId).text,
                  Text(uninstall ? L"SuccessUnInstallDescription" : L"SuccessInstallDescription"));
        EXPECT_EQ(Control(state, DlgBase2::kNextButtonId).text, Text(L"FinishButton"));
        EXPECT_FALSE(Control(state, DlgInstallCompleteMultiCheckBox::kLinkId).visible);
        ExpectLogWithPointers(!uninstall);
        // The boxes are placed relative to the description. Their rectangles are compared with the
        // product's own layout function, so this checks that index and anchor are passed
        // correctly, not the geometry.
        const platform::ui::Rect description = Control(state, DlgBase2::kSubtitleId).rect;
        for (std::size_t i = 0; i < c.boxTexts.size(); ++i) {
            const auto& box = Control(state, b0 + static_cast<int>(i));
            EXPECT_EQ(box.text, c.boxTexts[i]);
            EXPECT_TRUE(box.visible);
            EXPECT_EQ(box.check, c.startChecked[i]) << i;
            EXPECT_EQ(box.rect, frollin::ChoiceBoxRect(description, i)) << i;
        }
        // The id after the last expected box must not exist. In rows without boxes that is b0
        // itself, so a single stray box is noticed.
        EXPECT_FALSE(HasControl(state, b0 + static_cast<int>(c.boxTexts.size())));
        for (const int id : c.clicks) {
            ASSERT_TRUE(machine.user.click(id));
        }
        Finish(*shown);
        EXPECT_EQ(machine.context->get(L"CheckBoxSelection"), c.written);
        Close();
    }
    // Literal match again; the spelling has to stay the same as in the page that logs it.
    EXPECT_TRUE(machine.log.contains("Time taken to prase the zavrel.log is (seconds) "));
}

TEST_F(CompletionPages, SeveralBoxesFailedRunsShowTheLinkAndEscapeExitWritesNothing) {
    // InstallFailed "yes" means a failure on this page, whereas the one-box pages take the same
    // value as a success.
    SetProperties({{L"CheckBoxStringIDs", L"A|B"}, {L"CheckBoxNames", L"a|b"}, {L"CheckBoxSelection", L"a"},
                   {L"InstallFailed", L"yes"}, {L"EnableBackButton", L"1"}});
    // The cast gives both elements one type; a bare nullptr beside a wide literal would leave the
    // list's element type undeducible.
    for (const wchar_t* uninstall : {static_cast<const wchar_t*>(nullptr), L"true"}) {
        SCOPED_TRACE(uninstall == nullptr ? "install" : "uninstall");
        SetProperties({{L"ItIsUninstall", uninstall}});
        const auto shown = Open(L"ShowInstallCompleteMultiCheckbox.dialog");
        ASSERT_NE(shown, nullptr);
        WindowState state = State();
        // Here the description changes with the outcome as well, unlike the one-box pages, which
        // use one description for all.
        EXPECT_EQ(Control(state, DlgBase2::kTitleId).text,
                  Text(uninstall == nullptr ? L"FailureInstallTitle" : L"FailureUnInstallTitle"));
        EXPECT_EQ(Control(state, DlgBase2::kSubtitleId).text,
                  Text(uninstall == nullptr ? L"FailureInstallDescription" : L"FailureUnInstallDescription"));
        const auto& link = Control(state, DlgInstallCompleteMultiCheckBox::kLinkId);
        EXPECT_TRUE(link.visible);
        EXPECT_EQ(link.linkTarget, endofrun::kLogFolder + L"ErrorsAndWarnings.log");
        EXPECT_TRUE(Control(state, DlgBase2::kBackButtonId).enabled);
        EXPECT_FALSE(Control(state, DlgBase2::kCancelButtonId).enabled);
        EXPECT_FALSE(state.hasCloseCommand);

        // A click on the link hands the log to the system (a document, not a program).
        platform::clearShellLaunches();
        ASSERT_TRUE(machine.user.click(DlgInstallCompleteMultiCheckBox::kLinkId));
        const auto launches = platform::shellLaunches();
        ASSERT_EQ(launches.size(), 1u);
        EXPECT_EQ(launches[0].target, endofrun::kLogFolder + L"ErrorsAndWarnings.log");
        // Follows the ShellExecute convention, where a value above 32 means success.
        EXPECT_GT(launches[0].result, 32);
        // The colour is read from the page object. A cast to the wrong class throws, so a factory
        // that made another page would fail here.
        const auto& multi = dynamic_cast<const DlgInstallCompleteMultiCheckBox&>(*page);
        EXPECT_EQ(multi.errorLogLink().Colour(), CStaticLink::kVisitedColour);

        // Escape still asks; Exit ends the page with Cancel and no selection is written.
        machine.context->properties.erase(L"CheckBoxSelection");
        ASSERT_TRUE(machine.user.escape());
        // The question has to be the active window before the click, otherwise the exit button
        // would be looked for on the completion page.
        ASSERT_TRUE(machine.user.waitForActive(L"4100"));
        ASSERT_TRUE(machine.user.click(Dlg_Cancel2::kExitButtonId));
        ASSERT_TRUE(shown->completion.tryWait(10000));
        EXPECT_EQ(page->GetResult(), DlgBase2::kResultCancel);
        EXPECT_FALSE(machine.context->has(L"CheckBoxSelection"));
        // Puts the starting value back so that the uninstall pass begins like the install pass.
        machine.context->properties[L"CheckBoxSelection"] = L"a";
        Close();
    }
}

// The cases where the scan meets the DFO upload's failure, each in a fresh process: the process
// ends with 0 when every expectation held.
class WarningRun final : public CompletionPages {
public:
    // Google Test declares this pure virtual, so it needs a body before the fixture can be created
    // by hand. The framework does not run this object, so SetUp and TearDown are not called for it
    // either.
    void TestBody() override {}

    static void Run(const std::wstring& dialogId, const wchar_t* uninstallProperty, const std::wstring& titleKey,
                    const std::wstring& descriptionKey, bool linkShown, int linkId) {
        {
            // The inner block matters: std::exit does not destroy local objects, so the fixture
            // has to be gone before it is called. Failures reported during its destruction then
            // count as well.
            WarningRun run;
            run.Check(dialogId, uninstallProperty, titleKey, descriptionKey, linkShown, linkId);
        }
        // Carries the child's expectations to the parent, which sees only the exit code: one
        // failed expectation gives 1, and EXPECT_EXIT wants 0.
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
    }

private:
    void Check(const std::wstring& dialogId, const wchar_t* uninstallProperty, const std::wstring& titleKey,
               const std::wstring& descriptionKey, bool linkShown, int linkId) {
        // Written before the page opens, because opening it triggers the scan. An Info line is
        // enough to raise the flag.
        InstallLog::Info("UploadDFO Failed for the report");
        // The two page classes read different property names, so the caller passes the name; "1"
        // means an uninstall to both.
        if (uninstallProperty != nullptr) machine.context->properties[uninstallProperty] = L"1";
        const auto shown = Open(dialogId);
        ASSERT_NE(shown, nullptr);
        const WindowState state = State();
        EXPECT_EQ(Control(state, DlgBase2::kTitleId).text, Text(titleKey));
        EXPECT_EQ(Control(state, DlgBase2::kSubtitleId).text, Text(descriptionKey));
        EXPECT_EQ(Control(state, linkId).visible, linkShown);
        // Proves that the scan did meet the failure. Without it, an uninstall showing the plain
        // success title could simply mean that the line was missed.
        EXPECT_TRUE(InstallLog::CheckIfDFOFailure());
        Close();
    }
};

TEST(CompletionPagesDeathTest, InstallWithTheDfoFailureShowsWarningsAndTheLink) {
    // In this style the child starts the test program again instead of forking, so it begins
    // without the flag and without threads of the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // No InstallFailed is set, so the warnings title and the visible link come from the scan
    // alone. The description stays the ordinary one, and the empty pattern accepts whatever the
    // child prints.
    EXPECT_EXIT(WarningRun::Run(L"ShowInstallComplete.dialog", nullptr, L"InstallationWithWarnings", L"Description", true,
                               DlgInstallComplete_CheckBox::kLinkId),
                ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(WarningRun::Run(L"ShowInstallCompleteMultiCheckbox.dialog", nullptr, L"InstallationWithWarnings",
                               L"SuccessInstallDescription", true, DlgInstallCompleteMultiCheckBox::kLinkId),
                ::testing::ExitedWithCode(0), "");
}

TEST(CompletionPagesDeathTest, SuccessfulUninstallIgnoresTheDfoFailure) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The flag is raised here too, yet an uninstall keeps its success title and hides the link.
    EXPECT_EXIT(WarningRun::Run(L"ShowUninstallComplete.dialog", L"IsUninstall", L"UninstallMessage", L"Description",
                               false, DlgInstallComplete_CheckBox::kLinkId),
                ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(WarningRun::Run(L"ShowInstallCompleteMultiCheckbox.dialog", L"ItIsUninstall", L"SuccessUnInstallTitle",
                               L"SuccessUnInstallDescription", false, DlgInstallCompleteMultiCheckBox::kLinkId),
                ::testing::ExitedWithCode(0), "");
}

}  // namespace

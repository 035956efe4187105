// MessageDisplayPagesTest.cpp — the five text pages through GetSharedDialog: their texts, the
// hyperlink line, which buttons they enable, and how each one ends.
#include "PageTestSupport.h"

#include "MessageDisplayPages.h"

#include <platform/Shell.h>

namespace {

using pagetest::PageMachine;

// Holds the page opened last, which Control and Close work on. A test that opens several pages
// closes each one before the next Open replaces the pointer.
class MessageDisplayPagesTest : public ::testing::Test {
protected:
    // The page of the id for the properties and texts, shown.
    std::unique_ptr<PageRequest> Open(const std::wstring& dialogId,
                                      std::map<std::wstring, std::wstring> properties = {},
                                      std::map<std::wstring, std::wstring> texts = {}) {
        // Replaces the properties as a whole, so nothing stays from an earlier row. The texts
        // restart from the framework's set, and the assignment below lets a test override an
        // entry, even with an empty text.
        machine.context->properties = std::move(properties);
        machine.context->texts = pagetest::FrameworkTexts();
        for (auto& [key, text] : texts) machine.context->texts[key] = text;
        page = machine.Make(dialogId);
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_NE(page, nullptr) << platform::toUtf8(dialogId);
        return machine.Show(page);
    }
    // Takes a new snapshot at each call, so a check after a click sees the page as it is then.
    platform::ui::ControlState Control(int id) const { return PageMachine::Control(PageMachine::State(page), id); }
    void Close() { ASSERT_TRUE(machine.Send(PageRequestKind::kClose, page)); }

    PageMachine machine;
    std::shared_ptr<IMFCDialog> page;
};

TEST_F(MessageDisplayPagesTest, ProductInstalledTextsFollowTheInstallModeAndNextEndsTheRun) {
    // Both the generic and the mode's own texts are given, so the rows show which one wins. The
    // empty old description is there for the fallback.
    const std::map<std::wstring, std::wstring> texts{
        {L"#Message#", L"Generic title"},          {L"#Description#", L"Generic text"},
        {L"#InstalledNewMessage#", L"New title"},  {L"#InstalledNewDescription#", L"New text"},
        {L"#InstalledOldMessage#", L"Old title"},  {L"#InstalledOldDescription#", L""},
        {L"#CustomNextButton#", L" Finish "}};
    struct Case { const wchar_t* id; const wchar_t* mode; const wchar_t* title; const wchar_t* text; };
    // The install mode picks the texts, not the id: the first two rows use different ids and both
    // get the new ones. "Maintenance" and "UNINSTALL" lead to the new texts, "upgrade" and an
    // empty mode to the old. The third row's id is in lower case and must still find its page.
    const Case cases[] = {
        {L"ShowProductInstalledNew.dialog", L"Maintenance", L"New title", L"New text"},
        {L"ShowProductInstalledOld.dialog", L"UNINSTALL", L"New title", L"New text"},
        // An empty translation keeps the earlier text.
        {L"showproductinstallednew.dialog", L"upgrade", L"Old title", L"Generic text"},
        {L"ShowProductInstalledOld.dialog", L"", L"Old title", L"Generic text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::toUtf8(std::wstring(c.id) + L" " + c.mode));
        const auto shown = Open(c.id, {{L"$InstallMode", c.mode}}, texts);
        // The cast checks that the id led to the right page class, which the texts alone would not
        // prove.
        EXPECT_NE(dynamic_cast<DlgShowProductInstalled*>(page.get()), nullptr);
        EXPECT_EQ(Control(DlgBase2::kTitleId).text, c.title);
        EXPECT_EQ(Control(DlgBase2::kSubtitleId).text, c.text);
        // The text is " Finish " with spaces, so the button shows it trimmed.
        EXPECT_EQ(Control(DlgBase2::kNextButtonId).text, L"Finish");
        // With Back and Cancel disabled, Next is the button left to end the page.
        EXPECT_FALSE(Control(DlgBase2::kBackButtonId).enabled);
        EXPECT_FALSE(Control(DlgBase2::kCancelButtonId).enabled);
        EXPECT_FALSE(Control(kLinkId).visible);
        EXPECT_FALSE(Control(kLinkCaptionId).visible);
        ASSERT_TRUE(machine.user.click(DlgBase2::kNextButtonId));
        ASSERT_TRUE(shown->completion.tryWait(10000));
        // Next reports Cancel here, which is how this page ends the run. A page that reported Next
        // would let the run go on.
        EXPECT_EQ(page->GetResult(), DlgBase2::kResultCancel);
        EXPECT_FALSE(machine.user.find(L"4100").has_value());  // without asking
        Close();
    }
}

// Only the exit button skips the confirmation; Escape asks, and Resume keeps the page.
TEST_F(MessageDisplayPagesTest, ShowMessageDialogEndsOnlyAsCancel) {
    const std::map<std::wstring, std::wstring> texts{{L"#ExpandInstallMessage_1#", L"Setup cannot go on"},
                                                     {L"#ExpandInstallDetails#", L"Details\\nhere"}};
    // Both ids lead to the same class and must behave alike.
    for (const wchar_t* id : {L"ShowMessageDialog.dialog", L"SharedAlwaysFailure.dialog"}) {
        SCOPED_TRACE(platform::toUtf8(id));
        auto shown = Open(id, {}, texts);
        EXPECT_NE(dynamic_cast<DlgShowMessageDialog*>(page.get()), nullptr);
        EXPECT_EQ(Control(DlgBase2::kTitleId).text, L"Setup cannot go on");
        EXPECT_EQ(Control(DlgBase2::kTitleId).fontWeight, 700);
        EXPECT_EQ(Control(DlgShowMessageDialog::kDetailsId).text, L"Details\nhere");
        EXPECT_EQ(Control(DlgShowMessageDialog::kExitButtonId).text, L"Exit Setup");

        // Escape goes through the confirmation, so the test waits for that window before it clicks
        // Resume in it.
        ASSERT_TRUE(machine.user.escape());
        ASSERT_TRUE(machine.user.waitForActive(L"4100"));
        ASSERT_TRUE(machine.user.click(Dlg_Cancel2::kResumeButtonId));
        // A wait of 0 only looks at the event: after Resume the showing must still be open.
        EXPECT_FALSE(shown->completion.tryWait(0));

        // The same result as a confirmed cancel, but reached directly: the check below finds no
        // confirmation window.
        ASSERT_TRUE(machine.user.click(DlgShowMessageDialog::kExitButtonId));
        ASSERT_TRUE(shown->completion.tryWait(10000));
        EXPECT_EQ(page->GetResult(), DlgBase2::kResultCancel);
        EXPECT_FALSE(machine.user.find(L"4100").has_value());
        Close();
    }
    // An empty translation empties the button.
    const auto shown = Open(L"ShowMessageDialog.dialog", {}, {{L"#CancelExitSetup#", L""}});
    // Here an empty text is taken over as it is, unlike the description of the installed-product
    // page, which keeps its earlier text.
    EXPECT_EQ(Control(DlgShowMessageDialog::kExitButtonId).text, L"");
    // No button was pressed, so the close request comes while the page is still showing.
    Close();
}

TEST_F(MessageDisplayPagesTest, VerifyToRemoveEnablesBackByItsProperties) {
    struct Case { const wchar_t* argument; const wchar_t* enableBack; bool backEnabled; };
    // "1", "yes" and "true" enable Back in whatever case they are written; "good" and an empty
    // value do not. The argument "ARPRemove", also in either case, overrules them: with "1" Back
    // stays disabled. Another argument such as "Repair" has no effect.
    const Case cases[] = {
        {L"", L"1", true},           {L"", L"YES", true},       {L"", L"True", true},
        {L"", L"good", false},       {L"", L"", false},         {L"arpremove", L"true", false},
        {L"ARPRemove", L"1", false}, {L"Repair", L"yes", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::toUtf8(std::wstring(c.argument) + L"/" + c.enableBack));
        const auto shown = Open(L"VerifyToRemove.dialog",
                                {{L"DialogArgument", c.argument}, {L"EnableBackButton", c.enableBack}},
                                {{L"#Message#", L"Remove Tally?"}, {L"#Description#", L"All its files go."}});
        EXPECT_NE(dynamic_cast<DlgVerifyToRemove*>(page.get()), nullptr);
        // The one check that varies by row; the texts and the hidden link must be the same for
        // every combination.
        EXPECT_EQ(Control(DlgBase2::kBackButtonId).enabled, c.backEnabled);
        EXPECT_EQ(Control(DlgBase2::kTitleId).text, L"Remove Tally?");
        EXPECT_EQ(Control(DlgBase2::kSubtitleId).text, L"All its files go.");
        EXPECT_FALSE(Control(kLinkId).visible);
        EXPECT_FALSE(Control(kLinkCaptionId).visible);
        Close();
    }
    // Next ends it as Next and writes nothing.
    const auto shown = Open(L"VerifyToRemove.dialog", {{L"EnableBackButton", L"1"}});
    ASSERT_TRUE(machine.user.click(DlgBase2::kNextButtonId));
    ASSERT_TRUE(shown->completion.tryWait(10000));
    EXPECT_EQ(page->GetResult(), DlgBase2::kResultNext);
    // Open put in one property, EnableBackButton, so a count of 1 shows that Next added none.
    EXPECT_EQ(machine.context->properties.size(), 1u);
    Close();
}

TEST_F(MessageDisplayPagesTest, WelcomeShowsTheSupportedPlatformsLink) {
    // Drops launches recorded by earlier tests, so the single one expected below comes from this
    // click.
    platform::clearShellLaunches();
    // "#Message#" is supplied on purpose: the title must come from the welcome subtitle text even
    // when a general message exists.
    const auto shown = Open(L"ShowWelcomeScreen.dialog", {},
                            {{L"#Message#", L"not used"},
                             {L"#ShowWelcomeScreenSubtitle#", L"Welcome to Tally"},
                             {L"#Description#", L"This installs Tally."},
                             {L"#OrvHyperLinkWelcome#", L"Supported platforms:"}});
    EXPECT_NE(dynamic_cast<DlgWelcome*>(page.get()), nullptr);
    EXPECT_EQ(Control(DlgBase2::kTitleId).text, L"Welcome to Tally");
    EXPECT_EQ(Control(DlgBase2::kSubtitleId).text, L"This installs Tally.");
    EXPECT_EQ(Control(kLinkCaptionId).text, L"Supported platforms:");
    EXPECT_TRUE(Control(kLinkCaptionId).visible);
    // A copy from before the click, so its text and target are those the page opened with.
    const auto link = Control(kLinkId);
    EXPECT_TRUE(link.visible);
    EXPECT_EQ(link.linkTarget, DlgWelcome::SupportedPlatformsAddress());
    EXPECT_EQ(link.text, DlgWelcome::SupportedPlatformsAddress());  // the template's text
    ASSERT_TRUE(machine.user.click(kLinkId));
    const auto launches = platform::shellLaunches();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].target, DlgWelcome::SupportedPlatformsAddress());
    // Read from the link object itself, after the click: opening the address also marks the link
    // as visited. The cast to a reference would throw for a page of another class.
    EXPECT_EQ(dynamic_cast<DlgWelcome&>(*page).link().Colour(), CStaticLink::kVisitedColour);
    // Following the link leaves the page open, so Next can still end it normally.
    ASSERT_TRUE(machine.user.click(DlgBase2::kNextButtonId));
    ASSERT_TRUE(shown->completion.tryWait(10000));
    EXPECT_EQ(page->GetResult(), DlgBase2::kResultNext);
    Close();
}

TEST_F(MessageDisplayPagesTest, UpgradeConfirmationKeepsTheTemplateTitleWithoutATranslation) {
    // Run once with a translated title and once with an empty one; the page is closed at the end
    // of each round.
    for (const bool translated : {true, false}) {
        SCOPED_TRACE(translated);
        std::map<std::wstring, std::wstring> texts{{L"#Message2#", L"The earlier version is replaced."}};
        // Stores an empty text instead of leaving the key out. An unknown key would be a different
        // case, since a lookup may then give back the key itself.
        texts[L"#Message1#"] = translated ? L"Upgrade Tally" : L"";
        const auto shown = Open(L"ShowUpgradeConfirmation.dialog", {}, texts);
        EXPECT_NE(dynamic_cast<DlgGenericDisplayMessage2*>(page.get()), nullptr);
        // With the empty text the title stays "Upgrade", the wording of the template, and it is
        // bold in both rounds.
        EXPECT_EQ(Control(DlgBase2::kTitleId).text, translated ? L"Upgrade Tally" : L"Upgrade");
        EXPECT_EQ(Control(DlgBase2::kTitleId).fontWeight, 700);
        EXPECT_EQ(Control(DlgBase2::kSubtitleId).text, L"The earlier version is replaced.");
        // This page can be left backwards, and Back must come out as its own result, distinct from
        // Next and Cancel.
        ASSERT_TRUE(machine.user.click(DlgBase2::kBackButtonId));
        ASSERT_TRUE(shown->completion.tryWait(10000));
        EXPECT_EQ(page->GetResult(), DlgBase2::kResultBack);
        Close();
    }
}

}  // namespace

// MessagePagesTest.cpp — the message page factory and the message page: the windowless page
// that returns at once, each message type's icon and title, the link the page makes from its
// text or its properties (and what a click on it may open), OK and Cancel.
#include "PageTestSupport.h"

#include "MessagePages.h"

#include <zavrel/dialogs/MessagePage.h>

#include <platform/Shell.h>

namespace {

using pagetest::PageMachine;
using P = DlgSimpleMessage;

// Makes message pages with the real factory, acts on them as the scripted user and reads the
// outcome from the window snapshot, the log and the platform's records of shell launches and
// beeps. ShowMessage fills `page` and returns the request whose completion the page signals, so a
// test keeps that request until the page is closed. State and Link read the page made last and
// need ShowMessage to have run first. A test that shows several pages closes each before making
// the next.
class MessagePagesTest : public ::testing::Test {
protected:
    // The launch and beep records are kept by the platform, not by this fixture, so they are
    // emptied here or an earlier test's entries would be counted.
    void SetUp() override {
        platform::clearShellLaunches();
        platform::clearBeeps();
        machine.context->texts[L"#InfoDialogTitle#"] = L"Information";
        machine.context->texts[L"#WarnDialogTitle#"] = L"Warning";
        machine.context->texts[L"#ErrorDialogTitle#"] = L"Error";
        // The link cases need a document and a program that exist on drive C; gone.txt is left out
        // on purpose, for the missing document.
        testsupport::writeFile(machine.root.path() / "drives/c/Docs/read me.txt", "hello");
        testsupport::writeFile(machine.root.path() / "drives/c/Tools/setup.exe", "MZ");
    }

    // The message page for the properties, shown; its window as data.
    std::unique_ptr<PageRequest> ShowMessage(std::map<std::wstring, std::wstring> properties) {
        // Replaces the whole map before the page is made, so no property of an earlier case
        // reaches this page.
        machine.context->properties = std::move(properties);
        page = machine.Make(L"ShowMessage.dialog", &ShowMessageDialogSimple);
        // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns
        // void.
        EXPECT_NE(dynamic_cast<DlgSimpleMessage*>(page.get()), nullptr);
        return machine.Show(page);
    }
    platform::ui::WindowState State() const { return PageMachine::State(page); }
    const CStaticLink& Link() const { return dynamic_cast<DlgSimpleMessage&>(*page).link(); }

    // Declared before `page`, so it is destroyed after it: the fixture lets go of the page while
    // the UI thread still runs.
    PageMachine machine;
    std::shared_ptr<IMFCDialog> page;
};

// With 1 the factory's page has no window and completes the moment it is shown, as Back.
TEST_F(MessagePagesTest, NoUserInputReturnsAtOnce) {
    // Called directly because Make has no parameter for the factory's int.
    const auto quick = ShowMessageDialogSimple(std::make_shared<std::wstring>(L"Msg.dialog"), machine.context, 1);
    ASSERT_NE(quick, nullptr);
    EXPECT_EQ(dynamic_cast<platform::ui::Dialog*>(quick.get()), nullptr);
    Poco::Event completion;
    Poco::Event replaced;
    quick->SetCompletionEvent(&replaced);
    quick->SetCompletionEvent(&completion);  // a later event replaces the earlier one
    quick->Show();
    // A wait of 0 succeeds only if Show set the event before it returned.
    EXPECT_TRUE(completion.tryWait(0));
    EXPECT_FALSE(replaced.tryWait(0));
    EXPECT_EQ(quick->GetResult(), DlgBase2::kResultBack);
    EXPECT_FALSE(quick->ShowValidationMessage(L"Caption", L"Text", true));
    EXPECT_FALSE(quick->PreTranslateMessage({}));
    quick->DisableControls(true);
    quick->EnableControls();
    Poco::Event closed;
    quick->Close(&closed);
    EXPECT_TRUE(closed.tryWait(0));
    EXPECT_TRUE(machine.user.shown().empty());

    // Only exactly 1 selects the windowless page; 2 and -1 give the ordinary one, just as 0 does.
    // These pages are made and dropped on the UI thread and never shown.
    for (const std::int32_t value : {0, 2, -1}) {
        SCOPED_TRACE(value);
        std::shared_ptr<IMFCDialog> made;
        machine.OnUi([&] {
            made = ShowMessageDialogSimple(std::make_shared<std::wstring>(L"Msg.dialog"), machine.context, value);
        });
        EXPECT_NE(dynamic_cast<DlgSimpleMessage*>(made.get()), nullptr);
        machine.OnUi([&] { made.reset(); });
    }
}

TEST_F(MessagePagesTest, EachTypeShowsItsIconAndTitle) {
    struct Case { const wchar_t* type; const wchar_t* icon; const wchar_t* title; bool logged; };
    const Case cases[] = {
        {L"info", L"system:information", L"Information", false},
        {L"warn", L"system:warning", L"Warning", false},
        {L"warning", L"system:warning", L"Warning", false},
        {L"error", L"system:error", L"Error", false},
        {L"Info", L"system:error", L"Error", true},  // compared with case
        {L"", L"system:error", L"Error", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::toUtf8(c.type));
        // The doubled backslash puts a backslash and the letter n into the property; the page must
        // turn the two characters into one line break, as the expected text below has it.
        const auto shown = ShowMessage({{L"DialogType", c.type}, {L"UnformattedMessage", L"Line one\\nLine two"}});
        const auto state = State();
        EXPECT_EQ(state.caption, c.title);
        EXPECT_EQ(PageMachine::Control(state, P::kIconId).image.source, c.icon);
        EXPECT_EQ(PageMachine::Control(state, P::kMessageId).text, L"Line one\nLine two");
        EXPECT_FALSE(PageMachine::Control(state, P::kLinkId).visible);  // no link anywhere
        // The searched line contains the type itself, so a line logged for "Info" cannot satisfy
        // the case of the empty type.
        EXPECT_EQ(machine.log.contains("Unrecognized dialog type: " + platform::toUtf8(c.type) +
                                       ".  Expecting info, warning, or error."),
                  c.logged);
        ASSERT_TRUE(machine.Send(PageRequestKind::kClose, page));
    }
}

// OK ends the page as Next; Escape ends it at once as Cancel, without the confirmation.
TEST_F(MessagePagesTest, OkIsNextAndCancelNeedsNoConfirmation) {
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Escape");
        const auto shown = ShowMessage({{L"DialogType", L"info"}, {L"UnformattedMessage", L"Done."}});
        ASSERT_TRUE(ok ? machine.user.click(P::kOkButtonId) : machine.user.escape());
        ASSERT_TRUE(shown->completion.tryWait(10000));
        EXPECT_EQ(page->GetResult(), ok ? DlgBase2::kResultNext : DlgBase2::kResultCancel);
        EXPECT_FALSE(machine.user.find(L"4100").has_value());
        ASSERT_TRUE(machine.Send(PageRequestKind::kClose, page));
    }
}

// The web address in the text is shown and opened; else "Hyperlink" (a path becomes a "file:"
// link) shown as "HyperlinkName". A click opens only web addresses and documents.
TEST_F(MessagePagesTest, LinksComeFromTheTextOrTheProperties) {
    struct Case {
        const char* name;
        std::map<std::wstring, std::wstring> properties;
        const wchar_t* shownText;
        const wchar_t* target;    // before the click
        const wchar_t* launched;  // what reached the shell; null: nothing
        bool opened;
    };
    const Case cases[] = {
        {"address in the text",
         {{L"UnformattedMessage", L"See www.example.com. Then go on."}, {L"Hyperlink", L"C:\\Docs\\read me.txt"}},
         L"http://www.example.com", L"", L"http://www.example.com", true},
        {"path with a name",
         {{L"UnformattedMessage", L"Read the notes."}, {L"Hyperlink", L"C:\\Docs\\read me.txt"},
          {L"HyperlinkName", L"Release notes"}},
         L"Release notes", L"file:///C:/Docs/read me.txt", L"file:///C:/Docs/read me.txt", true},
        {"web link without a name",
         {{L"UnformattedMessage", L"Help is online."}, {L"Hyperlink", L"https://help.example.com/a"}},
         L"https://help.example.com/a", L"https://help.example.com/a", L"https://help.example.com/a", true},
        {"a program is refused",
         {{L"UnformattedMessage", L"Run it."}, {L"Hyperlink", L"C:\\Tools\\setup.exe"}, {L"HyperlinkName", L"Setup"}},
         L"Setup", L"file:///C:/Tools/setup.exe", nullptr, false},
        {"a missing document beeps",
         {{L"UnformattedMessage", L"Read it."}, {L"Hyperlink", L"C:\\Docs\\gone.txt"}},
         L"file:///C:/Docs/gone.txt", L"file:///C:/Docs/gone.txt", L"file:///C:/Docs/gone.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so the first launch and the beep count below belong to this click
        // alone.
        platform::clearShellLaunches();
        platform::clearBeeps();
        auto properties = c.properties;
        properties[L"DialogType"] = L"info";
        const auto shown = ShowMessage(properties);
        // Taken as a copy, because Control returns a reference into the snapshot, which is gone
        // after this statement.
        auto link = PageMachine::Control(State(), P::kLinkId);
        EXPECT_TRUE(link.visible);
        EXPECT_EQ(link.text, c.shownText);
        EXPECT_EQ(link.linkTarget, c.target);

        ASSERT_TRUE(machine.user.click(P::kLinkId));
        const auto launches = platform::shellLaunches();
        if (c.launched == nullptr) {
            EXPECT_TRUE(launches.empty());
            EXPECT_TRUE(machine.log.contains("was not opened"));
        } else {
            // Stops the test before front() is called on an empty list.
            ASSERT_FALSE(launches.empty());
            EXPECT_EQ(launches.front().target, c.launched);
            EXPECT_EQ(launches.front().verb, L"open");
        }
        // Both failures beep once but differ in the launches: setup.exe is stopped before the
        // shell, while gone.txt reaches the shell and fails there.
        EXPECT_EQ(platform::beeps().size(), c.opened ? 0u : 1u);
        EXPECT_EQ(Link().Colour(), c.opened ? CStaticLink::kVisitedColour : CStaticLink::kUnvisitedColour);
        if (c.opened) {
            EXPECT_EQ(PageMachine::Control(State(), P::kLinkId).linkTarget, c.launched);
        }
        ASSERT_TRUE(machine.Send(PageRequestKind::kClose, page));
    }
}

// The space key on the link opens it as a click does.
TEST_F(MessagePagesTest, SpaceOpensTheLink) {
    platform::clearShellLaunches();
    const auto shown = ShowMessage({{L"DialogType", L"info"}, {L"UnformattedMessage", L"See www.example.com"}});
    const auto link = PageMachine::Control(State(), P::kLinkId);
    // Posted to the link's own window handle; posting does not wait, so the test settles before it
    // reads the launches.
    ASSERT_TRUE(platform::ui::postWindowMessage(link.handle, platform::ui::kMessageChar, platform::ui::kKeySpace));
    ASSERT_TRUE(machine.user.settle());
    const auto launches = platform::shellLaunches();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].target, L"http://www.example.com");
    EXPECT_EQ(Link().Colour(), CStaticLink::kVisitedColour);
    ASSERT_TRUE(machine.Send(PageRequestKind::kClose, page));
}

}  // namespace

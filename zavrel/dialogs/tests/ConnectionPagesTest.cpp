// ConnectionPagesTest.cpp — the remote CMS, Gryt and Pemdo pages on the engine's UI thread:
// what they fill from properties, when Next and Back are enabled, what Next (only Next) writes,
// the Gryt password check, and that passwords reach only their properties.
#include "PageTestSupport.h"

#include "GrytPages.h"
#include "PemdoPages.h"
#include "RemoteCMSPages.h"

#include <optional>
#include <vector>

namespace {

using pagetest::PageMachine;
using platform::ui::ControlState;
using platform::ui::WindowState;

// All three ids are served with the same control ids. They differ in that the last one locks the
// server name and port.
const std::wstring kCmsIds[] = {L"SetRemoteCMSInfo.dialog", L"SetQrbAddonRemoteCMSInfo.dialog",
                                L"SetQrbRemoteCMSInfo.dialog"};

// The helpers work on one page at a time: Open fills page_ and shown_, and either End or Close has
// to follow before the next Open.
class ConnectionPagesTest : public ::testing::Test {
protected:
    // Sets (or, for null, removes) each property.
    void Properties(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> values) {
        for (const auto& [name, value] : values) {
            // An unset property and an empty one are different starting points for these pages, so
            // null erases instead of storing an empty string.
            if (value == nullptr)
                machine.context->properties.erase(name);
            else
                machine.context->properties[name] = value;
        }
    }
    // Takes a new snapshot on each call and returns a reference into state_. The next call
    // replaces that snapshot, so copy what you need instead of holding two results at once.
    const ControlState& Control(int id) {
        state_ = PageMachine::State(page_);
        return PageMachine::Control(state_, id);
    }
    bool Enabled(int id) { return Control(id).enabled; }
    std::wstring Text(int id) { return Control(id).text; }

    void Open(const std::wstring& dialogId) {
        page_ = machine.Make(dialogId);
        // On failure this returns from Open only; the test itself goes on, with page_ null.
        ASSERT_NE(page_, nullptr) << platform::toUtf8(dialogId);
        shown_ = machine.Show(page_);
    }
    // Presses a button that ends the page and closes it.
    void End(int button) {
        // Fails for a disabled button, since a click on one is refused. Tests whose page has no
        // enabled button left call Close directly.
        ASSERT_TRUE(machine.user.click(button));
        ASSERT_TRUE(shown_->completion.tryWait(10000));
        Close();
    }
    void Close() {
        // The request needs the page, so the pointer is released only after it has been handled.
        ASSERT_TRUE(machine.Send(PageRequestKind::kClose, page_));
        page_.reset();
    }
    // The property's value, or "(none)".
    std::wstring Property(const std::wstring& name) {
        // The marker keeps a property that was never written apart from one written as empty,
        // which the Gryt user name relies on.
        return machine.context->has(name) ? machine.context->get(name) : std::wstring(L"(none)");
    }

    // Declared first and therefore destroyed last, after the page and its request are gone.
    PageMachine machine;
    std::shared_ptr<IMFCDialog> page_;
    std::unique_ptr<PageRequest> shown_;
    WindowState state_;
};

// ---------------------------------------------------------------------------------------------
// Remote CMS pages

TEST_F(ConnectionPagesTest, RemoteCmsPagesFillFromTheirPropertiesAndNextFollowsTheFourFields) {
    using P = DlgSetRemoteCMSInfo;
    for (const auto& id : kCmsIds) {
        SCOPED_TRACE(platform::toUtf8(id));
        // Also decides whether typing a new name succeeds and which name Next stores at the end.
        const bool serverEditable = id != L"SetQrbRemoteCMSInfo.dialog";
        // Set again for each id, because the Next of the previous pass has overwritten the name
        // and the password.
        Properties({{L"RemoteCMSName", L"  cms.example.net "},
                    {L"RemoteCMSPort", L"6400"},
                    {L"RemoteCMSAdminName", L"Administrator"},
                    {L"RemoteCMSAdminPassword", L" pa ss "},
                    {L"EnableBackButton", nullptr}});
        Open(id);
        EXPECT_EQ(Text(P::kNameId), L"cms.example.net") << "shown trimmed";
        // Blanks can be part of a password, so trimming it like the name would silently change it.
        EXPECT_EQ(Text(P::kPasswordId), L" pa ss ") << "a password is shown as stored";
        EXPECT_TRUE(Control(P::kPasswordId).style & platform::ui::kEditPassword);
        EXPECT_TRUE(Control(P::kPortId).style & platform::ui::kEditNumber);
        EXPECT_EQ(Enabled(P::kNameId), serverEditable);
        EXPECT_EQ(Enabled(P::kPortId), serverEditable);
        // The user name is locked on all three pages, so its value can only come from the
        // property.
        EXPECT_FALSE(Enabled(P::kUserId));
        EXPECT_TRUE(Enabled(DlgBase2::kNextButtonId));
        EXPECT_FALSE(Enabled(DlgBase2::kBackButtonId)) << "EnableBackButton unset";
        EXPECT_EQ(Control(DlgBase2::kTitleId).fontWeight, 700);

        // Emptying the password disables Next, one character enables it again.
        ASSERT_TRUE(machine.user.type(P::kPasswordId, L""));
        EXPECT_FALSE(Enabled(DlgBase2::kNextButtonId));
        ASSERT_TRUE(machine.user.type(P::kPasswordId, L"S"));
        EXPECT_TRUE(Enabled(DlgBase2::kNextButtonId));
        // A locked field refuses the text and type returns false, which is the expected answer for
        // the third id.
        EXPECT_EQ(machine.user.type(P::kNameId, L"other.example.net"), serverEditable);
        EXPECT_EQ(Property(L"RemoteCMSAdminPassword"), L" pa ss ") << "nothing is written before Next";

        End(DlgBase2::kNextButtonId);
        // What is stored is the field's content. For the locked name that is the trimmed
        // "cms.example.net", although the property held blanks around it.
        EXPECT_EQ(Property(L"RemoteCMSName"), serverEditable ? L"other.example.net" : L"cms.example.net");
        EXPECT_EQ(Property(L"RemoteCMSPort"), L"6400");
        EXPECT_EQ(Property(L"RemoteCMSAdminName"), L"Administrator");
        EXPECT_EQ(Property(L"RemoteCMSAdminPassword"), L"S");
    }
}

// A field the template does not let the user edit and whose property is empty keeps Next
// disabled for good; the port takes only digits from the user but shows a stored value as is.
TEST_F(ConnectionPagesTest, RemoteCmsNextNeedsEveryFieldAndThePortTakesOnlyDigits) {
    using P = DlgSetRemoteCMSInfo;
    // "64x" could not be typed into the port field. It stands for a value that came from elsewhere
    // and has to be shown as it is.
    Properties({{L"RemoteCMSName", nullptr},
                {L"RemoteCMSPort", L"64x"},
                {L"RemoteCMSAdminName", nullptr},
                {L"RemoteCMSAdminPassword", nullptr},
                {L"EnableBackButton", L"yes"}});
    Open(L"SetRemoteCMSInfo.dialog");
    EXPECT_EQ(Text(P::kPortId), L"64x");
    EXPECT_FALSE(Enabled(DlgBase2::kNextButtonId));
    ASSERT_TRUE(machine.user.type(P::kNameId, L"cms"));
    // The letters are filtered out one by one and the digits kept, so "6a4b0c1" arrives as 6401.
    ASSERT_TRUE(machine.user.type(P::kPortId, L"6a4b0c1"));
    EXPECT_EQ(Text(P::kPortId), L"6401");
    // When no character is accepted the call reports false, and the earlier content must survive.
    EXPECT_FALSE(machine.user.type(P::kPortId, L"port")) << "only refused characters";
    EXPECT_EQ(Text(P::kPortId), L"6401");
    ASSERT_TRUE(machine.user.type(P::kPasswordId, L"secret"));
    EXPECT_FALSE(machine.user.type(P::kUserId, L"root")) << "the user name cannot be edited";
    // Name, port and password are filled by now, so the empty user name alone holds Next back.
    EXPECT_FALSE(Enabled(DlgBase2::kNextButtonId)) << "no user name";
    EXPECT_FALSE(machine.user.click(DlgBase2::kNextButtonId));
    // The key itself is delivered, hence the expected true; what must not happen is that the page
    // ends.
    ASSERT_TRUE(machine.user.key(platform::ui::kKeyReturn));
    // Lets the UI thread work through the key first. Otherwise the short wait below could pass
    // merely because nothing had been handled yet.
    machine.user.settle();
    EXPECT_FALSE(shown_->completion.tryWait(50)) << "Enter does not reach a disabled Next";
    // Works because EnableBackButton is "yes", and shows that leaving by Back drops everything
    // typed.
    End(DlgBase2::kBackButtonId);
    for (const auto* name : {L"RemoteCMSName", L"RemoteCMSAdminName", L"RemoteCMSAdminPassword"})
        EXPECT_EQ(Property(name), L"(none)") << platform::toUtf8(name);
    // Still the stored value, not the 6401 shown on the page when it was left.
    EXPECT_EQ(Property(L"RemoteCMSPort"), L"64x");
}

// Back is enabled exactly for "yes", "1" and "true" in any letter case, as the value stands.
TEST_F(ConnectionPagesTest, EnableBackButtonDecidesBackOnTheCmsAndGrytConfigPages) {
    // " yes" is refused because this value is compared untrimmed, unlike the names and ports on
    // these pages. "on" is not among the accepted words.
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"TRUE", true}, {L"Yes", true}, {L"1", true}, {nullptr, false}, {L"on", false}, {L" yes", false},
        {L"good", false},
    };
    for (const std::wstring dialogId : {L"SetQrbRemoteCMSInfo.dialog", L"SetGrytConfig.dialog"}) {
        for (const auto& [value, enabled] : cases) {
            SCOPED_TRACE(platform::toUtf8(dialogId) + " EnableBackButton=" +
                         (value != nullptr ? platform::toUtf8(value) : std::string("(unset)")));
            Properties({{L"EnableBackButton", value}});
            Open(dialogId);
            EXPECT_EQ(Enabled(DlgBase2::kBackButtonId), enabled);
            // Where Back is enabled it is also pressed, so the case proves that it ends the page.
            // Otherwise the page is closed directly, as a click would be refused.
            if (enabled) {
                End(DlgBase2::kBackButtonId);
            } else {
                Close();
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The choice pages (Gryt, Pemdo)

struct ChoiceCase {
    const char* name;
    const wchar_t* stored;  // null: the property has no value
    int checked;            // checked when the page opens, 0 none
    int click;              // clicked before the button, 0 none
    int button;             // Next or Back
    const wchar_t* written; // the property afterwards, null: as it was
};

TEST_F(ConnectionPagesTest, ChoicePagesCheckTheStoredChoiceAndOnlyNextWritesIt) {
    // Describes a page by its property and its two choices, so that the Gryt and Pemdo pages can
    // run through the same steps.
    struct Page {
        const wchar_t* dialogId;
        const wchar_t* property;
        int first;
        int second;
        std::vector<ChoiceCase> cases;
    };
    using G = DlgGrytSelect;
    using M = DlgPemdoSelect;
    constexpr int kNext = DlgBase2::kNextButtonId;
    constexpr int kBack = DlgBase2::kBackButtonId;
    // Blanks are ignored but letter case is not: " new " preselects the first choice and is stored
    // as "new", while "New" checks neither and leaves Next disabled until the user chooses. In the
    // Back rows a choice is clicked and then abandoned: a stored "new" stays "new", and an unset
    // property stays unset.
    const Page pages[] = {
        {L"SelectGryt.dialog", L"NewOrExistingGryt", G::kNewId, G::kExistingId,
         {{"existing preselected", L"existing", G::kExistingId, 0, kNext, L"existing"},
          {"new between blanks", L" new ", G::kNewId, 0, kNext, L"new"},
          {"New with a capital checks neither", L"New", 0, G::kExistingId, kNext, L"existing"},
          {"unset: new chosen", nullptr, 0, G::kNewId, kNext, L"new"},
          {"existing chosen, then Back", L"new", G::kNewId, G::kExistingId, kBack, nullptr}}},
        {L"SelectPemdoIntegrate.dialog", L"ChoosePemdoIntegration", M::kIntegrateId, M::kNoIntegrateId,
         {{"nointegrate preselected", L"nointegrate", M::kNoIntegrateId, 0, kNext, L"nointegrate"},
          {"unset: integrate chosen", nullptr, 0, M::kIntegrateId, kNext, L"integrate"},
          {"unset: integrate chosen, then Back", nullptr, 0, M::kIntegrateId, kBack, nullptr},
          {"integrate preselected, no integration chosen", L"integrate", M::kIntegrateId, M::kNoIntegrateId,
           kNext, L"nointegrate"}}},
    };
    for (const Page& page : pages) {
        for (const ChoiceCase& c : page.cases) {
            SCOPED_TRACE(platform::toUtf8(page.dialogId) + ": " + c.name);
            Properties({{page.property, c.stored}});
            // Read after the row's value is set, so it is that value or the "(none)" marker; Back
            // rows are compared with it.
            const std::wstring before = Property(page.property);
            Open(page.dialogId);
            EXPECT_EQ(Control(page.first).check, c.checked == page.first ? 1 : 0);
            EXPECT_EQ(Control(page.second).check, c.checked == page.second ? 1 : 0);
            // With nothing checked there is nothing to store, so Next has to wait for a choice.
            EXPECT_EQ(Enabled(DlgBase2::kNextButtonId), c.checked != 0);
            EXPECT_EQ(Control(DlgBase2::kTitleId).fontWeight, 700);
            if (c.click != 0) {
                ASSERT_TRUE(machine.user.click(c.click));
                EXPECT_EQ(Control(c.click).check, 1);
                // Picks the choice that was not clicked; checking one must clear the other,
                // whichever was checked before.
                EXPECT_EQ(Control(c.click == page.first ? page.second : page.first).check, 0);
                EXPECT_TRUE(Enabled(DlgBase2::kNextButtonId));
            }
            End(c.button);
            EXPECT_EQ(Property(page.property), c.written != nullptr ? std::wstring(c.written) : before);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Gryt configuration

TEST_F(ConnectionPagesTest, GrytConfigRejectsAMismatchWithTheErrorAndStoresOnlyMatchingPasswords) {
    using P = DlgGrytConfig;
    // The box below must carry these two texts, looked up under keys with their number signs.
    // Distinct wording shows that neither is a built-in default.
    machine.context->texts[L"#ValidationCaption#"] = L"Gryt check";
    machine.context->texts[L"#Mismatch_GrytPassword#"] = L"The two passwords differ.";
    // The blanks around the name serve twice: the field shows it trimmed, and the untouched
    // property later proves that a refused Next wrote nothing.
    Properties({{L"GrytName", L" repo1 "}, {L"GrytPort", nullptr}, {L"GrytUserName", nullptr}, {L"GrytPassword", nullptr}});
    Open(L"SetGrytConfig.dialog");
    EXPECT_EQ(Text(P::kNameId), L"repo1");
    EXPECT_FALSE(Enabled(P::kNameId));
    EXPECT_FALSE(Enabled(P::kUserId));
    EXPECT_FALSE(Enabled(DlgBase2::kNextButtonId));
    ASSERT_TRUE(machine.user.type(P::kPortId, L"5432"));
    ASSERT_TRUE(machine.user.type(P::kPasswordId, L"Secret-1"));
    EXPECT_FALSE(Enabled(DlgBase2::kNextButtonId)) << "the repetition is missing";
    // Differs from the password only in the first letter. Next becomes enabled all the same,
    // because it depends on the fields being filled; the comparison happens when Next is pressed.
    ASSERT_TRUE(machine.user.type(P::kConfirmationId, L"secret-1"));
    EXPECT_TRUE(Enabled(DlgBase2::kNextButtonId)) << "name and user name are not required";

    // Passwords that differ only in letter case: the error, the page stays as typed.
    ASSERT_TRUE(machine.user.click(DlgBase2::kNextButtonId));
    // A click was accepted but the page must still be open, so the mismatch stops the step before
    // anything is stored.
    EXPECT_FALSE(shown_->completion.tryWait(50));
    const auto boxes = machine.user.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"Gryt check");
    // The text registered above follows a fixed introduction and an empty line.
    EXPECT_EQ(boxes[0].text, L"Cannot go on:\n\nThe two passwords differ.");
    EXPECT_EQ(boxes[0].icon, platform::MessageBoxIcon::Error);
    EXPECT_EQ(boxes[0].buttons, std::vector<std::wstring>{L"OK"});
    EXPECT_EQ(Text(P::kPasswordId), L"Secret-1");
    EXPECT_EQ(Text(P::kConfirmationId), L"secret-1");
    // GrytName alone had a value before, and it must still have its blanks; a trimmed name here
    // would mean that Next had stored part of the page.
    for (const auto* name : {L"GrytName", L"GrytPort", L"GrytUserName", L"GrytPassword"})
        EXPECT_EQ(Property(name), name == std::wstring(L"GrytName") ? L" repo1 " : L"(none)") << "nothing written";

    ASSERT_TRUE(machine.user.type(P::kConfirmationId, L"Secret-1"));
    End(DlgBase2::kNextButtonId);
    // Still the one box from the mismatch, so matching passwords go through without a message.
    EXPECT_EQ(machine.user.boxes().size(), 1u);
    EXPECT_EQ(Property(L"GrytName"), L"repo1");
    EXPECT_EQ(Property(L"GrytPort"), L"5432");
    // Next writes all four fields. The user name was unset and is now present but empty, which
    // Property would show as "(none)" had it been skipped.
    EXPECT_EQ(Property(L"GrytUserName"), L"");
    EXPECT_EQ(Property(L"GrytPassword"), L"Secret-1");

    // Shown again (after Back on the next page): both password fields come from GrytPassword,
    // so Next is enabled at once and stores the same password.
    Open(L"SetGrytConfig.dialog");
    EXPECT_EQ(Text(P::kConfirmationId), L"Secret-1");
    EXPECT_TRUE(Enabled(DlgBase2::kNextButtonId));
    End(DlgBase2::kNextButtonId);
    EXPECT_EQ(Property(L"GrytPassword"), L"Secret-1");
    EXPECT_EQ(machine.user.boxes().size(), 1u);
}

// Enter on a Gryt page whose Next is disabled asks nothing and ends nothing.
TEST_F(ConnectionPagesTest, EnterOnADisabledGrytNextDoesNotCompareThePasswords) {
    Properties({{L"GrytPort", L"5432"}, {L"GrytPassword", nullptr}, {L"EnableBackButton", L"1"}});
    Open(L"SetGrytConfig.dialog");
    // The repetition stays empty. If Enter did start the comparison, "only-one" against an empty
    // text would raise the mismatch box, and the empty box list below rules that out.
    ASSERT_TRUE(machine.user.type(DlgGrytConfig::kPasswordId, L"only-one"));
    ASSERT_FALSE(Enabled(DlgBase2::kNextButtonId));
    ASSERT_TRUE(machine.user.key(platform::ui::kKeyReturn));
    machine.user.settle();
    EXPECT_TRUE(machine.user.boxes().empty());
    EXPECT_FALSE(shown_->completion.tryWait(50));
    // The way out is open because EnableBackButton was set to "1" at the start.
    End(DlgBase2::kBackButtonId);
}

// ---------------------------------------------------------------------------------------------
// Pemdo server

TEST_F(ConnectionPagesTest, PemdoServerNeedsHostPortAndPasswordButNotTheUserName) {
    using P = DlgPemdoServer;
    // nextEnabled decides three things: the state of Next, the button that ends the page and
    // whether the typed values must be found in the properties.
    struct Case {
        const char* name;
        const wchar_t* host;
        const wchar_t* port;
        const wchar_t* user;
        const wchar_t* password;
        bool nextEnabled;
    };
    // Each row after the first leaves one field empty, so a wrong result points at the field that
    // is or is not required.
    const Case cases[] = {
        {"all four", L"pemdo.example.net", L"8443", L"ops", L"pw", true},
        {"no user name", L"pemdo.example.net", L"8443", L"", L"pw", true},
        {"no host", L"", L"8443", L"ops", L"pw", false},
        {"no port", L"pemdo.example.net", L"", L"ops", L"pw", false},
        {"no password", L"pemdo.example.net", L"8443", L"ops", L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A row that ended with Next has stored its values; without the reset the following page
        // would open filled in.
        Properties({{L"Varkit_Loc", nullptr}, {L"Varkit_Port", nullptr}, {L"Varkit_Username", nullptr},
                    {L"Varkit_Password", nullptr}});
        Open(L"ChoosePemdoServer.dialog");
        EXPECT_FALSE(Enabled(DlgBase2::kNextButtonId));
        // This test does not set EnableBackButton, yet Back is enabled, in contrast to the CMS and
        // Gryt configuration pages.
        EXPECT_TRUE(Enabled(DlgBase2::kBackButtonId));
        // An empty text counts as typed successfully, so rows with a missing field pass this step
        // too.
        ASSERT_TRUE(machine.user.type(P::kHostId, c.host));
        ASSERT_TRUE(machine.user.type(P::kPortId, c.port));
        ASSERT_TRUE(machine.user.type(P::kUserId, c.user));
        ASSERT_TRUE(machine.user.type(P::kPasswordId, c.password));
        EXPECT_EQ(Enabled(DlgBase2::kNextButtonId), c.nextEnabled);
        // With Next disabled, Back is the way to end the page, and the "(none)" expectations below
        // then confirm that it stores nothing.
        End(c.nextEnabled ? DlgBase2::kNextButtonId : DlgBase2::kBackButtonId);
        EXPECT_EQ(Property(L"Varkit_Loc"), c.nextEnabled ? std::wstring(c.host) : L"(none)");
        EXPECT_EQ(Property(L"Varkit_Username"), c.nextEnabled ? std::wstring(c.user) : L"(none)");
        EXPECT_EQ(Property(L"Varkit_Password"), c.nextEnabled ? std::wstring(c.password) : L"(none)");
    }

    // Stored values fill the page (the port as stored, trimmed; the password untrimmed) and
    // enable Next at once; Next alone writes them back.
    Properties({{L"Varkit_Loc", L" pemdo "}, {L"Varkit_Port", L" 84x3 "}, {L"Varkit_Username", nullptr},
                {L"Varkit_Password", L" p w "}});
    Open(L"ChoosePemdoServer.dialog");
    EXPECT_EQ(Text(P::kHostId), L"pemdo");
    EXPECT_EQ(Text(P::kPortId), L"84x3");
    EXPECT_EQ(Text(P::kPasswordId), L" p w ") << "a password is shown as stored";
    EXPECT_TRUE(Enabled(DlgBase2::kNextButtonId));
    End(DlgBase2::kNextButtonId);
    EXPECT_EQ(Property(L"Varkit_Port"), L"84x3");
    EXPECT_EQ(Property(L"Varkit_Password"), L" p w ") << "and written back unchanged";
}

// ---------------------------------------------------------------------------------------------
// The id table and the passwords

TEST_F(ConnectionPagesTest, TheFactoryMakesEachConnectionPageInAnyLetterCase) {
    // The spellings vary on purpose, as the lookup ignores letter case; the numbers are the
    // template each page must be built on.
    const std::pair<const wchar_t*, std::uint32_t> ids[] = {
        {L"SETREMOTECMSINFO.DIALOG", 7110},          {L"setqrbaddonremotecmsinfo.dialog", 7135},
        {L"SetQrbRemoteCMSInfo.dialog", 7128},       {L"selectgryt.dialog", 4601},
        {L"SetGrytConfig.dialog", 6000},             {L"SelectPemdoIntegrate.DIALOG", 6147},
        {L"ChoosePemdoServer.dialog", 6146},
    };
    for (const auto& [id, templateId] : ids) {
        SCOPED_TRACE(platform::toUtf8(id));
        // The page is only made, not shown, so it needs no Close and is dropped at the end of the
        // pass.
        const auto page = machine.Make(id);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(dynamic_cast<DlgBase2&>(*page).templateId(), templateId);
        // The page keeps the id in the spelling it was asked for, not in the spelling of the
        // table.
        EXPECT_EQ(dynamic_cast<DlgBase2&>(*page).dialogId(), id);
    }
    EXPECT_TRUE(machine.user.boxes().empty()) << "no id was unknown";
}

// A scripted walk over the pages with passwords: each password reaches its property, and
// neither the log nor the scripted user's own record holds it.
TEST_F(ConnectionPagesTest, PasswordsReachOnlyTheirProperties) {
    // Each bracketed section is played when its dialog appears: "type" fills a control by id and
    // "click 4000" presses Next. The Gryt section first repeats the password with a wrong last
    // digit, meets the mismatch, then corrects it and presses Next again. A second, wrong password
    // therefore also passes through the page.
    ASSERT_TRUE(machine.user.loadScriptText("[SetRemoteCMSInfo.dialog]\n"
                                            "type 6003=cms\ntype 6005=6400\ntype 6010=Cms-Pass-7\nclick 4000\n"
                                            "[SetGrytConfig.dialog]\n"
                                            "type 6005=5432\ntype 6010=Gryt-Pass-7\ntype 6012=Gryt-Pass-8\nclick 4000\n"
                                            "type 6012=Gryt-Pass-7\nclick 4000\n"
                                            "[ChoosePemdoServer.dialog]\n"
                                            "type 7071=pemdo\ntype 7072=8443\ntype 7075=Pemdo-Pass-7\nclick 4000\n"));
    // The user name is locked on the CMS page and Next needs it, so it has to be there before the
    // script runs.
    Properties({{L"RemoteCMSAdminName", L"Administrator"}});
    for (const std::wstring id : {L"SetRemoteCMSInfo.dialog", L"SetGrytConfig.dialog", L"ChoosePemdoServer.dialog"}) {
        SCOPED_TRACE(platform::toUtf8(id));
        Open(id);
        // The script presses Next by itself, so the test only waits and then uses Close; End would
        // press a button again.
        ASSERT_TRUE(shown_->completion.tryWait(10000));
        EXPECT_EQ(page_->GetResult(), DlgBase2::kResultNext);
        Close();
    }
    EXPECT_EQ(Property(L"RemoteCMSAdminPassword"), L"Cms-Pass-7");
    EXPECT_EQ(Property(L"GrytPassword"), L"Gryt-Pass-7");
    EXPECT_EQ(Property(L"Varkit_Password"), L"Pemdo-Pass-7");
    EXPECT_EQ(machine.user.boxes().size(), 1u) << "the one mismatch";

    // Both texts are collected after the last page, so they cover all three pages and the refused
    // attempt.
    std::wstring record;
    for (const auto& line : machine.user.log()) record += line + L"\n";
    const std::string log = machine.log.text();
    // Searched without the final digit, so that the mistyped repetition "Gryt-Pass-8" would be
    // found as well.
    for (const char* secret : {"Cms-Pass", "Gryt-Pass", "Pemdo-Pass"}) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(platform::toUtf8(record).find(secret), std::string::npos) << platform::toUtf8(record);
        EXPECT_EQ(log.find(secret), std::string::npos) << log;
    }
    // Confirms that the typing was recorded at all; otherwise the searches above would also
    // succeed on an empty record. The mask has eight stars for an eleven-character password, so it
    // does not give away the length.
    EXPECT_NE(record.find(L"SetGrytConfig.dialog: type 6012=********"), std::wstring::npos);
}

}  // namespace

// UpgradePagesTest.cpp — the two upgrade choice pages: what they check from the stored value,
// when Next is enabled, and what Next (only Next) writes.
#include "PageTestSupport.h"

#include "UpgradePages.h"

namespace {

using pagetest::PageMachine;

// Plays a choice page from opening to closing for each case and checks what the stored property
// holds at the end. Run does the round: it sets the property, makes and shows the page, reads its
// controls, makes the optional click, leaves by Next or Back, waits for the completion and only
// then reads the property and closes the page. Three of the tests give Run a dialog id, a property
// name, the ids of the two choice buttons and a case; the last works the machine directly, as it
// checks only texts.
struct Case {
    const char* name;
    const wchar_t* stored;  // null: the property has no value
    int checked;            // the button checked when the page opens, 0 none
    bool nextEnabled;       // when the page opens
    int click;              // the button the user clicks before Next, 0 none
    // Null: nothing is written, so the property must be as it was, absent included.
    const wchar_t* written;
};

class UpgradePagesTest : public ::testing::Test {
protected:
    // Shows the page, checks its opening state, clicks, presses Next (or Back) and returns what
    // the property holds afterwards.
    void Run(const std::wstring& dialogId, const std::wstring& property, int first, int second, const Case& c,
             int button = DlgBase2::kNextButtonId) {
        SCOPED_TRACE(c.name);
        // One machine serves all the cases of a test, so what the case before wrote has to go
        // first; a null stored value is posed as a missing property, not an empty one.
        machine.context->properties.erase(property);
        if (c.stored != nullptr) machine.context->properties[property] = c.stored;
        const auto page = machine.Make(dialogId);
        ASSERT_NE(page, nullptr);
        const auto shown = machine.Show(page);
        const auto state = PageMachine::State(page);
        // A checked value of 0 matches neither id, so both buttons must then be clear.
        EXPECT_EQ(PageMachine::Control(state, first).check, c.checked == first ? 1 : 0);
        EXPECT_EQ(PageMachine::Control(state, second).check, c.checked == second ? 1 : 0);
        EXPECT_EQ(PageMachine::Control(state, DlgBase2::kNextButtonId).enabled, c.nextEnabled);
        EXPECT_EQ(PageMachine::Control(state, DlgBase2::kTitleId).fontWeight, 700);
        if (c.click != 0) {
            ASSERT_TRUE(machine.user.click(c.click));
            const auto clicked = PageMachine::State(page);
            EXPECT_EQ(PageMachine::Control(clicked, c.click).check, 1);
            EXPECT_EQ(PageMachine::Control(clicked, c.click == first ? second : first).check, 0);
            EXPECT_TRUE(PageMachine::Control(clicked, DlgBase2::kNextButtonId).enabled);
        }
        // Only the case with a stored Upgrade gets here: Next stays disabled as nothing was
        // clicked, so the page is left by Back to let the wait below end.
        if (button == DlgBase2::kNextButtonId && !c.nextEnabled && c.click == 0) {
            EXPECT_FALSE(machine.user.click(button));  // a disabled Next cannot be pressed
            ASSERT_TRUE(machine.user.key(platform::ui::kKeyReturn));  // nor reached by Enter
            machine.user.settle();
            EXPECT_FALSE(shown->completion.tryWait(50));
            ASSERT_TRUE(machine.user.click(DlgBase2::kBackButtonId));
        } else {
            ASSERT_TRUE(machine.user.click(button));
        }
        ASSERT_TRUE(shown->completion.tryWait(10000));
        // The text (none) stands for a missing property, so one that is created empty would not
        // pass for one that was never there.
        if (c.written == nullptr) {
            EXPECT_EQ(machine.context->has(property) ? machine.context->get(property) : std::wstring(L"(none)"),
                      c.stored != nullptr ? std::wstring(c.stored) : std::wstring(L"(none)"));
        } else {
            EXPECT_EQ(machine.context->get(property), c.written);
        }
        ASSERT_TRUE(machine.Send(PageRequestKind::kClose, page));
    }

    PageMachine machine;
};

TEST_F(UpgradePagesTest, ChooseUpgradeChecksTheStoredChoiceAndNextWritesIt) {
    using P = DlgChooseUpgrade_Lumbrix;
    // Next is enabled even with nothing checked and then writes unknown, which also replaces a
    // stored yes; the spaces around a stored 1 are ignored and Next writes it back without them.
    const Case cases[] = {
        {"empty: nothing checked, Next stores unknown", nullptr, 0, true, 0, L"unknown"},
        {"1 between spaces checks simple upgrade", L" 1 ", P::kSimpleUpgradeId, true, 0, L"1"},
        {"0 checks side by side", L"0", P::kSideBySideId, true, 0, L"0"},
        {"yes checks neither", L"yes", 0, true, 0, L"unknown"},
        {"side by side chosen over a stored 1", L"1", P::kSimpleUpgradeId, true, P::kSideBySideId, L"0"},
        {"simple upgrade chosen", nullptr, 0, true, P::kSimpleUpgradeId, L"1"},
    };
    for (const Case& c : cases)
        Run(L"ChooseUpgrade.dialog", L"ChooseSimpleUpgrade", P::kSideBySideId, P::kSimpleUpgradeId, c);
}

TEST_F(UpgradePagesTest, InstallUpgradeEnablesNextOnlyWithAChoiceAndNextWritesIt) {
    using P = DlgInstallUpgrade;
    // Here nothing checked means Next is disabled, and the stored value is compared with case:
    // Upgrade checks nothing and, as the page is left by Back, stays Upgrade.
    const Case cases[] = {
        {"empty: Next disabled until a choice", nullptr, 0, false, P::kSideBySideId, L"sidebyside"},
        {"Upgrade with a capital U checks neither", L"Upgrade", 0, false, 0, nullptr},
        {"upgrade checks upgrade", L"upgrade", P::kUpgradeId, true, 0, L"upgrade"},
        {"sidebyside checks side by side", L"sidebyside", P::kSideBySideId, true, 0, L"sidebyside"},
        {"upgrade chosen", nullptr, 0, false, P::kUpgradeId, L"upgrade"},
    };
    for (const Case& c : cases)
        Run(L"ChooseInstallUpgrade.dialog", L"InstallCompatibilityMode", P::kUpgradeId, P::kSideBySideId, c);
}

// Back leaves the property as it was, whatever was clicked.
TEST_F(UpgradePagesTest, BackWritesNothing) {
    const Case stored{"stored 1, side by side clicked, Back", L"1", DlgChooseUpgrade_Lumbrix::kSimpleUpgradeId, true,
                      DlgChooseUpgrade_Lumbrix::kSideBySideId, nullptr};
    Run(L"ChooseUpgrade.dialog", L"ChooseSimpleUpgrade", DlgChooseUpgrade_Lumbrix::kSideBySideId,
        DlgChooseUpgrade_Lumbrix::kSimpleUpgradeId, stored, DlgBase2::kBackButtonId);
    // The click enables Next, yet Back must not create the property: it has to be missing still,
    // as at the start.
    const Case none{"nothing stored, upgrade clicked, Back", nullptr, 0, false, DlgInstallUpgrade::kUpgradeId, nullptr};
    Run(L"ChooseInstallUpgrade.dialog", L"InstallCompatibilityMode", DlgInstallUpgrade::kUpgradeId,
        DlgInstallUpgrade::kSideBySideId, none, DlgBase2::kBackButtonId);
}

// The page texts come from the UI texts; a text with backslash-n breaks its line.
TEST_F(UpgradePagesTest, TextsComeFromTheUiTexts) {
    machine.context->texts[L"#PreviousVersionDetected#"] = L"  Earlier version found  ";
    // In the source this is a backslash and an n, two characters, which the page has to show as
    // one line break.
    machine.context->texts[L"#UpgradeInstallMsg#"] = L"Replace it.\\nSettings stay.";
    const auto page = machine.Make(L"ChooseInstallUpgrade.dialog");
    const auto shown = machine.Show(page);
    const auto state = PageMachine::State(page);
    EXPECT_EQ(PageMachine::Control(state, DlgBase2::kTitleId).text, L"Earlier version found");
    EXPECT_EQ(PageMachine::Control(state, 7035).text, L"Replace it.\nSettings stay.");
    ASSERT_TRUE(machine.user.click(DlgBase2::kBackButtonId));
    ASSERT_TRUE(machine.Send(PageRequestKind::kClose, page));
}

}  // namespace

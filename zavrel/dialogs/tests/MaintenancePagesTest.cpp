// MaintenancePagesTest.cpp — the three maintenance pages: the choice preselected from
// MaintenanceMode and "hideModify", when Next is enabled, and what Next (only Next) writes.
#include "PageTestSupport.h"

#include "MaintenancePages.h"

#include <platform/Shell.h>

namespace {

using pagetest::PageMachine;
using P = DlgMaintenance;

// The control of that id on the page, or null.
const platform::ui::ControlState* Find(const platform::ui::WindowState& state, int id) {
    // The result points into the state passed in, so that state must outlive it. With a temporary
    // state the pointer may be used only inside the same expression, such as a comparison with
    // null.
    for (const auto& control : state.controls)
        if (control.id == id) return &control;
    return nullptr;
}

// One row of the table below. Open reads just the id, the stored value and the argument; the tests
// with a single case leave the other fields at 0 or null and do their own clicks.
struct Case {
    const char* name;
    const wchar_t* dialogId;
    const wchar_t* stored;    // MaintenanceMode; null: no value
    const wchar_t* argument;  // DialogArgument; null: none
    int selected;             // the choice checked when the page opens, 0 none
    int click;                // the choice the user clicks before Next, 0 none
    const wchar_t* written;   // MaintenanceMode after Next
};

class MaintenancePagesTest : public ::testing::Test {
protected:
    // Erases both properties before setting them, because the rows of a test share one machine and
    // Next leaves its value behind. Without this the "nothing stored" row would find the "modify"
    // written by the row before it. The values are in place before the page is made.
    std::shared_ptr<IMFCDialog> Open(const Case& c) {
        machine.context->properties.erase(L"MaintenanceMode");
        machine.context->properties.erase(L"DialogArgument");
        if (c.stored != nullptr) machine.context->properties[L"MaintenanceMode"] = c.stored;
        if (c.argument != nullptr) machine.context->properties[L"DialogArgument"] = c.argument;
        return machine.Make(c.dialogId);
    }

    PageMachine machine;
};

// Every row runs a whole showing: open, check the untouched page, click a choice if the row has
// one, press Next, compare the stored value, close.
TEST_F(MaintenancePagesTest, TheStoredChoiceOrTheArgumentSelectsAndNextWritesTheChoice) {
    const wchar_t* const kRun = L"RunMaintenance.dialog";
    const wchar_t* const kAddon = L"RunQrbAddonMaintenance.dialog";
    const wchar_t* const kQrb = L"RunQrbMaintenance.dialog";
    // The stored mode is trimmed but compared with its case, so " repair " selects Repair while
    // "Repair" falls back to Modify. The argument ignores case: "HIDEMODIFY" works like
    // "hideModify". The last row stores "modify" on a page that has no such choice, so nothing is
    // selected until Remove is clicked.
    const Case cases[] = {
        {"repair preselects Repair", kRun, L" repair ", nullptr, P::kRepairId, 0, L"repair"},
        {"Repair with a capital R: Modify by default", kRun, L"Repair", nullptr, P::kModifyId, 0, L"modify"},
        {"nothing stored: Modify", kRun, nullptr, nullptr, P::kModifyId, 0, L"modify"},
        {"Remove chosen", kRun, L"modify", nullptr, P::kModifyId, P::kRemoveId, L"remove"},
        {"HIDEMODIFY selects Repair over a stored remove", kRun, L"remove", L"HIDEMODIFY", P::kRepairId, 0, L"repair"},
        {"add-on page: remove stored", kAddon, L"remove", nullptr, P::kRemoveId, 0, L"remove"},
        {"add-on page hides Modify", kAddon, nullptr, L"hideModify", P::kRepairId, P::kRemoveId, L"remove"},
        {"Tenvark page: repair stored", kQrb, L"repair", nullptr, P::kRepairId, 0, L"repair"},
        {"Tenvark page with hideModify: Repair", kQrb, nullptr, L"hideModify", P::kRepairId, 0, L"repair"},
        {"Tenvark page, stored modify: Remove chosen", kQrb, L"modify", nullptr, 0, P::kRemoveId, L"remove"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto page = Open(c);
        // Stops the test here, since every later step needs a page.
        ASSERT_NE(page, nullptr);
        const auto shown = machine.Show(page);
        // A copy taken before any click, so all checks down to the title's weight describe the
        // page as it opened.
        const auto state = PageMachine::State(page);
        const bool hasModify = Find(state, P::kModifyId) != nullptr;
        // Two different absences: the Tenvark page lacks the Modify control altogether, while
        // hideModify leaves the control on the other pages and makes it invisible.
        EXPECT_EQ(hasModify, std::wstring(c.dialogId) != kQrb);
        for (const int id : {P::kModifyId, P::kRepairId, P::kRemoveId}) {
            // A choice the page lacks is skipped. When the row expects 0, no id matches, so each
            // choice found must be unchecked.
            if (const auto* choice = Find(state, id)) {
                EXPECT_EQ(choice->check, id == c.selected ? 1 : 0) << id;
            }
        }
        if (hasModify) {
            // Any argument counts as hiding here, because the table uses no other argument than
            // hideModify. A row with a different one would need a real comparison.
            const bool hidden = c.argument != nullptr;
            for (const int id : {P::kModifyId, P::kModifyDescriptionId, P::kModifyIconId})
                EXPECT_EQ(PageMachine::Control(state, id).visible, !hidden) << id;
            EXPECT_FALSE(PageMachine::Control(state, DlgBase2::kBackButtonId).enabled);
        } else {
            EXPECT_EQ(Find(state, DlgBase2::kBackButtonId), nullptr);
        }
        // Next follows the preselection alone at this point. In the last row it starts disabled,
        // and the click on Remove below has to enable it.
        EXPECT_EQ(PageMachine::Control(state, DlgBase2::kNextButtonId).enabled, c.selected != 0);
        EXPECT_EQ(PageMachine::Control(state, DlgBase2::kTitleId).fontWeight, 700);
        if (c.click != 0) {
            ASSERT_TRUE(machine.user.click(c.click));
        }
        ASSERT_TRUE(machine.user.click(DlgBase2::kNextButtonId));
        // The wait has a limit, so a page that fails to end breaks the test instead of hanging it.
        ASSERT_TRUE(shown->completion.tryWait(10000));
        EXPECT_EQ(page->GetResult(), DlgBase2::kResultNext);
        // Next stores the plain form of the choice: the first row starts with " repair " and ends
        // with "repair".
        EXPECT_EQ(machine.context->get(L"MaintenanceMode"), c.written);
        // Ending the showing does not close the page; that takes its own request, sent before the
        // next row opens another page on the same machine.
        ASSERT_TRUE(machine.Send(PageRequestKind::kClose, page));
    }
}

// The Tenvark page without a stored choice has nothing selected: Next stays disabled (Enter
// included) and nothing is stored until the user picks Repair or Remove.
TEST_F(MaintenancePagesTest, WithoutAChoiceNextStaysDisabledAndNothingIsStored) {
    const Case c{"Tenvark page, nothing stored", L"RunQrbMaintenance.dialog", nullptr, nullptr, 0, 0, nullptr};
    const auto page = Open(c);
    const auto shown = machine.Show(page);
    // The scripted click reports false because the button is disabled.
    EXPECT_FALSE(machine.user.click(DlgBase2::kNextButtonId));
    // The key press itself succeeds; what matters is that the page ignores it. Settling first lets
    // the key be handled, otherwise the check that nothing completed could pass too early.
    ASSERT_TRUE(machine.user.key(platform::ui::kKeyReturn));
    machine.user.settle();
    EXPECT_FALSE(shown->completion.tryWait(50));
    // Asks for presence, not for the value: get returns an empty string for a missing property as
    // well as for an empty one.
    EXPECT_FALSE(machine.context->has(L"MaintenanceMode"));
    ASSERT_TRUE(machine.user.click(P::kRepairId));
    ASSERT_TRUE(machine.user.click(DlgBase2::kNextButtonId));
    ASSERT_TRUE(shown->completion.tryWait(10000));
    EXPECT_EQ(machine.context->get(L"MaintenanceMode"), L"repair");
    ASSERT_TRUE(machine.Send(PageRequestKind::kClose, page));
}

// Cancel, confirmed, ends the page and writes nothing, whatever was chosen.
TEST_F(MaintenancePagesTest, CancelWritesNothing) {
    // The stored "repair" differs from the clicked Remove, so finding "repair" at the end proves
    // that the choice was dropped.
    const Case c{"stored repair, Remove chosen, Cancel", L"RunMaintenance.dialog", L"repair", nullptr, 0, 0, nullptr};
    const auto page = Open(c);
    const auto shown = machine.Show(page);
    ASSERT_TRUE(machine.user.click(P::kRemoveId));
    ASSERT_TRUE(machine.user.click(DlgBase2::kCancelButtonId));
    // The exit button belongs to the confirmation, which is found by its template id written as
    // text. It must be the active window before the click.
    ASSERT_TRUE(machine.user.waitForActive(std::to_wstring(Dlg_Cancel2::kTemplateId)));
    ASSERT_TRUE(machine.user.click(Dlg_Cancel2::kExitButtonId));
    ASSERT_TRUE(shown->completion.tryWait(10000));
    EXPECT_EQ(page->GetResult(), DlgBase2::kResultCancel);
    EXPECT_EQ(machine.context->get(L"MaintenanceMode"), L"repair");
    ASSERT_TRUE(machine.Send(PageRequestKind::kClose, page));
}

// The texts come from the UI texts; the support link of the first page shows and opens the
// support address, the other pages have none.
TEST_F(MaintenancePagesTest, TextsAndTheSupportLink) {
    // The texts are set before the page is made. The title's outer spaces must be gone on the
    // page, and the backslash and "n" in the description must arrive as a real line break.
    machine.context->texts[L"#ChooseMaintenanceMode#"] = L" Program Maintenance ";
    machine.context->texts[L"#RemoveDescription#"] = L"Remove the product.\\nYour data stays.";
    machine.context->texts[L"#HyperLinkMaint#"] = L"Support:";
    // The launches are recorded outside the machine, so they are cleared for the count of one
    // below to mean this click alone.
    platform::clearShellLaunches();
    const Case c{"first page", L"RunMaintenance.dialog", nullptr, nullptr, 0, 0, nullptr};
    const auto page = Open(c);
    const auto shown = machine.Show(page);
    const auto state = PageMachine::State(page);
    EXPECT_EQ(PageMachine::Control(state, DlgBase2::kTitleId).text, L"Program Maintenance");
    EXPECT_EQ(PageMachine::Control(state, 6165).text, L"Remove the product.\nYour data stays.");
    EXPECT_EQ(PageMachine::Control(state, P::kLinkCaptionId).text, L"Support:");
    const auto& link = PageMachine::Control(state, P::kLinkId);
    EXPECT_TRUE(link.visible);
    EXPECT_EQ(link.text, P::SupportAddress());
    EXPECT_EQ(link.linkTarget, P::SupportAddress());
    ASSERT_TRUE(machine.user.click(P::kLinkId));
    const auto launches = platform::shellLaunches();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].target, P::SupportAddress());
    // No choice is clicked first: with nothing stored this page preselects Modify, which already
    // enables Next. Opening the link has not ended the page.
    ASSERT_TRUE(machine.user.click(DlgBase2::kNextButtonId));
    ASSERT_TRUE(shown->completion.tryWait(10000));
    ASSERT_TRUE(machine.Send(PageRequestKind::kClose, page));

    // These pages are made without Open, so MaintenanceMode carries over: "modify" from the first
    // page, then "repair". Clicking Repair enables Next whatever was carried; the Tenvark page
    // would select nothing for "modify".
    for (const wchar_t* other : {L"RunQrbAddonMaintenance.dialog", L"RunQrbMaintenance.dialog"}) {
        const auto otherPage = machine.Make(other);
        const auto otherShown = machine.Show(otherPage);
        EXPECT_EQ(Find(PageMachine::State(otherPage), P::kLinkId), nullptr);
        ASSERT_TRUE(machine.user.click(P::kRepairId));
        ASSERT_TRUE(machine.user.click(DlgBase2::kNextButtonId));
        ASSERT_TRUE(otherShown->completion.tryWait(10000));
        ASSERT_TRUE(machine.Send(PageRequestKind::kClose, otherPage));
    }
}

}  // namespace

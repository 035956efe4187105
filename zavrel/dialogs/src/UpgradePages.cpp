// UpgradePages.cpp — the upgrade choice pages, their templates and their makers.
#include "UpgradePages.h"

#include "DialogTable.h"
#include "FrollinModule.h"
#include "PageTemplates.h"

namespace {

using namespace platform::ui;
using frollin::AutoRadio;
using frollin::StaticText;

// Two wizard pages offer a pair of radio buttons: LoadValues checks one from a property, onCommand
// moves the choice, and StoreValues writes it back. Each onCommand sets both buttons itself, so
// choosing one clears the other, and passes all other ids to DlgBase2. The pages differ when
// nothing is chosen: the first leaves Next alone and stores "unknown", while the second disables
// Next in onInitDialog until a button is picked.
const frollin::TemplateRegistration kTemplate4605(frollin::WizardPageTemplate(
    DlgChooseUpgrade_Lumbrix::kTemplateId,
    {
        AutoRadio(DlgChooseUpgrade_Lumbrix::kSideBySideId, {30, 60, 280, 12}, true),
        StaticText(5252, {42, 74, 270, 40}),
        AutoRadio(DlgChooseUpgrade_Lumbrix::kSimpleUpgradeId, {30, 124, 280, 12}, false),
        StaticText(5253, {42, 138, 270, 40}),
    }));

// The multi-line style lets long captions wrap, and these buttons are 20 units high to make room
// for it, against 12 on the other page.
const frollin::TemplateRegistration kTemplate4600(frollin::WizardPageTemplate(
    DlgInstallUpgrade::kTemplateId,
    {
        AutoRadio(DlgInstallUpgrade::kUpgradeId, {30, 60, 280, 20}, true, kButtonMultiLine),
        StaticText(7035, {42, 82, 270, 40}),
        AutoRadio(DlgInstallUpgrade::kSideBySideId, {30, 132, 280, 20}, false, kButtonMultiLine),
        StaticText(7036, {42, 154, 270, 40}),
    }));

// Shared by LoadValues and StoreValues of DlgInstallUpgrade, so a choice is read back from the
// property it was written to.
constexpr wchar_t kCompatibilityMode[] = L"InstallCompatibilityMode";

}  // namespace

// ---------------------------------------------------------------------------------------------

DlgChooseUpgrade_Lumbrix::DlgChooseUpgrade_Lumbrix(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : DlgBase2(std::move(dialogId), std::move(context), kTemplateId), propertyName_(L"ChooseSimpleUpgrade") {}

bool DlgChooseUpgrade_Lumbrix::onInitDialog() {
    DlgBase2::onInitDialog();
    // The bare numbers 5252 and 5253 are the descriptions below the buttons and must match the ids
    // in template 4605.
    SetControlTextsFromUIText({{L"ChooseUpgrade", kTitleId},
                               {L"SelectUpgrade", kSubtitleId},
                               {L"SideBySide", kSideBySideId},
                               {L"SideBySideDescription", 5252},
                               {L"SimpleUpgrade", kSimpleUpgradeId},
                               {L"SimpleUpgradeDescription", 5253}});
    SetControlFontBold(kTitleId);
    return true;
}

// The notification code is not looked at for the two buttons, so any command from one of them
// selects it. For id 5251 the states become 0 for 5250 and 1 for 5251.
bool DlgChooseUpgrade_Lumbrix::onCommand(int id, int code) {
    if (id != kSideBySideId && id != kSimpleUpgradeId) return DlgBase2::onCommand(id, code);
    SetCheckState(kSideBySideId, id == kSideBySideId ? 1 : 0);
    SetCheckState(kSimpleUpgradeId, id == kSimpleUpgradeId ? 1 : 0);
    return true;
}

// With the property empty neither button changes, so neither is checked.
void DlgChooseUpgrade_Lumbrix::LoadValues() {
    CheckIfPropertyEquals(kSideBySideId, propertyName_, L"0");
    // "0" and "1" are the values StoreValues writes. A stored "unknown" matches neither, so it
    // selects no button when the page is shown again.
    CheckIfPropertyEquals(kSimpleUpgradeId, propertyName_, L"1");
}

void DlgChooseUpgrade_Lumbrix::StoreValues() {
    // Stays in place when neither button is checked, which keeps a missing choice apart from both
    // real ones. Side by side is tested first and would win if both were checked, a state
    // onCommand does not produce.
    std::wstring value = L"unknown";
    if (GetCheckState(kSideBySideId) == 1)
        value = L"0";
    else if (GetCheckState(kSimpleUpgradeId) == 1)
        value = L"1";
    SetPropertyValue(propertyName_, value);
}

// ---------------------------------------------------------------------------------------------

DlgInstallUpgrade::DlgInstallUpgrade(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : DlgBase2(std::move(dialogId), std::move(context), kTemplateId) {}

bool DlgInstallUpgrade::onInitDialog() {
    DlgBase2::onInitDialog();
    // Looks at the buttons and not at the property, so a property holding some other value counts
    // as no choice. LoadValues must have run by now, or Next would be disabled although a choice
    // was stored.
    if (GetCheckState(kUpgradeId) != 1 && GetCheckState(kSideBySideId) != 1) EnableControl(kNextButtonId, false);
    SetControlTextsFromUIText({{L"PreviousVersionDetected", kTitleId},
                               {L"PreviousVersionDetectedSub", kSubtitleId},
                               {L"UpgradeInstallBtn", kUpgradeId},
                               {L"UpgradeInstallMsg", 7035},
                               {L"SideBySideInstallBtn", kSideBySideId},
                               {L"SideBySideInstallMsg", 7036}});
    SetControlFontBold(kTitleId);
    return true;
}

bool DlgInstallUpgrade::onCommand(int id, int code) {
    if (id != kUpgradeId && id != kSideBySideId) return DlgBase2::onCommand(id, code);
    SetCheckState(kUpgradeId, id == kUpgradeId ? 1 : 0);
    SetCheckState(kSideBySideId, id == kSideBySideId ? 1 : 0);
    // Either button settles the choice, and no click on this page leaves both unchecked again, so
    // Next needs no disabling here.
    EnableControl(kNextButtonId, true);
    return true;
}

void DlgInstallUpgrade::LoadValues() {
    // The two texts must stay equal to those StoreValues writes, or a stored choice would not be
    // shown on return.
    CheckIfPropertyEquals(kUpgradeId, kCompatibilityMode, L"upgrade");
    CheckIfPropertyEquals(kSideBySideId, kCompatibilityMode, L"sidebyside");
}

void DlgInstallUpgrade::StoreValues() {
    // Everything but a checked upgrade button is stored as "sidebyside", including no choice at
    // all; keeping Next disabled until a button is checked is what separates the two cases for the
    // user.
    SetPropertyValue(kCompatibilityMode, GetCheckState(kUpgradeId) == 1 ? L"upgrade" : L"sidebyside");
}

// ---------------------------------------------------------------------------------------------

std::shared_ptr<IMFCDialog> MakeDlgChooseUpgrade_Lumbrix(const std::wstring& dialogId,
                                                         const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgChooseUpgrade_Lumbrix>(dialogId, context);
}

std::shared_ptr<IMFCDialog> MakeDlgInstallUpgrade(const std::wstring& dialogId,
                                                  const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgInstallUpgrade>(dialogId, context);
}

// PemdoPages.cpp — the Pemdo pages, their templates and their makers.
#include "PemdoPages.h"

#include "DialogTable.h"
#include "FrollinModule.h"
#include "PageTemplates.h"

namespace {

using namespace platform::ui;
using frollin::AutoRadio;
using frollin::EditField;
using frollin::GroupBox;
using frollin::StaticText;

const frollin::TemplateRegistration kTemplate6147(frollin::WizardPageTemplate(
    DlgPemdoSelect::kTemplateId,
    {
        GroupBox(7086, {20, 55, 290, 90}),
        AutoRadio(DlgPemdoSelect::kIntegrateId, {30, 70, 270, 30}, true, kButtonMultiLine),
        AutoRadio(DlgPemdoSelect::kNoIntegrateId, {30, 105, 270, 30}, false, kButtonMultiLine),
    }));

const frollin::TemplateRegistration kTemplate6146(frollin::WizardPageTemplateNextDisabled(
    DlgPemdoServer::kTemplateId,
    {
        GroupBox(7108, {20, 55, 290, 50}),
        StaticText(7079, {30, 69, 90, 10}),
        EditField(DlgPemdoServer::kHostId, {125, 67, 175, 12}),
        StaticText(7080, {30, 87, 90, 10}),
        EditField(DlgPemdoServer::kPortId, {125, 85, 60, 12}, kEditNumber),
        GroupBox(7109, {20, 113, 290, 50}),
        StaticText(7082, {30, 127, 90, 10}),
        EditField(DlgPemdoServer::kUserId, {125, 125, 175, 12}),
        StaticText(7083, {30, 145, 90, 10}),
        EditField(DlgPemdoServer::kPasswordId, {125, 143, 175, 12}, kEditPassword),
    }));

constexpr wchar_t kChoiceProperty[] = L"ChoosePemdoIntegration";
constexpr wchar_t kHostProperty[] = L"Varkit_Loc";
constexpr wchar_t kPortProperty[] = L"Varkit_Port";
constexpr wchar_t kUserProperty[] = L"Varkit_Username";
constexpr wchar_t kPasswordProperty[] = L"Varkit_Password";

}  // namespace

// ---------------------------------------------------------------------------------------------

DlgPemdoSelect::DlgPemdoSelect(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : DlgBase2(std::move(dialogId), std::move(context), kTemplateId) {}

bool DlgPemdoSelect::onInitDialog() {
    DlgBase2::onInitDialog();
    if (GetCheckState(kIntegrateId) != 1 && GetCheckState(kNoIntegrateId) != 1) EnableControl(kNextButtonId, false);
    SetControlTextsFromUIText({{L"PemdoIntegrateTitle", kTitleId},
                               {L"PemdoIntegrateTitleSub", kSubtitleId},
                               {L"ChoosePemdoIntegrationGroupInfo", 7086},
                               {L"IntegrateBtn", kIntegrateId},
                               {L"NoIntegrateBtn", kNoIntegrateId}});
    SetControlFontBold(kTitleId);
    return true;
}

bool DlgPemdoSelect::onCommand(int id, int code) {
    if (id != kIntegrateId && id != kNoIntegrateId) return DlgBase2::onCommand(id, code);
    SetCheckState(kIntegrateId, id == kIntegrateId ? 1 : 0);
    SetCheckState(kNoIntegrateId, id == kNoIntegrateId ? 1 : 0);
    EnableControl(kNextButtonId, true);
    return true;
}

void DlgPemdoSelect::LoadValues() {
    CheckIfPropertyEquals(kIntegrateId, kChoiceProperty, L"integrate");
    CheckIfPropertyEquals(kNoIntegrateId, kChoiceProperty, L"nointegrate");
}

void DlgPemdoSelect::StoreValues() {
    SetPropertyValue(kChoiceProperty, GetCheckState(kNoIntegrateId) == 1 ? L"nointegrate" : L"integrate");
}

// ---------------------------------------------------------------------------------------------

DlgPemdoServer::DlgPemdoServer(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : ConnectionPage(std::move(dialogId), std::move(context), kTemplateId) {}

bool DlgPemdoServer::onInitDialog() {
    DlgBase2::onInitDialog();
    SetControlTextsFromUIText({{L"ChoosePemdoServerLocation", kTitleId},
                               {L"SpecifyPemdoServerLocation", kSubtitleId},
                               {L"PemdoHostnameExample", 7108},
                               {L"PemdoHostname", 7079},
                               {L"PemdoPort", 7080},
                               {L"PemdoInputInformation", 7109},
                               {L"PemdoUsername", 7082},
                               {L"PemdoPassword", 7083}});
    SetControlFontBold(kTitleId);
    return true;
}

bool DlgPemdoServer::onCommand(int id, int code) {
    const bool field = id == kHostId || id == kPortId || id == kUserId || id == kPasswordId;
    if (!field || code != kEditChange) return DlgBase2::onCommand(id, code);
    UpdateNextButton();
    return true;
}

// Each fill notifies its change, so Next follows the loaded values.
void DlgPemdoServer::LoadValues() {
    SetControlTextFromProperty(kHostId, kHostProperty);
    SetControlTextFromProperty(kPortId, kPortProperty);
    SetControlTextFromProperty(kUserId, kUserProperty);
    SetPasswordFromProperty(kPasswordId, kPasswordProperty);
}

void DlgPemdoServer::StoreValues() {
    SetPropertyValue(kHostProperty, GetControlText(kHostId));
    SetPropertyValue(kPortProperty, GetControlText(kPortId));
    SetPropertyValue(kUserProperty, GetControlText(kUserId));
    SetPropertyValue(kPasswordProperty, GetControlText(kPasswordId));
}

void DlgPemdoServer::UpdateNextButton() { EnableNextWhenFilled({kHostId, kPortId, kPasswordId}); }

// ---------------------------------------------------------------------------------------------

std::shared_ptr<IMFCDialog> MakeDlgPemdoSelect(const std::wstring& dialogId,
                                               const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgPemdoSelect>(dialogId, context);
}

std::shared_ptr<IMFCDialog> MakeDlgPemdoServer(const std::wstring& dialogId,
                                               const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgPemdoServer>(dialogId, context);
}

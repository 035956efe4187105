// GrytPages.cpp — the Gryt pages, their templates and their makers.
#include "GrytPages.h"

#include "DialogTable.h"
#include "FrollinModule.h"
#include "PageTemplates.h"

namespace {

using namespace platform::ui;
using frollin::AutoRadio;
using frollin::EditField;
using frollin::GroupBox;
using frollin::StaticText;

const frollin::TemplateRegistration kTemplate4601(frollin::WizardPageTemplate(
    DlgGrytSelect::kTemplateId,
    {
        AutoRadio(DlgGrytSelect::kNewId, {30, 60, 280, 30}, true, kButtonMultiLine),
        AutoRadio(DlgGrytSelect::kExistingId, {30, 100, 280, 30}, false, kButtonMultiLine),
    }));

const frollin::TemplateRegistration kTemplate6000(frollin::WizardPageTemplateNextDisabled(
    DlgGrytConfig::kTemplateId,
    {
        GroupBox(6001, {20, 55, 290, 50}),
        StaticText(6002, {30, 69, 90, 10}),
        EditField(DlgGrytConfig::kNameId, {125, 67, 175, 12}, kStyleDisabled),
        StaticText(6004, {30, 87, 90, 10}),
        EditField(DlgGrytConfig::kPortId, {125, 85, 60, 12}, kEditNumber),
        GroupBox(6006, {20, 113, 290, 68}),
        StaticText(6007, {30, 127, 90, 10}),
        EditField(DlgGrytConfig::kUserId, {125, 125, 175, 12}, kStyleDisabled),
        StaticText(6009, {30, 145, 90, 10}),
        EditField(DlgGrytConfig::kPasswordId, {125, 143, 175, 12}, kEditPassword),
        StaticText(6011, {30, 163, 90, 10}),
        EditField(DlgGrytConfig::kConfirmationId, {125, 161, 175, 12}, kEditPassword),
    }));

constexpr wchar_t kChoiceProperty[] = L"NewOrExistingGryt";
constexpr wchar_t kNameProperty[] = L"GrytName";
constexpr wchar_t kPortProperty[] = L"GrytPort";
constexpr wchar_t kUserProperty[] = L"GrytUserName";
constexpr wchar_t kPasswordProperty[] = L"GrytPassword";

}  // namespace

// ---------------------------------------------------------------------------------------------

DlgGrytSelect::DlgGrytSelect(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : DlgBase2(std::move(dialogId), std::move(context), kTemplateId) {}

bool DlgGrytSelect::onInitDialog() {
    DlgBase2::onInitDialog();
    if (GetCheckState(kNewId) != 1 && GetCheckState(kExistingId) != 1) EnableControl(kNextButtonId, false);
    SetControlTextsFromUIText({{L"SelectGrytTitle", kTitleId},
                               {L"SelectGrytSubtitle", kSubtitleId},
                               {L"NewGrytInstall", kNewId},
                               {L"ExistingGrytInstall", kExistingId}});
    SetControlFontBold(kTitleId);
    return true;
}

bool DlgGrytSelect::onCommand(int id, int code) {
    if (id != kNewId && id != kExistingId) return DlgBase2::onCommand(id, code);
    SetCheckState(kNewId, id == kNewId ? 1 : 0);
    SetCheckState(kExistingId, id == kExistingId ? 1 : 0);
    EnableControl(kNextButtonId, true);
    return true;
}

void DlgGrytSelect::LoadValues() {
    CheckIfPropertyEquals(kNewId, kChoiceProperty, L"new");
    CheckIfPropertyEquals(kExistingId, kChoiceProperty, L"existing");
}

void DlgGrytSelect::StoreValues() {
    SetPropertyValue(kChoiceProperty, GetCheckState(kExistingId) == 1 ? L"existing" : L"new");
}

// ---------------------------------------------------------------------------------------------

DlgGrytConfig::DlgGrytConfig(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : ConnectionPage(std::move(dialogId), std::move(context), kTemplateId) {}

bool DlgGrytConfig::onInitDialog() {
    DlgBase2::onInitDialog();
    EnableControl(kBackButtonId, backEnabled_);
    SetControlTextsFromUIText({{L"SetGrytConfigTitle", kTitleId},
                               {L"SetGrytConfigSubtitle", kSubtitleId},
                               {L"repoInfoGroup", 6001},
                               {L"repoName", 6002},
                               {L"repoPort", 6004},
                               {L"repoUserInfoGroup", 6006},
                               {L"repoUserName", 6007},
                               {L"repoUserPass", 6009},
                               {L"repoUserPass2", 6011}});
    SetControlFontBold(kTitleId);
    return true;
}

bool DlgGrytConfig::onCommand(int id, int code) {
    if ((id == kPortId || id == kPasswordId || id == kConfirmationId) && code == kEditChange) {
        UpdateNextButton();
        return true;
    }
    // A disabled Next (reached by Enter) does nothing: the base refuses it before any check.
    if (id == kNextButtonId && IsControlEnabled(kNextButtonId)) {
        OnNext();
        return true;
    }
    return DlgBase2::onCommand(id, code);
}

// Each fill notifies its change, so Next follows the loaded values: after Back and a new
// showing both password fields are filled again.
void DlgGrytConfig::LoadValues() {
    SetControlTextFromProperty(kNameId, kNameProperty);
    SetControlTextFromProperty(kPortId, kPortProperty);
    SetControlTextFromProperty(kUserId, kUserProperty);
    SetPasswordFromProperty(kPasswordId, kPasswordProperty);
    SetPasswordFromProperty(kConfirmationId, kPasswordProperty);
    backEnabled_ = BackButtonRequested();
}

void DlgGrytConfig::StoreValues() {
    SetPropertyValue(kNameProperty, GetControlText(kNameId));
    SetPropertyValue(kPortProperty, GetControlText(kPortId));
    SetPropertyValue(kUserProperty, GetControlText(kUserId));
    SetPropertyValue(kPasswordProperty, GetControlText(kPasswordId));
}

void DlgGrytConfig::UpdateNextButton() { EnableNextWhenFilled({kPortId, kPasswordId, kConfirmationId}); }

// The confirmation is compared here, in memory; it is never written anywhere.
void DlgGrytConfig::OnNext() {
    if (GetControlText(kPasswordId) != GetControlText(kConfirmationId)) {
        (void)ShowValidationMessage(FormatText(L"#ValidationCaption#"), FormatText(L"#Mismatch_GrytPassword#"), false);
        return;
    }
    DlgBase2::OnNext();
}

// ---------------------------------------------------------------------------------------------

std::shared_ptr<IMFCDialog> MakeDlgGrytSelect(const std::wstring& dialogId,
                                              const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgGrytSelect>(dialogId, context);
}

std::shared_ptr<IMFCDialog> MakeDlgGrytConfig(const std::wstring& dialogId,
                                              const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgGrytConfig>(dialogId, context);
}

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

// Constructing this object files the template under its id while the library loads.
// FrollinResources() copies the collected set on first use, so a template registered after that
// would not be found, and a second one with the same id would replace this one.
const frollin::TemplateRegistration kTemplate4601(frollin::WizardPageTemplate(
    DlgGrytSelect::kTemplateId,
    {
        AutoRadio(DlgGrytSelect::kNewId, {30, 60, 280, 30}, true, kButtonMultiLine),
        AutoRadio(DlgGrytSelect::kExistingId, {30, 100, 280, 30}, false, kButtonMultiLine),
    }));

// The labels and group boxes carry plain numbers that onInitDialog repeats to set their texts, so
// change both places together. Rows are 18 units apart with each label 2 below its field's top;
// the last field ends at 161 + 12 = 173, inside its group box, which ends at 113 + 68 = 181.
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

// Shared by the constructor's field list and LoadValues, so the password and its repetition are
// filled from the same property and match until the user edits one.
constexpr wchar_t kPasswordProperty[] = L"GrytPassword";

}  // namespace

// ---------------------------------------------------------------------------------------------

DlgGrytSelect::DlgGrytSelect(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : TwoChoicePage(std::move(dialogId), std::move(context), kTemplateId, L"NewOrExistingGryt", {kNewId, L"new"},
                    {kExistingId, L"existing"}) {}

// The base's result is dropped: this page answers true whatever TwoChoicePage returns.
bool DlgGrytSelect::onInitDialog() {
    TwoChoicePage::onInitDialog();
    SetControlTextsFromUIText({{L"SelectGrytTitle", kTitleId},
                               {L"SelectGrytSubtitle", kSubtitleId},
                               {L"NewGrytInstall", kNewId},
                               {L"ExistingGrytInstall", kExistingId}});
    SetControlFontBold(kTitleId);
    return true;
}

// ---------------------------------------------------------------------------------------------

DlgGrytConfig::DlgGrytConfig(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : ConnectionPage(std::move(dialogId), std::move(context), kTemplateId,
                     {{kNameId, L"GrytName"},
                      {kPortId, L"GrytPort"},
                      {kUserId, L"GrytUserName"},
                      {kPasswordId, kPasswordProperty, true}},
                     {kPortId, kPasswordId, kConfirmationId}) {}

bool DlgGrytConfig::onInitDialog() {
    // Names DlgBase2 directly, so any onInitDialog of ConnectionPage itself is bypassed here.
    DlgBase2::onInitDialog();
    // The flag starts false and only LoadValues sets it, so Back is enabled here only when
    // LoadValues has already run and found it requested.
    EnableControl(kBackButtonId, backEnabled_);
    // The edit fields' ids (6003, 6005 and so on) are absent because LoadValues supplies their
    // contents.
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

// Next returns true even when the passwords differ, so that click never goes on to
// ConnectionPage::onCommand; every other command does.
bool DlgGrytConfig::onCommand(int id, int code) {
    // A disabled Next (reached by Enter) does nothing: the base refuses it before any check.
    if (id == kNextButtonId && IsControlEnabled(kNextButtonId)) {
        OnNext();
        return true;
    }
    return ConnectionPage::onCommand(id, code);
}

// After Back and a new showing both password fields are filled again, so Next is enabled at
// once when the port is set.
void DlgGrytConfig::LoadValues() {
    ConnectionPage::LoadValues();
    // The repetition has no entry in the constructor's list of fields and properties, so it is
    // filled separately.
    SetPasswordFromProperty(kConfirmationId, kPasswordProperty);
    backEnabled_ = BackButtonRequested();
}

// The confirmation is compared here, in memory; it is never written anywhere.
void DlgGrytConfig::OnNext() {
    // "Secret" and "secret" differ, and the return then skips the base's Next, so nothing is
    // stored. Two empty texts would pass as equal; the disabled Next is what keeps them out.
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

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

// Registers the two Pemdo page templates while the module's static objects are built, and provides
// the page classes that run on them. Each constructor passes its control ids, property names and
// choice values to a base class and holds no state of its own. When a page opens, onInitDialog
// runs the base start-up first and then puts the UI texts on the controls. Static texts and group
// boxes have bare numbers for ids, and the template and onInitDialog must use the same ones.
const frollin::TemplateRegistration kTemplate6147(frollin::WizardPageTemplate(
    DlgPemdoSelect::kTemplateId,
    {
        GroupBox(7086, {20, 55, 290, 90}),
        AutoRadio(DlgPemdoSelect::kIntegrateId, {30, 70, 270, 30}, true, kButtonMultiLine),
        AutoRadio(DlgPemdoSelect::kNoIntegrateId, {30, 105, 270, 30}, false, kButtonMultiLine),
    }));

// This frame starts with Next disabled, which fits a page whose constructor lists host, port and
// password as the fields that must be filled. Each label stands directly before its edit field,
// because the order of controls in a Windows dialog template is also the tab order.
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

}  // namespace

// ---------------------------------------------------------------------------------------------

DlgPemdoSelect::DlgPemdoSelect(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : TwoChoicePage(std::move(dialogId), std::move(context), kTemplateId, L"ChoosePemdoIntegration",
                    {kIntegrateId, L"integrate"}, {kNoIntegrateId, L"nointegrate"}) {}

bool DlgPemdoSelect::onInitDialog() {
    TwoChoicePage::onInitDialog();
    // Id 7086 is the group box of kTemplate6147. A renumbered control there has to be changed here
    // as well, or its caption is no longer set.
    SetControlTextsFromUIText({{L"PemdoIntegrateTitle", kTitleId},
                               {L"PemdoIntegrateTitleSub", kSubtitleId},
                               {L"ChoosePemdoIntegrationGroupInfo", 7086},
                               {L"IntegrateBtn", kIntegrateId},
                               {L"NoIntegrateBtn", kNoIntegrateId}});
    SetControlFontBold(kTitleId);
    return true;
}

// ---------------------------------------------------------------------------------------------

DlgPemdoServer::DlgPemdoServer(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : ConnectionPage(std::move(dialogId), std::move(context), kTemplateId,
                     {{kHostId, L"Varkit_Loc"},
                      {kPortId, L"Varkit_Port"},
                      {kUserId, L"Varkit_Username"},
                      {kPasswordId, L"Varkit_Password", true}},
                     {kHostId, kPortId, kPasswordId}) {}

// The qualified call goes straight to DlgBase2, so an onInitDialog in ConnectionPage would not run
// from here. Captions are set after it.
bool DlgPemdoServer::onInitDialog() {
    DlgBase2::onInitDialog();
    // The bare ids are the group boxes (7108, 7109) and field labels of kTemplate6146. The edit
    // fields are left out because their content comes from the Varkit properties, not from the UI
    // texts.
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

// ---------------------------------------------------------------------------------------------

std::shared_ptr<IMFCDialog> MakeDlgPemdoSelect(const std::wstring& dialogId,
                                               const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgPemdoSelect>(dialogId, context);
}

std::shared_ptr<IMFCDialog> MakeDlgPemdoServer(const std::wstring& dialogId,
                                               const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgPemdoServer>(dialogId, context);
}

// MaintenancePages.cpp — the maintenance pages, their templates and their makers.
#include "MaintenancePages.h"

#include "DialogTable.h"
#include "FrollinModule.h"
#include "PageTemplates.h"

#include <zavrel/core/util/StringUtil.h>

#include <utility>

#ifndef FROLLIN_SUPPORT_URL
#error "FROLLIN_SUPPORT_URL is a setting of the build (zavrel/dialogs/CMakeLists.txt)"
#endif

namespace {

using namespace platform::ui;
using frollin::AutoRadio;
using frollin::StaticText;
using P = DlgMaintenance;

// Lets the user choose between modifying, repairing and removing an installed product, and keeps
// that choice in one property. A single builder makes three templates that differ in the Modify
// row, the Back button and the support link. InitChoices does the opening work common to the three
// pages: it sets the texts, settles the first choice and brings Next in line with it. The base
// page then attaches its link, a step the two derived pages leave out. Clicks pass through Select,
// and StoreValues turns the checked button into the property's text.
constexpr wchar_t kSupportAddress[] = L"" FROLLIN_SUPPORT_URL;
constexpr std::uint32_t kChild = kStyleChild | kStyleVisible;
constexpr wchar_t kModeProperty[] = L"MaintenanceMode";
// The radio group, ended by -1 as CheckRadioInGroup takes it.
constexpr int kChoices[] = {P::kModifyId, P::kRepairId, P::kRemoveId, -1};

// The control's id and the picture's resource number are separate values: the Modify row has
// control 6166 showing icon 6170.
ControlTemplate Icon(int id, std::uint32_t iconId, int top) {
    return ControlTemplate{id, L"Static", kChild | kStaticIcon, L"", {20, top, 20, 20}, ControlKind::Picture, iconId};
}

// One row: the radio button, its description and its icon.
void AddRow(std::vector<ControlTemplate>& controls, int radio, int description, int icon, std::uint32_t iconId,
            int top, bool first) {
    // Everything in a row is placed from its top. With top 56 the radio button starts at 56 and
    // the description at 70, ending at 100, just before the next row at 106.
    controls.push_back(Icon(icon, iconId, top));
    controls.push_back(AutoRadio(radio, {48, top, 260, 12}, first));
    controls.push_back(StaticText(description, {60, top + 14, 250, 30}));
}

DialogTemplate MaintenanceTemplate(std::uint32_t id, bool withModify, bool withBack, bool withLink) {
    std::vector<ControlTemplate> controls;
    if (withModify) AddRow(controls, P::kModifyId, P::kModifyDescriptionId, P::kModifyIconId, 6170, 56, true);
    // Without the Modify row, Repair has to open the radio group. Repair and Remove keep their
    // places at 106 and 156 either way.
    AddRow(controls, P::kRepairId, 6164, 6167, 6169, 106, !withModify);
    AddRow(controls, P::kRemoveId, 6165, 6168, 6171, 156, false);
    if (withLink) {
        controls.push_back(StaticText(P::kLinkCaptionId, {20, 212, 140, 12}));
        ControlTemplate link{P::kLinkId, L"Static", kChild | kStaticNotify, kSupportAddress, {160, 212, 160, 12},
                             ControlKind::Link};
        // The link starts hidden; onInitDialog shows it once the link object is attached to the
        // control.
        link.hidden = true;
        controls.push_back(link);
    }
    DialogTemplate page = frollin::WizardPageTemplate(id, std::move(controls));
    for (auto it = page.controls.begin(); it != page.controls.end(); ++it) {
        if (it->id != DlgBase2::kBackButtonId) continue;
        if (withBack)
            it->style |= kStyleDisabled;  // the pages never enable it
        else
            page.controls.erase(it);
        // Erasing an element invalidates the iterator, so the loop must end here and not go on to
        // its increment.
        break;
    }
    return page;
}

// The three flags stand for the Modify row, the Back button and the link, in that order.
const frollin::TemplateRegistration kTemplate4603(MaintenanceTemplate(DlgMaintenance::kTemplateId, true, true, true));
const frollin::TemplateRegistration kTemplate7136(
    MaintenanceTemplate(DlgTenvarkAddonMaintenance::kTemplateId, true, true, false));
const frollin::TemplateRegistration kTemplate7124(
    MaintenanceTemplate(DlgTenvarkMaintenance::kTemplateId, false, false, false));

}  // namespace

// ---------------------------------------------------------------------------------------------

DlgMaintenance::DlgMaintenance(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : DlgMaintenance(std::move(dialogId), std::move(context), kTemplateId) {}

DlgMaintenance::DlgMaintenance(std::wstring dialogId, std::shared_ptr<IProductContext> context,
                               std::uint32_t templateId)
    : DlgBase2(std::move(dialogId), std::move(context), templateId) {}

const wchar_t* DlgMaintenance::SupportAddress() { return kSupportAddress; }

// InitChoices runs the base initialisation, so it must come before the link is attached to its
// control. The derived pages call InitChoices directly, as their templates hold no link.
bool DlgMaintenance::onInitDialog() {
    InitChoices();
    SetControlTextFromUIText(L"HyperLinkMaint", kLinkCaptionId);
    link_.SetTarget(kSupportAddress);
    if (link_.SubclassDlgItem(kLinkId, *this))
        if (Control* control = item(kLinkId)) control->show(true);
    return true;
}

void DlgMaintenance::InitChoices() {
    DlgBase2::onInitDialog();
    // The bare numbers 6164 and 6165 are the Repair and Remove descriptions; they must stay equal
    // to those given to AddRow in MaintenanceTemplate.
    SetControlTextsFromUIText({{L"ChooseMaintenanceMode", kTitleId},
                               {L"SelectMaintenanceMode", kSubtitleId},
                               {L"Modify", kModifyId},
                               {L"ModifyDescription", kModifyDescriptionId},
                               {L"Repair", kRepairId},
                               {L"RepairDescription", 6164},
                               {L"Remove", kRemoveId},
                               {L"RemoveDescription", 6165}});
    SetControlFontBold(kTitleId);
    // The argument wins over a stored choice: with "remove" stored and "hideModify" given, the
    // page opens on Repair. The controls are looked up one by one because template 7124 has no
    // Modify row.
    if (PocoWrapper::toLower(GetPropertyValue(L"DialogArgument")) == L"hidemodify") {
        for (const int id : {kModifyId, kModifyDescriptionId, kModifyIconId})
            if (Control* control = item(id)) control->show(false);
        Select(kRepairId);
    } else if (GetCheckState(kModifyId) != 1 && GetCheckState(kRepairId) != 1 && GetCheckState(kRemoveId) != 1) {
        // On a page without Modify this selects nothing: the user must choose.
        if (item(kModifyId) != nullptr) Select(kModifyId);
    }
    // A stored choice does not pass through Select, so Next is set here from the buttons
    // themselves. With none checked this disables it.
    EnableControl(kNextButtonId, GetCheckState(kModifyId) == 1 || GetCheckState(kRepairId) == 1 ||
                                     GetCheckState(kRemoveId) == 1);
}

void DlgMaintenance::Select(int id) {
    // Next is enabled without reading the buttons back, so the id must belong to a button on the
    // page. Repair is in each of the three templates, and InitChoices looks for Modify before
    // selecting it.
    CheckRadioInGroup(kChoices, id);
    EnableControl(kNextButtonId, true);
}

bool DlgMaintenance::onCommand(int id, int code) {
    if (id != kModifyId && id != kRepairId && id != kRemoveId) return DlgBase2::onCommand(id, code);
    Select(id);
    return true;
}

void DlgMaintenance::LoadValues() {
    // These texts must match the ones StoreValues writes, or a choice would not come back when the
    // page is shown again.
    CheckIfPropertyEquals(kModifyId, kModeProperty, L"modify");
    CheckIfPropertyEquals(kRepairId, kModeProperty, L"repair");
    CheckIfPropertyEquals(kRemoveId, kModeProperty, L"remove");
}

// Next is enabled only with a choice, so one of the three is always stored.
void DlgMaintenance::StoreValues() {
    // The buttons exclude one another, so the order of the tests does not affect the result. With
    // none checked the property would keep its old value.
    if (GetCheckState(kRepairId) == 1)
        SetPropertyValue(kModeProperty, L"repair");
    else if (GetCheckState(kRemoveId) == 1)
        SetPropertyValue(kModeProperty, L"remove");
    else if (GetCheckState(kModifyId) == 1)
        SetPropertyValue(kModeProperty, L"modify");
}

// ---------------------------------------------------------------------------------------------

DlgTenvarkAddonMaintenance::DlgTenvarkAddonMaintenance(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : DlgMaintenance(std::move(dialogId), std::move(context), kTemplateId) {}

bool DlgTenvarkAddonMaintenance::onInitDialog() {
    // Calls the shared steps and not the base page's onInitDialog, which would go on to set up a
    // link that template 7136 does not have.
    InitChoices();
    return true;
}

DlgTenvarkMaintenance::DlgTenvarkMaintenance(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : DlgMaintenance(std::move(dialogId), std::move(context), kTemplateId) {}

bool DlgTenvarkMaintenance::onInitDialog() {
    // The "hideModify" argument still has an effect on this page: there is no row to hide, but
    // Repair becomes selected and Next enabled.
    InitChoices();
    return true;
}

// ---------------------------------------------------------------------------------------------

std::shared_ptr<IMFCDialog> MakeDlgMaintenance(const std::wstring& dialogId,
                                               const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgMaintenance>(dialogId, context);
}

std::shared_ptr<IMFCDialog> MakeDlgTenvarkAddonMaintenance(const std::wstring& dialogId,
                                                           const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgTenvarkAddonMaintenance>(dialogId, context);
}

std::shared_ptr<IMFCDialog> MakeDlgTenvarkMaintenance(const std::wstring& dialogId,
                                                      const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgTenvarkMaintenance>(dialogId, context);
}

// CompletionPages.cpp — the completion pages of template 6148, their template and makers.
#include "CompletionPages.h"

#include "CompletionOutcome.h"
#include "DialogTable.h"
#include "FrollinModule.h"
#include "EndOfRunTemplates.h"
#include "PageTemplates.h"

#include <zavrel/shared/InstallLog.h>

namespace {

using namespace platform::ui;
using frollin::CompletionOutcome;
using frollin::StaticText;

// Four page classes share one base that closes a run, and each is created through a maker that the
// id table points to. The derived classes only settle the check box; the base does the rest in
// three steps. LoadValues reads the properties into the box and backEnabled_, onInitDialog turns
// the run's state into an outcome with its title and log link, and StoreValues writes the box
// back. The flag showCheckBox_ steers all three, so it has to be settled before the base
// initialises the page.
constexpr std::uint32_t kChild = kStyleChild | kStyleVisible;

// Being a namespace-scope object, this registers the template during static initialisation, with
// no call from the pages. Each rectangle is left, top, width, height: the title's 50 + 22 ends at
// 72, where the link begins.
const frollin::TemplateRegistration kTemplate6148(frollin::EndOfRunPageTemplate(
    DlgInstallComplete_CheckBox::kTemplateId,
    {
        StaticText(DlgBase2::kTitleId, {126, 50, 175, 22}),
        // Hidden until an outcome that offers the error log shows it.
        {DlgInstallComplete_CheckBox::kLinkId, L"Static", kStyleChild | kStaticNotify, L"", {126, 72, 175, 14},
         ControlKind::Link, 0, true},
        StaticText(DlgBase2::kSubtitleId, {126, 100, 175, 38}),
        {DlgInstallComplete_CheckBox::kCheckBoxId, L"Button",
         kChild | kStyleTabStop | kButtonAutoCheckBox | kButtonMultiLine, L"", {126, 194, 175, 34}},
    }));

// The title's text key for each outcome.
const wchar_t* TitleKey(CompletionOutcome outcome) {
    // There is no default label, so a compiler that checks enum switches can point out an outcome
    // added without a title. Installed leaves the switch and takes the plain "Message" key below.
    switch (outcome) {
        case CompletionOutcome::UninstallFailed: return L"UninstallFailedMessage";
        case CompletionOutcome::Uninstalled: return L"UninstallMessage";
        case CompletionOutcome::InstallFailed: return L"InstallFailedMessage";
        case CompletionOutcome::InstalledWithWarnings: return L"InstallationWithWarnings";
        case CompletionOutcome::Installed: break;
    }
    return L"Message";
}

}  // namespace

// The check box's text key and property both stand at "default" until SetCheckBox replaces them. A
// new derived class has to call either SetCheckBox or HideCheckBox, or its page loads and stores a
// property of that name.
DlgInstallComplete_CheckBox::DlgInstallComplete_CheckBox(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : DlgBase2(std::move(dialogId), std::move(context), kTemplateId) {
    SetBannerStyle(kBannerFull);
}

bool DlgInstallComplete_CheckBox::onInitDialog() {
    DlgBase2::onInitDialog();
    RemoveCloseCommand();
    // The template creates the box visible, so a page without one has to hide it here.
    if (showCheckBox_) {
        SetControlTextFromUIText(checkBoxTextKey_, kCheckBoxId);
    } else if (Control* box = item(kCheckBoxId)) {
        box->show(false);
    }
    // backEnabled_ starts false and is set by LoadValues, so Back stays disabled unless the
    // property has been read as on.
    EnableControl(kBackButtonId, backEnabled_);
    EnableControl(kCancelButtonId, false);
    SetControlTextFromUIText(L"CustomNextButton", kNextButtonId);

    // The two properties accept different words. "1" in IsUninstall makes an uninstall, but "1" in
    // InstallFailed does not count as a failure, because only "true" does.
    const bool uninstall = frollin::IsUninstallRun(GetPropertyValue(L"IsUninstall"));
    const bool failed = frollin::IsFailedRun(GetPropertyValue(L"InstallFailed"));
    // The scan comes first because it finds the log's path, and the link is attached only when
    // there is a log. It takes the install flag, hence the negation.
    errorLog_.Scan(!uninstall, "Time taken to parse the zavrel.log in (seconds) = ");
    SetControlTextFromUIText(L"HyperlinkText", kLinkId);
    errorLog_.Attach(*this);

    // The DFO check is passed as a function and not as a result, so ClassifyOutcome can leave it
    // uncalled. With uninstall and failed both false and the check true, the outcome is
    // InstalledWithWarnings: the title key is "InstallationWithWarnings" and the outcome offers
    // the log link.
    const CompletionOutcome outcome = frollin::ClassifyOutcome(uninstall, failed, &InstallLog::CheckIfDFOFailure);
    SetControlTextFromUIText(TitleKey(outcome), kTitleId);
    errorLog_.ShowFor(*this, outcome);
    SetControlTextFromUIText(L"Description", kSubtitleId);
    // The pointers go in after the scan, which rebuilds the log: lines added earlier would not
    // survive it.
    errorLog_.AppendPointers();
    return true;
}

// This only records whether Back is allowed; onInitDialog applies it to the button. Without a
// check box the property is not consulted, since its name would still be "default".
void DlgInstallComplete_CheckBox::LoadValues() {
    if (showCheckBox_) CheckIfPropertyEquals(kCheckBoxId, checkBoxProperty_, L"1");
    backEnabled_ = frollin::IsSwitchOn(GetPropertyValue(L"EnableBackButton"));
}

void DlgInstallComplete_CheckBox::StoreValues() {
    // Every state other than checked stores "0", so an earlier value of the property is replaced
    // even when the user leaves the box alone.
    if (showCheckBox_) SetPropertyValue(checkBoxProperty_, GetCheckState(kCheckBoxId) == 1 ? L"1" : L"0");
}

DlgInstallComplete2::DlgInstallComplete2(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : DlgInstallComplete_CheckBox(std::move(dialogId), std::move(context)) {}

// The box is hidden before the base runs, because the base's initialisation and the loading of
// values both read the flag.
bool DlgInstallComplete2::onInitDialog() {
    HideCheckBox();
    return DlgInstallComplete_CheckBox::onInitDialog();
}

DlgInstallComplete_MonitorTool::DlgInstallComplete_MonitorTool(std::wstring dialogId,
                                                               std::shared_ptr<IProductContext> context)
    : DlgInstallComplete_CheckBox(std::move(dialogId), std::move(context)) {
    SetCheckBox(L"MonitorToolCheck", L"RunMonitorTool");
}

DlgInstallComplete_PatchUpdate::DlgInstallComplete_PatchUpdate(std::wstring dialogId,
                                                               std::shared_ptr<IProductContext> context)
    : DlgInstallComplete_CheckBox(std::move(dialogId), std::move(context)) {
    SetCheckBox(L"PatchUpdateCheck", L"RunPatchUpdate");
}

DlgInstallCompleteLaunchDunvex::DlgInstallCompleteLaunchDunvex(std::wstring dialogId,
                                                               std::shared_ptr<IProductContext> context)
    : DlgInstallComplete_CheckBox(std::move(dialogId), std::move(context)) {
    // The two names are equal but play different parts: the first is the key of the label's text,
    // the second the property that receives the state.
    SetCheckBox(L"LaunchDunvex", L"LaunchDunvex");
}

// The parameters must match the PageMaker declaration in DialogTable.h. With others, this would be
// a separate overload, the declared maker would stay null, and its table rows would answer like an
// unknown id.
std::shared_ptr<IMFCDialog> MakeDlgInstallComplete2(const std::wstring& dialogId,
                                                    const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgInstallComplete2>(dialogId, context);
}

std::shared_ptr<IMFCDialog> MakeDlgInstallComplete_MonitorTool(const std::wstring& dialogId,
                                                               const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgInstallComplete_MonitorTool>(dialogId, context);
}

std::shared_ptr<IMFCDialog> MakeDlgInstallComplete_PatchUpdate(const std::wstring& dialogId,
                                                               const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgInstallComplete_PatchUpdate>(dialogId, context);
}

// Two table rows lead here, and the page keeps the dialog id it was made for.
std::shared_ptr<IMFCDialog> MakeDlgInstallCompleteLaunchDunvex(const std::wstring& dialogId,
                                                               const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgInstallCompleteLaunchDunvex>(dialogId, context);
}

// DlgInstallSummary.cpp — the install summary page, its template 6145 and its maker.
#include "DlgInstallSummary.h"

#include "DialogTable.h"
#include "DlgDiskCosting.h"
#include "FrollinModule.h"
#include "PageTemplates.h"

#include <zavrel/shared/InstallLog.h>

namespace {

using namespace platform::ui;

// The summary text takes most of the page; Back starts disabled and is enabled when it opens.
DialogTemplate SummaryTemplate() {
    // Starts from the wizard frame with no controls of its own and changes two frame controls,
    // found by id; a frame without one of these ids would simply be left as it is.
    DialogTemplate page = frollin::WizardPageTemplate(DlgInstallSummary::kTemplateId, {});
    for (ControlTemplate& control : page.controls) {
        if (control.id == DlgBase2::kSubtitleId) control.rect = {10, 50, 311, 190};
        // The bit is added to the style, so the button keeps its other style flags.
        if (control.id == DlgBase2::kBackButtonId) control.style |= kStyleDisabled;
    }
    return page;
}

// Registered during static initialisation, under the id that the constructor below hands to the
// base.
const frollin::TemplateRegistration kTemplate6145(SummaryTemplate());

}  // namespace

DlgInstallSummary::DlgInstallSummary(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : DlgBase2(std::move(dialogId), std::move(context), kTemplateId) {}

DlgInstallSummary::~DlgInstallSummary() = default;

bool DlgInstallSummary::onInitDialog() {
    DlgBase2::onInitDialog();
    // Undoes the disabled style that the template gives Back, so it needs the controls the base
    // has set up.
    EnableControl(kBackButtonId, true);
    SetControlTextFromUIText(L"ShowInstallSummaryTitle", kTitleId);
    SetControlFontBold(kTitleId);
    SetControlTextFromUIText(L"ShowInstallSummarySubtitle", kSubtitleId);
    return true;
}

void DlgInstallSummary::LoadValues() { installFolder_ = GetPropertyValue(L"InstallDir"); }

bool DlgInstallSummary::onCommand(int id, int code) {
    if (id == kNextButtonId) {
        // The page's Next is the costing; the base's Next runs once the space is known to fit.
        costingRunning_ = true;
        // The flag is already up, so a result that arrived before this call returned would still
        // clear it.
        StartDiskCosting();
        return true;
    }
    return DlgBase2::onCommand(id, code);
}

void DlgInstallSummary::OnDiskCostResult(std::map<std::wstring, std::uint64_t> bytesByDrive) {
    costingRunning_ = false;
    // The dialog is made for every result because it holds the space test; it is shown only when
    // the test fails.
    auto dialog = frollin::MakeDiskCostingDialog(installFolder_, bytesByDrive,
                                                 [this](const std::wstring& key) { return LoadUIText(key); });
    if (dialog->hasEnoughSpace()) {
        OnNext();
        return;
    }
    // The page is locked while the dialog is up and usable again afterwards. The dialog's answer
    // is ignored: the page stays, and another Next starts a new costing.
    DisableControls(false);
    (void)dialog->doModal();
    EnableControls();
}

void DlgInstallSummary::onDestroy() {
    // The flag is up only between Next and its result, so an ordinary close logs nothing.
    if (costingRunning_)
        InstallLog::Info(L"[DlgInstallSummary] " + dialogId() +
                         L" closed while its disk costing ran: the costing result is dropped");
    DlgBase2::onDestroy();
}

std::shared_ptr<IMFCDialog> MakeDlgInstallSummary(const std::wstring& dialogId,
                                                  const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgInstallSummary>(dialogId, context);
}

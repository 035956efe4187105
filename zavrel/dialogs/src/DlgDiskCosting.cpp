// DlgDiskCosting.cpp — the disk costing dialog, its template 4604 and the way pages make it.
#include "DlgDiskCosting.h"

#include "FrollinModule.h"

#include <algorithm>
#include <cstdint>

#include <platform/MessageBox.h>
#include <platform/Utf8.h>

namespace {

using namespace platform::ui;

// 335 x 190 dialog units, Tahoma 8, no parent window.
const frollin::TemplateRegistration kTemplate4604(DialogTemplate{
    DlgDiskCosting::kTemplateId,
    L"disk costing",
    kStylePopup | kStyleSysMenu,
    {0, 0, 335, 190},
    L"Tahoma 8",
    {
        {DlgDiskCosting::kHeaderId, L"Static", kStyleChild | kStyleVisible, L"", {7, 7, 321, 30}},
        {DlgDiskCosting::kDriveListId, L"SysListView32", kStyleChild | kStyleVisible | kStyleTabStop, L"",
         {7, 40, 321, 120}},
        {DlgDiskCosting::kRetryButtonId, L"Button", kStyleChild | kStyleTabStop | kButtonPush, L"retry",
         {217, 169, 50, 14}},
        {DlgDiskCosting::kOkButtonId, L"Button", kStyleChild | kStyleVisible | kStyleTabStop | kButtonDefaultPush,
         L"ok", {278, 169, 50, 14}},
    }});

// Used only when no header text was set. MakeDiskCostingDialog passes at least a blank and the
// folder, so a dialog made there never falls back to this text.
const wchar_t* const kDefaultHeader =
    L"The features you selected are installed to c:\\Program Files\\Quenex Vormil\\. The highlighted volumes "
    L"do not have enough disk space available for them.";

// Returns one of its arguments by reference. The callers' fallback is a temporary that lives until
// the end of the full expression, so the result must be used at once and not kept.
const std::wstring& orDefault(const std::wstring& text, const std::wstring& fallback) {
    return text.empty() ? fallback : text;
}

}  // namespace

DlgDiskCosting::DlgDiskCosting(const std::wstring& installFolder,
                               const std::map<std::wstring, std::uint64_t>& requiredBytes)
    : Dialog(kTemplateId), installFolder_(installFolder), requiredBytes_(frollin::UpperCasedRequirement(requiredBytes)) {
    setName(L"DlgDiskCosting");
}

// Replaces walk_ but touches no control, so no window is needed. Rows already on screen do not
// follow this walk; fillDriveList rebuilds them from its own.
bool DlgDiskCosting::hasEnoughSpace() {
    walk_ = frollin::WalkDrives(requiredBytes_);
    return !walk_.lacksSpace;
}

// The texts are copied into the controls once, here, so a setter called later does not change a
// dialog already shown.
bool DlgDiskCosting::onInitDialog() {
    Dialog::onInitDialog();
    setCaption(orDefault(title_, L"disk costing"));
    if (Control* header = item(kHeaderId)) header->setText(orDefault(header_, kDefaultHeader));
    if (Control* retry = item(kRetryButtonId)) retry->setText(orDefault(retryText_, L"retry"));
    if (Control* ok = item(kOkButtonId)) ok->setText(orDefault(okText_, L"ok"));
    // The columns must exist before fillDriveList runs, because it writes cells 1 to 4 of each
    // row.
    if (Control* list = item(kDriveListId)) {
        list->insertColumn(0, headings_[0], 100, 0);
        for (int column = 1; column < 5; ++column) list->insertColumn(column, headings_[column], 80, 1);
        fillDriveList();
    }
    if (installFolder_.empty()) frollin::ShowAppMessage(L"Error: m_strInstallDir is empty.");
    // Neither notice stops the dialog. The requirement is empty after a failed costing, for
    // example, because DlgBase2 then hands on an empty map.
    if (requiredBytes_.empty()) frollin::ShowAppMessage(L"Error: m_nDiskCost is empty.");
    return true;
}

bool DlgDiskCosting::onCommand(int id, int code) {
    // The button carries the dialog's own id 6182, so its command is passed to the inherited onOK
    // by hand.
    if (id == kOkButtonId) {
        onOK();
        return true;
    }
    if (id == kRetryButtonId) {
        OnBnClickedRetry();
        return true;
    }
    return Dialog::onCommand(id, code);
}

// Serves both the opening of the dialog and Retry. The old rows go first, otherwise each Retry
// would add the drives a second time, and the walk is repeated so that the rows show the present
// free space.
void DlgDiskCosting::fillDriveList() {
    Control* list = item(kDriveListId);
    if (list == nullptr) return;
    list->deleteAllRows();
    walk_ = frollin::WalkDrives(requiredBytes_);
    if (walk_.noDrives) frollin::ShowAppMessage(L"Error: failure in calling _getdrives()");
    for (const frollin::DriveSpaceRow& drive : walk_.rows) {
        const int row = list->insertRow(-1, drive.drive, drive.lacksSpace ? 0 : -1);
        list->setRowData(row, drive.lacksSpace ? 1 : 0);
        // The sizes are unsigned and formatSize takes a signed count. Without the limit a value of
        // 2^63 would turn negative in the cast; with it, the cell shows INT64_MAX.
        list->setCellText(row, 1, formatSize(static_cast<std::int64_t>(std::min<std::uint64_t>(drive.total, INT64_MAX))));
        list->setCellText(row, 2, formatSize(static_cast<std::int64_t>(std::min<std::uint64_t>(drive.available, INT64_MAX))));
        list->setCellText(row, 3, formatSize(static_cast<std::int64_t>(std::min<std::uint64_t>(drive.required, INT64_MAX))));
        list->setCellText(row, 4, formatSize(drive.difference()));
    }
    // The template creates Retry without the visible style. It appears when a walk finds a drive
    // short of space and goes away once a Retry finds room everywhere.
    if (Control* retry = item(kRetryButtonId)) retry->show(walk_.lacksSpace);
}

// Retry looks at the drives again (the user may have freed space); the requirement stays.
void DlgDiskCosting::OnBnClickedRetry() { fillDriveList(); }

namespace frollin {

std::unique_ptr<DlgDiskCosting> MakeDiskCostingDialog(const std::wstring& installFolder,
                                                      const std::map<std::wstring, std::uint64_t>& requiredBytes,
                                                      const std::function<std::wstring(const std::wstring&)>& loadUIText) {
    const std::wstring folder = installFolder.empty() ? DlgDiskCosting::kDefaultInstallFolder : installFolder;
    // A costing result arrives as a posted message, outside any entry's switch: the dialog must
    // take its template from this library.
    ModuleScope scope;
    auto dialog = std::make_unique<DlgDiskCosting>(folder, requiredBytes);
    dialog->SetTitle(loadUIText(L"Disk Costing"));
    // The folder is appended as text: a "%" in the translation is shown as it stands.
    dialog->SetHeader(loadUIText(L"Drive Select") + L" " + folder);
    // The order must match the cells fillDriveList writes: drive name in 0, then total, available,
    // required and difference in 1 to 4.
    dialog->SetColumnHeadings({loadUIText(L"Volume"), loadUIText(L"Disk Size"), loadUIText(L"Available"),
                               loadUIText(L"Required"), loadUIText(L"Difference")});
    // An empty translation is passed on as it is; onInitDialog then puts "ok" or "retry" in its
    // place.
    dialog->SetOkText(loadUIText(L"Ok"));
    dialog->SetRetryText(loadUIText(L"Retry"));
    return dialog;
}

void ShowAppMessage(const std::wstring& text) {
    platform::showMessageBox("Zavrel", platform::toUtf8(text), platform::MessageBoxIcon::None);
}

}  // namespace frollin

// TenvarkCompletionPages.cpp — the Tenvark completion page, its template and its maker.
#include "TenvarkCompletionPages.h"

#include "CompletionOutcome.h"
#include "DialogTable.h"
#include "FrollinModule.h"
#include "PageTemplates.h"

#include <platform/HostPath.h>
#include <platform/MachineFacts.h>

namespace {

using namespace platform::ui;
using frollin::StaticText;

// Builds the closing page from a fixed template and fills it from the installer's properties.
// RowOf turns the uninstall and failure flags into a title key and a launch value, and
// onInitDialog applies them together with the pictures and the subtitle. The flag
// customDescription_ is set in LoadValues and read near the end of onInitDialog, so LoadValues has
// to run before that point. The derived page differs only in switching the check box off before
// the shared set-up starts.
constexpr std::uint32_t kChild = kStyleChild | kStyleVisible;
// Counted in characters and applied before the resource path is appended, so a longer folder is
// cut rather than refused.
constexpr std::size_t kMostCurrentFolderCharacters = 255;

// The check box is part of the template even for the page that does not offer it; onInitDialog
// hides it there.
const frollin::TemplateRegistration kTemplate7125(DialogTemplate{
    DlgTenvarkInstallComplete_CheckBox::kTemplateId, L"", kStylePopup | kStyleSysMenu, {0, 0, 331, 283}, L"Tahoma 8",
    {
        StaticText(DlgBase2::kTitleId, {82, 75, 188, 22}),
        StaticText(DlgBase2::kSubtitleId, {82, 121, 188, 38}),
        {DlgTenvarkInstallComplete_CheckBox::kCheckBoxId, L"Button",
         kChild | kStyleTabStop | kButtonAutoCheckBox | kButtonMultiLine, L"", {121, 177, 186, 38}},
        StaticText(4013, {2, 256, 332, 1}, kStaticEtchedHorizontal),
        {DlgBase2::kNextButtonId, L"Button", kChild | kStyleTabStop | kButtonDefaultPush, L"Finish", {251, 263, 55, 14}},
    }});

// Both members point to string literals, which live as long as the program, so a row can be
// returned by value without copying texts.
struct OutcomeRow {
    const wchar_t* titleKey;
    const wchar_t* launchUrl;  // null: not written
};

// An uninstall is decided first and never carries a launch value: a failed one gives
// "UninstallFailedMessage" and null, so LaunchURL keeps what it had. A successful install gives
// "Message" and "1".
OutcomeRow RowOf(bool uninstall, bool failed) {
    if (uninstall) return {failed ? L"UninstallFailedMessage" : L"UninstallMessage", nullptr};
    return failed ? OutcomeRow{L"InstallFailedMessage", L"0"} : OutcomeRow{L"Message", L"1"};
}

}  // namespace

DlgTenvarkInstallComplete_CheckBox::DlgTenvarkInstallComplete_CheckBox(std::wstring dialogId,
                                                                       std::shared_ptr<IProductContext> context)
    : DlgBase2(std::move(dialogId), std::move(context), kTemplateId) {
    // Set in the constructor so that the style is already in place when DlgBase2::onInitDialog
    // runs.
    SetBannerStyle(kBannerTop);
}

bool DlgTenvarkInstallComplete_CheckBox::onInitDialog() {
    DlgBase2::onInitDialog();
    RemoveCloseCommand();

    std::wstring folder = GetPropertyValue(L"$ui.resources.dir");
    if (folder.empty()) {
        // The current folder as the system gives it: without its closing backslash.
        std::wstring current = platform::currentFolder();
        // The text appended below starts with a backslash of its own, so "C:\" is cut to "C:" and
        // the folder becomes "C:\setup.ui.framework\resources\".
        if (!current.empty() && current.back() == L'\\') current.pop_back();
        if (current.size() > kMostCurrentFolderCharacters) current.resize(kMostCurrentFolderCharacters);
        folder = current + L"\\setup.ui.framework\\resources\\";
    }
    const std::wstring bannerPath = folder + L"\\dialogTop.bmp";

    // LoadValues and StoreValues test the same flag, so a hidden box neither reads nor writes its
    // property.
    if (showCheckBox_) {
        SetControlTextFromUIText(checkBoxTextKey_, kCheckBoxId);
    } else if (Control* box = item(kCheckBoxId)) {
        box->show(false);
    }
    SetControlTextFromUIText(L"CustomNextButton", kNextButtonId);

    const bool uninstall = frollin::IsUninstallRun(GetPropertyValue(L"IsUninstall"));
    const bool failed = frollin::IsFailedRun(GetPropertyValue(L"InstallFailed"));
    const bool serverLook = frollin::UsesServerIconLook(platform::windowsVersion());
    const OutcomeRow row = RowOf(uninstall, failed);
    SetControlTextFromUIText(row.titleKey, kTitleId);
    SetControlFontBold(kTitleId);
    // The property is written while the page is being set up, not in StoreValues, so it holds the
    // outcome even before Next is pressed.
    if (row.launchUrl != nullptr) SetPropertyValue(L"LaunchURL", row.launchUrl);

    // A picture that cannot be loaded is simply not drawn.
    statusImage_ = loadImageAt(folder + frollin::StatusIconName(failed, serverLook));
    topBannerImage_ = loadImageAt(bannerPath);

    SetControlTextFromUIText(customDescription_ ? L"CustomDescription" : L"Description", kSubtitleId);
    // Comes after the line above so that the failure text takes the place of either description; a
    // customized description therefore stays only when the run succeeded.
    if (failed) SetControlTextFromUIText(L"FailedDescription", kSubtitleId);
    SetControlFontBold(kSubtitleId);
    return true;
}

void DlgTenvarkInstallComplete_CheckBox::LoadValues() {
    if (showCheckBox_) CheckIfPropertyEquals(kCheckBoxId, checkBoxProperty_, L"1");
    customDescription_ = GetPropertyValue(L"CustomizedDescription") == L"Yes";
}

void DlgTenvarkInstallComplete_CheckBox::StoreValues() {
    // Only state 1 counts as checked; any other state is stored as "0".
    if (showCheckBox_) SetPropertyValue(checkBoxProperty_, GetCheckState(kCheckBoxId) == 1 ? L"1" : L"0");
}

DlgTenvarkInstallComplete2::DlgTenvarkInstallComplete2(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : DlgTenvarkInstallComplete_CheckBox(std::move(dialogId), std::move(context)) {}

bool DlgTenvarkInstallComplete2::onInitDialog() {
    // Must come before the base call, which reads the flag to decide between filling the box and
    // hiding it. Afterwards the box would already have been shown and given a text.
    HideCheckBox();
    return DlgTenvarkInstallComplete_CheckBox::onInitDialog();
}

std::shared_ptr<IMFCDialog> MakeDlgTenvarkInstallComplete2(const std::wstring& dialogId,
                                                           const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgTenvarkInstallComplete2>(dialogId, context);
}

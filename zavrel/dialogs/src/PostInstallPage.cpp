// PostInstallPage.cpp — the post-install instructions page, its template and its maker.
#include "PostInstallPage.h"

#include "CompletionOutcome.h"
#include "DialogTable.h"
#include "FrollinModule.h"
#include "EndOfRunTemplates.h"
#include "PageTemplates.h"
#include "PostInstallDocument.h"

#include <zavrel/shared/InstallLog.h>

#include <platform/HostPath.h>
#include <platform/Shell.h>

#include <filesystem>

namespace {

using namespace platform::ui;
using frollin::StaticText;

// Shows the steps left to the user in a browser control and keeps that browser on the one document
// the page wrote. During onInitDialog the page reads whether this is an uninstall, sets its
// captions, builds the file and sends the browser to it. That navigation comes back through
// onNotify as the first one and is let through. Later ones are cancelled there and either opened
// by the system or only logged. The flag navigated_ links the two halves.
constexpr std::uint32_t kChild = kStyleChild | kStyleVisible;

const frollin::TemplateRegistration kTemplate4602(frollin::EndOfRunPageTemplate(
    DlgPostInstall::kTemplateId,
    {
        StaticText(DlgBase2::kTitleId, {12, 8, 306, 16}),
        StaticText(DlgBase2::kSubtitleId, {12, 24, 306, 24}),
        {DlgPostInstall::kBrowserId, L"Shell.Explorer", kChild | kStyleTabStop, L"", {12, 55, 306, 135},
         ControlKind::Browser},
    }, true));

// The error_code overload does not throw, so a string that is no valid path, or a folder that
// cannot be queried, counts as not being a folder.
bool IsExistingFolder(const std::wstring& path) {
    std::error_code ec;
    return std::filesystem::is_directory(platform::toHostPath(path), ec);
}

}  // namespace

DlgPostInstall::DlgPostInstall(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : DlgBase2(std::move(dialogId), std::move(context), kTemplateId) {}

bool DlgPostInstall::onInitDialog() {
    DlgBase2::onInitDialog();
    RemoveCloseCommand();
    // Must be set before the captions and ShowSteps, which choose between the install and
    // uninstall texts by it.
    isUninstall_ = frollin::IsUninstallRun(GetPropertyValue(L"IsUninstall"));
    SetControlTextFromUIText(isUninstall_ ? L"PostUninstallSteps" : L"PostInstallSteps", kTitleId);
    SetControlTextFromUIText(isUninstall_ ? L"PostUninstallDetails" : L"PostInstallDetails", kSubtitleId);
    SetControlFontBold(kTitleId);
    EnableControl(kCancelButtonId, false);
    ShowSteps();
    return true;
}

// Every early return leaves the browser without a navigation. With an empty message or a failed
// write, htmlFilePath() stays empty too.
void DlgPostInstall::ShowSteps() {
    const std::wstring message = GetPropertyValue(L"PostInstallMessage");
    if (message.empty()) return;
    InstallLog::Info(isUninstall_ ? L"PostUninstallMessage:" : L"PostInstallMessage:");
    InstallLog::Info(message);
    const std::vector<std::wstring> steps = frollin::SplitPostInstallMessage(message);
    InstallLog::Info(L"Post-install messages parsed from PostInstallMessage property:");
    for (const auto& step : steps) InstallLog::Info(step);

    // The first lookup is for page texts named by key, the second passes `true` to look up a run
    // that already carries its number signs. Both capture `this`, which is fine because `texts`
    // does not outlive this call.
    const frollin::PostInstallTexts texts{[this](const std::wstring& key) { return LoadUIText(key); },
                                          [this](const std::wstring& run) { return LoadUIText(run, true); }};
    const std::wstring document = frollin::BuildPostInstallDocument(steps, isUninstall_, texts);
    if (document.empty()) return;
    // A file that cannot be written leaves the browser blank: no path is shown that this
    // showing did not make.
    htmlFilePath_ = frollin::WritePostInstallFile(document);
    if (htmlFilePath_.empty()) return;
    if (Control* browser = item(kBrowserId)) (void)browser->navigate(htmlFilePath_);
}

bool DlgPostInstall::onNotify(Notification& notification) {
    // Everything except the browser's before-navigate event belongs to the base class.
    if (notification.controlId != kBrowserId || notification.code != kBrowserBeforeNavigate)
        return DlgBase2::onNotify(notification);
    const frollin::NavigationVerdict verdict = frollin::JudgeNavigation(navigated_, notification.address, IsExistingFolder);
    if (verdict == frollin::NavigationVerdict::Show) {
        // Set once and not reset, so exactly one navigation per page object is shown, whatever its
        // address. Anything that navigates the browser before ShowSteps would use it up.
        navigated_ = true;
        notification.cancel = false;
        return true;
    }
    // Cancelled for both remaining verdicts, so a handed-over link does not also replace the list
    // in the page.
    notification.cancel = true;
    if (verdict == frollin::NavigationVerdict::HandOver) {
        const int answer = platform::shellExecute(L"open", notification.address, platform::kShowNormal);
        // ShellExecute reports success with a value above 32. A failure is only logged and the
        // page stays as it is.
        if (answer <= 32) InstallLog::Info(L"Post-install page: the system could not open " + notification.address);
    } else {
        InstallLog::Info(L"Post-install page: a link to " + notification.address + L" is not followed");
    }
    return true;
}

std::shared_ptr<IMFCDialog> MakeDlgPostInstall(const std::wstring& dialogId,
                                               const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgPostInstall>(dialogId, context);
}

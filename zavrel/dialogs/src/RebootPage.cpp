// RebootPage.cpp — the reboot page, its template and its maker.
#include "RebootPage.h"

#include "DialogTable.h"
#include "FrollinModule.h"
#include "PageTemplates.h"

namespace {

using namespace platform::ui;
using frollin::StaticText;

// Both buttons share these bits. The tab stop and the push style are added per button, so that
// only "Restart now" is the default button.
constexpr std::uint32_t kChild = kStyleChild | kStyleVisible;

// A small topmost window of its own: no banner, no Back, Next or Cancel.
const frollin::TemplateRegistration kTemplate6149(DialogTemplate{
    DlgRebootRequired::kTemplateId, L"", kStylePopup | kStyleSysMenu, {0, 0, 234, 101}, L"MS Shell Dlg 8",
    {
        StaticText(DlgBase2::kTitleId, {9, 15, 210, 33}),
        StaticText(DlgBase2::kSubtitleId, {9, 52, 210, 14}),
        {DlgRebootRequired::kRestartNowId, L"Button", kChild | kStyleTabStop | kButtonDefaultPush, L"Restart now",
         {43, 85, 55, 14}},
        {DlgRebootRequired::kRestartLaterId, L"Button", kChild | kStyleTabStop | kButtonPush, L"Restart later",
         {133, 85, 55, 14}},
    }});

constexpr wchar_t kRebootSuppress[] = L"RebootSuppress";

}  // namespace

DlgRebootRequired::DlgRebootRequired(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : DlgBase2(std::move(dialogId), std::move(context), kTemplateId) {
    // Template 6149 has no banner control, so the page is set to the banner-less style before it
    // is shown.
    SetBannerStyle(kBannerNone);
}

// The base page is initialised first, then the UI texts are put over the empty labels and the
// template's English button captions. The title and subtitle ids carry the warning and the
// question here.
bool DlgRebootRequired::onInitDialog() {
    DlgBase2::onInitDialog();
    SetControlTextFromUIText(L"RebootWarning", kTitleId);
    SetControlTextFromUIText(L"RebootQuestion", kSubtitleId);
    SetControlTextFromUIText(L"RestartLater", kRestartLaterId);
    SetControlTextFromUIText(L"RestartNow", kRestartNowId);
    return true;
}

bool DlgRebootRequired::onCommand(int id, int code) {
    // Every other command, including cancel, stays with the base page, so neither closing the
    // window nor a foreign id can write an answer.
    if (id != kRestartNowId && id != kRestartLaterId) return DlgBase2::onCommand(id, code);
    // The property has to be set before OnNext and onOK end the page. StoreValues is empty in this
    // class, so nothing later would write the choice. For example, id 7075 stores "Suppress" and
    // id 7074 stores "NotSuppress".
    SetPropertyValue(kRebootSuppress, id == kRestartLaterId ? L"Suppress" : L"NotSuppress");
    OnNext();
    onOK();
    return true;
}

std::shared_ptr<IMFCDialog> MakeDlgRebootRequired(const std::wstring& dialogId,
                                                  const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgRebootRequired>(dialogId, context);
}

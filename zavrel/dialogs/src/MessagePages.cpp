// MessagePages.cpp — the message page factory ShowMessageDialogSimple, the message page, the
// windowless page and the base of the text-only pages.
#include "MessagePages.h"

#include "EntryGuard.h"
#include "FrollinModule.h"
#include "LinkTargets.h"
#include "PageText.h"

#include <zavrel/dialogs/MessagePage.h>

#include <zavrel/shared/InstallLog.h>

#include <Poco/Event.h>

namespace {

using namespace platform::ui;

// Builds the simple message pages, whose texts come from product properties read while the window
// initialises, not at construction. The exported entry picks one of two results: a page without a
// window that signals its completion event straight from Show, or the message page laid out by the
// template registered here. The message page runs the base initialisation first, then chooses icon
// and title, formats the message, and last decides whether a link is shown. The base for text-only
// wizard pages keeps the same order, base initialisation before its own texts.
constexpr std::uint32_t kChild = kStyleChild | kStyleVisible;

const frollin::TemplateRegistration kTemplate7111(DialogTemplate{
    DlgSimpleMessage::kTemplateId,
    L"",
    kStylePopup | kStyleSysMenu,
    {0, 0, 407, 180},
    L"MS Shell Dlg 8",
    {
        {DlgSimpleMessage::kIconId, L"Static", kChild | kStaticIcon, L"", {7, 7, 20, 20}, ControlKind::Picture},
        {DlgSimpleMessage::kMessageId, L"Static", kChild, L"", {35, 7, 345, 104}},
        {DlgSimpleMessage::kLinkId, L"Static", kChild | kStaticNotify, L"", {35, 115, 345, 10}, ControlKind::Link},
        {DlgSimpleMessage::kSeparatorId, L"Static", kChild | kStaticEtchedHorizontal, L"", {7, 152, 393, 1}},
        {DlgSimpleMessage::kOkButtonId, L"Button", kChild | kStyleTabStop | kButtonDefaultPush, L"OK",
         {345, 159, 55, 14}},
    }});

// The system's standard icons as the model shows them.
Image SystemIcon(const wchar_t* name) { return Image{true, 32, 32, std::wstring(L"system:") + name}; }

// Both members point at string literals, so the struct owns nothing and can be returned by value.
// The title is a key for LoadUIText, not the text itself.
struct DialogType {
    const wchar_t* titleKey;
    const wchar_t* icon;
};

// The type of "DialogType", compared with case; anything else is logged and shown as an error.
DialogType DialogTypeOf(const std::wstring& value) {
    if (value == L"info") return {L"InfoDialogTitle", L"information"};
    if (value == L"warn" || value == L"warning") return {L"WarnDialogTitle", L"warning"};
    // Only the exact word "error" passes without a log line. An empty value or "Info" with a
    // capital is logged and still gets the error title and icon.
    if (value != L"error")
        InstallLog::Error(L"Unrecognized dialog type: " + value + L".  Expecting info, warning, or error.");
    return {L"ErrorDialogTitle", L"error"};
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void QuickReturnWithNoUserInput::Show() {
    // The event is borrowed and must be set before Show: SetCompletionEvent only stores the
    // pointer, so an event handed over afterwards is not signalled for a Show that has already
    // run.
    if (completion_ != nullptr) completion_->set();
}

// Signals only the event passed in; the kept completion event is left alone.
void QuickReturnWithNoUserInput::Close(Poco::Event* closed) {
    if (closed != nullptr) closed->set();
}

// ---------------------------------------------------------------------------------------------

DlgSimpleMessage::DlgSimpleMessage(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : DlgBase2(std::move(dialogId), std::move(context), kTemplateId) {
    SetBannerStyle(kBannerNone);
}

bool DlgSimpleMessage::onInitDialog() {
    DlgBase2::onInitDialog();

    const DialogType type = DialogTypeOf(GetPropertyValue(L"DialogType"));
    if (Control* icon = item(kIconId)) icon->setImage(SystemIcon(type.icon));
    setCaption(LoadUIText(type.titleKey));

    // Formatting comes first, so line breaks are also converted in values that FormatText inserts.
    const std::wstring message = frollin::WithLineBreaks(FormatText(GetPropertyValue(L"UnformattedMessage")));
    SetControlText(kMessageId, message);

    bool hasLink = false;
    // The search runs on the finished text, so an address that came in through a formatted value
    // is found too. A hit wins over "Hyperlink", which is then not even read.
    if (const auto address = FindWebAddress(message)) {
        // The target stays empty: the link opens the text it shows.
        SetControlText(kLinkId, *address);
        hasLink = link_.SubclassDlgItem(kLinkId, *this);
    } else if (const std::wstring hyperlink = GetPropertyValue(L"Hyperlink"); !hyperlink.empty()) {
        // The target is formatted and converted, while "HyperlinkName" is shown exactly as stored.
        // Without a name the converted target doubles as the visible text.
        const std::wstring target = LinkTargetFromPath(frollin::WithLineBreaks(FormatText(hyperlink)));
        const std::wstring name = GetPropertyValue(L"HyperlinkName");
        SetControlText(kLinkId, name.empty() ? target : name);
        link_.SetTarget(target);
        hasLink = link_.SubclassDlgItem(kLinkId, *this);
    }
    // The template creates the link control visible, so it has to be hidden here when neither
    // source gave a link or when subclassing returned false.
    if (Control* linkControl = item(kLinkId)) linkControl->show(hasLink);

    setForeground();
    SetSkipCancelConfirmation(true);
    return true;
}

bool DlgSimpleMessage::onCommand(int id, int code) {
    // OK has id 1 rather than the wizard frame's Next id 4000, so its command is turned into
    // OnNext here, whatever the notification code.
    if (id != kOkButtonId) return DlgBase2::onCommand(id, code);
    OnNext();
    return true;
}

// ---------------------------------------------------------------------------------------------

DlgGenericDisplayMessage3::DlgGenericDisplayMessage3(std::wstring dialogId, std::shared_ptr<IProductContext> context,
                                                     std::uint32_t templateId, platform::ui::Dialog* parent)
    : DlgBase2(std::move(dialogId), std::move(context), templateId, parent) {
    SetBannerStyle(kBannerFull);
}

bool DlgGenericDisplayMessage3::onInitDialog() {
    DlgBase2::onInitDialog();
    SetControlTextFromUIText(L"Message", kTitleId);
    SetControlTextFromUIText(L"Description", kSubtitleId);
    return true;
}

// ---------------------------------------------------------------------------------------------

extern "C" std::shared_ptr<IMFCDialog> ShowMessageDialogSimple(std::shared_ptr<std::wstring> dialogId,
                                                               std::shared_ptr<IProductContext> context,
                                                               std::int32_t noUserInput) noexcept {
    const std::wstring id = dialogId ? *dialogId : std::wstring();
    return frollin::GuardedEntry(L"ShowMessageDialogSimple", L"the dialog " + id,
                                 [&]() -> std::shared_ptr<IMFCDialog> {
                                     // Lives until the lambda returns, so it covers the
                                     // construction of the page but not its later use.
                                     const frollin::ModuleScope module;
                                     // Only the value 1 selects the windowless page; 0, 2 or -1
                                     // all give the message page.
                                     if (noUserInput == 1) return std::make_shared<QuickReturnWithNoUserInput>();
                                     return std::make_shared<DlgSimpleMessage>(id, context);
                                 });
}

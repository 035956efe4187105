// MessageDisplayPages.cpp — the upgrade confirmation, the exit message, the installed-product
// notice, the welcome page and the removal confirmation, their templates and their makers.
#include "MessageDisplayPages.h"

#include "DialogTable.h"
#include "FrollinModule.h"
#include "PageTemplates.h"

#include <zavrel/core/util/StringUtil.h>

#ifndef FROLLIN_SUPPORTED_PLATFORMS_URL
#error "FROLLIN_SUPPORTED_PLATFORMS_URL is a setting of the build (zavrel/dialogs/CMakeLists.txt)"
#endif

namespace {

using namespace platform::ui;

// Shows short texts to the user: an upgrade confirmation, an exit message, an installed-product
// notice, a welcome and a removal confirmation. Four of the pages use the wizard frame with its
// title and text moved, and three of those share template 4501; the exit message has a small
// window of its own. Each page fills its texts in onInitDialog after running a base
// initialisation, then adjusts the buttons or the link where it needs to. The exit message and the
// installed-product notice turn their one closing button into a cancel that asks nothing.
constexpr std::uint32_t kChild = kStyleChild | kStyleVisible;
// The wide empty literal in front makes the joined text wide, so the build setting has to be a
// string literal and not an expression.
constexpr wchar_t kSupportedPlatforms[] = L"" FROLLIN_SUPPORTED_PLATFORMS_URL;

// The wizard frame with its title and text moved to where the page wants them.
DialogTemplate TextPageTemplate(std::uint32_t id, Rect title, Rect text, const wchar_t* titleText,
                                std::vector<ControlTemplate> pageControls) {
    DialogTemplate page = frollin::WizardPageTemplate(id, std::move(pageControls));
    // The title and the text belong to the frame, so they can be moved only after it is built.
    // They are found by id, and the other controls stay where they are.
    for (ControlTemplate& control : page.controls) {
        if (control.id == DlgBase2::kTitleId) {
            control.rect = title;
            control.text = titleText;
        } else if (control.id == DlgBase2::kSubtitleId) {
            // Only the place changes here; the text itself is set when the page opens.
            control.rect = text;
        }
    }
    return page;
}

// This page adds no controls of its own, so its text can use the space from 58 down to 236.
const frollin::TemplateRegistration kTemplate6145(TextPageTemplate(
    DlgGenericDisplayMessage2::kTemplateId, {12, 8, 306, 16}, {12, 58, 306, 178}, L"Upgrade", {}));

// The caption (169 to 187) and the link (182 to 197) lie inside the text's area, which runs from
// 49 to 240. Neither is hidden in the template, so the pages that show no link must hide both.
const frollin::TemplateRegistration kTemplate4501(TextPageTemplate(
    kTextPageTemplateId, {124, 14, 197, 29}, {124, 49, 197, 191}, L"",
    {
        {kLinkCaptionId, L"Static", kChild, L"", {124, 169, 197, 18}},
        {kLinkId, L"Static", kChild | kStaticNotify, kSupportedPlatforms, {124, 182, 186, 15}, ControlKind::Link},
    }));

// Written out in full, as this window has no wizard frame and so no Back or Next. The title keeps
// the id kTitleId, which lets the page set it like the others. The icon's control id doubles as
// the number of the picture it shows.
const frollin::TemplateRegistration kTemplate7109(DialogTemplate{
    DlgShowMessageDialog::kTemplateId,
    L"",
    kStylePopup | kStyleSysMenu,
    {0, 0, 379, 168},
    L"Tahoma 8",
    {
        {DlgShowMessageDialog::kIconId, L"Static", kChild | kStaticIcon, L"", {12, 12, 20, 20}, ControlKind::Picture,
         DlgShowMessageDialog::kIconId},
        {DlgBase2::kTitleId, L"Static", kChild, L"", {47, 17, 264, 12}},
        {DlgShowMessageDialog::kDetailsId, L"Static", kChild, L"", {47, 34, 325, 98}},
        {4013, L"Static", kChild | kStaticEtchedHorizontal, L"", {8, 138, 369, 1}},
        {DlgShowMessageDialog::kExitButtonId, L"Button", kChild | kStyleTabStop | kButtonPush, L"exit setup",
         {308, 150, 55, 14}},
    }});

std::wstring Lowered(const std::wstring& text) { return PocoWrapper::toLower(text); }

}  // namespace

// ---------------------------------------------------------------------------------------------

DlgGenericDisplayMessage2::DlgGenericDisplayMessage2(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : DlgBase2(std::move(dialogId), std::move(context), kTemplateId) {}

bool DlgGenericDisplayMessage2::onInitDialog() {
    DlgBase2::onInitDialog();
    // The two messages go into the frame's title and text controls, so the page needs no controls
    // of its own.
    SetControlTextFromUIText(L"Message1", kTitleId);
    SetControlFontBold(kTitleId);
    SetControlTextFromUIText(L"Message2", kSubtitleId);
    return true;
}

// ---------------------------------------------------------------------------------------------

DlgShowMessageDialog::DlgShowMessageDialog(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : DlgBase2(std::move(dialogId), std::move(context), kTemplateId) {
    // Set in the constructor, so that it is in force before the page is initialised; the template
    // leaves no room for a banner.
    SetBannerStyle(kBannerNone);
}

bool DlgShowMessageDialog::onInitDialog() {
    DlgBase2::onInitDialog();
    SetControlTextFromUIText(L"ExpandInstallMessage_1", kTitleId);
    SetControlFontBold(kTitleId);
    SetControlTextFromUIText(L"ExpandInstallDetails", kDetailsId);
    // Unconditionally: an empty text empties the button.
    SetControlText(kExitButtonId, LoadUIText(L"CancelExitSetup"));
    return true;
}

bool DlgShowMessageDialog::onCommand(int id, int code) {
    if (id != kExitButtonId) return DlgBase2::onCommand(id, code);
    // Only the button skips the confirmation; Escape and Close still ask.
    SetSkipCancelConfirmation(true);
    // The flag must be set before this call, since the cancel it starts is what would ask for
    // confirmation.
    OnCancelCommand();
    return true;
}

// ---------------------------------------------------------------------------------------------

DlgShowProductInstalled::DlgShowProductInstalled(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : DlgGenericDisplayMessage3(std::move(dialogId), std::move(context), kTextPageTemplateId) {}

bool DlgShowProductInstalled::onInitDialog() {
    // The generic page's initialisation comes first, so that the title and text set below replace
    // what it put there.
    DlgGenericDisplayMessage3::onInitDialog();
    for (const int id : {kLinkId, kLinkCaptionId})
        if (Control* control = item(id)) control->show(false);
    // With Back and Cancel disabled, Next is left as the button that closes the notice; onCommand
    // gives it that meaning.
    EnableControl(kBackButtonId, false);
    EnableControl(kCancelButtonId, false);
    SetControlTextFromUIText(L"CustomNextButton", kNextButtonId);
    const std::wstring mode = Lowered(GetPropertyValue(L"$InstallMode"));
    // The mode is compared in lower case, so "Maintenance" chooses the new-product texts. Any
    // other value, the empty one included, chooses the old-product texts.
    const bool installedNew = mode == L"uninstall" || mode == L"maintenance";
    SetControlTextFromUIText(installedNew ? L"InstalledNewMessage" : L"InstalledOldMessage", kTitleId);
    SetControlTextFromUIText(installedNew ? L"InstalledNewDescription" : L"InstalledOldDescription", kSubtitleId);
    return true;
}

bool DlgShowProductInstalled::onCommand(int id, int code) {
    // Next is caught here before the base sees it, so the base's own handling of Next does not run
    // for this page. Other commands pass on unchanged.
    if (id != kNextButtonId) return DlgGenericDisplayMessage3::onCommand(id, code);
    // Next ends the run: the page ends as Cancel, without asking.
    SetSkipCancelConfirmation(true);
    OnCancelCommand();
    return true;
}

// ---------------------------------------------------------------------------------------------

DlgWelcome::DlgWelcome(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : DlgGenericDisplayMessage3(std::move(dialogId), std::move(context), kTextPageTemplateId) {}

const wchar_t* DlgWelcome::SupportedPlatformsAddress() { return kSupportedPlatforms; }

bool DlgWelcome::onInitDialog() {
    // The page base's initialisation, not the generic message page's: "Message" is not used.
    DlgBase2::onInitDialog();
    SetControlTextFromUIText(L"ShowWelcomeScreenSubtitle", kTitleId);
    SetControlTextFromUIText(L"Description", kSubtitleId);
    SetControlTextFromUIText(L"OrvHyperLinkWelcome", kLinkCaptionId);
    // The target is given before the control is attached, so the link has its address from the
    // moment it can be clicked.
    link_.SetTarget(kSupportedPlatforms);
    if (link_.SubclassDlgItem(kLinkId, *this))
        if (Control* control = item(kLinkId)) control->show(true);
    return true;
}

// ---------------------------------------------------------------------------------------------

DlgVerifyToRemove::DlgVerifyToRemove(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : DlgGenericDisplayMessage3(std::move(dialogId), std::move(context), kTextPageTemplateId) {}

bool DlgVerifyToRemove::onInitDialog() {
    DlgGenericDisplayMessage3::onInitDialog();
    // The shared template brings the link and its caption visible, and this page has no use for
    // them.
    for (const int id : {kLinkId, kLinkCaptionId})
        if (Control* control = item(id)) control->show(false);
    const std::wstring argument = Lowered(GetPropertyValue(L"DialogArgument"));
    const std::wstring enableBack = Lowered(GetPropertyValue(L"EnableBackButton"));
    // Back has to be asked for: an empty or unknown value leaves it disabled, while "Yes", "1" and
    // "TRUE" enable it.
    backEnabled_ = enableBack == L"yes" || enableBack == L"1" || enableBack == L"true";
    // This comes after the property is read so that it overrides it: with "yes" in
    // EnableBackButton and "ArpRemove" as the argument, Back ends up disabled.
    if (argument == L"arpremove") backEnabled_ = false;
    EnableControl(kBackButtonId, backEnabled_);
    return true;
}

// ---------------------------------------------------------------------------------------------

std::shared_ptr<IMFCDialog> MakeDlgGenericDisplayMessage2(const std::wstring& dialogId,
                                                          const std::shared_ptr<IProductContext>& context) {
    // Each call makes a new page object, which the caller holds through the dialog interface; the
    // same goes for the makers below.
    return std::make_shared<DlgGenericDisplayMessage2>(dialogId, context);
}

std::shared_ptr<IMFCDialog> MakeDlgShowMessageDialog(const std::wstring& dialogId,
                                                     const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgShowMessageDialog>(dialogId, context);
}

std::shared_ptr<IMFCDialog> MakeDlgShowProductInstalled(const std::wstring& dialogId,
                                                        const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgShowProductInstalled>(dialogId, context);
}

std::shared_ptr<IMFCDialog> MakeDlgWelcome(const std::wstring& dialogId,
                                           const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgWelcome>(dialogId, context);
}

std::shared_ptr<IMFCDialog> MakeDlgVerifyToRemove(const std::wstring& dialogId,
                                                  const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgVerifyToRemove>(dialogId, context);
}

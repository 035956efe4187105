// ProductPages.cpp — the three product pages and their templates, for either page base.
#include "ProductPages.h"

#include "FrollinModule.h"
#include "InstallFolderRules.h"
#include "InstallFolderText.h"
#include "PageTemplates.h"
#include "PrivacyStatement.h"

#include <utility>

namespace {

using namespace platform::ui;
using frollin::AutoRadio;
using frollin::StaticText;

constexpr std::uint32_t kChild = kStyleChild | kStyleVisible;

// Made without a caption; the page's onInitDialog supplies the text.
ControlTemplate GroupBox(int id, Rect rect) { return {id, L"Button", kChild | kButtonGroupBox, L"", rect}; }

// The group boxes and folder texts start empty and are filled in onInitDialog. "Browse..." is the
// exception: it stays on the button if the looked-up text turns out empty.
const frollin::TemplateRegistration kTemplate4504(frollin::WizardPageTemplate(
    DlgInstallDir::kTemplateId,
    {
        GroupBox(DlgInstallDir::kFolderGroupId, {12, 56, 306, 42}),
        {DlgInstallDir::kFolderId, L"Edit", kChild | kStyleTabStop, L"", {68, 72, 192, 14}},
        {DlgInstallDir::kBrowseId, L"Button", kChild | kStyleTabStop | kButtonPush, L"Browse...", {264, 72, 50, 14}},
        GroupBox(DlgInstallDir::kClientGroupId, {12, 106, 306, 39}),
        StaticText(DlgInstallDir::kClientFolderId, {24, 122, 284, 14}),
        GroupBox(DlgInstallDir::kServerGroupId, {12, 152, 306, 37}),
        StaticText(DlgInstallDir::kServerFolderId, {24, 167, 284, 14}),
    }));

// 5033 and 5034 are the descriptions beside the two buttons. They have no named constants, so the
// same numbers in DlgInstallType::onInitDialog must change together with these.
const frollin::TemplateRegistration kTemplate4505(frollin::WizardPageTemplate(
    DlgInstallType::kTemplateId,
    {
        AutoRadio(DlgInstallType::kFullId, {12, 84, 80, 12}, true),
        StaticText(5033, {96, 84, 222, 40}),
        AutoRadio(DlgInstallType::kCustomId, {12, 132, 80, 12}, false),
        StaticText(5034, {96, 132, 222, 40}),
    }));

// The privacy page has no subtitle.
DialogTemplate PrivacyTemplate() {
    DialogTemplate page = frollin::WizardPageTemplate(
        DlgPrivacy::kTemplateId,
        {
            {DlgPrivacy::kStatementId, L"RichEdit20A", kChild | kStyleTabStop | kEditMultiLine | kEditReadOnly, L"",
             {12, 53, 306, 132}},
            {DlgPrivacy::kDisableWebUpdateId, L"Button", kChild | kStyleTabStop | kButtonAutoCheckBox, L"",
             {12, 196, 306, 10}},
        });
    // The list above holds no control 4011, the subtitle id of the page bases, so it can only come
    // from WizardPageTemplate and is taken out afterwards.
    std::erase_if(page.controls, [](const ControlTemplate& control) { return control.id == 4011; });
    return page;
}
const frollin::TemplateRegistration kTemplate4502(PrivacyTemplate());

// LoadValues and StoreValues share these names, so that a page reads back the property it writes.
constexpr wchar_t kInstallDir[] = L"InstallDir";
constexpr wchar_t kInstallType[] = L"InstallType";

}  // namespace

// ---------------------------------------------------------------------------------------------

DlgInstallDir::DlgInstallDir(PageArguments arguments) : ProductPageBase(kTemplateId, std::move(arguments)) {}

// The base goes first because its initialisation runs LoadValues. UpdateNextButton must come after
// that, since it judges the text then in the folder field; with an empty InstallDir the page opens
// with Next disabled.
bool DlgInstallDir::onInitDialog() {
    ProductPageBase::onInitDialog();
    SetControlTextsFromUIText({{L"ChooseDestination", kTitleId},
                               {L"SpecifyDestination", kSubtitleId},
                               {L"DestinationFolder", kFolderGroupId},
                               {L"Browse", kBrowseId},
                               {L"QyClientFolderTitle", kClientGroupId},
                               {L"QyServerFolderTitle", kServerGroupId}});
    SetControlFontBold(kTitleId);
    UpdateNextButton();
    return true;
}

// Notifications of the folder field end here whatever their code, though only a change of its text
// has an effect. Next, Back and Cancel fall through to the base.
bool DlgInstallDir::onCommand(int id, int code) {
    if (id == kBrowseId && code == kButtonClicked) {
        OnBrowse();
        return true;
    }
    if (id == kFolderId) {
        if (code == kEditChange) UpdateNextButton();
        return true;
    }
    return ProductPageBase::onCommand(id, code);
}

// The client and server folders are only displayed; StoreValues writes back InstallDir alone.
void DlgInstallDir::LoadValues() {
    SetControlTextFromProperty(kFolderId, kInstallDir);
    SetControlTextFromProperty(kClientFolderId, L"QyCLIENTDIR");
    SetControlTextFromProperty(kServerFolderId, L"QySERVERDIR");
}

// The two builds store different forms of one text. From " D:/Tally//bin " the modal page stores
// "D:/Tally//bin\", as only the ends are touched, and the wizard page stores "D:\Tally\bin\".
void DlgInstallDir::StoreValues() {
#if defined(LXDIALOGS_DISPATCH_BUILD)
    SetPropertyValue(kInstallDir, lxdialogs::InstallFolderWithSeparator(GetControlText(kFolderId)));
#else
    SetPropertyValue(kInstallDir, lxdialogs::NormalisedInstallFolder(GetControlText(kFolderId)));
#endif
}

// The folder now in the field decides where the browser opens. A chosen folder arrives with its
// trailing backslash, a form both store rules leave at the end of the text.
void DlgInstallDir::OnBrowse() {
    const std::wstring start = frollin::BrowseStartFolder(GetControlText(kFolderId));
    const std::wstring chosen = lxdialogs::BrowseForInstallFolder(start, LoadUIText(L"BrowseInstallDirectory"));
    // A cancelled browse leaves the field as it was.
    if (!chosen.empty()) SetControlText(kFolderId, chosen);
}

// Applies the same rule as StoreValues in the same build, so Next is enabled exactly when the
// value to be stored is not empty. Blanks alone disable it in both builds. A lone "\" enables it
// on the modal page but not on the wizard page, where a text without any name normalises to
// nothing. Keep the two conditional blocks in step.
void DlgInstallDir::UpdateNextButton() {
#if defined(LXDIALOGS_DISPATCH_BUILD)
    const bool folder = !lxdialogs::InstallFolderWithSeparator(GetControlText(kFolderId)).empty();
#else
    const bool folder = !lxdialogs::NormalisedInstallFolder(GetControlText(kFolderId)).empty();
#endif
    EnableControl(kNextButtonId, folder);
}

// ---------------------------------------------------------------------------------------------

DlgInstallType::DlgInstallType(PageArguments arguments) : ProductPageBase(kTemplateId, std::move(arguments)) {}

bool DlgInstallType::onInitDialog() {
    ProductPageBase::onInitDialog();
    SetControlTextsFromUIText({{L"ChooseInstallType", kTitleId},
                               {L"SelectAnInstallType", kSubtitleId},
                               {L"Full", kFullId},
                               {L"FullDescription", 5033},
                               {L"Custom", kCustomId},
                               {L"CustomDescription", 5034}});
    SetControlFontBold(kTitleId);
    return true;
}

// Any notification from either radio button selects that button, whatever its code. Both states
// are set explicitly, so exactly one is checked afterwards: id 5031 gives Full 0 and Custom 1.
bool DlgInstallType::onCommand(int id, int code) {
    if (id != kFullId && id != kCustomId) return ProductPageBase::onCommand(id, code);
    SetCheckState(kFullId, id == kFullId ? 1 : 0);
    SetCheckState(kCustomId, id == kCustomId ? 1 : 0);
    return true;
}

// The comparison is exact: "Custom" checks neither button.
void DlgInstallType::LoadValues() {
    CheckIfPropertyEquals(kFullId, kInstallType, L"default");
    CheckIfPropertyEquals(kCustomId, kInstallType, L"custom");
}

// Only a checked custom button stores "custom". Every other state, including neither button
// checked, stores "default".
void DlgInstallType::StoreValues() {
    SetPropertyValue(kInstallType, GetCheckState(kCustomId) == 1 ? L"custom" : L"default");
}

// ---------------------------------------------------------------------------------------------

DlgPrivacy::DlgPrivacy(PageArguments arguments) : ProductPageBase(kTemplateId, std::move(arguments)) {}

bool DlgPrivacy::onInitDialog() {
    ProductPageBase::onInitDialog();
    SetControlTextsFromUIText({{L"PrivacyStatement", kTitleId}, {L"DisableWebUpdateServiceOption", kDisableWebUpdateId}});
    SetControlFontBold(kTitleId);
    ShowStatement();
    return true;
}

// Runs after the base initialisation and reads its folder and language from properties. An empty
// language is no plain code, so it leads to the English statement.
void DlgPrivacy::ShowStatement() {
    Control* statement = item(kStatementId);
    if (statement == nullptr) return;
    const lxdialogs::PrivacyStatementText text = lxdialogs::ReadPrivacyStatement(
        GetPropertyValue(L"$ui.resources.dir"), GetPropertyValue(lxdialogs::kSetupLanguageProperty));
    // Exactly one of the two is set: the RTF when a file was read, otherwise the text naming the
    // missing file.
    if (text.rtf)
        statement->setRtf(*text.rtf);
    else
        statement->setText(text.missingText);
}

// Nothing is read back: the check box does not reflect an existing DISABLEWEBUPDATESERVICE value,
// and StoreValues replaces that value with the state of the box.
void DlgPrivacy::LoadValues() {}

void DlgPrivacy::StoreValues() {
    SetPropertyValue(L"DISABLEWEBUPDATESERVICE", GetCheckState(kDisableWebUpdateId) == 1 ? L"1" : L"0");
}

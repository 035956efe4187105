// InstallDirPages.cpp — the install folder pages, their templates and their makers.
#include "InstallDirPages.h"

#include "DialogTable.h"
#include "FrollinModule.h"
#include "InstallFolderRules.h"
#include "PageTemplates.h"

#include <zavrel/core/util/StringUtil.h>

#include <platform/Environment.h>
#include <platform/FolderBrowser.h>
#include <platform/HostPath.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

using namespace platform::ui;
using frollin::StaticText;
using P = DlgInstallDir;
using T = DlgTenvarkInstallDir;

// Builds three wizard pages that ask for an install folder, one of which also takes an
// administrator password, and registers their templates as namespace-scope objects while the
// program is still being initialised. The plain page holds the shared path: InstallDir goes into
// the field, each edit re-evaluates Next, and storing writes the normalised text back. The other
// two derive from it and vary it through virtual methods, chiefly UpdateNextButton and
// BrowseMemory, so the base handlers pick up the derived rules without knowing the class. Each
// page class has one process-wide remembered browse folder behind a mutex.
constexpr std::uint32_t kChild = kStyleChild | kStyleVisible;
constexpr std::uint32_t kEditPassword = 0x0020;     // ES_PASSWORD: shown masked
constexpr std::uint32_t kEditAutoHorizontal = 0x0080;  // ES_AUTOHSCROLL

// Every field made here takes a tab stop and scrolls sideways, so a path or password wider than
// the box can still be typed. Callers add read-only or masking through `extraStyle`.
ControlTemplate Edit(int id, Rect rect, std::uint32_t extraStyle = 0) {
    return ControlTemplate{id, L"Edit", kChild | kStyleTabStop | kEditAutoHorizontal | extraStyle, L"", rect};
}

// The destination group: the folder field and Browse, `top` dialog units down the page.
std::vector<ControlTemplate> FolderControls(int top) {
    // The field and the button sit 18 units below `top`, inside a box 44 units high: with `top` 60
    // the box spans 60 to 104 and the row starts at 78. Whatever a page places below must start
    // after top + 44.
    return {
        ControlTemplate{P::kGroupId, L"Button", kChild | kButtonGroupBox, L"Destination Folder", {12, top, 306, 44}},
        Edit(P::kFolderId, {22, top + 18, 220, 14}),
        ControlTemplate{P::kBrowseId, L"Button", kChild | kStyleTabStop | kButtonPush, L"Browse...",
                        {250, top + 18, 58, 14}},
    };
}

// A label keeping its template text.
ControlTemplate Label(int id, Rect rect, const wchar_t* text) {
    ControlTemplate label = StaticText(id, rect);
    label.text = text;
    return label;
}

// The folder box ends at 50 + 44 = 94, which leaves a gap of 10 before the logon box at 104.
std::vector<ControlTemplate> TenvarkControls() {
    std::vector<ControlTemplate> controls = FolderControls(50);
    // Rows are 20 units apart, and each label lies 2 units lower than its field to line up with
    // the text in it. The user name is read-only because StoreValues writes a fixed name whatever
    // the field shows.
    const std::vector<ControlTemplate> logon{
        {6006, L"Button", kChild | kButtonGroupBox, L"Administrator Logon Information", {12, 104, 306, 84}},
        Label(-1, {22, 122, 90, 10}, L"User Name"),
        Edit(T::kUserNameId, {120, 120, 180, 14}, kEditReadOnly),
        Label(6009, {22, 142, 90, 10}, L"Password"),
        Edit(T::kPasswordId, {120, 140, 180, 14}, kEditPassword),
        Label(6011, {22, 162, 90, 10}, L"Confirm Password"),
        Edit(T::kConfirmationId, {120, 160, 180, 14}, kEditPassword),
    };
    // Appended after the folder controls, because the order in a dialog template is also the tab
    // order: folder, Browse, then the logon fields.
    controls.insert(controls.end(), logon.begin(), logon.end());
    return controls;
}

DialogTemplate Tenvark7112() {
    DialogTemplate page = frollin::WizardPageTemplate(T::kTemplateId, TenvarkControls());
    // Next comes with the common wizard frame, not from TenvarkControls, so it is looked up by its
    // id in the finished page.
    for (ControlTemplate& control : page.controls)
        if (control.id == DlgBase2::kNextButtonId) control.style |= kStyleDisabled;  // until both passwords
    return page;
}

// This page and the add-on page differ only in their template id and in how far down the folder
// group sits, 60 against 90.
const frollin::TemplateRegistration kTemplate4504(frollin::WizardPageTemplate(P::kTemplateId, FolderControls(60)));
const frollin::TemplateRegistration kTemplate7137(
    frollin::WizardPageTemplate(DlgTenvarkAddonInstallDir::kTemplateId, FolderControls(90)));
const frollin::TemplateRegistration kTemplate7112(Tenvark7112());

// Loading and storing share this name, so both work on the same property.
constexpr wchar_t kInstallDir[] = L"InstallDir";

}  // namespace

// ---------------------------------------------------------------------------------------------

void RememberedFolder::Remember(const std::wstring& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    folder_ = folder;
}

// Returns a copy made under the lock, so a caller never holds a reference to text that another
// thread may be replacing.
std::wstring RememberedFolder::Get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return folder_;
}

// ---------------------------------------------------------------------------------------------

DlgInstallDir::DlgInstallDir(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : DlgInstallDir(std::move(dialogId), std::move(context), kTemplateId) {}

// For derived pages, which bring their own template id and otherwise keep the base behaviour.
DlgInstallDir::DlgInstallDir(std::wstring dialogId, std::shared_ptr<IProductContext> context,
                             std::uint32_t templateId)
    : DlgBase2(std::move(dialogId), std::move(context), templateId) {}

// A function-local static: created on the first call and shared by all pages of this class in the
// process.
RememberedFolder& DlgInstallDir::LastBrowsedFolder() {
    static RememberedFolder folder;
    return folder;
}

// HasFolder and StoreValues both go through here, so the test that enables Next and the value
// written cannot disagree.
std::optional<std::wstring> DlgInstallDir::NormalizeFolder(const std::wstring& text) {
    return frollin::NormaliseInstallFolder(text);
}

bool DlgInstallDir::onInitDialog() {
    DlgBase2::onInitDialog();
    SetControlTextsFromUIText({{L"ChooseInstallDirTitle", kTitleId},
                               {L"ChooseInstallDirSubtitle", kSubtitleId},
                               {L"DestinationFolderGroupBox", kGroupId},
                               {L"Browse", kBrowseId}});
    SetControlFontBold(kTitleId);
    // Trimmed first, so blanks around the property's value do not affect the test.
    const bool finalized = IsTrueText(PocoWrapper::trim(GetPropertyValue(L"IsRootDirFinalized")));
    // Field and Browse are closed together; with only one of them disabled the finalized folder
    // could still be changed through the other.
    EnableControl(kBrowseId, !finalized);
    EnableControl(kFolderId, !finalized);
    // A virtual call: on the Tenvark page this applies the password condition as well. It also
    // runs for a finalized folder, since Next still depends on the text in the field.
    UpdateNextButton();
    return true;
}

// Browse reacts to any notification code, while the folder field reacts only to edits and consumes
// its other notifications. All other controls go to the base class.
bool DlgInstallDir::onCommand(int id, int code) {
    if (id == kBrowseId) {
        OnBrowse();
        return true;
    }
    if (id == kFolderId) {
        if (code == kEditChange) UpdateNextButton();
        return true;
    }
    return DlgBase2::onCommand(id, code);
}

bool DlgInstallDir::HasFolder() const { return NormalizeFolder(GetControlText(kFolderId)).has_value(); }

void DlgInstallDir::UpdateNextButton() { EnableControl(kNextButtonId, HasFolder()); }

void DlgInstallDir::LoadValues() { SetControlTextFromProperty(kFolderId, kInstallDir); }

// Next is enabled only with a folder name in the field.
void DlgInstallDir::StoreValues() {
    // When the text holds no name the property keeps its former value instead of being emptied.
    if (const auto folder = NormalizeFolder(GetControlText(kFolderId))) SetPropertyValue(kInstallDir, *folder);
}

void DlgInstallDir::OnBrowse() {
    const std::wstring field = GetControlText(kFolderId);
    const std::wstring start = frollin::BrowseStartFolder(field);
    bool cancelled = false;
    const std::wstring chosen = BrowseForFolder(start, LoadUIText(L"BrowseInstallDirectory"), cancelled, BrowseMemory());
    // The flag has to be tested as well as the text: a cancelled browse returns the start folder,
    // which would otherwise overwrite the field, for instance with the program files folder when
    // the field was empty.
    if (!chosen.empty() && !cancelled) SetControlText(kFolderId, chosen);
}

std::wstring DlgInstallDir::BrowseForFolder(const std::wstring& startFolder, const std::wstring& title,
                                            bool& cancelled, RememberedFolder& remembered) {
    cancelled = false;
    // Stored before the browser opens, because the next line reads the opening folder from
    // `remembered`. An earlier folder is therefore used only when `startFolder` is empty.
    if (!startFolder.empty()) remembered.Remember(startFolder);
    // Two results must be told apart: no value means the user cancelled, an empty text means an
    // item without a path was chosen. Only the first sets `cancelled`.
    const auto chosen = platform::ui::browseForFolder(title, remembered.Get(), kBrowseFlags);
    if (!chosen) {
        cancelled = true;
        return startFolder;
    }
    if (chosen->empty()) return startFolder;  // no file-system path for the item
    std::wstring folder = *chosen;
    // Looking at the last character is valid because empty text has already returned. "D:\" stays
    // as it is, "D:\apps" becomes "D:\apps\".
    if (folder.back() != L'\\') folder += L'\\';
    return folder;
}

// ---------------------------------------------------------------------------------------------

DlgTenvarkAddonInstallDir::DlgTenvarkAddonInstallDir(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : DlgInstallDir(std::move(dialogId), std::move(context), kTemplateId) {}

// Hides the base class's static function of the same name; the BrowseMemory override is what makes
// the inherited OnBrowse use this one.
RememberedFolder& DlgTenvarkAddonInstallDir::LastBrowsedFolder() {
    static RememberedFolder folder;
    return folder;
}

// ---------------------------------------------------------------------------------------------

DlgTenvarkInstallDir::DlgTenvarkInstallDir(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : DlgInstallDir(std::move(dialogId), std::move(context), kTemplateId) {}

RememberedFolder& DlgTenvarkInstallDir::LastBrowsedFolder() {
    static RememberedFolder folder;
    return folder;
}

bool DlgTenvarkInstallDir::onCommand(int id, int code) {
    if (id == kPasswordId || id == kConfirmationId) {
        if (code == kEditChange) UpdateNextButton();
        return true;
    }
    // Next checks the confirmation first; a disabled Next (reached by Enter) does nothing.
    if (id == kNextButtonId && IsControlEnabled(kNextButtonId) &&
        GetControlText(kPasswordId) != GetControlText(kConfirmationId)) {
        (void)ShowValidationMessage(FormatText(L"#ValidationCaption#"), FormatText(L"#Mismatch_QrbPassword#"), false);
        // Reporting the command as handled keeps it from the base class, so the page stays open
        // and nothing is stored.
        return true;
    }
    return DlgInstallDir::onCommand(id, code);
}

// Asks only that both passwords are filled in, not that they match. A difference is reported when
// Next is pressed, not while the user is still typing the confirmation.
void DlgTenvarkInstallDir::UpdateNextButton() {
    EnableControl(kNextButtonId,
                  HasFolder() && !GetControlText(kPasswordId).empty() && !GetControlText(kConfirmationId).empty());
}

// The password is shown as stored: blanks at its ends are part of it. The confirmation is
// never filled.
void DlgTenvarkInstallDir::LoadValues() {
    DlgInstallDir::LoadValues();
    const std::wstring password = GetPropertyValue(L"QrbAdminPassword");
    // A stored password fills only this field, so Next stays disabled until the user has typed the
    // confirmation again.
    if (!password.empty()) SetControlText(kPasswordId, password);
    SetControlTextFromProperty(kUserNameId, L"QrbAdminUserName");
}

void DlgTenvarkInstallDir::StoreValues() {
    DlgInstallDir::StoreValues();
    // Read once, so all the properties below that take the password receive the same text.
    const std::wstring password = GetControlText(kPasswordId);
    SetPropertyValue(L"QrbAdminPassword", password);
    // A constant, not the field's text: the field only displays the property's value.
    SetPropertyValue(L"QrbAdminUserName", L"Administrator");
    SetPropertyValue(L"QuarmdbAdminPassword", password);
    SetPropertyValue(L"CMSPassword", password);
    SetPropertyValue(L"ClusterKey", password);
    // From here on the values are fixed and do not depend on anything entered on the page.
    SetPropertyValue(L"InstallType", L"default");
    SetPropertyValue(L"SelectIntegratedDatabase", L"1");
    SetPropertyValue(L"WebAppServerType", L"wcs");
    // The "$" texts are written as they stand; the product's sequences resolve them.
    SetPropertyValue(L"DrubbAgent_HOST", L"$DrubbAgentHost");
    SetPropertyValue(L"DrubbAgent_PORT", L"$DrubbAgentPort");
    SetPropertyValue(L"ChooseDrubbIntegration", L"nointegrate");
    SetPropertyValue(L"Introscope_ENT_HOST", L"$IntroscopeAgentEnterpriseManagerHost");
    SetPropertyValue(L"Introscope_ENT_PORT", L"$IntroscopeAgentEnterpriseManagerPort");
}

// ---------------------------------------------------------------------------------------------

std::shared_ptr<IMFCDialog> MakeDlgInstallDir(const std::wstring& dialogId,
                                              const std::shared_ptr<IProductContext>& context) {
    // The caller chooses the dialog id, while the template id is fixed by the class's constructor.
    return std::make_shared<DlgInstallDir>(dialogId, context);
}

std::shared_ptr<IMFCDialog> MakeDlgTenvarkAddonInstallDir(const std::wstring& dialogId,
                                                          const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgTenvarkAddonInstallDir>(dialogId, context);
}

std::shared_ptr<IMFCDialog> MakeDlgTenvarkInstallDir(const std::wstring& dialogId,
                                                     const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgTenvarkInstallDir>(dialogId, context);
}

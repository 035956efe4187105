// LanguagePages.cpp — the language pack page and the setup language page, their templates and
// their makers.
#include "LanguagePages.h"

#include "DialogTable.h"
#include "FrollinModule.h"
#include "PageTemplates.h"

#include <zavrel/core/uitext/StringLibraryFactory.h>
#include <zavrel/shared/InstallException.h>

namespace {

using namespace platform::ui;

// Connects the language rules to two dialogs: a wizard page with a check list of language packs
// and a small popup that chooses the setup language. Both read properties in LoadValues, let the
// LanguagePacks or SetupLanguages functions decide what to show, and write one property in
// StoreValues. The check list keeps the user's changes in the control and reads them back from
// there, while the popup moves the pick into choice_ when OK is clicked. The templates are
// registered by namespace-scope objects during initialisation.
constexpr std::uint32_t kChild = kStyleChild | kStyleVisible;
constexpr std::uint32_t kVerticalScroll = 0x00200000u;
constexpr std::uint32_t kBorder = 0x00800000u;
// Keeps the list at the height given in the template; without it a list box shrinks to a whole
// number of rows.
constexpr std::uint32_t kListNoIntegralHeight = 0x0100u;
constexpr std::uint32_t kCaption = 0x00C00000u;
constexpr std::uint32_t kModalFrame = 0x0080u;

// The sort style means a row's position follows its name, not the offer. An owner-drawn list keeps
// its texts only with the has-strings style, and ListItems depends on reading them back.
const frollin::TemplateRegistration kTemplate4519(frollin::WizardPageTemplate(
    DlgLangPack::kTemplateId,
    {
        {DlgLangPack::kListId, L"ListBox",
         kChild | kStyleTabStop | kListNotify | kListSort | kListOwnerDrawFixed | kListHasStrings |
             kListNoIntegralHeight | kVerticalScroll | kBorder,
         L"", {20, 60, 291, 168}},
        {DlgLangPack::kAllId, L"Button", kChild | kStyleTabStop | kButtonAutoCheckBox, L"Select all", {20, 234, 200, 12}},
    }));

// Written out in full instead of using the wizard frame, since this is a captioned popup with its
// own OK. Cancel carries the base class's id, so onCommand leaves it to DlgBase2. The combo box's
// height of 100 includes its opened list.
const frollin::TemplateRegistration kTemplate4515(DialogTemplate{
    DlgUiLanguage::kTemplateId,
    L"",
    kStylePopup | kCaption | kStyleSysMenu | kModalFrame,
    {0, 0, 234, 86},
    L"Tahoma 8",
    {
        {DlgUiLanguage::kPromptId, L"Static", kChild, L"", {10, 8, 214, 20}},
        {DlgUiLanguage::kComboId, L"ComboBox", kChild | kStyleTabStop | kComboDropDownList | kVerticalScroll, L"",
         {10, 32, 214, 100}},
        {DlgUiLanguage::kHiddenCheckId, L"Button", kStyleChild | kStyleDisabled | kButtonAutoCheckBox, L"",
         {10, 50, 100, 10}},
        {DlgUiLanguage::kOkId, L"Button", kChild | kStyleTabStop | kButtonDefaultPush, L"OK", {118, 64, 50, 14}},
        {DlgBase2::kCancelButtonId, L"Button", kChild | kStyleTabStop | kButtonPush, L"Cancel", {174, 64, 50, 14}},
    }});

// What the list answers when it cannot take an item (LB_ERR, LB_ERRSPACE).
constexpr int kListError = -1;
constexpr int kListErrorSpace = -2;

constexpr wchar_t kSelectedLanguagePacks[] = L"SelectedLanguagePacks";
// The name written; the current language is read under the scoped name kCurrentLanguageProperty
// instead.
constexpr wchar_t kSetupUILanguage[] = L"SetupUILanguage";

}  // namespace

// ---------------------------------------------------------------------------------------------

DlgLangPack::DlgLangPack(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : DlgBase2(std::move(dialogId), std::move(context), kTemplateId) {}

bool DlgLangPack::onInitDialog() {
    DlgBase2::onInitDialog();
    SetControlTextFromUIText(L"SelectLanguagePackTitle", kTitleId);
    SetControlFontBold(kTitleId);
    SetControlTextFromUIText(L"SelectLanguagePackSubtitle", kSubtitleId);
    SetControlTextFromUIText(L"alllang", kAllId);
    return true;
}

bool DlgLangPack::onCommand(int id, int code) {
    if (id == kAllId && code == kButtonClicked) {
        OnBnClickedAll();
        return true;
    }
    // Both a moved selection and a toggled check lead to the same refresh of the "all" box.
    if (id == kListId && (code == kListSelectionChange || code == kCheckListCheckChange)) {
        OnLbnSelchangeList();
        return true;
    }
    return DlgBase2::onCommand(id, code);
}

void DlgLangPack::LoadValues() {
    const std::wstring offer = GetPropertyValue(L"$available.langpack.langs");
    const std::wstring systemLanguage = CalculateInstallerLanguage(offer, productContext());
    // Filled before the list is looked up, because StoreValues needs `packs_.names` to turn row
    // texts back into codes.
    packs_ = LanguagePacks::Build(offer, GetPropertyValue(kSelectedLanguagePacks), systemLanguage,
                                  [this](const std::wstring& key) { return LoadUIText(key); });
    Control* list = item(kListId);
    if (list == nullptr) return;
    for (const auto& pack : packs_.items) {
        // The returned index is the sorted position and holds only until the next insertion, so
        // check and lock are set at once. If "English" goes in first at 0, a following "Deutsch"
        // takes 0 and moves it to 1; a loop counter would mark the wrong row.
        const int itemindex = list->addString(pack.name);  // the list sorts the names
        if (itemindex == kListError || itemindex == kListErrorSpace) {
            AssertionFailed("!(itemindex == LB_ERR || itemindex == LB_ERRSPACE)", __FILE__, __LINE__, L"DlgLangPack");
        }
        if (pack.checked) (void)list->setItemCheck(itemindex, 1);
        if (pack.locked) (void)list->enableItem(itemindex, false);
    }
}

void DlgLangPack::StoreValues() {
    // Taken from the control, not from `packs_.items`, which still holds the state from loading.
    const std::wstring value = LanguagePacks::SelectedValue(ListItems(), packs_.names);
    productContext()->LogMessage(Severity::Info, L"New value of SelectedLanguagePacks: " + value);
    SetPropertyValue(kSelectedLanguagePacks, value);
}

void DlgLangPack::OnBnClickedAll() {
    Control* list = item(kListId);
    if (list == nullptr) return;
    // An automatic check box has already toggled when its click arrives, so this is the new state
    // to pass on.
    const int check = GetCheckState(kAllId);
    for (int i = 0; i < list->count(); ++i) {
        // A disabled row is a locked language, whose check must not change.
        if (list->itemEnabled(i)) (void)list->setItemCheck(i, check);
    }
}

void DlgLangPack::OnLbnSelchangeList() { SetCheckState(kAllId, LanguagePacks::AllChecked(ListItems()) ? 1 : 0); }

// Rebuilds the rows from the control, with a disabled row read as locked. Without the control the
// result is empty, which AllChecked counts as not all checked.
std::vector<LanguagePacks::Item> DlgLangPack::ListItems() const {
    std::vector<LanguagePacks::Item> items;
    if (Control* list = item(kListId)) {
        for (int i = 0; i < list->count(); ++i) {
            items.push_back({list->itemText(i), list->itemCheck(i) == 1, !list->itemEnabled(i)});
        }
    }
    return items;
}

std::shared_ptr<IMFCDialog> MakeDlgLangPack(const std::wstring& dialogId, const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgLangPack>(dialogId, context);
}

// ---------------------------------------------------------------------------------------------

DlgUiLanguage::DlgUiLanguage(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : DlgBase2(std::move(dialogId), std::move(context), kTemplateId) {
    // Set in the constructor, so it already holds when the dialog is initialised.
    SetBannerStyle(kBannerNone);
}

bool DlgUiLanguage::onInitDialog() {
    DlgBase2::onInitDialog();
    SetControlTextFromUIText(L"SetupLanguageSubtitle", kPromptId);
    SetControlTextFromUIText(L"Ok", kOkId);
    // Cancel on this popup closes without the confirmation question.
    SetSkipCancelConfirmation(true);
    return true;
}

bool DlgUiLanguage::onCommand(int id, int code) {
    if (id == kOkId && code == kButtonClicked) {
        OnBnClickedOk();
        return true;
    }
    return DlgBase2::onCommand(id, code);
}

void DlgUiLanguage::LoadValues() {
    const std::wstring current = GetPropertyValue(SetupLanguages::kCurrentLanguageProperty);
    Control* combo = item(kComboId);
    if (combo == nullptr) {
        // Without the combo box only the code matters: the current language, or "en" when that is
        // empty or "dev". StoreValues then has a code to write.
        choice_ = SetupLanguages::Build(current, L"", nullptr);
        return;
    }
    // "$available.ui.langs" is read only when the sorted list is empty.
    std::wstring languages = GetPropertyValue(L"SortedAvailableSetupLanguages");
    if (languages.empty()) languages = GetPropertyValue(L"$available.ui.langs");
    choice_ = SetupLanguages::Build(current, languages, [this](const std::wstring& key) { return LoadUIText(key); });
    for (const auto& name : choice_.names) (void)combo->addString(name);
    // The combo box has no sort style, so its rows keep the order of `names` and this index fits
    // both.
    if (choice_.selected >= 0) (void)combo->setCurSel(choice_.selected);
}

void DlgUiLanguage::OnBnClickedOk() {
    // With no row selected, `choice_.code` stays as LoadValues left it.
    if (Control* combo = item(kComboId); combo != nullptr && combo->curSel() >= 0) {
        choice_.code = SetupLanguages::CodeOnOk(choice_, combo->itemText(combo->curSel()));
    }
    // Comes after the pick is saved, because `choice_.code` is the only thing StoreValues writes.
    OnNext();
}

void DlgUiLanguage::StoreValues() { SetPropertyValue(kSetupUILanguage, choice_.code); }

std::shared_ptr<IMFCDialog> MakeDlgUiLanguage(const std::wstring& dialogId,
                                              const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgUiLanguage>(dialogId, context);
}

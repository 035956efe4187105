// LanguagePages.h — the two language pages: the wizard page that chooses the product's
// language packs and the small window that chooses the language of the installer's own texts.
// Each writes its one property on Next (OK) only; Back and Cancel write nothing.
#pragma once

#include "LanguageLists.h"

#include <zavrel/dialogs/DlgBase2.h>

/// "ChooseLanguagePacks.dialog" and "SelectLanguagePack.dialog" (template 4519): a sorted
/// check list of the packs of "$available.langpack.langs" under their names; English and the
/// system language are checked and locked. Next writes the checked codes, in list order, into
/// `SelectedLanguagePacks`.
class DlgLangPack final : public DlgBase2 {
public:
    static constexpr std::uint32_t kTemplateId = 4519;
    static constexpr int kListId = 5210;
    static constexpr int kAllId = 5211;

    DlgLangPack(std::wstring dialogId, std::shared_ptr<IProductContext> context);

protected:
    bool onInitDialog() override;
    bool onCommand(int id, int code) override;
    void LoadValues() override;
    void StoreValues() override;

private:
    /// The "all" box changed: every enabled item takes its check.
    void OnBnClickedAll();
    /// An item changed: the "all" box shows whether every item is checked.
    void OnLbnSelchangeList();
    std::vector<LanguagePacks::Item> ListItems() const;

    LanguagePacks::List packs_;
};

/// "SelectUILanguage.dialog" (template 4515): a drop-down list of the setup languages
/// ("SortedAvailableSetupLanguages", else "$available.ui.langs") with the current one chosen;
/// OK writes the chosen code into `SetupUILanguage`. No banner, no Back, and Cancel ends the
/// page at once, without the confirmation.
class DlgUiLanguage final : public DlgBase2 {
public:
    static constexpr std::uint32_t kTemplateId = 4515;
    static constexpr int kPromptId = 5150;
    static constexpr int kComboId = 5151;
    static constexpr int kHiddenCheckId = 5152;
    static constexpr int kOkId = 4003;

    DlgUiLanguage(std::wstring dialogId, std::shared_ptr<IProductContext> context);

protected:
    bool onInitDialog() override;
    bool onCommand(int id, int code) override;
    void LoadValues() override;
    void StoreValues() override;

private:
    void OnBnClickedOk();

    SetupLanguages::Choice choice_;
};

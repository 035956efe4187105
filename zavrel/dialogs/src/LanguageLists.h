// LanguageLists.h — what the two language pages show and store, without their controls:
// the language pack items (English and the system language locked on) with the value the
// check list writes, and the setup language choice.
//
// All functions are pure: properties and UI texts come in as texts and a lookup, so the
// pages only move these results into and out of their controls.
#pragma once

#include "UITextLookup.h"

#include <map>
#include <string>
#include <vector>

namespace LanguagePacks {

/// The code that is always chosen, beside the system language.
inline constexpr const wchar_t* kEnglish = L"en";

/// One row of the check list.
struct Item {
    std::wstring name;    ///< the text shown
    bool checked = false;
    bool locked = false;  ///< English or the system language: checked and not changeable
};

/// The check list as the page fills it from the two properties.
struct List {
    std::vector<std::wstring> availableCodes;    ///< the offer, in the engine's order
    std::vector<std::wstring> selectedCodes;     ///< the previous selection, ASCII lower-cased
    std::map<std::wstring, std::wstring> names;  ///< code -> name shown
    std::vector<Item> items;                     ///< one per available code, in the same order
};

/// The list for the offer ("$available.langpack.langs"), the previous selection
/// (`SelectedLanguagePacks`) and the system language. Each code is shown under its UI text,
/// or under the code itself when it has none. An item is checked when its code is one of the
/// lower-cased selected codes exactly; the items of "en" and of the system language (compared
/// exactly) are checked and locked. An empty offer gives an empty list.
List Build(const std::wstring& offer, const std::wstring& previousSelection, const std::wstring& systemLanguage,
           const UITextLookup& lookUp);

/// The value of `SelectedLanguagePacks` for the items in list order (the list sorts them by name): for each checked item,
/// the codes (in code order) whose name is the item's text, joined with ";"; empty when
/// nothing is checked. Two codes that share a name are both written when either is checked.
std::wstring SelectedValue(const std::vector<Item>& items, const std::map<std::wstring, std::wstring>& names);

/// The "all" check box after a change in the list: checked when every item is checked (and
/// the list is not empty).
bool AllChecked(const std::vector<Item>& items);

/// The "all" check box was set to `checked`: every item that is not locked follows it.
void CheckAll(std::vector<Item>& items, bool checked);

}  // namespace LanguagePacks

namespace SetupLanguages {

/// The core DU's scope of the setup language, as the page reads it.
inline constexpr const wchar_t* kCurrentLanguageProperty = L"setup.core.prime-4.0-core$SetupUILanguage";

/// The drop-down list of the setup language page.
struct Choice {
    std::wstring code;                                 ///< what OK stores unless the user picks
    std::vector<std::wstring> names;                   ///< the items, in the list's order
    std::map<std::wstring, std::wstring> codesByName;  ///< name -> code (a later code wins)
    int selected = -1;                                 ///< the item shown chosen; -1 none
};

/// The choice for the current setup language (empty or "dev" mean "en") and the ";"-separated
/// codes on offer ("SortedAvailableSetupLanguages", or "$available.ui.langs" when that is
/// empty), which keep their order. The item of the current code is selected (found by its
/// name, ignoring case) when the code is offered.
Choice Build(const std::wstring& current, const std::wstring& languages, const UITextLookup& lookUp);

/// The code OK stores when the item `selectedName` is chosen (empty: none): its code when
/// the name is one of the list's, else the choice's code unchanged.
std::wstring CodeOnOk(const Choice& choice, const std::wstring& selectedName);

}  // namespace SetupLanguages

// LanguageLists.cpp — the language pack check list and the setup language choice.
#include "LanguageLists.h"

#include <zavrel/core/util/StringUtil.h>

#include <algorithm>

namespace {

// Works out the contents of two language choosers from ";"-separated code lists and turns the
// user's choice back into codes. Build prepares codes, names and initial state; SelectedValue and
// CodeOnOk go the other way, from displayed name to code, because a control hands back only its
// text.
std::vector<std::wstring> Codes(const std::wstring& list) {
    std::vector<std::wstring> codes;
    StringUtil::Tokenize(list, codes, L";");
    return codes;
}

}  // namespace

namespace LanguagePacks {

List Build(const std::wstring& offer, const std::wstring& previousSelection, const std::wstring& systemLanguage,
           const UITextLookup& lookUp) {
    List list;
    if (offer.empty()) return list;
    list.availableCodes = Codes(offer);
    // Only the selection is lower-cased: an offer spelled "DE" does not match a stored "de".
    if (!previousSelection.empty()) list.selectedCodes = Codes(StringUtil::ToLowerAscii(previousSelection));
    for (const auto& code : list.availableCodes) list.names[code] = TranslationOr(lookUp, code, code);
    for (const auto& code : list.availableCodes) {
        Item item{list.names[code]};
        item.checked = std::find(list.selectedCodes.begin(), list.selectedCodes.end(), code) != list.selectedCodes.end();
        // Overrides the previous selection. With offer "en;de;fr", previous "DE" and system
        // language "fr", all three are checked, but only "en" and "fr" are locked.
        if (code == kEnglish || code == systemLanguage) item.checked = item.locked = true;
        list.items.push_back(std::move(item));
    }
    return list;
}

std::wstring SelectedValue(const std::vector<Item>& items, const std::map<std::wstring, std::wstring>& names) {
    std::wstring value;
    for (const auto& item : items) {
        if (!item.checked) continue;
        // Searched by name because the rows carry no code and may have been reordered. The map
        // yields codes in ascending order.
        for (const auto& [code, name] : names) {
            if (name != item.name) continue;
            if (!value.empty()) value += L';';
            value += code;
        }
    }
    return value;
}

bool AllChecked(const std::vector<Item>& items) {
    return !items.empty() && std::all_of(items.begin(), items.end(), [](const Item& item) { return item.checked; });
}

void CheckAll(std::vector<Item>& items, bool checked) {
    for (auto& item : items) {
        // Locked rows keep their check even when everything is cleared.
        if (!item.locked) item.checked = checked;
    }
}

}  // namespace LanguagePacks

namespace SetupLanguages {

Choice Build(const std::wstring& current, const std::wstring& languages, const UITextLookup& lookUp) {
    Choice choice;
    choice.code = current.empty() || current == L"dev" ? std::wstring(LanguagePacks::kEnglish) : current;
    std::wstring currentName;
    bool offered = false;
    for (const auto& code : Codes(languages)) {
        std::wstring name = TranslationOr(lookUp, code, code);
        choice.codesByName[name] = code;
        if (code == choice.code) {
            currentName = name;
            offered = true;
        }
        choice.names.push_back(std::move(name));
    }
    // With the current code not on offer nothing is selected, and `code` still holds the current
    // language.
    if (!offered) return choice;
    // The list box's whole-text search from the top, which ignores case.
    const auto found = std::find_if(choice.names.begin(), choice.names.end(),
                                    [&](const std::wstring& name) { return PocoWrapper::icompare(name, currentName) == 0; });
    if (found != choice.names.end()) choice.selected = static_cast<int>(found - choice.names.begin());
    return choice;
}

std::wstring CodeOnOk(const Choice& choice, const std::wstring& selectedName) {
    // No pick, or a name not in the map, keeps the code that Build settled on.
    if (selectedName.empty()) return choice.code;
    const auto found = choice.codesByName.find(selectedName);
    return found == choice.codesByName.end() ? choice.code : found->second;
}

}  // namespace SetupLanguages

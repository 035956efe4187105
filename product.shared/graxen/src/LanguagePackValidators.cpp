// LanguagePackValidators.cpp — checks of the selected language packs: English among them, the
// system's own language among them, and every selected pack one the product offers. They write
// their reasoning to the installer log at Info.
#include <product/graxen/Graxen.h>

#include "ValidatorFrame.h"

#include <zavrel/core/uitext/StringLibraryFactory.h>
#include <zavrel/shared/ILogger.h>
#include <zavrel/shared/InstallLog.h>

namespace graxen {
namespace {

// Compares whole entries in list order and stops at the first match, ignoring case. An empty list
// gives false.
bool searchItemInVector(const std::wstring& item, const std::vector<std::wstring>& codes) {
    for (const auto& code : codes)
        if (EqualsIgnoreCase(item, code)) return true;
    return false;
}

// Shared ending of the two checks that look for a single language: the item is searched in the
// semicolon-separated selection, and the outcome is logged before it becomes the verdict. For the
// item "en", the selection "de;EN" is accepted and "de;fr" rejected.
ValidatorResult SearchVerdict(const std::wstring& item, const std::wstring& selection) {
    const bool found = searchItemInVector(item, SplitAndTrim(selection, L";"));
    InstallLog::Info(found ? L"    searchItemInVector() returns true" : L"    searchItemInVector() returns false");
    return Verdict(found);
}

}  // namespace
}  // namespace graxen

using namespace graxen;

// The language looked for is fixed here, so the packs on offer play no part: a selection without
// English is rejected even where English is not offered.
ValidatorResult ValidateSelectedLangPacksHasEN(std::shared_ptr<IValidatorContext> context) {
    return Guarded("ValidateSelectedLangPacksHasEN", std::move(context), [](IValidatorContext& c) {
        const std::wstring selection = Argument(c, L"SelectedLanguagePacks");
        InstallLog::Info(L"Running ValidateSelectedLangPacksHasEN");
        InstallLog::Info(L"  selectedLanguagePacks = " + selection);
        InstallLog::Info(L"  keyValue = en");
        return SearchVerdict(L"en", selection);
    });
}

ValidatorResult ValidateSelectedLangPacksHasSystemLocale(std::shared_ptr<IValidatorContext> context) {
    return Guarded("ValidateSelectedLangPacksHasSystemLocale", std::move(context), [](IValidatorContext& c) {
        const std::wstring selection = Argument(c, L"SelectedLanguagePacks");
        const std::wstring available = Argument(c, L"availableLangPacks");
        // The language is worked out from the packs on offer, not from the selection. The
        // selection is only searched for the result afterwards, so what the user picked cannot
        // change which language is required.
        const std::wstring systemLocale =
            CalculateInstallerLanguage(available, InstallLogLogger::GetInstallLogLogger());
        InstallLog::Info(L"Running ValidateSelectedLangPacksHasSystemLocale");
        InstallLog::Info(L"  selectedLanguagePacks = " + selection);
        InstallLog::Info(L"  systemLocale = " + systemLocale);
        return SearchVerdict(systemLocale, selection);
    });
}

// Searches in the opposite direction to the other two checks: each selected code is the item and
// the offered packs are the list. With "en;fr" selected and "en;de" offered, "en" is found, "fr"
// is not, and the selection is rejected.
ValidatorResult ValidateSelectedLangPacksIsSubsetOfAvaiableLangPacks(std::shared_ptr<IValidatorContext> context) {
    return Guarded("ValidateSelectedLangPacksIsSubsetOfAvaiableLangPacks", std::move(context),
                   [](IValidatorContext& c) {
                       const std::wstring selection = Argument(c, L"SelectedLanguagePacks");
                       const std::wstring available = Argument(c, L"availableLangPacks");
                       InstallLog::Info(L"Running ValidateSelectedLangPacksIsSubsetOfAvaiableLangPacks");
                       InstallLog::Info(L"  selectedLanguagePacks = " + selection);
                       InstallLog::Info(L"  availableLangPacks = " + available);
                       const auto selected = SplitAndTrim(selection, L";");
                       const auto offered = SplitAndTrim(available, L";");
                       // Needed because an empty selection would skip the loop and reach Pass(),
                       // as an empty set is a subset of every set.
                       if (selected.empty()) return Fail();
                       for (const auto& code : selected) {
                           // The first code that is not offered ends the check, so the log names
                           // only that one even when several are missing. An empty offer therefore
                           // rejects at the first selected code.
                           if (!searchItemInVector(code, offered)) {
                               InstallLog::Info(L"  Item '" + code + L"' is not in availableLangPacks");
                               return Fail();
                           }
                       }
                       // Reached only when every selected code was found. A code selected twice is
                       // simply looked up twice and does no harm.
                       return Pass();
                   });
}

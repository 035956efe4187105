// SelectedLangPacks.cpp — the user's language-pack selection.
#include <zavrel/core/properties/SelectedLangPacks.h>

#include <zavrel/core/model/LangPackUtil.h>
#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

namespace LangPackUtil {

// Reads the user's language-pack selection from the property bank under a fixed id and hands the
// text to the parser.
const wchar_t* const SelectedLangPacksPropertyId = L"_$SelectedLanguagePacks";

std::shared_ptr<std::vector<std::wstring>> GetSelectedLangPacks(const std::shared_ptr<InstallData>& installData) {
    INSTALL_ASSERT(installData->GetPropBank());
    const std::wstring value = installData->GetPropBank()->getValue(SelectedLangPacksPropertyId);
    // An empty value is no error: it is logged for information and still goes through the parser,
    // so the parser alone decides what an empty selection looks like.
    if (value.empty()) {
        InstallLog::Info(std::wstring(L"LangPackUtil: Couldn't get selected lang pack list from property bank under property id: ") +
                         SelectedLangPacksPropertyId);
    }
    return ParseSelectedLangPacks(value);
}

}  // namespace LangPackUtil

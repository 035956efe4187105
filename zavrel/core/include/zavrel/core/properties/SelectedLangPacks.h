// SelectedLangPacks.h — the language packs the user selected, read from the install data's
// property bank. Belongs with LangPackUtil (zavrel/core/model/LangPackUtil.h); it lives here
// because it reads the property banks.
#pragma once

#include <zavrel/core/properties/InstallData.h>

#include <memory>
#include <string>
#include <vector>

namespace LangPackUtil {

/// The property that holds the selection.
extern const wchar_t* const SelectedLangPacksPropertyId;

/// The plain language codes of "_$SelectedLanguagePacks" (see ParseSelectedLangPacks); an
/// empty value is logged at Info level and gives an empty list.
std::shared_ptr<std::vector<std::wstring>> GetSelectedLangPacks(const std::shared_ptr<InstallData>& installData);

}  // namespace LangPackUtil

// Lorvet.h — the language configuration actions of `Lorvet`, called by export name from
// "Lorvet.dll": the installer language code of the user's UI language, and that language added
// to the product's language-pack selection.
//
// Both map the user's UI language as the engine does when it picks its own language (Chinese
// in China or Singapore "zh_CN", in Taiwan, Hong Kong or Macao "zh_TW", otherwise the language
// code), then fall back to "en" when the package does not offer the code. They return 0
// (success) or 1 (failed); an exception of the context reaches the executor.
#pragma once

#include <product/lorvet/LorvetExport.h>
#include <zavrel/core/action/IActionContext.h>

#include <cstdint>
#include <memory>

#define LORVET_ACTION extern "C" LORVET_API std::int32_t

/// Writes the code, chosen among "$available.ui.langs", into the property named by `SystemLocale`.
LORVET_ACTION MapSystemLocaleToInstallerLangCode(std::shared_ptr<IActionContext> context);
/// Writes `SelectedLanguagePacks` of the product: `CurrentLangPacks`, the user's language among
/// "$available.langpack.langs" when it is not selected yet, then the `RequiredLangPacks` missing.
LORVET_ACTION SetSelectedLangPacksWithSystemLocale(std::shared_ptr<IActionContext> context);

// Locale.h — the system's user-interface language, as the installer asks Windows for it.
//
// The installer picks its setup language from the language and country of the user's
// default UI language. On Linux these come from the environment:
//   ZAVREL_UI_LANGUAGE   (ours; set by tests and users to pose as any system language)
//   LC_ALL, LC_MESSAGES, LANG   (the POSIX locale variables, first non-empty one wins)
// Each holds a locale name such as "fr_FR.UTF-8", "zh_TW", "de-AT" or "en".
// "C", "POSIX" and an unset environment mean English (United States), as an
// unconfigured Windows reports.
#pragma once

#include <platform/PlatformExport.h>

#include <string>

namespace platform {

/// Name of the variable that overrides the system UI language.
inline constexpr const char* kUILanguageVariable = "ZAVREL_UI_LANGUAGE";

/// The ISO 639 language name and ISO 3166 country name of a UI language.
struct PLATFORM_API UILanguage {
    std::wstring language;  ///< lower case, e.g. "fr", "zh"; never empty
    std::wstring country;   ///< upper case, e.g. "FR", "TW"; empty when the locale names none
};

/// The user's default UI language, read from the environment on every call.
PLATFORM_API UILanguage systemUILanguage();

/// Parses a locale name ("ll", "ll_CC", "ll-CC", with an optional ".codeset" and
/// "@modifier"). "C", "POSIX" and the empty text give English (United States). A text that
/// does not start with two or three ASCII letters also gives English (United States).
PLATFORM_API UILanguage parseLocaleName(const std::string& localeName);

}  // namespace platform

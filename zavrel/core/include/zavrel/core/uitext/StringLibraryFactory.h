// StringLibraryFactory.h — which UI text files are loaded, and the installer language.
//
// Files are found by name: component + ".lang_" + language + ".uitext.xml" in the
// component's folder (folder texts are prefixes and end with a separator). A missing
// product, framework or page file falls back to English ("en") with two Error lines.
#pragma once

#include <memory>
#include <string>

class BasicStringLibrary;
class ILogger;

namespace StringLibraryFactoryUtil {

/// The English language code, the fall-back of every UI text file.
inline constexpr const wchar_t* kEnglish = L"en";

/// product folder + "product.lang_<language>.uitext.xml"; the folder must not be empty.
std::shared_ptr<BasicStringLibrary> CreateProductStringLibrary(const std::wstring& language,
                                                               const std::wstring& productUITextDir);
/// framework folder + "setup.ui.framework.lang_<language>.uitext.xml".
std::shared_ptr<BasicStringLibrary> CreateFrameworkStringLibrary(const std::wstring& language,
                                                                 const std::wstring& frameworkUITextDir);
/// page folder + page name + ".lang_<language>.uitext.xml".
std::shared_ptr<BasicStringLibrary> CreateDialogStringLibrary(const std::wstring& language,
                                                              const std::wstring& dialogUITextDir,
                                                              const std::wstring& dialogName);
/// The engine's own texts: engine folder + "uitext\zavrel.lang_<language>.uitext.xml"; no
/// fall-back.
std::shared_ptr<BasicStringLibrary> CreateStringLibrary(const std::wstring& language, const std::wstring& engineFolder);
/// The action strings: folder + "actions\strings\<language>.uitext.xml"; no fall-back.
std::shared_ptr<BasicStringLibrary> CreateBasicStringLibrary(const std::wstring& language, const std::wstring& folder);

}  // namespace StringLibraryFactoryUtil

/// The language codes of the UI text files in a folder, sorted, without duplicates, joined
/// by ';' (for example "de;en;ja"). Entries not named "<component>.lang_<code>.uitext.xml"
/// are skipped.
std::wstring ListUITextLanguages(const std::wstring& folder);

/// The installer language for the system's UI language: the language code (with "zh_CN" for
/// Chinese in China or Singapore and "zh_TW" for Chinese in Taiwan, Hong Kong or Macao) when
/// the ';'-separated `availableLanguages` offers it (case ignored), else "en" with two
/// warnings.
std::wstring CalculateInstallerLanguage(const std::wstring& availableLanguages, const std::shared_ptr<ILogger>& logger);

/// CalculateInstallerLanguage over the languages of the engine's "uitext" folder, logging to
/// the installer log.
std::wstring GetInstallerLanguage(const std::wstring& engineFolder);

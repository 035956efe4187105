// StringLibraryFactory.cpp — UI text file names, the English fall-back and the installer
// language chosen from the system's UI language.
#include <zavrel/core/uitext/StringLibraryFactory.h>

#include <zavrel/core/util/StringUtil.h>
#include <zavrel/core/uitext/StringLibrary.h>

#include <zavrel/shared/InstallerConstants.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/ILogger.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

#include <platform/Locale.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

// Chooses the installer language and opens the UI text files for it. The system's UI language is
// turned into a code, which is kept only if ListUITextLanguages found a file for it; otherwise
// English is taken. The product, framework and dialog libraries go through
// createWithEnglishFallBack, while the other two open exactly the language asked for. Folders are
// joined to file names by plain concatenation, so they must arrive with their trailing separator.
const std::wstring& kLangInfix = InstallerConstants::LanguageFilePart;
// Used both to build paths and, in languageOfFileName, to take names apart, so a change affects
// both directions.
const std::wstring& kUITextSuffix = InstallerConstants::UITextFileSuffix;

// The product, framework and page libraries differ only in the file's component name and
// in the word their messages use.
std::shared_ptr<BasicStringLibrary> createWithEnglishFallBack(const std::wstring& language, const std::wstring& folder,
                                                              const std::wstring& component,
                                                              const std::wstring& upperWord,
                                                              const std::wstring& lowerWord) {
    std::wstring languageToLoad = language;
    std::wstring path = folder + component + kLangInfix + languageToLoad + kUITextSuffix;
    // Only a missing file leads to English; one that exists but is refused while loading gives a
    // library without texts.
    if (PocoWrapper::File(path).exists()) {
        InstallLog::Info(L"Found " + lowerWord + L" uitext in: " + path);
    } else {
        InstallLog::Error(upperWord + L" uitext not found in: " + path);
        InstallLog::Error(L"Could not load " + lowerWord + L" uitext file for the following locale: " + language +
                          L". Defaulting to English.");
        // The language has to change together with the path: getStringMap refuses a file whose
        // langcode differs from the language passed along.
        languageToLoad = StringLibraryFactoryUtil::kEnglish;
        path = folder + component + kLangInfix + languageToLoad + kUITextSuffix;
    }
    // The English path is not checked here. If it is missing too, the library's constructor logs
    // that, and the caller still gets a non-null library.
    return std::make_shared<BasicStringLibrary>(path, languageToLoad);
}

// The underscore is needed for codes such as "zh_CN".
bool isAsciiAlnumOrUnderscore(wchar_t c) {
    return StringUtil::IsAsciiAlnum(c) || c == L'_';
}

// The language code of a file named "<component>.lang_<code>.uitext.xml", or "" for a name
// that does not follow that form (such names are skipped rather than cut into a code).
std::wstring languageOfFileName(const std::wstring& name) {
    // A name no longer than the suffix has no room for a component and code; this test also keeps
    // the size subtraction below from wrapping around.
    if (name.size() <= kUITextSuffix.size() ||
        PocoWrapper::icompare(name.substr(name.size() - kUITextSuffix.size()), kUITextSuffix) != 0) {
        return {};
    }
    const std::wstring stem = name.substr(0, name.size() - kUITextSuffix.size());
    // The last infix counts, so a component that contains the infix itself is still cut at the
    // right place. Unlike the suffix, the infix must match in case.
    const std::size_t infix = stem.rfind(kLangInfix);
    // An infix at position 0 would mean a file name without a component.
    if (infix == std::wstring::npos || infix == 0) return {};
    const std::wstring code = stem.substr(infix + kLangInfix.size());
    // A code such as "de-old" is dropped because of its hyphen. The check also keeps ';' out,
    // which ListUITextLanguages uses as separator.
    if (code.empty() || !std::all_of(code.begin(), code.end(), isAsciiAlnumOrUnderscore)) return {};
    return code;
}

}  // namespace

namespace StringLibraryFactoryUtil {

std::shared_ptr<BasicStringLibrary> CreateProductStringLibrary(const std::wstring& language,
                                                               const std::wstring& productUITextDir) {
    // An empty folder would turn the path into a bare file name, looked up relative to the current
    // folder.
    INSTALL_ASSERT(!productUITextDir.empty());
    return createWithEnglishFallBack(language, productUITextDir, L"product", L"Product", L"product");
}

std::shared_ptr<BasicStringLibrary> CreateFrameworkStringLibrary(const std::wstring& language,
                                                                 const std::wstring& frameworkUITextDir) {
    INSTALL_ASSERT(!frameworkUITextDir.empty());
    return createWithEnglishFallBack(language, frameworkUITextDir, L"setup.ui.framework", L"Framework", L"framework");
}

// The dialog name becomes the component part of the file name, so each page has its own text file.
std::shared_ptr<BasicStringLibrary> CreateDialogStringLibrary(const std::wstring& language,
                                                              const std::wstring& dialogUITextDir,
                                                              const std::wstring& dialogName) {
    INSTALL_ASSERT(!dialogUITextDir.empty());
    return createWithEnglishFallBack(language, dialogUITextDir, dialogName, L"Dialog", L"dialog");
}

// No English fall-back: a missing file gives an error line and a library whose lookups all fail.
std::shared_ptr<BasicStringLibrary> CreateStringLibrary(const std::wstring& language, const std::wstring& engineFolder) {
    return std::make_shared<BasicStringLibrary>(engineFolder + L"uitext\\zavrel" + kLangInfix + language + kUITextSuffix,
                                                language);
}

// These files are named by the language alone, without component or infix: language "de" gives
// "actions\strings\de" plus the suffix.
std::shared_ptr<BasicStringLibrary> CreateBasicStringLibrary(const std::wstring& language, const std::wstring& folder) {
    return std::make_shared<BasicStringLibrary>(folder + L"actions\\strings\\" + language + kUITextSuffix, language);
}

}  // namespace StringLibraryFactoryUtil

std::wstring ListUITextLanguages(const std::wstring& folder) {
    std::wstring slashed = folder;
    std::replace(slashed.begin(), slashed.end(), L'\\', L'/');
    std::vector<std::wstring> names;
    // A folder that cannot be listed gives an empty list, not an error for the caller.
    if (!PocoWrapper::File(slashed).list(names)) return {};
    // The set drops duplicates and sorts: files for "en", "de" and "de" again are returned as
    // "de;en".
    std::set<std::wstring> codes;
    for (const std::wstring& name : names) {
        if (std::wstring code = languageOfFileName(name); !code.empty()) codes.insert(std::move(code));
    }
    std::wstring joined;
    for (const std::wstring& code : codes) {
        if (!joined.empty()) joined += L';';
        joined += code;
    }
    return joined;
}

// The logger is used without a null check, so the caller must pass one.
std::wstring CalculateInstallerLanguage(const std::wstring& availableLanguages, const std::shared_ptr<ILogger>& logger) {
    logger->LogMessage(Severity::Info, L"Mapping system locale to installer lang code...");
    const platform::UILanguage system = platform::systemUILanguage();
    logger->LogMessage(Severity::Info, L"  Language: " + system.language);
    logger->LogMessage(Severity::Info, L"  Country: " + system.country);

    // Only the language is lower-cased; the country is compared below as the system gives it, in
    // capitals.
    std::wstring code = PocoWrapper::toLower(system.language);
    // The country picks the Chinese script only for a Chinese UI language; English for
    // Singapore stays English.
    if (code == L"zh") {
        // Chinese with a country in neither group stays plain "zh", which then has to be in the
        // list itself or gives way to English.
        if (system.country == L"CN" || system.country == L"SG") {
            code = L"zh_CN";
        } else if (system.country == L"TW" || system.country == L"HK" || system.country == L"MO") {
            code = L"zh_TW";
        }
    }
    logger->LogMessage(Severity::Info, L"Calculated installer lang code string as: " + code);

    if (StringUtil::ListContains(code, availableLanguages)) return code;
    logger->LogMessage(Severity::Warning,
                       L"Calculated installer lang code string is not in available setup langs list: " + availableLanguages);
    logger->LogMessage(Severity::Warning, L"Resetting calculated installer lang code string to " +
                                              std::wstring(StringLibraryFactoryUtil::kEnglish) + L".");
    // English is returned without a look at the list, so even an empty list yields a language.
    return StringLibraryFactoryUtil::kEnglish;
}

// Scans the folder CreateStringLibrary reads from. A code counts as available when any component
// has a file for it there, not necessarily the engine's own.
std::wstring GetInstallerLanguage(const std::wstring& engineFolder) {
    return CalculateInstallerLanguage(ListUITextLanguages(engineFolder + L"uitext\\"),
                                      InstallLogLogger::GetInstallLogLogger());
}

// Locale.cpp — Linux: the system UI language from ZAVREL_UI_LANGUAGE or the POSIX locale
// variables. Only the environment is read; no locale is installed or switched.
#include <platform/Locale.h>

#include <cctype>
#include <cstdlib>

namespace platform {
namespace {

const UILanguage kEnglishUnitedStates{L"en", L"US"};

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A language or country part: two or three ASCII letters.
bool isCodePart(const std::string& part) {
    if (part.size() < 2 || part.size() > 3) return false;
    for (char c : part) {
        if (!isAsciiLetter(c)) return false;
    }
    return true;
}

std::wstring asciiCase(const std::string& part, bool upper) {
    std::wstring out;
    for (char c : part) {
        out.push_back(static_cast<wchar_t>(upper ? std::toupper(static_cast<unsigned char>(c))
                                                 : std::tolower(static_cast<unsigned char>(c))));
    }
    return out;
}

}  // namespace

UILanguage parseLocaleName(const std::string& localeName) {
    // Drop ".codeset" and "@modifier".
    std::string name = localeName.substr(0, localeName.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return kEnglishUnitedStates;

    const std::size_t separator = name.find_first_of("_-");
    const std::string language = name.substr(0, separator);
    if (!isCodePart(language)) return kEnglishUnitedStates;

    UILanguage result{asciiCase(language, false), L""};
    if (separator != std::string::npos) {
        const std::string country = name.substr(separator + 1);
        if (isCodePart(country)) result.country = asciiCase(country, true);
    }
    return result;
}

UILanguage systemUILanguage() {
    for (const char* variable : {kUILanguageVariable, "LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') {
            return parseLocaleName(value);
        }
    }
    return kEnglishUnitedStates;
}

}  // namespace platform

// LocaleInfo.cpp — the locale table.
#include <platform/Locale.h>
#include <platform/LocaleInfo.h>

#include <cstdio>

namespace platform {

namespace {

struct LocaleEntry {
    std::uint32_t id;
    const wchar_t* language;
    const wchar_t* country;
    const wchar_t* englishLanguage;
    const wchar_t* englishCountry;
};

// Row order matters: the first row is the last-resort default, and the first row of each language
// serves countries not listed, so en-US stands before en-GB and zh-CN before zh-TW.
constexpr LocaleEntry kLocales[] = {
    {0x0409, L"en", L"US", L"English", L"United States"},
    {0x0809, L"en", L"GB", L"English", L"United Kingdom"},
    {0x0407, L"de", L"DE", L"German", L"Germany"},
    {0x040C, L"fr", L"FR", L"French", L"France"},
    {0x0410, L"it", L"IT", L"Italian", L"Italy"},
    {0x0C0A, L"es", L"ES", L"Spanish", L"Spain"},
    {0x0416, L"pt", L"BR", L"Portuguese", L"Brazil"},
    {0x0419, L"ru", L"RU", L"Russian", L"Russia"},
    {0x0411, L"ja", L"JP", L"Japanese", L"Japan"},
    {0x0412, L"ko", L"KR", L"Korean", L"Korea"},
    {0x0804, L"zh", L"CN", L"Chinese", L"China"},
    {0x0404, L"zh", L"TW", L"Chinese", L"Taiwan"},
};

// Picks the row for the system UI language: an exact match wins, then the first row of the same
// language, then the first row. For example, de_AT gives de-DE, a bare zh gives zh-CN, and nl_NL
// gives en-US.
const LocaleEntry* defaultLocale() {
    const UILanguage ui = systemUILanguage();
    const LocaleEntry* sameLanguage = nullptr;
    for (const auto& entry : kLocales) {
        if (ui.language != entry.language) continue;
        if (ui.country == entry.country) return &entry;
        if (sameLanguage == nullptr) sameLanguage = &entry;
    }
    return sameLanguage != nullptr ? sameLanguage : &kLocales[0];
}

// Three ids stand for the default locale and always find a row. Any other id must match exactly:
// 0x0C07 gives null, with no fallback to the German row.
const LocaleEntry* findLocale(std::uint32_t localeId) {
    if (localeId == 0 || localeId == 0x400 || localeId == 0x800) return defaultLocale();
    for (const auto& entry : kLocales)
        if (entry.id == localeId) return &entry;
    return nullptr;
}

}  // namespace

// An unknown locale and an unsupported infoType both give nullopt, so the caller cannot tell them
// apart.
std::optional<std::wstring> localeInfo(std::uint32_t localeId, std::uint32_t infoType) {
    const LocaleEntry* entry = findLocale(localeId);
    if (entry == nullptr) return std::nullopt;
    switch (infoType) {
        case 0x1: {
            wchar_t text[8];
            // Prints the id of the row found, not the id passed in: 0x400 on an en-US system gives
            // "0409". Digits are lower-case and padded to four, so 0x040C gives "040c"; with the
            // terminator that fits the eight characters.
            std::swprintf(text, 8, L"%04x", entry->id);
            return std::wstring(text);
        }
        case 0x59: return std::wstring(entry->language);
        case 0x5A: return std::wstring(entry->country);
        case 0x1001: return std::wstring(entry->englishLanguage);
        case 0x1002: return std::wstring(entry->englishCountry);
        default: return std::nullopt;
    }
}

}  // namespace platform

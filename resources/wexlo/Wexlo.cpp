// Wexlo — the locale library the satellites ask: the language text of an LCID and the LCID in
// force (the host's LC_ALL, LC_MESSAGES or LANG; 1033 when none names a known language).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Language {
    unsigned primary;
    const char16_t* text;
    const char* code;
};

// The languages of the shipped satellites and their neighbours.
constexpr Language kLanguages[] = {
    {1, u"ar", "ar"},  {5, u"cs", "cs"},  {6, u"da", "da"},  {7, u"de", "de"},  {8, u"el", "el"},
    {9, u"en", "en"},  {10, u"es", "es"}, {11, u"fi", "fi"}, {12, u"fr", "fr"}, {13, u"he", "he"},
    {14, u"hu", "hu"}, {16, u"it", "it"}, {17, u"ja", "ja"}, {18, u"ko", "ko"}, {19, u"nl", "nl"},
    {21, u"pl", "pl"}, {22, u"pt", "pt"}, {25, u"ru", "ru"}, {29, u"sv", "sv"}, {30, u"th", "th"},
    {31, u"tr", "tr"},
};

} // namespace

extern "C" __attribute__((visibility("default"))) const char16_t* WexloLanguageText(std::uint32_t lcid) {
    const unsigned primary = lcid & 0x3FF;
    const unsigned sub = (lcid >> 10) & 0x3F;
    if (primary == 4)
        return sub == 1 || sub == 3 || sub == 5 ? u"zh_TW" : u"zh_CN";
    for (const auto& l : kLanguages)
        if (l.primary == primary)
            return l.text;
    return nullptr;
}

extern "C" __attribute__((visibility("default"))) std::uint32_t WexloCurrentLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || std::strlen(value) < 2)
            continue;
        for (const auto& l : kLanguages)
            if (std::strncmp(value, l.code, 2) == 0)
                return l.primary | (1u << 10);
        break;
    }
    return 1033;
}

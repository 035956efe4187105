// LocaleTest.cpp — the system UI language read from the environment.
#include <platform/Locale.h>

#include <gtest/gtest.h>

#include "ScopedEnvironmentVariable.h"

#include <string>

namespace {

using testsupport::ScopedEnvironmentVariable;

// Checks how a locale name splits into language and country, and which environment variable
// supplies it. The override variable comes first, then LC_ALL, LC_MESSAGES and LANG, with en and
// US when none gives a name.
TEST(LocaleTest, ParsesLocaleNames) {
    struct Case { const char* text; const wchar_t* language; const wchar_t* country; };
    // Encoding and modifier are dropped, and letter case is normalised. A bad language discards
    // the whole name, so "1x_YY" gives en and US, while a bad country costs only itself:
    // "pt_BR123" keeps pt.
    const Case cases[] = {
        {"fr_FR.UTF-8", L"fr", L"FR"}, {"zh_TW", L"zh", L"TW"}, {"de-at", L"de", L"AT"},
        {"ja", L"ja", L""},            {"C", L"en", L"US"},     {"POSIX", L"en", L"US"},
        {"", L"en", L"US"},            {"sr_RS@latin", L"sr", L"RS"}, {"en_US.UTF-8@euro", L"en", L"US"},
        {"1x_YY", L"en", L"US"},       {"pt_BR123", L"pt", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const platform::UILanguage got = platform::parseLocaleName(c.text);
        EXPECT_EQ(got.language, c.language);
        EXPECT_EQ(got.country, c.country);
    }
}

TEST(LocaleTest, OverrideVariableWinsOverPosixVariables) {
    ScopedEnvironmentVariable all("LC_ALL", "de_DE.UTF-8");
    ScopedEnvironmentVariable messages("LC_MESSAGES", "ja_JP.UTF-8");
    ScopedEnvironmentVariable lang("LANG", "fr_FR.UTF-8");
    {
        ScopedEnvironmentVariable ui(platform::kUILanguageVariable, "zh_HK");
        EXPECT_EQ(platform::systemUILanguage().country, L"HK");
    }
    EXPECT_EQ(platform::systemUILanguage().language, L"de");
    {
        // An empty LC_ALL counts as unset, so the search moves on to LC_MESSAGES and finds ja.
        ScopedEnvironmentVariable noAll("LC_ALL", "");
        EXPECT_EQ(platform::systemUILanguage().language, L"ja");
        ScopedEnvironmentVariable noMessages("LC_MESSAGES", nullptr);
        EXPECT_EQ(platform::systemUILanguage().language, L"fr");
        ScopedEnvironmentVariable noLang("LANG", nullptr);
        EXPECT_EQ(platform::systemUILanguage().language, L"en");
        EXPECT_EQ(platform::systemUILanguage().country, L"US");
    }
}

}  // namespace

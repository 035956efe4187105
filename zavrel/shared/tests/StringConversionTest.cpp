// StringConversionTest.cpp — UTF-8 and wide text conversion.
#include <zavrel/shared/StringConversion.h>

#include <gtest/gtest.h>

using PocoWrapper::toNarrow;
using PocoWrapper::toWide;

TEST(StringConversion, RoundTripsTextOutsideAscii) {
    const std::wstring texts[] = {L"", L"plain", L"ÄRGER ärger", L"日本語のテキスト", L"emoji \U0001F600 end"};
    for (const auto& text : texts) {
        EXPECT_EQ(toWide(toNarrow(text)), text);
    }
    // The round trip alone would also pass if both directions shared the same mistake, so this
    // pins the actual bytes: two characters of three bytes each.
    EXPECT_EQ(toNarrow(L"日本"), "\xE6\x97\xA5\xE6\x9C\xAC");
}

TEST(StringConversion, InvalidInputBecomesReplacementCharacterNotEmptyText) {
    struct Case { const char* name; std::string utf8; std::wstring wide; };
    // The number of replacement characters is part of the rule. A sequence cut off while still
    // valid, E6 97, gives one for both bytes, while C0 AF gives two and ED A0 80 gives three,
    // because no valid sequence begins that way and each byte is replaced by itself.
    const Case cases[] = {
        {"lone continuation byte", "a\x80z", L"a\uFFFDz"},
        {"truncated sequence at end", "ab\xE6\x97", L"ab\uFFFD"},
        {"overlong encoding", "\xC0\xAF", L"\uFFFD\uFFFD"},
        {"encoded surrogate", "x\xED\xA0\x80y", L"x\uFFFD\uFFFD\uFFFDy"},
        {"byte beyond range", "\xF5z", L"\uFFFDz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toWide(c.utf8), c.wide);
    }
    // A lone surrogate half cannot be written as UTF-8.
    EXPECT_EQ(toNarrow(std::wstring{L'a', static_cast<wchar_t>(0xD800), L'b'}), "a\xEF\xBF\xBD" "b");
    // A UTF-16 surrogate pair carried in a wide string joins into one character.
    EXPECT_EQ(toNarrow(std::wstring{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)}), "\xF0\x9F\x98\x80");
}

TEST(StringConversion, StopsAtEmbeddedNul) {
    std::wstring withNul = L"abc";
    withNul.push_back(L'\0');
    withNul += L"def";
    EXPECT_EQ(toNarrow(withNul), "abc");
    // The explicit length 4 puts the NUL and the z into the string; without it the std::string
    // constructor would stop at the NUL itself and the conversion would not be tested.
    EXPECT_EQ(toWide(std::string("xy\0z", 4)), L"xy");
}

TEST(StringConversion, BuffersCarryTerminatingNul) {
    auto narrow = PocoWrapper::toUtf8Buffer(L"ä");
    ASSERT_NE(narrow, nullptr);
    EXPECT_STREQ(narrow.get(), "\xC3\xA4");
    auto wide = PocoWrapper::toWideBuffer("\xC3\xA4");
    ASSERT_NE(wide, nullptr);
    EXPECT_STREQ(wide.get(), L"ä");
    // Null input gives a null buffer, not one that holds only the terminator.
    EXPECT_EQ(PocoWrapper::toUtf8Buffer(nullptr), nullptr);
}

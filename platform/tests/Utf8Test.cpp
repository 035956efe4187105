// Utf8Test.cpp — UTF-8 <-> wide conversion: well-formed text round-trips, and every kind of
// ill-formed input becomes U+FFFD instead of being dropped.
#include <platform/Utf8.h>

#include <gtest/gtest.h>

namespace {

// Each code goes in as one wchar_t, unjoined and unchecked, so a test can hold lone surrogates,
// which a string literal cannot spell. This relies on a 32-bit wchar_t: a 16-bit one would cut
// 0x110000 down to 0.
std::wstring wide(std::initializer_list<char32_t> codes) {
    std::wstring out;
    for (char32_t c : codes) out.push_back(static_cast<wchar_t>(c));
    return out;
}

}  // namespace

TEST(Utf8, RoundTripsEveryEncodedLength) {
    // The last text sits on the edges of the encoded lengths: 0x7F takes one byte, 0x80 and 0x7FF
    // two, 0x800 and 0xFFFF three, 0x10000 and 0x10FFFF four.
    const std::wstring texts[] = {L"", L"plain", L"\u00E4rger", L"\u65E5\u672C", L"emoji \U0001F600 end",
                                  wide({0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF})};
    for (const auto& text : texts) {
        EXPECT_EQ(platform::fromUtf8(platform::toUtf8(text)), text);
        EXPECT_TRUE(platform::isEncodable(text));
    }
    // Fixed bytes are compared as well, because a round trip would still pass if both directions
    // shared one mistake.
    EXPECT_EQ(platform::toUtf8(L"\u65E5\u00E4"), "\xE6\x97\xA5\xC3\xA4");
    // An ASCII run before, between and after other characters.
    EXPECT_EQ(platform::toUtf8(L"C:\\Users\\\u00E4\u65E5\\log\U0001F600.txt"),
              "C:\\Users\\\xC3\xA4\xE6\x97\xA5\\log\xF0\x9F\x98\x80.txt");
}

TEST(Utf8, IllFormedUtf8BecomesReplacementCharacter) {
    struct Case { const char* name; std::string utf8; std::wstring wide; };
    // The number of U+FFFD matters. A sequence that began well and was cut short gives one for all
    // its bytes (E6 97 gives one), but where the second byte can never follow the first, each byte
    // gives its own (E0 80 AF gives three).
    const Case cases[] = {
        {"lone continuation byte", "a\x80z", L"a\uFFFDz"},
        {"truncated sequence at end", "ab\xE6\x97", L"ab\uFFFD"},
        {"truncated sequence before ASCII", "\xF0\x9F\x98z", L"\uFFFDz"},
        {"overlong two-byte form", "\xC0\xAF", L"\uFFFD\uFFFD"},
        {"overlong three-byte form", "\xE0\x80\xAF", L"\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "x\xED\xA0\x80y", L"x\uFFFD\uFFFD\uFFFDy"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"byte beyond range", "\xF5z", L"\uFFFDz"},
        {"invalid byte", "\xFF", L"\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::fromUtf8(c.utf8), c.wide);
    }
}

TEST(Utf8, WideTextThatIsNoScalarBecomesReplacementCharacter) {
    struct Case { const char* name; std::wstring wide; std::string utf8; bool encodable; };
    // The split literal before "b" is needed because a hex escape swallows every hex digit after
    // it, so \xBDb would be one escape. The NUL row passes a length of 3, since a plain literal
    // would end at the NUL. The pair D83D DE00 joins as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    const Case cases[] = {
        {"lone high surrogate", wide({'a', 0xD800, 'b'}), "a\xEF\xBF\xBD" "b", false},
        {"lone low surrogate at end", wide({'a', 0xDC00}), "a\xEF\xBF\xBD", false},
        {"low before high", wide({0xDE00, 0xD83D}), "\xEF\xBF\xBD\xEF\xBF\xBD", false},
        {"beyond U+10FFFF", wide({0x110000}), "\xEF\xBF\xBD", false},
        // UTF-16 text carried in a wide string joins into one character.
        {"surrogate pair", wide({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80", false},
        {"NUL is kept", wide({'a', 0, 'b'}), std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::toUtf8(c.wide), c.utf8);
        // Encodable is stricter than convertible: the surrogate pair converts to proper UTF-8 but
        // would come back as one wchar_t instead of two, so it counts as not encodable.
        EXPECT_EQ(platform::isEncodable(c.wide), c.encodable);
    }
}

TEST(Utf8Stream, WholePrefixStopsBeforeASplitCharacterAndAppendingMatchesOneDecode) {
    struct Case {
        std::string bytes;
        std::size_t whole;
    };
    // Only an unfinished character at the end is held back: "x\xF0\x9F\x98" gives 1. Continuation
    // bytes without a lead byte can never be completed by later input, so all four count as whole.
    const Case cases[] = {
        {"abc", 3},           {"a\xC3", 1},          {"a\xC3\xA9", 3},       {"\xE2\x82", 0},
        {"\xE2\x82\xAC", 3},  {"x\xF0\x9F\x98", 1},  {"\xF0\x9F\x98\x80", 4}, {"\x80\x80\x80\x80", 4},  // stray continuations
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(platform::utf8WholePrefixLength(c.bytes), c.whole);
    }
    const std::string text = "d\xC3\xA9j\xC3\xA0 \xE2\x82\xAC \xF0\x9F\x98\x80 \xFF end";
    // The cut runs from 0 up to and including the size, so an empty first piece and an empty rest
    // are covered too.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        std::string pending = text.substr(0, cut);
        std::wstring out;
        const std::size_t whole = platform::utf8WholePrefixLength(pending);
        platform::appendFromUtf8(out, std::string_view(pending).substr(0, whole));
        // The bytes held back must go in front of the rest. With cut 2, pending is "d\xC3" and
        // whole is 1: "d" is appended first, then \xC3 meets its \xA9 here.
        platform::appendFromUtf8(out, pending.substr(whole) + text.substr(cut));
        EXPECT_EQ(out, platform::fromUtf8(text)) << cut;
    }
}

// The stream decoder gives what one decode of the whole stream gives, however the stream is cut:
// characters split across pieces, pieces shorter than a character, broken sequences at a cut,
// and long ASCII runs (widened in blocks) around them.
TEST(Utf8Stream, DecoderMatchesOneDecodeForEveryCut) {
    // The run of 5000 letters is longer than the largest step, and the text ends with three bytes
    // of a four-byte character, so something is still open when the input ends.
    const std::string text = "d\xC3\xA9j\xC3\xA0 \xE2\x82\xAC \xF0\x9F\x98\x80 \xFF\xE0\x80\xC3 " + std::string(5000, 'a') +
                             "\xE2\x82\xAC" + std::string("z\0y", 3) + "\xF0\x9F\x98";
    const std::wstring expected = platform::fromUtf8(text);
    // The first piece's size shifts all later cuts, so the same step meets the characters at
    // different offsets; 0 also feeds an empty piece.
    for (std::size_t step : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{4099}}) {
        for (std::size_t first = 0; first < 12; ++first) {
            platform::Utf8StreamDecoder decoder;
            std::wstring out;
            std::size_t at = 0;
            // The order in the last clause matters: the position moves by the size just used, and
            // only then does the size become the step. Swapped, a first piece of 0 would skip a
            // whole step of text. The last piece may be shorter, as substr clips at the end.
            for (std::size_t size = first; at < text.size(); at += size, size = step)
                decoder.append(out, std::string_view(text).substr(at, size));
            // The open bytes F0 9F 98 become U+FFFD only here; without this call the output would
            // lack its last character.
            decoder.finish(out);
            ASSERT_EQ(out, expected) << "step " << step << ", first " << first;
        }
    }
    EXPECT_EQ(expected.back(), L'\xFFFD');  // the incomplete sequence at the end
}

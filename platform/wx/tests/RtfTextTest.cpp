// RtfTextTest.cpp — the readable text of rich edits' RTF.
#include "RtfText.h"

#include "RtfSamples.h"

#include <gtest/gtest.h>

namespace {

TEST(RtfTextTest, KeepsTheTextAndDropsTheFormatting) {
    struct Case {
        const char* name;
        std::string rtf;
        std::wstring text;
    };
    const std::vector<Case> cases = {
        {"paragraphs and styles", "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red0\\green0\\blue0;}"
                                  "\\f0\\fs20 First \\b bold\\b0\\par Second\\line third\\par}",
         L"First bold\nSecond\nthird\n"},
        {"code page and Unicode escapes", "{\\rtf1\\ansi Caf\\'e9 \\'80 \\uc1\\u8364?\\u-3913? end}", L"Caf\u00e9 \u20ac \u20ac\uf0b7 end"},
        {"escaped braces and backslashes", "{\\rtf1 a\\{b\\}c\\\\d}", L"a{b}c\\d"},
        {"unknown optional destinations", "{\\rtf1{\\*\\generator Writer;}{\\*\\unknown hidden}shown\\tab x}", L"shown\tx"},
        {"a picture is left out", "{\\rtf1 before{\\pict\\pngblip 89504e47}after}", L"beforeafter"},
        {"not RTF at all", "plain licence text", L"plain licence text"},
        {"cut short", "{\\rtf1 text\\", L"text"},
        {"empty", "", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::ui::wx::rtfToText(c.rtf), c.text);
    }
}

// The shared samples: every hidden destination, every character word, and the documents that
// mix them. The licence page's limit counts the same samples; equal texts mean equal counts.
TEST(RtfTextTest, ShowsTheTextTheLicenceLimitCounts) {
    for (const auto& sample : testsupport::rtfSamples()) {
        SCOPED_TRACE(sample.name);
        EXPECT_EQ(platform::ui::wx::rtfToText(sample.rtf), sample.text);
    }
}

}  // namespace

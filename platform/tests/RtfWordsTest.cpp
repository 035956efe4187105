// RtfWordsTest.cpp — the RTF vocabulary shared by the renderer and the licence page's limit:
// each hidden destination and character word of the shared sample table is known as what it is,
// and near misses are not.
#include <platform/RtfWords.h>

#include "RtfSamples.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_view_literals;

TEST(RtfWordsTest, KnowsEveryHiddenDestinationAndCharacterWord) {
    for (const std::string_view word : testsupport::kHiddenRtfDestinations) {
        SCOPED_TRACE(std::string(word));
        EXPECT_TRUE(platform::isHiddenRtfDestination(word));
        EXPECT_FALSE(platform::rtfCharacterWord(word).has_value());
    }
    for (const auto& [word, character] : testsupport::kRtfCharacterWords) {
        SCOPED_TRACE(std::string(word));
        EXPECT_EQ(platform::rtfCharacterWord(word), character);
        EXPECT_FALSE(platform::isHiddenRtfDestination(word));
    }
}

// Other cases, prefixes and extensions of known words, words that share a known word's length
// and first and last letters, the shown field result and the words the readers handle themselves.
TEST(RtfWordsTest, OtherWordsAreNeitherHiddenNorCharacters) {
    for (const std::string_view word : {""sv, "a"sv, "zz"sv, "b"sv, "pa"sv, "pars"sv, "PAR"sv, "Tab"sv, "fonttb"sv,
                                        "fonttbls"sv, "fldrslt"sv, "field"sv, "u"sv, "uc"sv, "bin"sv, "pard"sv,
                                        "rtf"sv, "ansi"sv, "zwnbsp"sv, "annotatio"sv, "xmlnstblx"sv, "emxxsh"sv,
                                        "foxxtbl"sv, "pxr"sv, "tub"sv, "headxxf"sv}) {
        SCOPED_TRACE(std::string(word));
        EXPECT_FALSE(platform::isHiddenRtfDestination(word));
        EXPECT_FALSE(platform::rtfCharacterWord(word).has_value());
    }
}

}  // namespace

// RtfSampleCountTest.cpp — the licence page's character limit counts exactly the text the
// renderer shows: the shared RTF samples (RtfSamples.h), whose shown texts the renderer's tests
// hold it to, are counted here, and a licence file cut short right after a word is cut by it.
#include "RichTextFile.h"

#include "RtfSamples.h"
#include "TempSystemRoot.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// All of `rtf` fed to `limit` in pieces of `pieceBytes`, then its end; false once past the limit.
bool FeedAll(frollin::RtfTextLimit& limit, std::string_view rtf, std::size_t pieceBytes) {
    for (std::size_t i = 0; i < rtf.size(); i += pieceBytes) {
        if (!limit.feed(rtf.substr(i, pieceBytes))) return false;
    }
    return limit.finish();
}

// Each sample counts as many characters as its shown text has, fed whole and one byte at a time,
// and a limit of exactly that many keeps it whole while one less cuts it.
TEST(RtfTextLimitTest, CountsAsManyCharactersAsTheRendererShows) {
    for (const auto& sample : testsupport::rtfSamples()) {
        SCOPED_TRACE(sample.name);
        const std::string_view rtf = sample.rtf;
        for (const std::size_t pieceBytes : {rtf.size() + 1, std::size_t{1}}) {
            SCOPED_TRACE(pieceBytes == 1 ? "one byte at a time" : "whole");
            frollin::RtfTextLimit counter(rtf.size());
            EXPECT_TRUE(FeedAll(counter, rtf, pieceBytes));
            EXPECT_EQ(counter.characters(), sample.text.size());

            frollin::RtfTextLimit exact(sample.text.size());
            EXPECT_TRUE(FeedAll(exact, rtf, pieceBytes));
            EXPECT_FALSE(exact.reached());
            if (!sample.text.empty()) {
                frollin::RtfTextLimit oneLess(sample.text.size() - 1);
                EXPECT_FALSE(FeedAll(oneLess, rtf, pieceBytes));
                EXPECT_TRUE(oneLess.reached());
            }
        }
    }
}

// A licence file whose last bytes are a character word (no closing brace, no delimiter): the
// word counts, so a limit it passes cuts it off and closes the document's group.
TEST(RtfTextLimitTest, AFileCutShortRightAfterAWordCountsThatWord) {
    testsupport::TempSystemRoot root;
    const std::filesystem::path file = root.path() / "license.rtf";
    const std::string rtf = "{\\rtf1 ab\\tab";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << rtf;
    EXPECT_EQ(frollin::ReadRichTextFile(file, 3), rtf);
    EXPECT_EQ(frollin::ReadRichTextFile(file, 2), "{\\rtf1 ab}");
}

}  // namespace

// ConsoleLogTest.cpp — console lines by level and stream, banners, the installer log's errors.
#include <zavrel/tools/mofrin/console/ConsoleLog.h>

#include <zavrel/shared/InstallLog.h>

#include "OutputCapture.h"

#include <gtest/gtest.h>

namespace {

using Written = testsupport::CapturedConsole;

// Checks which console lines appear at each level and on which stream, how banners are sized and
// what the installer log passes on. This helper writes one line of each kind and returns both
// captured streams, so a test can compare them whole. The level is shared by the process, so the
// fixture puts it back to info after each test.
Written writeOneOfEach() {
    return testsupport::captureConsole([] {
        logError(L"e");
        logWarning(L"w");
        logInfo(L"i");
        logDebug(L"d");
        logTrace(L"t");
        consolePrint(L"p");
    });
}

class ConsoleLogTest : public ::testing::Test {
protected:
    void TearDown() override { setConsoleLogLevel(L"info"); }
};

}  // namespace

TEST_F(ConsoleLogTest, EachLevelWordFiltersTheLines) {
    struct Case {
        const wchar_t* word;
        const char* out;
    };
    // Each word adds one line to those of the word before it, while the plain "p" line is there
    // from the start.
    const Case cases[] = {
        {L"error", "p\n"},
        {L"warn", "[Warning] w\np\n"},
        {L"info", "[Warning] w\n[Info] i\np\n"},
        {L"debug", "[Warning] w\n[Info] i\n[Debug] d\np\n"},
        {L"trace", "[Warning] w\n[Info] i\n[Debug] d\n[Trace] t\np\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.word)));
        setConsoleLogLevel(c.word);
        const Written written = writeOneOfEach();
        EXPECT_EQ(written.out, c.out);
        EXPECT_EQ(written.err, "[Error] e\n");
    }
}

TEST_F(ConsoleLogTest, OtherWordsLeaveTheLevel) {
    setConsoleLogLevel(L"warn");
    // Wrong case, an empty word, an unknown word and a leading blank must each leave the level at
    // 1, which is warn.
    for (const wchar_t* word : {L"WARN", L"Trace", L"", L"verbose", L" info"}) {
        setConsoleLogLevel(word);
        EXPECT_EQ(consoleLogLevel(), 1);
    }
}

TEST_F(ConsoleLogTest, StartsAtInfoAndWritesNarrowTextsAsTheyAre) {
    EXPECT_EQ(consoleLogLevel(), 2);
    testsupport::OutputCapture err(testsupport::OutputCapture::StandardError);
    testsupport::OutputCapture out(testsupport::OutputCapture::StandardOutput);
    logInfo(std::string("caf\xc3\xa9"));
    // The byte 0xFF is never valid in UTF-8, so it survives only if narrow text is written without
    // conversion.
    logError(std::string("bad\xff"));
    logInfo(std::wstring(L"caf\u00e9"));
    EXPECT_EQ(out.finish(), "[Info] caf\xc3\xa9\n[Info] caf\xc3\xa9\n");
    EXPECT_EQ(err.finish(), "[Error] bad\xff\n");
}

// The error level is set to show that banners ignore it. Widths are bytes plus 6: "abc" gives 9
// stars, and the accented letter, two bytes long, gives 8 like "xy".
TEST_F(ConsoleLogTest, BannerIsSizedByUtf8BytesAtEveryLevel) {
    setConsoleLogLevel(L"error");
    testsupport::OutputCapture out(testsupport::OutputCapture::StandardOutput);
    logBanner(L"abc");
    logBanner(L"\u00e9");  // two bytes in UTF-8
    logBanner(std::string("xy"));
    EXPECT_EQ(out.finish(),
              "\n*********\n** abc **\n*********\n"
              "\n********\n** \xc3\xa9 **\n********\n"
              "\n********\n** xy **\n********\n");
}

TEST_F(ConsoleLogTest, InstallLogErrorsReachTheConsoleButNotItsInfo) {
    testsupport::OutputCapture err(testsupport::OutputCapture::StandardError);
    testsupport::OutputCapture out(testsupport::OutputCapture::StandardOutput);
    attachInstallLogToConsole();
    InstallLog::Error(L"engine failed");
    InstallLog::Info(L"engine chatter");
    InstallLog::close();
    // The streams are joined because the test does not care which of them carries the installer's
    // line.
    const std::string all = out.finish() + err.finish();
    EXPECT_NE(all.find("engine failed"), std::string::npos) << all;
    EXPECT_EQ(all.find("engine chatter"), std::string::npos) << all;
}

// ShellTest.cpp — the recorded shell launch and beep: what each launch answers, what is
// recorded and written, and that nothing is started.
#include <platform/Shell.h>

#include <OutputCapture.h>
#include <TempSystemRoot.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <cwchar>
#include <vector>

namespace {

// Checks a shell launch and a beep that are only recorded: each call adds an entry and writes a
// line to standard error, and no program is started. The records outlive a single test, so SetUp
// clears them before it lays out files on drive C and on a network share below the temporary root.
// shellExecute answers according to the kind of target, and the tests then read the same calls
// back through shellLaunches and beeps.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::clearShellLaunches();
        platform::clearBeeps();
        testsupport::writeFile(root_.path() / "drives/c/Docs/read me.txt", "hello");
        testsupport::writeFile(root_.path() / "drives/c/Tools/setup.exe", "MZ");
        testsupport::writeFile(root_.path() / "unc/srv/share/Notes.pdf", "%PDF");
    }
    testsupport::TempSystemRoot root_;
};

TEST_F(ShellTest, AnswersByWhatTheTargetNames) {
    struct Case { const wchar_t* target; int expected; };
    const Case cases[] = {
        {L"http://www.example.com/a?b=c", platform::kShellLaunched},
        {L"HTTPS://example.com", platform::kShellLaunched},
        {L"mailto:someone@example.com", platform::kShellLaunched},
        {L"C:\\Docs\\read me.txt", platform::kShellLaunched},
        {L"c:\\docs\\READ ME.TXT", platform::kShellLaunched},  // names compare without case
        {L"C:\\Docs", platform::kShellLaunched},               // a folder opens too
        {L"file:///C:/Docs/read%20me.txt", platform::kShellLaunched},
        {L"file:///C:/Docs/read me.txt", platform::kShellLaunched},
        {L"file://srv/share/Notes.pdf", platform::kShellLaunched},
        {L"\\\\srv\\share\\Notes.pdf", platform::kShellLaunched},
        {L"C:\\Tools\\setup.exe", platform::kShellLaunched},  // recorded only: nothing runs
        {L"C:\\Docs\\missing.txt", platform::kShellFileNotFound},
        {L"file:///D:/nowhere.txt", platform::kShellFileNotFound},
        {L"file:///C:/Docs/read%2", platform::kShellFileNotFound},  // a broken escape stays as written
        {L"", platform::kShellFileNotFound},
        {L"javascript:alert(1)", platform::kShellNoAssociation},
        {L"ms-settings:privacy", platform::kShellNoAssociation},
    };
    for (const Case& c : cases) {
        // Narrows character by character, which suits these targets because they are all plain
        // ASCII.
        SCOPED_TRACE(std::string(c.target, c.target + std::wcslen(c.target)));
        // Keeps the line that each launch writes out of the test's own output; the text itself is
        // checked in the next test.
        testsupport::OutputCapture capture(testsupport::OutputCapture::StandardError);
        EXPECT_EQ(platform::shellExecute(L"open", c.target), c.expected);
        static_cast<void>(capture.finish());
    }
    const auto launches = platform::shellLaunches();
    // Refused launches are recorded too, so there is one entry for every case.
    ASSERT_EQ(launches.size(), std::size(cases));
    // Entry 3 is the fourth case of the table, so a case inserted before it would shift this
    // index.
    EXPECT_EQ(launches[3].target, L"C:\\Docs\\read me.txt");
    EXPECT_EQ(launches[3].verb, L"open");
    EXPECT_EQ(launches[3].showCommand, platform::kShowNormal);
    EXPECT_EQ(launches[3].result, platform::kShellLaunched);
}

// The line names the verb and the answer, never the target: a command line may hold a password.
TEST_F(ShellTest, WritesALineWithoutTheTargetAndClears) {
    testsupport::OutputCapture capture(testsupport::OutputCapture::StandardError);
    // The whole text is taken as one file name, switch included, so it is not found although
    // setup.exe exists.
    EXPECT_EQ(platform::shellExecute(L"open", L"C:\\Tools\\setup.exe /password=hunter2"), platform::kShellFileNotFound);
    platform::messageBeep();
    platform::messageBeep(0x30);
    // The 2 is the answer of the launch, and a beep without an argument shows the default value,
    // 0xFFFFFFFF.
    EXPECT_EQ(capture.finish(), "[shell] open -> 2 (nothing started)\n[beep] 0xFFFFFFFF\n[beep] 0x30\n");
    EXPECT_EQ(platform::shellLaunches().at(0).target, L"C:\\Tools\\setup.exe /password=hunter2");
    EXPECT_EQ(platform::beeps(), (std::vector<unsigned>{platform::kDefaultBeep, 0x30}));

    platform::clearShellLaunches();
    platform::clearBeeps();
    EXPECT_TRUE(platform::shellLaunches().empty());
    EXPECT_TRUE(platform::beeps().empty());
}

// Pages on a UI thread and a test's thread record at once; no entry is lost.
TEST_F(ShellTest, KeepsEveryEntryFromSeveralThreads) {
    // Standard error is shared by the whole process, so one capture spans all the threads and is
    // finished only after they have been joined.
    testsupport::OutputCapture capture(testsupport::OutputCapture::StandardError);
    std::vector<std::thread> threads;
    // Four threads with 50 rounds each give 200 launches and 200 beeps.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 50; ++i) {
                static_cast<void>(platform::shellExecute(L"open", L"https://example.com"));
                platform::messageBeep();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    static_cast<void>(capture.finish());
    EXPECT_EQ(platform::shellLaunches().size(), 200u);
    EXPECT_EQ(platform::beeps().size(), 200u);
}

}  // namespace

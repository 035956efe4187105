// LaunchCommandTest.cpp — starting real programs and waiting for them.
#include <zavrel/core/util/LaunchCommand.h>

#include <platform/HostPath.h>

#include "LogCapture.h"
#include "TempSystemRoot.h"
#include "TestPrograms.h"

#include <OutputCapture.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace {

namespace fs = std::filesystem;

// Does nothing when called; the test only compares its address.
void recordSignal(int) {}

class LaunchCommandTest : public ::testing::Test {
protected:
    LaunchCommandTest() {
        report = root.path() / "report.txt";
        // The child inherits the environment and learns from this variable where to write its
        // report, so it must be set before a program is started.
        setenv("ZAVREL_TEST_CHILD_OUT", report.c_str(), 1);
        const fs::path host = platform::toHostPath(L"C:\\Program Files\\App\\child");
        fs::create_directories(host.parent_path());
        // The host file is called "child" without an extension, while the tests start child.exe.
        fs::copy_file(testprograms::childProgram(), host);
    }
    // The environment belongs to the whole process, so the variable would otherwise reach later
    // tests and point into a root that is no longer theirs.
    ~LaunchCommandTest() override { unsetenv("ZAVREL_TEST_CHILD_OUT"); }

    testsupport::TempSystemRoot root;
    testsupport::LogCapture log{root.path()};
    fs::path report;
};

TEST_F(LaunchCommandTest, RunsTheProgramWithBlanksInItsPathAndWaits) {
    testsupport::OutputCapture capture1(testsupport::OutputCapture::StandardOutput);
    // The child ends with code 3 and the call still returns true, so the result speaks of starting
    // the program and not of its exit code. The 200 ms sleep makes a call that does not wait more
    // likely to show.
    const bool ran = LaunchCommand(L"C:\\Program Files\\App\\child.exe", L"-x \"a b\" --sleep=200 --exit=3", true);
    const std::string out = capture1.finish();
    EXPECT_TRUE(ran);
    EXPECT_EQ(out, "launchCmd: \"C:\\Program Files\\App\\child.exe\" -x \"a b\" --sleep=200 --exit=3\n");
    // The report exists on return: the call waited for the child.
    EXPECT_EQ(testprograms::reportedArguments(report), (std::vector<std::string>{"-x", "a b", "--sleep=200", "--exit=3"}));
}

TEST_F(LaunchCommandTest, AlreadyQuotedProgramIsLeftAsItIs) {
    testsupport::OutputCapture capture2(testsupport::OutputCapture::StandardOutput);
    EXPECT_TRUE(LaunchCommand(L"\"C:\\Program Files\\App\\child.exe\"", L"", false));
    // The quotes are not doubled, and the blank before the line end is the separator in front of
    // the empty arguments.
    EXPECT_EQ(capture2.finish(), "launchCmd: \"C:\\Program Files\\App\\child.exe\" \n");
    EXPECT_TRUE(testprograms::reportedArguments(report).empty());
}

TEST_F(LaunchCommandTest, ProgramThatCannotStartIsAnError) {
    // Unquoted, "C:\Program" would be tried; quoted, the missing program is reported.
    testsupport::writeFile(platform::toHostPath(L"C:\\Program"), "#!/bin/sh\nexit 0\n");
    // The decoy must be executable. It would start and exit with 0, so a launch that split the
    // path at the blank would wrongly look successful.
    fs::permissions(platform::toHostPath(L"C:\\Program"), fs::perms::owner_all);
    testsupport::OutputCapture capture3(testsupport::OutputCapture::StandardOutput);
    EXPECT_FALSE(LaunchCommand(L"C:\\Program Files\\Missing\\tool.exe", L"arg", false));
    static_cast<void>(capture3.finish());
    EXPECT_TRUE(log.contains("Error: LaunchCommand: could not start the program.  Command line: "
                             "\"C:\\Program Files\\Missing\\tool.exe\" arg  Error code: 2"));
}

TEST_F(LaunchCommandTest, SignalDispositionsAreRestoredAfterTheWait) {
    // A handler for one signal and the default for the other, so that putting both back to the
    // same disposition would be noticed.
    const auto previousInt = std::signal(SIGINT, recordSignal);
    const auto previousTerm = std::signal(SIGTERM, SIG_DFL);
    testsupport::OutputCapture capture4(testsupport::OutputCapture::StandardOutput);
    EXPECT_TRUE(LaunchCommand(L"C:\\Program Files\\App\\child.exe", L"", false));
    static_cast<void>(capture4.finish());
    // std::signal returns the handler it replaces, so a single call checks the restored one and
    // reinstates what was there before the test.
    EXPECT_EQ(std::signal(SIGINT, previousInt), &recordSignal);
    EXPECT_EQ(std::signal(SIGTERM, previousTerm), SIG_DFL);
    // The child itself ran with default dispositions.
    const auto lines = testprograms::reportLines(report);
    // Starting a program resets caught signals to their default but passes ignored ones on. A
    // parent that ignores SIGINT while it waits must therefore not hand that on to the child.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "sigint:default"), lines.end());
}

}  // namespace

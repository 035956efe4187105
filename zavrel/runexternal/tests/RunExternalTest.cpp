// RunExternalTest.cpp — the runner with real children under a temporary system root, and the
// scoped variable that only the constructing thread's children see.
#include <zavrel/runexternal/RunExternal.h>

#include <platform/Environment.h>
#include <platform/HostPath.h>
#include <platform/Utf8.h>

#include <LogCapture.h>
#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Each test starts a real child through the runner and compares three things: the exit code, the
// captured text and the lines the log kept. What the child itself saw, such as its working folder
// or environment, comes back through files under the temporary root. The fixture names the report
// file in the process environment, which the children inherit, and removes that variable again at
// the end. The root is declared before the log capture because the capture is built from its path.
class RunExternalTest : public ::testing::Test {
protected:
    RunExternalTest() { setenv("ZAVREL_TEST_CHILD_OUT", report().c_str(), 1); }
    ~RunExternalTest() override { unsetenv("ZAVREL_TEST_CHILD_OUT"); }
    fs::path report() const { return root.path() / "report.txt"; }
    std::string reportedEnvironment(const fs::path& file) { return testsupport::readFile(file); }

    testsupport::TempSystemRoot root;
    testsupport::LogCapture log{root.path()};
};

// The é is two bytes, so a read may end in the middle of it; the text still comes out whole
// because the bytes are decoded once, after the child has ended.
TEST_F(RunExternalTest, OutputOfBothStreamsArrivesWholeAndInOrder) {
    std::wstring output = L"stale";
    const std::int32_t code = run_external_executable(L"zavrel_test_child.exe", L"--times=3000 --out=ligne\\xC3\\xA9\\n --err=end --exit=7",
                                                      L"", L"(arguments)", &output);
    EXPECT_EQ(code, 7);
    std::wstring expected;
    for (int i = 0; i < 3000; ++i) expected += L"ligneé\n";
    for (int i = 0; i < 3000; ++i) expected += L"end";  // --times repeats the standard error text too
    // Compared as a bool so that a failure prints the size and not 30,000 characters.
    EXPECT_TRUE(output == expected) << output.size();
    EXPECT_TRUE(log.contains("[run_external_executable] cmdLine: zavrel_test_child.exe (arguments)"));
    EXPECT_TRUE(log.contains("[run_external_executable] Exit code: 7"));
}

TEST_F(RunExternalTest, MissingProgramAnswersMinusOneAndLeavesTheOutput) {
    std::wstring output = L"as given";
    EXPECT_EQ(run_external_executable(L"\"C:\\No Such\\tool.exe\"", L"-q", L"", L"-q", &output), -1);
    EXPECT_EQ(output, L"as given");
    // 2 is the system's file-not-found code, passed on from the failed start.
    EXPECT_TRUE(log.contains("[run_external_executable] Failed: 2"));
    EXPECT_TRUE(log.contains("[run_external_executable] Exit code: -1"));
}

TEST_F(RunExternalTest, SilentChildGivesAnEmptyOutputLine) {
    std::wstring output = L"x";
    EXPECT_EQ(run_external_executable(L"zavrel_test_child.exe", L"", L"", L"", &output), 0);
    EXPECT_TRUE(output.empty());
    // The line end is part of the search: without it, a line that does show output would match
    // too.
    EXPECT_NE(log.text().find("[run_external_executable] Produced output: \r\n"), std::string::npos);
}

TEST_F(RunExternalTest, WorkingFolderEmptyMeansThisProcesssFolder) {
    fs::create_directories(platform::toHostPath(L"C:\\Work Dir"));
    struct Case {
        std::wstring folder;
        fs::path expected;
    };
    for (const Case& c : {Case{L"", fs::current_path()}, Case{L"C:\\Work Dir", platform::toHostPath(L"C:\\Work Dir")}}) {
        // Without this the second case could pass on the report that the first one left.
        fs::remove(report());
        EXPECT_EQ(run_external_executable(L"zavrel_test_child.exe", L"", c.folder, L"", nullptr), 0);
        const auto lines = testprograms::reportLines(report());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "cwd:" + c.expected.string());
    }
}

TEST_F(RunExternalTest, SecretArgumentsStayOutOfEveryLine) {
    std::wstring output;
    // The first argument stands in the logged form and stays readable. The second does not, so it
    // is hidden whole and also by its value after the first "=": the child prints only
    // ",pw=Secr3t", and it is that value which matches.
    EXPECT_EQ(run_external_executable(L"zavrel_test_child.exe", L"--out=user=admin --out=,pw=Secr3t", L"", L"--out=user=admin --out=********",
                                      &output),
              0);
    EXPECT_EQ(output, L"user=admin,pw=Secr3t");  // the caller gets the output as it is
    EXPECT_FALSE(log.contains("Secr3t"));
    EXPECT_TRUE(log.contains("user=admin"));
}

// A secret handed over on standard input stays out of the log even when the child echoes it.
TEST_F(RunExternalTest, SecretOnStandardInputStaysOutOfTheOutputLine) {
    std::wstring output;
    // The logged form equals the arguments here, so only the standard input can cause the masking.
    // It is decoded to wide text before the search, as the output is.
    EXPECT_EQ(run_external_executable(L"zavrel_test_child.exe", L"--out=pw: --echo-stdin", L"", L"--out=pw: --echo-stdin", &output,
                                      std::string("Pa55 w\xC3\xB6rd")),
              0);
    EXPECT_EQ(output, L"pw:Pa55 w\u00f6rd");
    EXPECT_FALSE(log.contains("Pa55")) << log.text();
    EXPECT_TRUE(log.contains("Produced output: pw:********"));
}

// A hidden argument that the cap of the output line cuts in two is hidden too, not shown in part.
TEST_F(RunExternalTest, SecretCutByTheCapStaysHidden) {
    std::wstring output;
    // The cap is 61440 characters: 61437 times "a" leave room for "Sec", and "r3t" falls outside.
    // The whole secret is then not found in the logged head, but its tail matches the first three
    // characters of the secret and is masked.
    EXPECT_EQ(run_external_executable(L"zavrel_test_child.exe", L"--times=61437 --out=a --times=1 --out=Secr3t", L"",
                                      L"--times=61437 --out=a --times=1 --out=********", &output),
              0);
    EXPECT_EQ(output, std::wstring(61437, L'a') + L"Secr3t");
    EXPECT_FALSE(log.contains("aSec"));
    EXPECT_TRUE(log.contains("aaa******** ... (3 more characters)"));
}

TEST_F(RunExternalTest, LongOutputIsCappedInTheLog) {
    std::wstring output;
    EXPECT_EQ(run_external_executable(L"zavrel_test_child.exe", L"--write-mb=1", L"", L"", &output), 0);
    EXPECT_EQ(output.size(), 1u << 20);
    EXPECT_TRUE(log.contains(" more characters)"));
    // The uncapped output alone, at 1 MiB, would break this bound.
    EXPECT_LT(log.text().size(), 200u * 1024);
}

TEST_F(RunExternalTest, ScopedVariableReachesOnlyThisThreadsChildren) {
    const fs::path seen = root.path() / "env.txt";
    // The entry must fill a whole line of the child's environment, so a longer value with the same
    // start does not count. The child gets the settings of the thread that calls this.
    auto childSees = [&](const std::string& entry) {
        EXPECT_EQ(run_external_executable(L"zavrel_test_child.exe", L"--env-to=" + seen.wstring(), L"", L"", nullptr), 0);
        return reportedEnvironment(seen).find("\n" + entry + "\n") != std::string::npos;
    };
    // Set in the process environment itself, so that the scope below has an existing value to join
    // and to give back.
    ASSERT_EQ(platform::setEnvironmentVariable(L"CP44_OLD", L"old"), 0);
    {
        ScopedEnvironmentVariable fresh("CP44_NEW", "n1", false);      // unset before: the value alone
        ScopedEnvironmentVariable joined("CP44_OLD", "front", false);  // in front, joined with ";"
        ScopedEnvironmentVariable replaced("CP44_REPL", "r", true);
        EXPECT_TRUE(childSees("CP44_NEW=n1"));
        EXPECT_TRUE(childSees("CP44_OLD=front;old"));
        EXPECT_TRUE(childSees("CP44_REPL=r"));
        EXPECT_EQ(std::getenv("CP44_NEW"), nullptr);  // the process keeps its own environment
        EXPECT_STREQ(std::getenv("CP44_OLD"), "old");

        // Another thread's children do not see this thread's settings.
        std::thread other([&] {
            // This thread starts with an empty list of settings, although the three scopes outside
            // are still open.
            ScopedEnvironmentVariable mine("CP44_NEW", "other", true);
            const fs::path otherSeen = root.path() / "other.txt";
            EXPECT_EQ(run_external_executable(L"zavrel_test_child.exe", L"--env-to=" + otherSeen.wstring(), L"", L"", nullptr), 0);
            EXPECT_NE(testsupport::readFile(otherSeen).find("\nCP44_NEW=other\n"), std::string::npos);
            EXPECT_EQ(testsupport::readFile(otherSeen).find("CP44_REPL"), std::string::npos);
            // Setting ids are counted per thread, so this one may equal an id of the outer thread;
            // the removal touches only the calling thread's list.
            mine.Restore();
        });
        other.join();
        // The oldest setting goes first, out of order: removal is by id, so the two newer ones
        // stay in force.
        fresh.Restore();
        EXPECT_FALSE(childSees("CP44_NEW=n1"));
        EXPECT_TRUE(childSees("CP44_OLD=front;old"));
    }
    // The scope's end dropped the joined setting, and the child gets the process's own value
    // again.
    EXPECT_TRUE(childSees("CP44_OLD=old"));  // an existing variable is never removed
    EXPECT_TRUE(log.contains("Updating the environment with: CP44_OLD=front;old"));
    EXPECT_TRUE(log.contains("Restored original environment to : CP44_OLD=old"));
    (void)platform::unsetEnvironmentVariable(L"CP44_OLD");
}

}  // namespace

// ChildOutputTest.cpp — children with captured output, their own environment block and working
// folder, waits with a time-out and kills; the environment's set and unset with their lock.
#include <platform/Environment.h>
#include <platform/HostPath.h>
#include <platform/Process.h>

#include "TempSystemRoot.h"
#include "TestPrograms.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Reads until nothing arrives and the child has ended. It reads before it checks for the end,
// because a child that fills the pipe cannot end until someone empties it.
std::string readAll(platform::ChildProcess& child, std::uint32_t& exitCode) {
    std::string output;
    char buffer[65536];
    for (;;) {
        // The time-out brings the loop back to the check for the child's end even when no output
        // comes.
        const std::size_t n = child.readOutput(buffer, sizeof buffer, 100);
        output.append(buffer, n);
        // Bytes may arrive between the empty read and the child's end, so the pipe is drained once
        // more after the end is seen. Returning straight away could lose the last output.
        if (n == 0 && child.valid() && child.waitFor(0, exitCode)) {
            while (const std::size_t rest = child.readOutput(buffer, sizeof buffer, 0)) output.append(buffer, rest);
            return output;
        }
    }
}

class ChildOutputTest : public ::testing::Test {
protected:
    // Uses `EXPECT_EQ` because gtest's `ASSERT_` macros cannot stand in a function that returns a
    // value. After a failed start the test goes on with the child as it is.
    platform::ChildProcess start(const std::wstring& arguments, platform::ChildStartOptions options = {}) {
        std::uint32_t error = 99;
        auto child = platform::ChildProcess::start(L"zavrel_test_child.exe " + arguments, options, error);
        EXPECT_EQ(error, 0u);
        return child;
    }
    testsupport::TempSystemRoot root;
};

TEST_F(ChildOutputTest, StdoutAndStderrArriveThroughOnePipeAsBytes) {
    platform::ChildStartOptions options;
    options.captureOutput = true;
    // A zero byte and a UTF-8 sequence pass unchanged; stdin is empty, so the echo ends at once.
    auto child = start(L"--out=a\\0b --echo-stdin --err=\\xC3\\xA9! --out=end --exit=3", options);
    std::uint32_t code = 0;
    // The length is given because of the zero byte: `a`, zero, `b`, two bytes of UTF-8, `!` and
    // `end` make 9. The order also shows that both streams share one pipe.
    EXPECT_EQ(readAll(child, code), std::string("a\0b\xC3\xA9!end", 9));
    EXPECT_EQ(code, 3u);
    // Once its end has been reported, the child object no longer counts as valid.
    EXPECT_FALSE(child.valid());
}

TEST_F(ChildOutputTest, HundredMegabytesArriveInFullWhileTheParentReads) {
    platform::ChildStartOptions options;
    options.captureOutput = true;
    auto child = start(L"--write-mb=100", options);
    std::uint32_t code = 99;
    const std::string output = readAll(child, code);
    EXPECT_EQ(code, 0u);
    // 100 MiB is 104857600 bytes. The child fills each 1 MiB block exactly: 10485 lines of 100
    // bytes, then 76 line feeds.
    EXPECT_EQ(output.size(), 100u << 20);
}

TEST_F(ChildOutputTest, OwnEnvironmentBlockAndWorkingFolder) {
    const fs::path envFile = root.path() / "env.txt";
    const fs::path report = root.path() / "report.txt";
    fs::create_directories(platform::toHostPath(L"C:\\Work"));
    // Set only in the parent: it would show up in the child if the given block were added to the
    // parent's environment instead of replacing it.
    ASSERT_EQ(::setenv("CP_PARENT_ONLY", "1", 1), 0);
    platform::ChildStartOptions options;
    // The block is the child's whole environment, so what it needs is listed here again. Without
    // `ZAVREL_TEST_CHILD_OUT` it would write no report.
    options.environment = std::vector<std::wstring>{L"ZAVREL_SYSTEM_ROOT=" + root.path().wstring(),
                                                    L"ZAVREL_TEST_CHILD_OUT=" + report.wstring(), L"ONLY_CHILD=é"};
    options.workingFolder = L"C:\\Work";
    auto child = start(L"--env-to=" + envFile.wstring(), options);
    // Both files are read only after the child has ended, when they are complete.
    EXPECT_EQ(child.wait(), 0u);
    ::unsetenv("CP_PARENT_ONLY");
    const std::string env = testsupport::readFile(envFile);
    EXPECT_NE(env.find("ONLY_CHILD=\xC3\xA9\n"), std::string::npos);
    EXPECT_EQ(env.find("CP_PARENT_ONLY"), std::string::npos);
    const auto lines = testprograms::reportLines(report);
    ASSERT_FALSE(lines.empty());
    // The child writes its folder as the last line of the report, and as a host path, so the
    // Windows path is translated for the comparison.
    EXPECT_EQ(lines.back(), "cwd:" + platform::toHostPath(L"C:\\Work").string());
}

TEST_F(ChildOutputTest, MissingWorkingFolderFailsTheStart) {
    platform::ChildStartOptions options;
    options.workingFolder = L"C:\\Missing";
    // Preset to success, so the error checked below must come from `start`.
    std::uint32_t error = 0;
    auto child = platform::ChildProcess::start(L"zavrel_test_child.exe", options, error);
    EXPECT_EQ(error, platform::kErrorDirectory);
    EXPECT_FALSE(child.valid());
}

TEST_F(ChildOutputTest, ExitCode259EndsTheWait) {
    auto child = start(L"--exit=259");  // the host keeps the low byte: 3, yet the wait must end
    std::uint32_t code = 0;
    EXPECT_TRUE(child.waitFor(10000, code));
    // 259 is 0x103, and its low byte is 3.
    EXPECT_EQ(code, 259u & 0xFF);
}

TEST_F(ChildOutputTest, WaitTimesOutAndKillEndsAChildThatIgnoresSigterm) {
    // Options act in order, so the signal is ignored before the long sleep begins.
    auto child = start(L"--ignore-sigterm --sleep=60000");
    std::uint32_t code = 0;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(child.waitFor(50, code));
    // A generous bound for slow machines, yet far below the child's sleep of 60 seconds: a wait
    // that ignored its time-out would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    child.kill();
    EXPECT_TRUE(child.waitFor(10000, code));
    // An end by signal is reported as 128 plus its number: SIGKILL is 9, so 137.
    EXPECT_EQ(code, 128u + SIGKILL);
}

TEST(EnvironmentSetUnset, MissingVariablesAnswer203AndTwoThreadsKeepTheTableWhole) {
    // Holds text beforehand to show that a failed read clears the value.
    std::wstring value = L"left";
    EXPECT_EQ(platform::readEnvironmentVariable(L"CP44_NOT_THERE", value), platform::kErrorEnvironmentVariableNotFound);
    EXPECT_TRUE(value.empty());
    EXPECT_EQ(platform::unsetEnvironmentVariable(L"CP44_NOT_THERE"), platform::kErrorEnvironmentVariableNotFound);
    // Each thread works on a name of its own, so it must read back exactly what it just set. What
    // they share is the process's environment table, which the C library does not protect against
    // changes from two threads.
    auto churn = [](const std::wstring& name) {
        for (int i = 0; i < 2000; ++i) {
            EXPECT_EQ(platform::setEnvironmentVariable(name, std::to_wstring(i)), 0);
            std::wstring read;
            EXPECT_EQ(platform::readEnvironmentVariable(name, read), 0u);
            EXPECT_EQ(read, std::to_wstring(i));
            EXPECT_EQ(platform::unsetEnvironmentVariable(name), 0u);
        }
    };
    std::thread a(churn, L"CP44_A");
    std::thread b(churn, L"CP44_B");
    a.join();
    b.join();
}

TEST(EnvironmentBlock, SetAndReadWithoutCase) {
    std::vector<std::wstring> block{L"Path=/bin", L"A=1"};
    EXPECT_EQ(platform::blockVariable(block, L"PATH"), L"/bin");
    // Replaces the value in place: the entry keeps its position and its old spelling `Path`. A
    // name not yet in the block goes to the end, even with an empty value.
    ASSERT_TRUE(platform::setBlockVariable(block, L"PATH", L"/x;/bin"));
    ASSERT_TRUE(platform::setBlockVariable(block, L"New", L""));
    EXPECT_EQ(block, (std::vector<std::wstring>{L"Path=/x;/bin", L"A=1", L"New="}));
    EXPECT_FALSE(platform::setBlockVariable(block, L"", L"v"));
    // An entry is stored as name, equals sign, value. `a=b` with value `v` would become `a=b=v`
    // and read back as `a`, so such a name is refused, as is an empty one.
    EXPECT_FALSE(platform::setBlockVariable(block, L"a=b", L"v"));
    EXPECT_FALSE(platform::blockVariable(block, L"Missing").has_value());
}

}  // namespace

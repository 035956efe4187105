// PipedProcessTest.cpp — children with piped standard streams (shell scripts in a temporary
// system root), and environment writes.
#include <platform/Environment.h>
#include <platform/PipedProcess.h>

#include "ScopedEnvironmentVariable.h"
#include "TempSystemRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace {

namespace fs = std::filesystem;

class PipedProcessTest : public ::testing::Test {
protected:
    // A shell script at C:\bin\<name> (started as "C:\bin\<name>.exe").
    void script(const std::string& name, const std::string& body) {
        const fs::path file = root.path() / "drives/c/bin" / name;
        testsupport::writeFile(file, "#!/bin/sh\n" + body);
        fs::permissions(file, fs::perms::owner_all);
    }
    testsupport::TempSystemRoot root;
};

TEST_F(PipedProcessTest, PassesArgumentsAndInputAndDrainsBothOutputs) {
    // Reads one line, echoes it and its arguments, then writes 2 MiB (far beyond a pipe's size)
    // to each stream before exiting with 3.
    script("echoer", "read line\necho \"in:$line\"\nfor a in \"$@\"; do echo \"arg:$a\"; done\n"
                     "head -c 2097152 /dev/zero >&2\nhead -c 2097152 /dev/zero\nexit 3\n");
    std::uint32_t error = 0;
    auto child = platform::PipedChildProcess::start(L"C:\\bin\\echoer.exe", {"one two", "", "\xc3\xa9"}, error);
    ASSERT_TRUE(child.valid()) << error;
    EXPECT_GT(child.processId(), 0);
    EXPECT_TRUE(child.writeInput("secret\n"));
    child.closeInput();
    EXPECT_EQ(child.wait(), 3u);
    EXPECT_FALSE(child.valid());
    const std::string output = child.output();
    EXPECT_EQ(output.size(), 64u * 1024u);  // the tail is kept
    EXPECT_EQ(output.find_first_not_of('\0'), std::string::npos);
}

TEST_F(PipedProcessTest, ShortOutputIsCompleteOnceTheChildEnded) {
    script("hello", "echo \"in:$(cat)\"\necho err >&2\n");
    std::uint32_t error = 0;
    auto child = platform::PipedChildProcess::start(L"C:\\bin\\hello.exe", {}, error);
    ASSERT_TRUE(child.valid());
    EXPECT_TRUE(child.writeInput("abc"));
    child.closeInput();
    EXPECT_EQ(child.wait(), 0u);
    EXPECT_EQ(child.output(), "in:abc\nerr\n");
}

TEST_F(PipedProcessTest, WaitsWithATimeOutAndKills) {
    script("sleeper", "exec sleep 60\n");
    std::uint32_t error = 0;
    auto child = platform::PipedChildProcess::start(L"C:\\bin\\sleeper.exe", {}, error);
    ASSERT_TRUE(child.valid());
    std::uint32_t exitCode = 0;
    EXPECT_FALSE(child.waitFor(50, exitCode));
    child.kill();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(child.waitFor(5000, exitCode));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(exitCode, 128u + 9u);
}

TEST_F(PipedProcessTest, WritingToAChildThatClosedItsInputFailsWithoutASignal) {
    script("deaf", "exec 0<&-\nexit 0\n");
    std::uint32_t error = 0;
    auto child = platform::PipedChildProcess::start(L"C:\\bin\\deaf.exe", {}, error);
    ASSERT_TRUE(child.valid());
    EXPECT_EQ(child.wait(), 0u);
    EXPECT_FALSE(child.writeInput(std::string(1 << 20, 'x')));
}

TEST_F(PipedProcessTest, MissingProgramsAndBareNamesAreNotStarted) {
    for (const std::wstring program : {L"C:\\bin\\missing.exe", L"sh", L"sh.exe"}) {
        std::uint32_t error = 0;
        auto child = platform::PipedChildProcess::start(program, {}, error);
        EXPECT_FALSE(child.valid());
        EXPECT_EQ(error, platform::kErrorFileNotFound);
    }
}

TEST(EnvironmentWrites, SetAndRemoveByWindowsName) {
    testsupport::ScopedEnvironmentVariable variable("ZAVREL_TEST_VAR", "old");
    EXPECT_EQ(platform::setEnvironmentVariable(L"zavrel_test_var", L"new \u00e9"), 0);
    EXPECT_STREQ(std::getenv("ZAVREL_TEST_VAR"), "new \xc3\xa9");  // the existing entry, as spelled
    EXPECT_EQ(std::getenv("zavrel_test_var"), nullptr);
    EXPECT_EQ(platform::removeEnvironmentVariable(L"Zavrel_Test_Var"), 0);
    EXPECT_EQ(std::getenv("ZAVREL_TEST_VAR"), nullptr);
    EXPECT_EQ(platform::setEnvironmentVariable(L"ZAVREL_TEST_VAR", L""), 0);
    EXPECT_STREQ(std::getenv("ZAVREL_TEST_VAR"), "");
    EXPECT_NE(platform::setEnvironmentVariable(L"", L"x"), 0);
    EXPECT_NE(platform::setEnvironmentVariable(L"A=B", L"x"), 0);
}

}  // namespace

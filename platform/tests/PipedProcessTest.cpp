// PipedProcessTest.cpp — children with piped standard streams (shell scripts in a temporary
// system root), environment writes, and what one process of the host hands to another: its
// environment and current folder as the host holds them.
#include <platform/CurrentFolder.h>
#include <platform/Environment.h>
#include <platform/PipedProcess.h>

#include "ScopedEnvironmentVariable.h"
#include "TempSystemRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <thread>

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

TEST_F(PipedProcessTest, TakenOutputIsExactlyWhatTheChildWroteSinceTheLastTake) {
    // For each line of input the child writes a line to each stream and then names the line on
    // a FIFO (the other channel by which a parent learns that the child has written); the
    // parent then takes the output while the drain thread keeps reading the pipe.
    script("answerer", "exec 3>\"$1\"\nwhile read line; do echo \"out:$line\"; echo \"err:$line\" >&2; echo \"$line\" >&3; done\n"
                       "echo last\n");
    const fs::path fifo = root.path() / "told";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::uint32_t error = 0;
    auto child = platform::PipedChildProcess::start(L"C:\\bin\\answerer.exe", {fifo.string()}, error);
    ASSERT_TRUE(child.valid()) << error;
    std::ifstream told(fifo);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const std::string line = std::to_string(round);
        ASSERT_TRUE(child.writeInput(line + "\n"));
        std::string echoed;
        ASSERT_TRUE(std::getline(told, echoed));
        ASSERT_EQ(echoed, line);
        ASSERT_EQ(child.takeOutput(), "out:" + line + "\nerr:" + line + "\n");
    }
    child.closeInput();
    EXPECT_EQ(child.wait(), 0u);
    EXPECT_EQ(child.takeOutput(), "last\n");
    EXPECT_EQ(child.takeOutput(), "");
    EXPECT_EQ(child.output(), "");
}

TEST_F(PipedProcessTest, TellsASignalFromAnExitCodeOfTheSameNumber) {
    struct Case {
        const char* name;
        const char* body;
        std::uint32_t exitCode;
        int signal;
    };
    const Case cases[] = {
        {"ended by SIGSEGV", "kill -SEGV $$\n", 128u + 11u, 11},
        {"exited with 139", "exit 139\n", 139u, 0},
        {"exited with 0", "exit 0\n", 0u, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script("ender", c.body);
        std::uint32_t error = 0;
        auto child = platform::PipedChildProcess::start(L"C:\\bin\\ender.exe", {}, error);
        ASSERT_TRUE(child.valid()) << error;
        EXPECT_EQ(child.terminationSignal(), 0);  // not ended yet, or not waited for
        EXPECT_EQ(child.wait(), c.exitCode);
        EXPECT_EQ(child.terminationSignal(), c.signal);
    }
}

TEST_F(PipedProcessTest, ProgramIdentityFollowsTheFileStartWouldRun) {
    script("tool", "exit 0\n");
    const std::string first = platform::PipedChildProcess::programIdentity(L"C:\\bin\\tool.exe");
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(platform::PipedChildProcess::programIdentity(L"C:\\bin\\tool"), first);
    EXPECT_EQ(platform::PipedChildProcess::programIdentity(L"C:\\bin\\tool.exe"), first);
    // Replaced by a new file of the same name: another program.
    fs::remove(root.path() / "drives/c/bin/tool");
    script("tool", "exit 1\n");
    EXPECT_NE(platform::PipedChildProcess::programIdentity(L"C:\\bin\\tool.exe"), first);
    EXPECT_EQ(platform::PipedChildProcess::programIdentity(L"C:\\bin\\missing.exe"), "");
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

TEST(HostProcessState, EnvironmentIsTakenOverExactly) {
    testsupport::ScopedEnvironmentVariable kept("ZAVREL_TEST_KEPT", "kept value");
    testsupport::ScopedEnvironmentVariable bytes("ZAVREL_TEST_BYTES", "\xff\xfe not UTF-8");
    testsupport::ScopedEnvironmentVariable later("ZAVREL_TEST_LATER", nullptr);
    const std::vector<std::string> entries = platform::hostEnvironmentEntries();
    const char* earlier = std::getenv("ZAVREL_TEST_KEPT");
    ASSERT_NE(earlier, nullptr);

    // Another process's changes: one variable gone, one changed, one new.
    ::unsetenv("ZAVREL_TEST_KEPT");
    ::setenv("ZAVREL_TEST_BYTES", "other", 1);
    ::setenv("ZAVREL_TEST_LATER", "new", 1);
    std::vector<std::string> withNoise = entries;
    withNoise.push_back("NO_EQUALS_SIGN");
    ASSERT_EQ(platform::replaceHostEnvironment(withNoise), 0);

    EXPECT_EQ(platform::hostEnvironmentEntries(), entries);
    EXPECT_STREQ(std::getenv("ZAVREL_TEST_KEPT"), "kept value");
    EXPECT_STREQ(std::getenv("ZAVREL_TEST_BYTES"), "\xff\xfe not UTF-8");
    EXPECT_EQ(std::getenv("ZAVREL_TEST_LATER"), nullptr);
    EXPECT_EQ(std::getenv("NO_EQUALS_SIGN"), nullptr);
    EXPECT_STREQ(earlier, "kept value");  // a text read before stays readable
    // The Windows view reads the replaced environment.
    EXPECT_EQ(platform::getEnvironmentVariable(L"zavrel_test_kept"), L"kept value");
}

TEST(HostProcessState, EnvironmentTakenOverAgainIsLeftAsItIs) {
    testsupport::ScopedEnvironmentVariable kept("ZAVREL_TEST_KEPT", "kept value");
    std::vector<std::string> entries = platform::hostEnvironmentEntries();
    ASSERT_EQ(platform::replaceHostEnvironment(entries), 0);
    const char* before = std::getenv("ZAVREL_TEST_KEPT");

    // The same entries again: nothing moves, a text read before is the very one read after.
    ASSERT_EQ(platform::replaceHostEnvironment(entries), 0);
    EXPECT_EQ(platform::hostEnvironmentEntries(), entries);
    EXPECT_EQ(std::getenv("ZAVREL_TEST_KEPT"), before);

    // A name given twice keeps its last value, whether or not the rest is what is there now.
    std::vector<std::string> twice = entries;
    twice.push_back("ZAVREL_TEST_KEPT=second value");
    ASSERT_EQ(platform::replaceHostEnvironment(twice), 0);
    EXPECT_STREQ(std::getenv("ZAVREL_TEST_KEPT"), "second value");
    EXPECT_EQ(platform::hostEnvironmentEntries().size(), entries.size());
    ASSERT_EQ(platform::replaceHostEnvironment(twice), 0);
    EXPECT_STREQ(std::getenv("ZAVREL_TEST_KEPT"), "second value");
}

TEST(HostProcessState, CurrentFolderIsTakenOverWhereverItIs) {
    testsupport::TempSystemRoot root;
    const std::string previous = platform::hostCurrentFolder();
    ASSERT_FALSE(previous.empty());
    // Outside the emulated machine too: a Windows form would not name these.
    const fs::path folders[] = {root.path() / "outside the drives", root.path() / "drives/c/w\xc3\xa9rk"};
    for (const fs::path& folder : folders) {
        SCOPED_TRACE(folder.string());
        fs::create_directories(folder);
        ASSERT_EQ(platform::setHostCurrentFolder(folder.string()), platform::kErrorSuccess);
        EXPECT_EQ(platform::hostCurrentFolder(), folder.string());
    }
    testsupport::writeFile(root.path() / "file", "x");
    struct Case {
        const char* name;
        std::string folder;
        std::uint32_t error;
    };
    const Case cases[] = {
        {"missing", (root.path() / "missing").string(), platform::kErrorFileNotFound},
        {"a file", (root.path() / "file").string(), platform::kErrorDirectory},
        {"empty", "", platform::kErrorInvalidParameter},
        {"holding a NUL", std::string("/tmp\0/x", 7), platform::kErrorInvalidParameter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::setHostCurrentFolder(c.folder), c.error);
        EXPECT_EQ(platform::hostCurrentFolder(), folders[1].string()) << "a refused change leaves the folder as it was";
    }
    // A folder removed while it is current has no name any more.
    fs::remove(folders[1]);
    EXPECT_EQ(platform::hostCurrentFolder(), "");
    ASSERT_EQ(platform::setHostCurrentFolder(previous), platform::kErrorSuccess);
}

}  // namespace

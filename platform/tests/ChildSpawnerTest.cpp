// ChildSpawnerTest.cpp — children forked by a real spawner process (the test child built as a
// spawner): what each child gets from its caller, how its end is reported, and what happens
// when the spawner is gone or never was one.
#include <platform/ChildSpawner.h>

#include "ScopedEnvironmentVariable.h"
#include "TempSystemRoot.h"
#include "TestPrograms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Signal 0 sends nothing and only checks that the process exists. A zombie still counts as
// existing, so ESRCH means it was reaped; another error, such as a missing permission, does not
// count as gone.
bool processGone(int pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Waits up to a few seconds for a process to be gone (reaped, not a zombie).
bool becomesGone(int pid) {
    // 500 rounds of 10 ms give about 5 seconds.
    for (int i = 0; i < 500 && !processGone(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return processGone(pid);
}

class ChildSpawnerTest : public ::testing::Test {
protected:
    // The links have no `.exe`, although the tests ask for `C:\bin\spawner.exe`: the path lookup
    // has to find them without it. Being links, they can also be pointed at another program.
    void SetUp() override {
        fs::create_directories(root.path() / "drives/c/bin");
        fs::create_symlink(testprograms::buildFolder() / "zavrel_spawner_child", root.path() / "drives/c/bin/spawner");
        fs::create_symlink(testprograms::childProgram(), root.path() / "drives/c/bin/plain");
    }

    // Returns null when the start fails, after recording the error, so each test asserts the
    // result before using it.
    std::unique_ptr<platform::ChildSpawner> startSpawner() {
        std::uint32_t error = 0;
        auto spawner = platform::ChildSpawner::start(L"C:\\bin\\spawner.exe", {"spawner:3"}, 10000, error);
        EXPECT_TRUE(spawner) << "error " << error;
        return spawner;
    }

    testsupport::TempSystemRoot root;
};

TEST_F(ChildSpawnerTest, ChildGetsTheCallersArgumentsEnvironmentFolderAndStreamsOfTheMoment) {
    auto spawner = startSpawner();
    ASSERT_TRUE(spawner);
    // Changed after the spawner started: the child must see the values of the request's time.
    const fs::path report = root.path() / "report.txt";
    const fs::path environment = root.path() / "env.txt";
    testsupport::ScopedEnvironmentVariable out("ZAVREL_TEST_CHILD_OUT", report.c_str());
    testsupport::ScopedEnvironmentVariable marker("ZAVREL_SPAWN_MARKER", "value with spaces \xc3\xa9");
    // The current folder belongs to the whole test process, so it is kept here and put back right
    // after the spawn.
    const fs::path previousFolder = fs::current_path();
    const fs::path folder = root.path() / "drives/c/work";
    fs::create_directories(folder);
    fs::current_path(folder);

    std::uint32_t error = 0;
    // Covers an argument with a blank, an empty one and a non-ASCII one. `--echo-stdin` stands
    // before `--err`, which fixes the order of the output checked below.
    auto child = spawner->spawn({"one two", "", "\xc3\xa9", "--echo-stdin", "--err=to error\\n",
                                 "--env-to=" + environment.string(), "--exit=7"},
                                5000, error);
    // Put back before the first assertion that can leave the test, so a failure does not strand
    // later tests in this folder.
    fs::current_path(previousFolder);
    ASSERT_TRUE(child.valid()) << error;
    EXPECT_NE(child.processId(), spawner->processId());
    EXPECT_TRUE(child.writeInput("secret line\n"));
    // The child echoes until end of file, so without this the wait below would not return.
    child.closeInput();
    EXPECT_EQ(child.wait(), 7u);
    // Standard error arrives in the same output. The child itself turns the `\n` of its argument
    // into a line feed, which is why the report below still shows it escaped.
    EXPECT_EQ(child.output(), "secret line\nto error\n");

    const auto lines = testprograms::reportLines(report);
    // The whole report is compared, so an extra argument or line fails as well. `argv0` is the
    // link's own path, not the program it points to.
    const std::vector<std::string> expected = {
        "argv0:" + (root.path() / "drives/c/bin/spawner").string(),
        "arg:one two", "arg:", "arg:\xc3\xa9", "arg:--echo-stdin", "arg:--err=to error\\n",
        "arg:--env-to=" + environment.string(), "arg:--exit=7",
        "sigint:default", "sigterm:default",
        "fds:0",  // nothing of the spawner or its other children leaked in
        "cwd:" + folder.string()};
    EXPECT_EQ(lines, expected);
    const auto entries = testprograms::reportLines(environment);
    EXPECT_NE(std::find(entries.begin(), entries.end(), "ZAVREL_SPAWN_MARKER=value with spaces \xc3\xa9"), entries.end());

}

TEST_F(ChildSpawnerTest, ProgramKeyChangesWithTheProgramFile) {
    const std::string key = platform::ChildSpawner::programKey(L"C:\\bin\\spawner.exe");
    EXPECT_FALSE(key.empty());
    // With or without `.exe`, the same file gives the same key.
    EXPECT_EQ(platform::ChildSpawner::programKey(L"C:\\bin\\spawner"), key);
    EXPECT_NE(platform::ChildSpawner::programKey(L"C:\\bin\\plain.exe"), key);
    // A program that does not exist has an empty key instead of an error.
    EXPECT_EQ(platform::ChildSpawner::programKey(L"C:\\bin\\missing.exe"), "");
    // The same name for another file (a replaced program).
    fs::remove(root.path() / "drives/c/bin/spawner");
    fs::create_symlink(testprograms::childProgram(), root.path() / "drives/c/bin/spawner");
    // The path is unchanged and only the link's target differs, so the key must depend on the file
    // behind the name.
    EXPECT_NE(platform::ChildSpawner::programKey(L"C:\\bin\\spawner.exe"), key);
}

TEST_F(ChildSpawnerTest, EachEndIsReportedAndNoChildIsLeftBehind) {
    auto spawner = startSpawner();
    ASSERT_TRUE(spawner);
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool killedByCaller;
        std::uint32_t exitCode;
    };
    // Ends by signal come back as 128 plus the number: 143 for signal 15 and 137 for signal 9.
    const Case cases[] = {
        {"success", {}, false, 0},
        {"exit code", {"--exit=3"}, false, 3},
        {"ended by a signal", {"--signal=15"}, false, 128 + 15},
        {"killed by the caller", {"--sleep=60000"}, true, 128 + 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t error = 0;
        auto child = spawner->spawn(c.arguments, 5000, error);
        ASSERT_TRUE(child.valid()) << error;
        // Taken now, because the child object is no longer valid once its end is reported.
        const int pid = child.processId();
        child.closeInput();
        std::uint32_t exitCode = 0;
        if (c.killedByCaller) {
            // The time-out shows that the child was still running, so the code seen afterwards
            // comes from the kill.
            EXPECT_FALSE(child.waitFor(100, exitCode));
            child.kill();
        }
        EXPECT_TRUE(child.waitFor(10000, exitCode));
        EXPECT_EQ(exitCode, c.exitCode);
        EXPECT_FALSE(child.valid());
        // Checked once, without polling: by the time the end is reported, the process must already
        // be reaped.
        EXPECT_TRUE(processGone(pid));  // reaped by the spawner before it reported
    }
    // A child dropped while it runs is killed, and still reaped.
    std::uint32_t error = 0;
    auto dropped = spawner->spawn({"--sleep=60000"}, 5000, error);
    ASSERT_TRUE(dropped.valid());
    const int droppedPid = dropped.processId();
    // Assigning an empty child drops the running one. Nothing here waits for its end, so the check
    // below polls.
    dropped = platform::PipedChildProcess();
    EXPECT_TRUE(becomesGone(droppedPid));

    const int spawnerPid = spawner->processId();
    spawner.reset();
    // Checked at once, so destroying the spawner must not return before its process is reaped.
    EXPECT_TRUE(processGone(spawnerPid));
}

TEST_F(ChildSpawnerTest, SpawnerThatIsGoneIsNeverAskedAgainAndItsChildrenStillEnd) {
    auto spawner = startSpawner();
    ASSERT_TRUE(spawner);
    std::uint32_t error = 0;
    // Sleeps long enough to be still running when the spawner is killed on the lines below.
    auto running = spawner->spawn({"--sleep=300"}, 5000, error);
    ASSERT_TRUE(running.valid());
    running.closeInput();
    // SIGKILL gives the spawner no chance to tidy up or to report its child's end.
    ASSERT_EQ(::kill(spawner->processId(), SIGKILL), 0);
    // The child outlives its spawner; its end is still seen, with its code unknown.
    EXPECT_EQ(running.wait(), 0xFFFFFFFFu);
    EXPECT_FALSE(spawner->alive());
    auto next = spawner->spawn({}, 5000, error);
    EXPECT_FALSE(next.valid());
    // A spawn through a dead spawner fails with an error and an invalid child, and does not start
    // a new spawner.
    EXPECT_EQ(error, platform::kErrorBrokenPipe);
}

TEST_F(ChildSpawnerTest, SpawnerEndsWithTheThreadThatStartedIt) {
    // Declared outside the thread, so the object outlives it: what ends the process is the end of
    // the thread, not the destructor.
    std::unique_ptr<platform::ChildSpawner> spawner;
    std::thread starter([&] { spawner = startSpawner(); });
    starter.join();
    ASSERT_TRUE(spawner);
    // The process may take a moment to end after the join, so this polls for up to about 5
    // seconds.
    for (int i = 0; i < 500 && spawner->alive(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(spawner->alive());
    EXPECT_EQ(spawner->processId(), 0);  // reaped
}

TEST_F(ChildSpawnerTest, ProgramThatIsNoSpawnerIsRefused) {
    struct Case {
        const char* name;
        std::wstring program;
        std::vector<std::string> arguments;
        std::uint32_t error;
    };
    // A program that ends at once gives the same time-out error as one that stays silent; only a
    // missing file is told apart.
    const Case cases[] = {
        {"ends at once", L"C:\\bin\\plain.exe", {"spawner:3"}, platform::kErrorTimeout},
        {"never answers", L"C:\\bin\\plain.exe", {"--sleep=60000"}, platform::kErrorTimeout},
        {"missing", L"C:\\bin\\missing.exe", {"spawner:3"}, platform::kErrorFileNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t error = 0;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(platform::ChildSpawner::start(c.program, c.arguments, 300, error));
        EXPECT_EQ(error, c.error);
        // The silent program sleeps for 60 seconds, so `start` has to give up after its 300 ms
        // without waiting for the program to end.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

}  // namespace

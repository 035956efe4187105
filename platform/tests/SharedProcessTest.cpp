// SharedProcessTest.cpp — children behind shared handles, processes by id and thread messages.
#include <platform/SharedProcess.h>
#include <platform/ThreadMessages.h>

#include "TempSystemRoot.h"
#include "TestPrograms.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace {

// Starts child processes behind shared handles and checks what their holders, the by-id functions
// and the thread message queues report. startChild puts the program name in front of the
// arguments, as the list passed to start includes it, and records a failure unless the error
// number comes back as 0. The child's switches decide how long it runs and how it exits, and
// callers check the handle for null before using it. The exit stays readable through the handle
// after the process has gone, while a lookup by id stops finding it as soon as it has ended.
std::shared_ptr<platform::SharedChildProcess> startChild(std::vector<std::wstring> args, bool capture = false) {
    std::uint32_t error = 99;
    args.insert(args.begin(), L"zavrel_test_child");
    auto child = platform::SharedChildProcess::start(L"zavrel_test_child", args, capture, error);
    EXPECT_EQ(error, 0u);
    return child;
}

}  // namespace

TEST(SharedProcessTest, EveryHolderSeesTheSameExitAndTheChildIsReapedOnce) {
    auto child = startChild({L"--sleep=200", L"--exit=7"});
    ASSERT_NE(child, nullptr);
    platform::ChildExit seen;
    // Relies on the child's 200 ms sleep: it must still be running when this line is reached.
    EXPECT_FALSE(child->hasEnded(seen));
    // Two threads wait at once while a third tests; all see exit 7.
    std::atomic<int> sevens{0};
    // Adds 1 when this thread sees exit code 7, so two correct waits give 2. The system hands out
    // a child's exit status once, so the second waiter has to get it from the shared object.
    std::thread a([&] { sevens += child->wait().code == 7; });
    std::thread b([&] { sevens += child->wait().code == 7; });
    a.join();
    b.join();
    EXPECT_EQ(sevens, 2);
    ASSERT_TRUE(child->hasEnded(seen));
    EXPECT_EQ(seen.code, 7u);
    EXPECT_FALSE(seen.bySignal);
    EXPECT_FALSE(child->terminate());  // ended: its id is never signalled again
}

TEST(SharedProcessTest, TerminatedChildEndsBySignal) {
    // Sleeps for a minute, so an early end can only come from terminate.
    auto child = startChild({L"--sleep=60000"});
    ASSERT_NE(child, nullptr);
    const int pid = child->processId();
    EXPECT_TRUE(platform::processExists(pid));
    EXPECT_TRUE(child->terminate());
    const platform::ChildExit exit = child->wait();
    EXPECT_TRUE(exit.bySignal);
    // A death by signal is reported as 128 plus the signal number: SIGKILL is 9, which gives 137.
    EXPECT_EQ(exit.code, 128u + 9u);
    EXPECT_FALSE(platform::processExists(pid));
    EXPECT_FALSE(platform::terminateProcess(pid));
}

TEST(SharedProcessTest, AnEndedChildNobodyReapedDoesNotExist) {
    auto child = startChild({});
    ASSERT_NE(child, nullptr);
    const int pid = child->processId();
    // Polls for up to 500 times 10 ms, about 5 seconds. It does not call wait, because that would
    // reap the child and the zombie case would go untested.
    for (int i = 0; i < 500 && platform::processExists(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(platform::processExists(pid));  // a zombie until reaped
    EXPECT_FALSE(platform::terminateProcess(pid));
    // The exit status can still be collected, so the checks by id did not reap the child
    // themselves.
    EXPECT_EQ(child->wait().code, 0u);
}

// The bytes reach the child's standard input whole (more than a pipe's buffer, a zero byte and
// line ends included) and nothing else of the parent's: no descriptor beyond 0, 1 and 2. A
// child that never reads ends as usual, and the start returns once it has.
TEST(SharedProcessTest, StandardInputFromBytesReachesTheChildWhole) {
    testsupport::TempSystemRoot root;
    const auto copied = root.path() / "stdin.bin";
    // The child finds the path of its report in the environment variable set next, which has to
    // happen before the start.
    const auto report = root.path() / "report.txt";
    ::setenv("ZAVREL_TEST_CHILD_OUT", report.c_str(), 1);
    std::string input;
    // Grows line by line until it holds at least 200 KiB. The zero byte is built with a count
    // because a "\0" literal would convert to an empty string.
    for (int i = 0; input.size() < 200 * 1024; ++i) input += "line " + std::to_string(i) + std::string(1, '\0') + "\r\n";
    std::uint32_t error = 99;
    auto child = platform::SharedChildProcess::startWithInput(
        L"zavrel_test_child", {L"zavrel_test_child", L"--stdin-to=" + copied.wstring(), L"--exit=5"}, input, error);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(error, 0u);
    // Waiting first makes sure the child has finished both files before they are read.
    EXPECT_EQ(child->wait().code, 5u);
    ::unsetenv("ZAVREL_TEST_CHILD_OUT");
    EXPECT_EQ(testsupport::readFile(copied), input);
    EXPECT_NE(testsupport::readFile(report).find("fds:0\n"), std::string::npos) << testsupport::readFile(report);

    // One MiB is more than a default pipe holds, and this child reads none of it. Exit code 3
    // shows that the unread input does not change its result.
    auto deaf = platform::SharedChildProcess::startWithInput(L"zavrel_test_child", {L"zavrel_test_child", L"--exit=3"},
                                                             std::string(1024 * 1024, 'x'), error);
    ASSERT_NE(deaf, nullptr);
    EXPECT_EQ(deaf->wait().code, 3u);
    EXPECT_EQ(platform::SharedChildProcess::startWithInput(L"C:\\none\\missing.exe", {}, "x", error), nullptr);
    EXPECT_EQ(error, platform::kErrorFileNotFound);
}

TEST(SharedProcessTest, StartFailuresAndIdsThatNameNoProcess) {
    std::uint32_t error = 0;
    EXPECT_EQ(platform::SharedChildProcess::start(L"C:\\none\\missing.exe", {}, false, error), nullptr);
    EXPECT_EQ(error, platform::kErrorFileNotFound);
    // A command line of blanks names no program, so there is nothing to start.
    EXPECT_EQ(platform::SharedChildProcess::startCommandLine(L"  ", false, error), nullptr);
    // To the system's kill call, 0 and negative numbers mean process groups, and -1 means every
    // process that may be signalled. They must be refused before they get that far.
    for (int pid : {0, -1, -2}) {
        SCOPED_TRACE(pid);
        EXPECT_FALSE(platform::processExists(pid));
        EXPECT_FALSE(platform::terminateProcess(pid));
    }
    std::uint64_t bytes = 0;
    ASSERT_TRUE(platform::privateMemoryBytes(bytes));
    EXPECT_GT(bytes, 0u);
}

TEST(ThreadMessagesTest, MessagesArriveInOrderAndTheQueueGoesWithItsThread) {
    std::atomic<std::uint32_t> id{0};
    std::vector<std::uint32_t> received;
    std::thread pump([&] {
        // The queue has to exist before the id is published, since the main thread posts as soon
        // as it sees an id other than 0.
        platform::ensureThreadMessageQueue();
        id = platform::currentThreadId();
        platform::ThreadMessage m;
        // The quit message makes getThreadMessage return 0, which ends the loop before that
        // message is stored. That is why only 1 and 2 are expected.
        while (platform::getThreadMessage(m) > 0)
            received.push_back(m.message);
    });
    while (id == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(platform::postThreadMessage(id, 1));
    EXPECT_TRUE(platform::postThreadMessage(id, 2, 5, -5));
    EXPECT_TRUE(platform::postThreadMessage(id, platform::kQuitMessage));
    pump.join();
    // Read without a lock, which is sound only because the pump thread has been joined.
    EXPECT_EQ(received, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_FALSE(platform::postThreadMessage(id, 3));
}

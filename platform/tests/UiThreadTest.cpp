// UiThreadTest.cpp — the user-interface thread: its ready event, FIFO order, the quit message
// and the posts it refuses.
#include <platform/UiThread.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <future>
#include <mutex>
#include <vector>

namespace {

struct Seen {
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
    std::uint32_t thread;
    bool operator==(const Seen&) const = default;
};

}  // namespace

TEST(UiThreadTest, HandlesMessagesInOrderOnItsOwnThreadUntilTheQuitMessage) {
    std::mutex mutex;
    std::vector<Seen> seen;
    // The first message waits until the test has posted them all, so the quit message that the
    // handler of 1028 posts lands behind 1027 whatever the scheduler does.
    std::promise<void> allPosted;
    std::shared_future<void> posted = allPosted.get_future().share();
    platform::UiThread thread([&](const platform::ThreadMessage& m) {
        if (m.message == 1025) posted.wait();
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back({m.message, m.wParam, m.lParam, platform::currentThreadId()});
        if (m.message == 1028) platform::UiThread::PostQuit();
    });
    EXPECT_FALSE(thread.Post(1025)) << "nothing is posted before Start";
    EXPECT_EQ(thread.threadId(), 0u);

    thread.Start();
    ASSERT_TRUE(thread.started());
    const std::uint32_t id = thread.threadId();
    EXPECT_NE(id, platform::currentThreadId());
    // Posted right after Start: the ready event guarantees the queue exists.
    EXPECT_TRUE(thread.Post(1025, 7, -7));
    EXPECT_TRUE(thread.Post(1026, 8, 8));
    EXPECT_TRUE(thread.Post(1028));
    // The handler's PostQuit queues the quit message behind this one, so it is still handled.
    EXPECT_TRUE(thread.Post(1027, 9, 9));
    allPosted.set_value();
    EXPECT_TRUE(thread.Join());
    EXPECT_FALSE(thread.started());

    const std::vector<Seen> expected{{1025, 7, -7, id}, {1026, 8, 8, id}, {1028, 0, 0, id}, {1027, 9, 9, id}};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(thread.Post(1025)) << "nothing is posted after the loop ended";
    EXPECT_FALSE(thread.Join());
}

TEST(UiThreadTest, StopEndsALoopAndANeverStartedThreadStopsAsNothing) {
    int handled = 0;
    platform::UiThread never([&](const platform::ThreadMessage&) { ++handled; });
    EXPECT_FALSE(never.Stop());

    platform::UiThread thread([&](const platform::ThreadMessage&) { ++handled; });
    thread.Start();
    thread.Start();  // a second Start keeps the running thread
    EXPECT_TRUE(thread.Post(1100));
    EXPECT_TRUE(thread.Stop());
    EXPECT_EQ(handled, 1);
    // The thread can be started again after a stop, with a queue of its own.
    thread.Start();
    EXPECT_TRUE(thread.Post(1101));
    // The destructor stops it.
}

// Each thread has its own id, the system's, also in a child made by fork after the parent
// asked for its own.
TEST(ThreadIdTest, EachThreadAndAForkedChildHaveTheSystemsId) {
    const std::uint32_t mine = platform::currentThreadId();
    EXPECT_EQ(mine, static_cast<std::uint32_t>(::syscall(SYS_gettid)));
    std::uint32_t other = 0;
    std::thread([&] { other = platform::currentThreadId(); }).join();
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, mine);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(platform::currentThreadId() == static_cast<std::uint32_t>(::getpid()) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child kept its parent's id";
    EXPECT_EQ(platform::currentThreadId(), mine);
}

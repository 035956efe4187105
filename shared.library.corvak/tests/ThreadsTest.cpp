// Stoppable threads, the counting semaphore and the COM message pump, on real threads.
#include "CorvakTestSupport.h"

#include <corvak/COMMessagePump.h>
#include <corvak/SSemaphore.h>
#include <corvak/TerminatingThread.h>

#include <platform/ThreadMessages.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace corvaktest;
using namespace std::chrono;
using Clock = steady_clock;

namespace {

long long msSince(Clock::time_point start) { return duration_cast<milliseconds>(Clock::now() - start).count(); }

// A thread whose body sleeps the given times in a row and records each result and duration.
class Sleeper : public TerminatingThread {
public:
    explicit Sleeper(std::vector<int> sleeps) : TerminatingThread("sleeper"), m_sleeps(std::move(sleeps)) {}
    // The stop and join belong here, not in a base destructor: after this body the vectors that
    // run() uses are destroyed, and a thread still in its loop would touch dead members.
    ~Sleeper() override { stopAndJoin(); }
    void run() override {
        // The loop below does not look at the stop state, so a thread stopped early still calls
        // each sleep and adds one result per entry of m_sleeps.
        ranBody = !isStopped();
        for (int ms : m_sleeps) {
            // Raised before the wait itself begins, which is why waitUntilSleeping() adds 20 ms
            // after seeing it.
            sleeping = true;
            const auto start = Clock::now();
            const bool stopped = sleep_with_stop_alarm(ms);
            results.push_back({stopped, msSince(start)});
            sleeping = false;
        }
    }
    struct Result {
        bool stopped;
        long long ms;
    };
    // No lock guards this vector: the thread fills it, and the tests read it only after join(),
    // which makes the writes visible.
    std::vector<Result> results;
    std::atomic<bool> sleeping{false};
    std::atomic<bool> ranBody{false};

private:
    std::vector<int> m_sleeps;
};

// Call this after start() and while a sleep is running or still to come; with no further sleep the
// flag stays false and the loop does not end.
void waitUntilSleeping(Sleeper& s) {
    while (!s.sleeping)
        std::this_thread::sleep_for(milliseconds(1));
    std::this_thread::sleep_for(milliseconds(20));  // inside the monitor's wait
}

class TerminatingThreadTest : public ::testing::Test {
protected:
    // Built before each test body and destroyed after it, so it outlives the handles and threads
    // local to the body.
    Etc1001206::JTCInitialize jtc;
};

} // namespace

TEST_F(TerminatingThreadTest, StopEndsALongSleepAtOnceWithTrue) {
    TerminatingThreadHandle handle(std::make_unique<Sleeper>(std::vector<int>{60000}).release());
    auto& sleeper = static_cast<Sleeper&>(*handle);
    handle->start();
    waitUntilSleeping(sleeper);
    handle->stop();
    handle->join();
    ASSERT_EQ(sleeper.results.size(), 1u);
    EXPECT_TRUE(sleeper.results[0].stopped);
    // Far below the 60000 ms asked for, so this holds only if stop() cut the sleep short, yet it
    // leaves room for a slow machine.
    EXPECT_LT(sleeper.results[0].ms, 5000);
    EXPECT_TRUE(handle->isStopped());
}

TEST_F(TerminatingThreadTest, AwakeEndsOneSleepWithFalseAndTheNextWaitsItsTime) {
    TerminatingThreadHandle handle(std::make_unique<Sleeper>(std::vector<int>{60000, 150}).release());
    auto& sleeper = static_cast<Sleeper&>(*handle);
    handle->start();
    waitUntilSleeping(sleeper);
    handle->awake();
    handle->join();
    ASSERT_EQ(sleeper.results.size(), 2u);
    EXPECT_FALSE(sleeper.results[0].stopped);
    EXPECT_LT(sleeper.results[0].ms, 5000);
    EXPECT_FALSE(sleeper.results[1].stopped);
    EXPECT_GE(sleeper.results[1].ms, 140);  // the wake flag was cleared
}

TEST_F(TerminatingThreadTest, WakesBeforeTheSleepCountOnceAndZeroReturnsAtOnce) {
    Sleeper sleeper({60000, 0, -5});
    // Both wakes come before start(). The first sleep must use up the pending wake to stay below
    // 5000 ms; the sleeps of 0 and -5 ms need no wake.
    sleeper.awake();
    sleeper.awake();
    sleeper.start();
    sleeper.join();
    ASSERT_EQ(sleeper.results.size(), 3u);
    for (const auto& r : sleeper.results) {
        EXPECT_FALSE(r.stopped);
        EXPECT_LT(r.ms, 5000);
    }
}

TEST_F(TerminatingThreadTest, StopBeforeStartMeansNoWork) {
    Sleeper sleeper({60000});
    sleeper.stop();
    // run() is still entered after an early stop: ranBody stays false, and the one sleep returns
    // true instead of waiting 60000 ms.
    sleeper.start();
    sleeper.join();
    EXPECT_FALSE(sleeper.ranBody);
    ASSERT_EQ(sleeper.results.size(), 1u);
    EXPECT_TRUE(sleeper.results[0].stopped);
}

TEST_F(TerminatingThreadTest, DroppingTheLastHandleStopsAndJoinsARunningThread) {
    const auto start = Clock::now();
    {
        // Two long sleeps, because the stop must last: if it ended only the first, the join would
        // wait for the second and break the 5000 ms bound.
        TerminatingThreadHandle handle(std::make_unique<Sleeper>(std::vector<int>{60000, 60000}).release());
        handle->start();
        waitUntilSleeping(static_cast<Sleeper&>(*handle));
        TerminatingThreadHandle copy = handle;
        EXPECT_EQ(copy, handle);
    }  // the thread read its members until here; it has ended before they went
    EXPECT_LT(msSince(start), 5000);
}

TEST(SemaphoreTest, WaitBlocksUntilAnotherThreadSignals) {
    SSemaphore semaphore;
    std::atomic<bool> passed{false};
    std::thread waiter([&] {
        semaphore.wait();
        passed = true;
    });
    // Gives the waiter time to reach wait(), so that a semaphore that does not block would show up
    // in the next check.
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_FALSE(passed);
    EXPECT_EQ(semaphore.signal(1), 0);
    waiter.join();
    EXPECT_TRUE(passed);
}

TEST(SemaphoreTest, TimedWaitsAndCounts) {
    SSemaphore semaphore(2);
    semaphore.wait(0);
    semaphore.wait(10);
    try {
        semaphore.wait(0);
        ADD_FAILURE() << "no timeout";
    } catch (const SSemaphoreWaitTimeout& e) {
        EXPECT_EQ(narrow(e.message()), "Semaphore wait was abandoned");
    }
    // signal() returns the count before the call: the two waits took it from 2 to 0, this adds 3,
    // and the next call returns 3.
    EXPECT_EQ(semaphore.signal(3), 0);
    EXPECT_EQ(semaphore.signal(1), 3);
}

TEST(SemaphoreTest, SignalAboveTheMaximumFailsAndKeepsTheCount) {
    SSemaphore semaphore(998);
    // 998 + 3 = 1001 is over the maximum of 1000; zero and negative amounts are refused with the
    // same error.
    for (long bad : {3L, 0L, -1L}) {
        SCOPED_TRACE(bad);
        try {
            semaphore.signal(bad);
            ADD_FAILURE() << "signalled";
        } catch (const SSemaphoreError& e) {
            EXPECT_EQ(narrow(e.message()), "Semaphore failed to signal");
        }
    }
    EXPECT_EQ(semaphore.signal(2), 998);  // unchanged by the failures; 1000 is allowed
}

TEST(SemaphoreTest, AnInitialCountAboveTheMaximumMakesNoSemaphore) {
    // The constructor does not throw; the failure shows at each later call, and even the untimed
    // wait() must throw instead of blocking.
    SSemaphore semaphore(1001);
    for (int op = 0; op < 3; ++op) {
        SCOPED_TRACE(op);
        try {
            if (op == 0)
                semaphore.wait();
            else if (op == 1)
                semaphore.wait(0);
            else
                semaphore.signal(1);
            ADD_FAILURE() << "no error";
        } catch (const SSemaphoreError& e) {
            EXPECT_EQ(narrow(e.message()), "Semaphore not initialized");
        }
    }
}

TEST(SemaphoreTest, ManyThreadsPassExactlyAsOftenAsSignalled) {
    SSemaphore semaphore;
    std::atomic<int> passed{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 8; ++i)
        waiters.emplace_back([&] {
            for (int n = 0; n < 50; ++n) {
                semaphore.wait();
                ++passed;
            }
        });
    // 8 threads times 50 waits need exactly 400 signals. The count cannot pass 400, well below the
    // maximum, so no signal is refused.
    for (int n = 0; n < 400; ++n)
        (void)semaphore.signal(1);
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(passed, 400);
    EXPECT_THROW(semaphore.wait(0), SSemaphoreWaitTimeout);
}

TEST(COMMessagePumpTest, InitThenAbortEndsTheThread) {
    HackedCOMMessagePump pump;
    ASSERT_TRUE(pump.init());
    EXPECT_TRUE(pump.isRunning());
    // Read before abort(), which sets the id back to 0.
    const uint32_t thread = pump.threadId();
    // Other messages are pumped and change nothing.
    EXPECT_TRUE(platform::postThreadMessage(thread, 1024));
    pump.abort();
    EXPECT_FALSE(pump.isRunning());
    EXPECT_EQ(pump.threadId(), 0u);
    EXPECT_FALSE(platform::postThreadMessage(thread, 1024));  // its queue went with it
    pump.abort();  // not running: returns at once
}

TEST(COMMessagePumpTest, Message1025FromAnyoneEndsThePump) {
    HackedCOMMessagePump pump;
    ASSERT_TRUE(pump.init());
    const uint32_t thread = pump.threadId();
    ASSERT_TRUE(platform::postThreadMessage(thread, HackedCOMMessagePump::kStopMessage));
    // Posting is also the probe: it succeeds while the thread has its queue. At most 500 tries of
    // 10 ms give the pump about 5 seconds to end.
    for (int i = 0; i < 500 && platform::postThreadMessage(thread, 1024); ++i)
        std::this_thread::sleep_for(milliseconds(10));
    EXPECT_FALSE(platform::postThreadMessage(thread, 1024));
    const auto start = Clock::now();
    pump.abort();  // the thread has ended: nothing to wait for
    EXPECT_LT(msSince(start), 5000);
}

// JtcTest.cpp — the thread library stand-in: threads, monitors, counted handles, adoption.
#include <platform/Jtc.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace {

using namespace Etc1001206;
using namespace std::chrono_literals;

// Runs a thread object through its life, then exercises a monitor and the adoption of a thread the
// library did not start. CountingThread reports through atomics owned by the test, because the
// object itself is deleted with its last handle and the test must still read the result
// afterwards.
class CountingThread : public JTCThread {
public:
    CountingThread(std::atomic<int>* runs, std::atomic<bool>* destroyed)
        : JTCThread(JTCInitialize::getTermGroup(), "counting"), m_runs(runs), m_destroyed(destroyed) {}
    ~CountingThread() override { *m_destroyed = true; }
    void run() override {
        seenSelf = (JTCThread::currentThread() == this);
        ++*m_runs;
    }
    bool seenSelf = false;

private:
    std::atomic<int>* m_runs;
    std::atomic<bool>* m_destroyed;
};

TEST(JtcTest, ThreadRunsOnceAndTheLastHandleDeletesIt) {
    JTCInitialize init;
    std::atomic<int> runs{0};
    std::atomic<bool> destroyed{false};
    {
        JTCHandleT<CountingThread> handle(new CountingThread(&runs, &destroyed));
        JTCHandleT<CountingThread> second(handle);
        EXPECT_EQ(handle->getThreadGroup(), JTCInitialize::getTermGroup());
        handle->start();
        EXPECT_THROW(handle->start(), JTCException);
        // Looping on isAlive keeps the checks below from running before the thread has ended, even
        // if a join returns early.
        while (handle->isAlive())
            handle->join();
        EXPECT_EQ(runs.load(), 1);
        EXPECT_TRUE(handle->seenSelf);
        EXPECT_EQ(handle->getName(), "counting");
        // Gives up one of two references: second becomes empty, but handle still keeps the object
        // alive until the scope closes.
        second._jtc_deref();
        EXPECT_FALSE(second);
        EXPECT_FALSE(destroyed.load());
    }
    EXPECT_TRUE(destroyed.load());
    EXPECT_EQ(JTCThread::currentThread(), nullptr);
}

TEST(JtcTest, MonitorWaitsForNotifyOrTimeOut) {
    JTCMonitor monitor;
    bool ready = false;
    std::thread notifier([&] {
        std::this_thread::sleep_for(10ms);
        monitor.lock();
        ready = true;
        monitor.notify();
        monitor.unlock();
    });
    monitor.lock();
    // The flag is read and written only under the monitor, so a notify sent before this thread
    // waits is not lost: the loop then never waits.
    while (!ready)
        monitor.wait();
    monitor.unlock();
    notifier.join();
    EXPECT_TRUE(ready);

    monitor.lock();
    const auto start = std::chrono::steady_clock::now();
    // Nobody notifies here, so only the time-out can end the wait; the check allows 5 ms less than
    // the 20 asked.
    monitor.wait(20);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 15ms);
    monitor.unlock();
    // Waiting without holding the monitor is refused with an exception.
    EXPECT_THROW(monitor.wait(1), JTCIllegalMonitorStateException);
}

TEST(JtcTest, AdoptedThreadHasAThreadObject) {
    EXPECT_EQ(JTCThread::currentThread(), nullptr);
    {
        // The thread object lasts as long as this adoption; after the scope there is none again.
        JTCAdoptCurrentThread adopt;
        EXPECT_NE(JTCThread::currentThread(), nullptr);
    }
    EXPECT_EQ(JTCThread::currentThread(), nullptr);
    const JTCInterruptedException interrupted("woken");
    EXPECT_STREQ(interrupted.getType(), "JTCInterruptedException");
    EXPECT_STREQ(interrupted.getMessage(), "woken");
    EXPECT_FALSE(JTCInitialize::isInitialized());
}

} // namespace

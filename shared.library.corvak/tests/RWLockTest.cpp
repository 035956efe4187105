// RWLockTest.cpp — the reader/writer lock's arrival order, sharing and exclusion with real
// threads, its lockers, the spin lock and the thread-library guard.
#include <corvak/RWLock.h>

#include <platform/Jtc.h>

#include "CorvakTestSupport.h"
#include "RWLockQueue.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace CORVAK_NAMESPACE {

// Reads the lock's queue and pool under its spin lock.
class CRWLockInspector {
public:
    // Keeps only a reference, so an inspector must not outlive the lock it looks at.
    explicit CRWLockInspector(CRWLock& lock) : m_lock(lock) {}
    // Sums the thread counts of the queued groups, holders included: one held lock with no waiter
    // gives 1, a writer with eight threads behind it gives 9.
    int queuedThreads() {
        SpinLockGuard guard(m_lock.m_spinLock);
        int total = 0;
        for (const auto& group : m_lock.m_queue->waitingThreads)
            total += group.m_nThreads;
        return total;
    }
    // The group that holds the lock stays in the queue until its last release, so an idle lock has
    // 0 groups and a held one at least 1.
    std::size_t groups() {
        SpinLockGuard guard(m_lock.m_spinLock);
        return m_lock.m_queue->waitingThreads.size();
    }
    std::size_t pooledEvents() {
        SpinLockGuard guard(m_lock.m_spinLock);
        return m_lock.m_queue->eventPoolCount;
    }

private:
    CRWLock& m_lock;
};

} // namespace CORVAK_NAMESPACE

namespace {

using namespace corvaktest;
using namespace std::chrono_literals;

// Polls instead of sleeping a fixed time, and gives up after 10 seconds so that a broken lock
// fails the test rather than hanging the wait. The fatal assertion leaves only this helper; the
// calling test goes on after it.
void waitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100us);
    ASSERT_TRUE(condition()) << "the threads did not reach the expected state";
}

TEST(RWLockTest, IdleLockGrantsAReaderAndPoolsItsEvent) {
    CRWLock lock;
    CRWLockInspector inspect(lock);
    lock.AquireReadLock();
    EXPECT_EQ(inspect.groups(), 1u);
    lock.ReleaseReadLock();
    EXPECT_EQ(inspect.groups(), 0u);
    // The group is gone but its event was kept, which is what the next acquire takes from the
    // pool.
    EXPECT_EQ(inspect.pooledEvents(), 1u);
    lock.AquireWriteLock();  // the pooled event is used again
    EXPECT_EQ(inspect.pooledEvents(), 0u);
    lock.ReleaseWriteLock();
    EXPECT_EQ(inspect.pooledEvents(), 1u);
}

// Eight threads arrive one after another behind a writer; each group must be served in arrival
// order, consecutive readers together.
TEST(RWLockTest, EightThreadsAreServedInArrivalOrder) {
    const bool isWriter[8] = {false, true, false, false, true, true, false, false};
    // Expected group of each thread. Consecutive readers share a number, as 2 and 3 do in group 2,
    // while the neighbouring writers 4 and 5 get groups 3 and 4.
    const int groupOf[8] = {0, 1, 2, 2, 3, 4, 5, 5};
    CRWLock lock;
    CRWLockInspector inspect(lock);
    std::mutex logLock;
    std::vector<int> served;
    std::atomic<int> readersInside{0};
    std::atomic<int> maxReadersTogether{0};
    std::atomic<bool> writerOverlap{false};

    // Held by the test thread until all eight are queued; without it the first arrivals would be
    // served before the later ones exist.
    lock.AquireWriteLock();
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // The index is captured by value because the loop changes it while the thread runs; the
        // other variables are shared and outlive the joins.
        threads.emplace_back([&, i] {
            if (isWriter[i]) {
                CWriteLocker locker(&lock);
                if (readersInside.load() != 0)
                    writerOverlap = true;
                {
                    // Two readers of one group may be inside together, so the log needs its own
                    // mutex.
                    std::lock_guard<std::mutex> guard(logLock);
                    served.push_back(i);
                }
                std::this_thread::sleep_for(2ms);
            } else {
                CReadLocker locker(&lock);
                const int inside = ++readersInside;
                int seen = maxReadersTogether.load();
                // Raises the maximum without a lock. A failed exchange reloads the current value
                // into seen, and the loop ends once another thread has recorded a count at least
                // as large.
                while (inside > seen && !maxReadersTogether.compare_exchange_weak(seen, inside)) {
                }
                {
                    std::lock_guard<std::mutex> guard(logLock);
                    served.push_back(i);
                }
                // Keeps the first reader of a pair inside long enough for the second to enter, so
                // that the maximum can reach 2.
                std::this_thread::sleep_for(20ms);
                --readersInside;
            }
        });
        // Counts the holder plus threads 0 to i, so i = 0 waits for 2 and i = 7 for 9. Waiting
        // before the next thread starts is what fixes the arrival order.
        waitUntil([&] { return inspect.queuedThreads() == i + 2; });  // queued behind the holder
    }
    EXPECT_EQ(inspect.groups(), 7u);  // the holder and six groups
    lock.ReleaseWriteLock();
    for (auto& t : threads)
        t.join();

    ASSERT_EQ(served.size(), 8u);
    // Compares group numbers, not thread numbers, since the two readers of one group may log
    // themselves in either order.
    for (std::size_t k = 1; k < served.size(); ++k)
        EXPECT_LE(groupOf[served[k - 1]], groupOf[served[k]]) << "thread " << served[k] << " overtook";
    EXPECT_FALSE(writerOverlap.load());
    EXPECT_EQ(maxReadersTogether.load(), 2);  // the two-reader groups ran together
    EXPECT_EQ(inspect.groups(), 0u);
}

TEST(RWLockTest, ReaderJoinsARunningGroupButNeverOvertakesAWriter) {
    CRWLock lock;
    CRWLockInspector inspect(lock);
    lock.AquireReadLock();  // reader A
    // Both read locks are taken by the test thread and counted in one group, so two releases are
    // needed before a writer can enter.
    lock.AquireReadLock();  // reader C joins at once: no writer queued
    EXPECT_EQ(inspect.groups(), 1u);

    std::atomic<bool> writerDone{false};
    std::atomic<bool> lateReaderIn{false};
    std::thread writer([&] {
        lock.AquireWriteLock();
        // Gives a reader that wrongly got in beside the writer time to read the flag while it is
        // still false.
        std::this_thread::sleep_for(5ms);
        writerDone = true;
        lock.ReleaseWriteLock();
    });
    // The writer must be queued before the late reader starts; otherwise that reader could join
    // the running group and finish first.
    waitUntil([&] { return inspect.groups() == 2u; });
    std::thread lateReader([&] {
        lock.AquireReadLock();  // reader B forms a group behind the writer
        // Copied while the read lock is held. The writer sets its flag before releasing, so true
        // here means the writer went first.
        lateReaderIn = writerDone.load();
        lock.ReleaseReadLock();
    });
    waitUntil([&] { return inspect.groups() == 3u; });
    // The first release leaves the group with one reader; the second empties it and lets the
    // writer through.
    lock.ReleaseReadLock();
    lock.ReleaseReadLock();
    writer.join();
    lateReader.join();
    EXPECT_TRUE(lateReaderIn.load());
}

TEST(RWLockTest, WritersExcludeEveryoneUnderContention) {
    CRWLock lock;
    long protectedValue = 0;  // written only under the write lock; TSan sees any race
    std::atomic<long> readsChecked{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                // One in three consecutive rounds writes, shifted by the thread number so that
                // readers and writers mix. Over 300 rounds each thread writes 100 times: 800
                // writes and 1600 reads in all.
                if ((i + t) % 3 == 0) {
                    CWriteLocker locker(&lock);
                    // Read and write are separate steps, so two writers inside together could lose
                    // an increment and the final total would fall short.
                    const long before = protectedValue;
                    protectedValue = before + 1;
                } else {
                    CReadLocker locker(&lock);
                    if (protectedValue >= 0)
                        ++readsChecked;
                }
            }
        });
    for (auto& t : threads)
        t.join();
    long writes = 0;
    for (int t = 0; t < 8; ++t)
        for (int i = 0; i < 300; ++i)
            writes += (i + t) % 3 == 0;
    EXPECT_EQ(protectedValue, writes);
    EXPECT_EQ(readsChecked.load(), 8 * 300 - writes);
}

TEST(RWLockTest, LockersOnNullAndMisusedSmartLockers) {
    { CNullableReadLocker nothing(nullptr); }
    { CNullableWriteLocker nothing(nullptr); }
    CRWLock lock;
    CRWLockInspector inspect(lock);
    AssertCapture capture;
    {
        CSmartWriteLocker smart(lock);
        EXPECT_NO_THROW(smart.VerifyLocked());
        EXPECT_THROW(smart.VerifyUnlocked(), CSmartWriteLocker::Exception);
        smart.Lock();  // already locked: a report, no change
        EXPECT_TRUE(capture.reported("!m_bIsLocked"));
        EXPECT_EQ(inspect.queuedThreads(), 1);
        smart.Unlock();
        smart.Unlock();
        EXPECT_TRUE(capture.reported("m_bIsLocked"));
        EXPECT_THROW(smart.VerifyLocked(), CSmartWriteLocker::Exception);
        // Locked again on purpose: the check after the block then shows that the destructor
        // releases it.
        smart.Lock();
    }
    EXPECT_EQ(inspect.groups(), 0u);
    {
        // Two reader lockers of different kinds on one thread share a group, hence two threads
        // counted.
        CSmartReadLocker reader(lock);
        CNullableReadLocker second(&lock);
        EXPECT_EQ(inspect.queuedThreads(), 2);
    }
    EXPECT_EQ(inspect.groups(), 0u);
    { CReadLocker refused(nullptr); }
    EXPECT_TRUE(capture.reported("m_pRWLock != NULL"));
}

TEST(RWLockTest, ReleasingWhatIsNotHeldIsReported) {
    CRWLock lock;
    AssertCapture capture;
    lock.AquireReadLock();
    lock.ReleaseWriteLock();  // a caller error: reported, and the reader's group is let go
    EXPECT_TRUE(capture.reported("wi.m_waiterType == wt"));
    lock.ReleaseReadLock();   // nothing held any more
    EXPECT_TRUE(capture.reported("!m_waitingThreads.empty()"));
}

TEST(RWLockTest, DestroyingAHeldLockIsReported) {
    // Declared outside the block so that it is still capturing when the lock's destructor runs.
    AssertCapture capture;
    {
        CRWLock lock;
        lock.AquireReadLock();
    }
    EXPECT_TRUE(capture.reported("m_waitingThreads.empty()"));
}

TEST(RWLockTest, SpinLockSerialisesEightThreads) {
    SpinLock spin;
    // Deliberately not atomic: only the spin lock keeps the 40000 increments from being lost.
    long plain = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                SpinLockGuard guard(spin);
                ++plain;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(plain, 8 * 5000);
}

TEST(RWLockTest, SyncGuardHoldsEachKindOfLock) {
    Etc1001206::JTCMutex mutex;
    {
        SyncGuard guard(mutex);
        // Starts as true, so false can only come from a trylock that ran and was refused.
        bool entered = true;
        std::thread other([&] { entered = mutex.trylock(); });
        other.join();
        EXPECT_FALSE(entered);
    }
    EXPECT_TRUE(mutex.trylock());
    mutex.unlock();

    Etc1001206::JTCRecursiveMutex recursive;
    {
        SyncGuard guard(recursive);
        SyncGuard again(recursive);
    }
    bool free = false;
    // Another thread has to try, because a recursive mutex would let its own holder in again even
    // if a guard had failed to unlock.
    std::thread other([&] {
        free = recursive.trylock();
        if (free)
            recursive.unlock();
    });
    other.join();
    EXPECT_TRUE(free);

    Etc1001206::JTCMonitor monitor;
    {
        SyncGuard guard(monitor);
        // Nobody notifies, so the wait ends by its timeout.
        EXPECT_NO_THROW(monitor.wait(1));  // waiting needs the monitor held
    }
    EXPECT_THROW(monitor.notify(), Etc1001206::JTCIllegalMonitorStateException);
}

} // namespace

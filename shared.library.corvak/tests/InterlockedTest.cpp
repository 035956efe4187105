// InterlockedTest.cpp — atomic counters and the critical-section wrapper, with real threads.
#include <corvak/CS_Wrapper.h>
#include <corvak/SInterlocked.h>

#include "CorvakTestSupport.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace CORVAK_NAMESPACE;

// Checks what the atomic counter operations return and leave behind, then repeats them under
// contention from real threads. LockWord wraps the one-word lock of SInterlockedBase around its
// own integer so that a test can call it. The critical section is tried from its owner and from
// other threads, because ownership decides whether entry succeeds.
struct LockWord : SInterlockedBase {
    int32_t word = 0;
    int32_t acquire() { return asmAcquireLock(&word); }
    void unlock() { asmUnlock(&word); }
};

TEST(InterlockedTest, CountsFollowTheReleaseConvention) {
    SInterlockedInt32s counter(1);
    EXPECT_EQ(counter.exchangeDec(), 1);  // the thread that sees 1 frees the object
    EXPECT_EQ(counter.read(), 0);
    // The count is not held at zero: this call returns the old 0 and leaves -1.
    EXPECT_EQ(counter.exchangeDec(), 0);
    EXPECT_EQ(counter.read(), -1);

    SInterlockedInt32s five(5);
    EXPECT_EQ(++five, 6);
    SInterlockedInt32s alsoFive(5);
    // The postfix form returns the old 5 and the prefix form above the new 6, yet both counters
    // end at 6.
    EXPECT_EQ(alsoFive++, 5);
    EXPECT_EQ(five, alsoFive);
    EXPECT_EQ(five.exchange(9), 6);
    // Returns the 9 from before the addition and leaves 5, which the next call returns in turn.
    EXPECT_EQ(five.exchangeAdd(-4), 9);
    EXPECT_EQ(SNonInterlockedSet(&five, 1), 5);
    EXPECT_EQ(SNonInterlockedRead(&five), 1);
}

TEST(InterlockedTest, OneWordLockIsTakenOnce) {
    LockWord lock;
    EXPECT_EQ(lock.acquire(), 0);
    // A taken lock answers 1 at once, even to the thread that holds it, so it is not recursive.
    EXPECT_EQ(lock.acquire(), 1);
    lock.unlock();
    EXPECT_EQ(lock.acquire(), 0);
}

TEST(InterlockedTest, EightThreadsLoseNoIncrement) {
    SInterlockedInt32s counter(0);
    constexpr int kThreads = 8;
    constexpr int kPerThread = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i) {
                // Each round adds 1 + 2 - 1 = 2, so the total is 8 * 20000 * 2 = 320000.
                counter.exchangeInc();
                counter.exchangeAdd(2);
                counter.exchangeDec();
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter.read(), kThreads * kPerThread * 2);
}

TEST(InterlockedTest, CriticalSectionIsRecursiveForItsOwnerOnly) {
    CS_Wrapper section;
    section.Lock();
    EXPECT_TRUE(section.TryLock());  // the owner enters again
    bool otherEntered = true;
    std::thread other([&] { otherEntered = section.TryLock(); });
    other.join();
    EXPECT_FALSE(otherEntered);
    // One Unlock for Lock and one for the successful TryLock; after the first alone, the thread
    // below would still be refused.
    section.Unlock();
    section.Unlock();
    std::thread later([&] {
        otherEntered = section.TryLock();
        if (otherEntered)
            section.Unlock();
    });
    later.join();
    EXPECT_TRUE(otherEntered);
}

TEST(InterlockedTest, CriticalSectionGuardSerialisesWriters) {
    CS_Wrapper section;
    long plain = 0;  // guarded only by the section: a lost update would show here or under TSan
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                CriticalSectionGuard guard(section);
                ++plain;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(plain, 8 * 5000);
}

} // namespace

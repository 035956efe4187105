// RWLockQueue.h — the reader/writer lock's queue of waiter groups and its pool of events.
// Internal to the library; every member is touched only under the lock's spin lock.
#pragma once

#include <corvak/RWLock.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <vector>
#include <memory>
#include <mutex>
#include <thread>

namespace CORVAK_NAMESPACE {

namespace rwlock {

// A manual-reset event: stays signalled until reset, releasing every waiter. A waiter first
// watches the flag for a short while (the lock's owners hold it for a few instructions, and a
// sleep and wake-up cost far more), then sleeps on the condition. The setter takes the mutex
// only when a waiter may be asleep: the sleeper counts itself before it reads the flag and the
// setter writes the flag before it reads the count, so one of them always sees the other.
struct Event {
    std::atomic<bool> signalled{false};
    std::atomic<int> sleepers{0};
    std::mutex mutex;
    std::condition_variable condition;

    void set() {
        signalled.store(true);
        if (sleepers.load() == 0)
            return;
        { std::lock_guard<std::mutex> guard(mutex); }
        condition.notify_all();
    }
    // Only while no thread waits on the event (it is idle in the pool).
    void reset() { signalled.store(false); }
    void wait() {
        for (int round = 0; round < kSpinRounds; ++round) {
            if (signalled.load(std::memory_order_acquire))
                return;
            if (round >= kSpinRounds / 2)
                std::this_thread::yield();
        }
        sleepers.fetch_add(1);
        {
            std::unique_lock<std::mutex> held(mutex);
            condition.wait(held, [this] { return signalled.load(); });
        }
        sleepers.fetch_sub(1);
    }

    static constexpr int kSpinRounds = 64;
};

struct WaiterInfo {
    CRWLock::_WaiterType m_waiterType;
    std::unique_ptr<Event> m_hEvent; // the event its members wait on, owned while queued
    int32_t m_nThreads;              // members of the group; always 1 for a writer
};

} // namespace rwlock

struct CRWLock::Queue {
    std::vector<std::unique_ptr<rwlock::Event>> eventPool; // idle events, reset
    std::size_t eventPoolCount = 0;
    std::deque<rwlock::WaiterInfo> waitingThreads;         // oldest group first

    // The event the caller is to wait on, its group joined or queued.
    rwlock::Event* joinOrQueue(_WaiterType type);
};

} // namespace CORVAK_NAMESPACE

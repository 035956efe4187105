// RWLockQueue.h — the reader/writer lock's queue of waiter groups and its pool of events.
// Internal to the library; every member is touched only under the lock's spin lock.
#pragma once

#include <corvak/RWLock.h>

#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>

namespace CORVAK_NAMESPACE {

namespace rwlock {

// A manual-reset event: stays signalled until reset, releasing every waiter.
struct Event {
    std::mutex mutex;
    std::condition_variable condition;
    bool signalled = false;

    void set() {
        {
            std::lock_guard<std::mutex> guard(mutex);
            signalled = true;
        }
        condition.notify_all();
    }
    void reset() {
        std::lock_guard<std::mutex> guard(mutex);
        signalled = false;
    }
    void wait() {
        std::unique_lock<std::mutex> held(mutex);
        condition.wait(held, [this] { return signalled; });
    }
};

struct WaiterInfo {
    CRWLock::_WaiterType m_waiterType;
    Event* m_hEvent;    // owned by Queue::eventsInUse while the group is queued
    int32_t m_nThreads; // members of the group; always 1 for a writer
};

} // namespace rwlock

struct CRWLock::Queue {
    std::list<std::unique_ptr<rwlock::Event>> eventPool;   // idle events, reset
    std::list<std::unique_ptr<rwlock::Event>> eventsInUse; // events of queued groups
    std::size_t eventPoolCount = 0;
    std::deque<rwlock::WaiterInfo> waitingThreads;         // oldest group first

    // The event the caller is to wait on, its group joined or queued.
    rwlock::Event* joinOrQueue(_WaiterType type);
};

} // namespace CORVAK_NAMESPACE

// RWLock.cpp — the spin lock, the first-come-first-served reader/writer lock, its lockers and
// the scoped guards.
//
// CRWLock keeps a queue of waiter groups, oldest first; each group waits on one manual-reset
// event. Invariants, all under the spin lock:
//  1. The front group owns the lock and its event is signalled; every other event is reset.
//  2. A writer group has exactly one member; a reader joins the youngest group only when that
//     group is readers (so no reader overtakes a queued writer).
//  3. An event is either in the idle pool (reset) or owned by exactly one queued group.
// Waiting happens on the group's event with no lock held; a group leaves the queue when its
// last member releases, which is after every member's wait has returned.
#include <corvak/RWLock.h>

#include "LibAssert.h"
#include "RWLockQueue.h"

#include <platform/Jtc.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <vector>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace CORVAK_NAMESPACE {

// --- SpinLock -----------------------------------------------------------------------------

SpinLock::SpinLock() noexcept
    : m_initialized(true), m_lockWord(0), m_spinCount(std::thread::hardware_concurrency() > 1 ? 1 : 0) {}

void SpinLock::Lock() noexcept {
    std::atomic_ref<int32_t> word(m_lockWord);
    for (;;) {
        if (word.exchange(1, std::memory_order_acquire) == 0)
            return;
        for (uint32_t counter = 0;; ++counter) {
#if defined(__x86_64__) || defined(__i386__)
            _mm_pause();
#endif
            if (word.load(std::memory_order_relaxed) == 0)
                break;
            if (counter >= m_spinCount) {
                std::this_thread::yield();
                break;
            }
        }
    }
}

void SpinLock::Unlock() noexcept {
    std::atomic_ref<int32_t>(m_lockWord).store(0, std::memory_order_release);
}

// --- CRWLock ------------------------------------------------------------------------------

CRWLock::Exception::Exception(uint32_t errorNumber) noexcept : m_errorNumber(errorNumber) {
    if (ShouldAssert()) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%u", errorNumber);
        const std::string message = "CRWLock::Exception: Error Number " + std::string(digits);
        SAssert(__FILE__, __LINE__, "0", message.c_str());
    }
}

CRWLock::CRWLock() : m_queue(std::make_unique<Queue>()) {}

CRWLock::~CRWLock() {
    if (!m_queue->waitingThreads.empty())
        CORVAK_REPORT("m_waitingThreads.empty()");
    // Pooled and in-use events are closed with their lists.
}

rwlock::Event* CRWLock::Queue::joinOrQueue(_WaiterType type) {
    if (type == Readers && !waitingThreads.empty() && waitingThreads.back().m_waiterType == Readers) {
        rwlock::WaiterInfo& youngest = waitingThreads.back();
        ++youngest.m_nThreads;
        return youngest.m_hEvent.get();
    }
    std::unique_ptr<rwlock::Event> event;
    if (!eventPool.empty()) {
        event = std::move(eventPool.back());
        eventPool.pop_back();
        --eventPoolCount;
        event->reset();
    } else {
        try {
            event = std::make_unique<rwlock::Event>();
        } catch (const std::bad_alloc&) {
            CORVAK_REPORT_MSG("hEvent", "RWLOCK: Could not create event");
            throw;
        }
    }
    rwlock::Event* raw = event.get();
    if (waitingThreads.empty())
        raw->set();  // the new group owns the lock at once
    waitingThreads.push_back(rwlock::WaiterInfo{type, std::move(event), 1});
    return raw;
}

void CRWLock::acquire(_WaiterType type) {
    rwlock::Event* event = nullptr;
    {
        SpinLockGuard guard(m_spinLock);
        event = m_queue->joinOrQueue(type);
    }
    event->wait();
}

void CRWLock::AquireReadLock() {
    acquire(Readers);
}

void CRWLock::AquireWriteLock() {
    acquire(Writer);
}

void CRWLock::releaseLock(_WaiterType type) {
    SpinLockGuard guard(m_spinLock);
    Queue& q = *m_queue;
    if (q.waitingThreads.empty()) {
        CORVAK_REPORT("!m_waitingThreads.empty()");
        return;
    }
    rwlock::WaiterInfo& front = q.waitingThreads.front();
    if (front.m_waiterType != type)
        CORVAK_REPORT("wi.m_waiterType == wt");
    if (front.m_nThreads <= 0) {
        CORVAK_REPORT("wi.m_nThreads > 0");
        return;
    }
    if (--front.m_nThreads != 0)
        return;
    q.eventPool.push_back(std::move(front.m_hEvent));
    ++q.eventPoolCount;
    q.waitingThreads.pop_front();
    if (!q.waitingThreads.empty())
        q.waitingThreads.front().m_hEvent->set();
}

void CRWLock::ReleaseReadLock() {
    releaseLock(Readers);
}

void CRWLock::ReleaseWriteLock() {
    releaseLock(Writer);
}

// --- Lockers ------------------------------------------------------------------------------

CReadLocker::CReadLocker(CRWLock* lock) : m_pRWLock(lock) {
    if (m_pRWLock == nullptr) {
        CORVAK_REPORT("m_pRWLock != NULL");
        return;
    }
    m_pRWLock->AquireReadLock();
}

CReadLocker::~CReadLocker() {
    if (m_pRWLock == nullptr) {
        CORVAK_REPORT("m_pRWLock != NULL");
        return;
    }
    m_pRWLock->ReleaseReadLock();
}

CWriteLocker::CWriteLocker(CRWLock* lock) : m_pRWLock(lock) {
    if (m_pRWLock == nullptr) {
        CORVAK_REPORT("m_pRWLock != NULL");
        return;
    }
    m_pRWLock->AquireWriteLock();
}

CWriteLocker::~CWriteLocker() {
    if (m_pRWLock == nullptr) {
        CORVAK_REPORT("m_pRWLock != NULL");
        return;
    }
    m_pRWLock->ReleaseWriteLock();
}

CNullableReadLocker::CNullableReadLocker(CRWLock* lock) : m_pRWLock(lock) {
    if (m_pRWLock != nullptr)
        m_pRWLock->AquireReadLock();
}

CNullableReadLocker::~CNullableReadLocker() {
    if (m_pRWLock != nullptr)
        m_pRWLock->ReleaseReadLock();
}

CNullableWriteLocker::CNullableWriteLocker(CRWLock* lock) : m_pRWLock(lock) {
    if (m_pRWLock != nullptr)
        m_pRWLock->AquireWriteLock();
}

CNullableWriteLocker::~CNullableWriteLocker() {
    if (m_pRWLock != nullptr)
        m_pRWLock->ReleaseWriteLock();
}

namespace {

// The smart lockers' shared state machine over one kind of acquisition.
template <class Acquire>
void smartLock(bool& isLocked, Acquire acquire) noexcept {
    if (isLocked) {
        CORVAK_REPORT("!m_bIsLocked");
        return;
    }
    isLocked = true;
    try {
        acquire();
    } catch (...) {
        isLocked = false;  // the acquisition failed; VerifyLocked tells the caller
    }
}

template <class Release>
void smartUnlock(bool& isLocked, Release release) noexcept {
    if (!isLocked) {
        CORVAK_REPORT("m_bIsLocked");
        return;
    }
    isLocked = false;
    try {
        release();
    } catch (...) {
        isLocked = true;  // still held: the destructor tries again
    }
}

} // namespace

CSmartReadLocker::CSmartReadLocker(CRWLock& lock) noexcept : m_lock(lock), m_bIsLocked(false) {
    Lock();
}

CSmartReadLocker::~CSmartReadLocker() {
    if (m_bIsLocked) {
        try {
            m_lock.ReleaseReadLock();
        } catch (...) {
            // A destructor throws nothing; the lock reports its own failures.
        }
    }
    m_bIsLocked = false;
}

void CSmartReadLocker::Lock() noexcept {
    smartLock(m_bIsLocked, [this] { m_lock.AquireReadLock(); });
}

void CSmartReadLocker::Unlock() noexcept {
    smartUnlock(m_bIsLocked, [this] { m_lock.ReleaseReadLock(); });
}

void CSmartReadLocker::VerifyLocked() const {
    if (!m_bIsLocked) {
        CORVAK_REPORT("0");
        throw Exception();
    }
}

void CSmartReadLocker::VerifyUnlocked() const {
    if (m_bIsLocked) {
        CORVAK_REPORT("0");
        throw Exception();
    }
}

CSmartWriteLocker::CSmartWriteLocker(CRWLock& lock) noexcept : m_lock(lock), m_bIsLocked(false) {
    Lock();
}

CSmartWriteLocker::~CSmartWriteLocker() {
    if (m_bIsLocked) {
        try {
            m_lock.ReleaseWriteLock();
        } catch (...) {
            // A destructor throws nothing; the lock reports its own failures.
        }
    }
    m_bIsLocked = false;
}

void CSmartWriteLocker::Lock() noexcept {
    smartLock(m_bIsLocked, [this] { m_lock.AquireWriteLock(); });
}

void CSmartWriteLocker::Unlock() noexcept {
    smartUnlock(m_bIsLocked, [this] { m_lock.ReleaseWriteLock(); });
}

void CSmartWriteLocker::VerifyLocked() const {
    if (!m_bIsLocked) {
        CORVAK_REPORT("0");
        throw Exception();
    }
}

void CSmartWriteLocker::VerifyUnlocked() const {
    if (m_bIsLocked) {
        CORVAK_REPORT("0");
        throw Exception();
    }
}

// --- SyncGuard ----------------------------------------------------------------------------

SyncGuard::SyncGuard(Etc1001206::JTCMonitor& monitor) : m_monitor(&monitor), m_kind(Monitor) {
    m_monitor->lock();
}

SyncGuard::SyncGuard(Etc1001206::JTCMutex& mutex) : m_mutex(&mutex), m_kind(CriticalSection) {
    m_mutex->lock();
}

SyncGuard::SyncGuard(Etc1001206::JTCRecursiveMutex& mutex) : m_recursiveMutex(&mutex), m_kind(RecursiveMutex) {
    m_recursiveMutex->lock();
}

SyncGuard::~SyncGuard() {
    switch (m_kind) {
    case Monitor:
        m_monitor->unlock();
        break;
    case CriticalSection:
        m_mutex->unlock();
        break;
    case RecursiveMutex:
        m_recursiveMutex->unlock();
        break;
    }
}

} // namespace CORVAK_NAMESPACE

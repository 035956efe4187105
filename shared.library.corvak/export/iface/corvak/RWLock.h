// RWLock.h — the library's locks: the spin lock, the first-come-first-served reader/writer
// lock with its six scoped lockers, and the guards over a critical section and over the
// thread library's monitors and mutexes.
//
// CRWLock serves strictly in arrival order between groups: a group of readers, or one writer.
// A reader joins the youngest group only when that group is readers, so it never overtakes a
// waiting writer. Invariant: the group at the front of the queue owns the lock and its event
// is signalled; every other group's event is reset. The queue and the event pool are touched
// only under the spin lock, which is never held across a wait. The lock never times out and is
// not re-entrant: a thread asking again while it holds the write lock waits for itself.
#pragma once

#include <corvak/CorvakBuild.h>
#include <corvak/CS_Wrapper.h>

#include <cstdint>
#include <memory>

namespace Etc1001206 {
class JTCMonitor;
class JTCMutex;
class JTCRecursiveMutex;
} // namespace Etc1001206

namespace CORVAK_NAMESPACE {

// A one-word lock for a few instructions of bookkeeping. After a failed attempt a thread
// pauses (spin count times) and then yields before trying again.
class CORVAK_API SpinLock {
public:
    SpinLock() noexcept;
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

    void Lock() noexcept;
    void Unlock() noexcept;

private:
    bool m_initialized;
    int32_t m_lockWord;   // 0 free, 1 held; changed only by atomic exchange
    uint32_t m_spinCount; // 1 with several processors, 0 with one
};

class SpinLockGuard {
public:
    explicit SpinLockGuard(SpinLock& lock) noexcept : m_lock(lock) { m_lock.Lock(); }
    ~SpinLockGuard() { m_lock.Unlock(); }
    SpinLockGuard(const SpinLockGuard&) = delete;
    SpinLockGuard& operator=(const SpinLockGuard&) = delete;

private:
    SpinLock& m_lock;
};

class CORVAK_API CRWLock {
public:
    enum _WaiterType { Readers = 0, Writer = 1 };

    // A wait that failed: its result number.
    class CORVAK_API Exception {
    public:
        explicit Exception(uint32_t errorNumber) noexcept;
        uint32_t m_errorNumber;
    };

    CRWLock();
    ~CRWLock();
    CRWLock(const CRWLock&) = delete;
    CRWLock& operator=(const CRWLock&) = delete;

    // Returns when the caller holds a read lock. Throws std::bad_alloc when no wait event can
    // be made, CRWLock::Exception when the wait fails.
    void AquireReadLock();
    // Returns when the caller holds the write lock; errors as AquireReadLock.
    void AquireWriteLock();
    void ReleaseReadLock();
    void ReleaseWriteLock();

private:
    friend class CRWLockInspector;
    // The event pool and the queue of waiter groups, guarded by m_spinLock.
    struct Queue;

    void acquire(_WaiterType type);
    void releaseLock(_WaiterType type);

    std::unique_ptr<Queue> m_queue;
    SpinLock m_spinLock;
};

// Scoped lockers. The plain ones take a lock that must not be null (assertion
// "m_pRWLock != NULL") and let a failed acquisition throw out of the constructor.
class CORVAK_API CReadLocker {
public:
    explicit CReadLocker(CRWLock* lock);
    ~CReadLocker();
    CReadLocker(const CReadLocker&) = delete;
    CReadLocker& operator=(const CReadLocker&) = delete;

private:
    CRWLock* m_pRWLock;
};

class CORVAK_API CWriteLocker {
public:
    explicit CWriteLocker(CRWLock* lock);
    ~CWriteLocker();
    CWriteLocker(const CWriteLocker&) = delete;
    CWriteLocker& operator=(const CWriteLocker&) = delete;

private:
    CRWLock* m_pRWLock;
};

// A null lock makes construction and destruction do nothing.
class CORVAK_API CNullableReadLocker {
public:
    explicit CNullableReadLocker(CRWLock* lock);
    ~CNullableReadLocker();
    CNullableReadLocker(const CNullableReadLocker&) = delete;
    CNullableReadLocker& operator=(const CNullableReadLocker&) = delete;

private:
    CRWLock* m_pRWLock;
};

class CORVAK_API CNullableWriteLocker {
public:
    explicit CNullableWriteLocker(CRWLock* lock);
    ~CNullableWriteLocker();
    CNullableWriteLocker(const CNullableWriteLocker&) = delete;
    CNullableWriteLocker& operator=(const CNullableWriteLocker&) = delete;

private:
    CRWLock* m_pRWLock;
};

// The smart lockers never throw from the constructor, Lock, Unlock or the destructor; a caller
// that must know whether the lock was obtained calls VerifyLocked.
class CORVAK_API CSmartReadLocker {
public:
    class CORVAK_API Exception {};

    explicit CSmartReadLocker(CRWLock& lock) noexcept;
    ~CSmartReadLocker();
    CSmartReadLocker(const CSmartReadLocker&) = delete;
    CSmartReadLocker& operator=(const CSmartReadLocker&) = delete;

    // When already locked: asserts "!m_bIsLocked" and changes nothing.
    void Lock() noexcept;
    // When not locked: asserts "m_bIsLocked" and changes nothing.
    void Unlock() noexcept;
    // Throws Exception (after an assertion "0") when not locked / when locked.
    void VerifyLocked() const;
    void VerifyUnlocked() const;

private:
    CRWLock& m_lock;
    bool m_bIsLocked;
};

class CORVAK_API CSmartWriteLocker {
public:
    class CORVAK_API Exception {};

    explicit CSmartWriteLocker(CRWLock& lock) noexcept;
    ~CSmartWriteLocker();
    CSmartWriteLocker(const CSmartWriteLocker&) = delete;
    CSmartWriteLocker& operator=(const CSmartWriteLocker&) = delete;

    void Lock() noexcept;
    void Unlock() noexcept;
    void VerifyLocked() const;
    void VerifyUnlocked() const;

private:
    CRWLock& m_lock;
    bool m_bIsLocked;
};

// A scoped lock over one of the thread library's locks: locks a monitor on construction and
// unlocks by kind on destruction (monitor, critical section, recursive mutex).
class CORVAK_API SyncGuard {
public:
    enum Kind { Monitor = 0, CriticalSection = 1, RecursiveMutex = 2 };

    explicit SyncGuard(Etc1001206::JTCMonitor& monitor);
    explicit SyncGuard(Etc1001206::JTCMutex& mutex);
    explicit SyncGuard(Etc1001206::JTCRecursiveMutex& mutex);
    ~SyncGuard();
    SyncGuard(const SyncGuard&) = delete;
    SyncGuard& operator=(const SyncGuard&) = delete;

private:
    Etc1001206::JTCMonitor* m_monitor = nullptr;
    Etc1001206::JTCMutex* m_mutex = nullptr;
    Etc1001206::JTCRecursiveMutex* m_recursiveMutex = nullptr;
    Kind m_kind;
};

} // namespace CORVAK_NAMESPACE

// Native.h — thread-local storage, locks and sleeping for the trace library.
//
// Error contract: a thread-local slot that cannot be made or set throws CannotCreateTls or
// CannotSetTls; nothing else here throws.
#pragma once

#include <tralvo/TralvoExport.h>
#include <tralvo/vevador/Exception.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace VEVador400::Native {

/// No thread-local slot is left.
class TRALVO_API CannotCreateTls : public Exception {
public:
    CannotCreateTls();
    ~CannotCreateTls() override;
    void print(std::ostream& os) const override;
};

/// The system refused to store a thread's value.
class TRALVO_API CannotSetTls : public Exception {
public:
    CannotSetTls();
    ~CannotSetTls() override;
    void print(std::ostream& os) const override;
};

/// One thread-local slot serving every thread; each thread sees only its own value (null
/// until it stores one). The slot is allocated at construction and freed at destruction.
class TRALVO_API Tls {
public:
    Tls();
    ~Tls();
    Tls(const Tls&) = delete;
    Tls& operator=(const Tls&) = delete;
    /// Stores the calling thread's value and returns its previous one.
    void* set(void* value);
    /// The calling thread's value.
    void* get() const;

private:
    unsigned key_;
};

/// A non-recursive lock with explicit enter and leave.
class TRALVO_API CriticalSection {
public:
    CriticalSection();
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    void enter();
    void leave();

private:
    std::mutex mutex_;
};

/// A lock that the owning thread may take again; each lock() needs one unlock().
///
/// owner_ is the holding thread's id (the default id when free): only the holder stores its
/// own id there, so a thread reading its own id knows it holds the lock; count_ is touched by
/// the holder only.
class TRALVO_API RecursiveMutex {
public:
    RecursiveMutex();
    ~RecursiveMutex();
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;
    void lock();
    /// Must be called by the owning thread.
    void unlock();

private:
    std::recursive_mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    unsigned count_ = 0;
};

/// A RecursiveMutex that counts how deep its owner holds it and the deepest nesting reached in
/// the current hold: taking it raises the depth and the maximum to at least the depth;
/// releasing lowers the depth, and releasing the outermost hold resets the maximum to 0. The
/// counters are meant to be read by the owner.
class TRALVO_API DepthCountingMutex {
public:
    DepthCountingMutex();
    ~DepthCountingMutex();
    DepthCountingMutex(const DepthCountingMutex&) = delete;
    DepthCountingMutex& operator=(const DepthCountingMutex&) = delete;
    void lock();
    void unlock();
    unsigned depth() const { return depth_; }
    unsigned max_depth() const { return maxDepth_; }

private:
    RecursiveMutex mutex_;
    unsigned depth_ = 0;
    unsigned maxDepth_ = 0;
};

/// Waits for a number of milliseconds (none for 0 or less).
TRALVO_API void sleep(long milliseconds);

}  // namespace VEVador400::Native

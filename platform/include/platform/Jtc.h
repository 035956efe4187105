// Jtc.h — our own small thread library in the shape the support library expects of its outside
// thread library: threads on thread groups, monitors, mutexes, counted handles, the library
// initialiser, thread adoption and the exception types.
//
// Error contract: operations that cannot do their work throw JTCException (or a type derived
// from it) carrying a type name and a message; a wait interrupted by the library throws
// JTCInterruptedException. A monitor's wait and notify must be called with the monitor locked
// by the calling thread (JTCIllegalMonitorStateException otherwise).
#pragma once

#include <platform/PlatformExport.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Etc1001206 {

class PLATFORM_API JTCException : public std::exception {
public:
    explicit JTCException(std::string message = {}, std::string typeName = "JTCException")
        : m_message(std::move(message)), m_typeName(std::move(typeName)) {}
    const char* getType() const noexcept { return m_typeName.c_str(); }
    const char* getMessage() const noexcept { return m_message.c_str(); }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
    std::string m_typeName;
};

class PLATFORM_API JTCInterruptedException : public JTCException {
public:
    explicit JTCInterruptedException(std::string message = {})
        : JTCException(std::move(message), "JTCInterruptedException") {}
};

class PLATFORM_API JTCUnknownThreadException : public JTCException {
public:
    explicit JTCUnknownThreadException(std::string message = {})
        : JTCException(std::move(message), "JTCUnknownThreadException") {}
};

class PLATFORM_API JTCIllegalMonitorStateException : public JTCException {
public:
    explicit JTCIllegalMonitorStateException(std::string message = {})
        : JTCException(std::move(message), "JTCIllegalMonitorStateException") {}
};

// A non-recursive mutex (the library's critical section).
class PLATFORM_API JTCMutex {
public:
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    bool trylock() { return m_mutex.try_lock(); }

private:
    std::mutex m_mutex;
};

class PLATFORM_API JTCRecursiveMutex {
public:
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    bool trylock() { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
};

// A monitor: a lock with wait and notify. A notify with no thread waiting is lost, as in Java.
class PLATFORM_API JTCMonitor {
public:
    JTCMonitor() = default;
    virtual ~JTCMonitor() = default;
    JTCMonitor(const JTCMonitor&) = delete;
    JTCMonitor& operator=(const JTCMonitor&) = delete;

    void lock();
    void unlock();
    // Waits for a notify; the monitor is unlocked while waiting and locked again after.
    void wait();
    // Waits for a notify or until timeoutMs milliseconds have passed.
    void wait(long timeoutMs);
    void notify();
    void notifyAll();

private:
    void checkOwner() const;

    std::mutex m_mutex;
    std::condition_variable m_condition;
    std::atomic<std::thread::id> m_owner{};
};

// The counted base of objects held by JTCHandleT: a count starting at 0 guarded by a mutex.
class PLATFORM_API JTCRefCount {
public:
    JTCRefCount() = default;
    JTCRefCount(const JTCRefCount&) : JTCRefCount() {}
    JTCRefCount& operator=(const JTCRefCount&) { return *this; }
    virtual ~JTCRefCount() = default;

    void _jtc_incRef() {
        std::lock_guard<std::mutex> guard(m_countMutex);
        ++m_count;
    }
    // Drops one reference; true when none is left (the caller deletes the object).
    bool _jtc_decRef() {
        std::lock_guard<std::mutex> guard(m_countMutex);
        return --m_count == 0;
    }
    int32_t _jtc_count() const {
        std::lock_guard<std::mutex> guard(m_countMutex);
        return m_count;
    }

private:
    mutable std::mutex m_countMutex;
    int32_t m_count = 0;
};

// Counted handle over a T derived from JTCRefCount; the last handle deletes the object.
template <class T>
class JTCHandleT {
public:
    JTCHandleT(T* p = nullptr) : m_p(p) { incRef(); }
    JTCHandleT(const JTCHandleT& other) : m_p(other.m_p) { incRef(); }
    ~JTCHandleT() { _jtc_deref(); }
    JTCHandleT& operator=(const JTCHandleT& other) {
        if (other.m_p != m_p) {
            T* incoming = other.m_p;
            if (incoming != nullptr)
                static_cast<JTCRefCount*>(incoming)->_jtc_incRef();
            _jtc_deref();
            m_p = incoming;
        }
        return *this;
    }
    // Drops this handle's reference and sets the pointer to null.
    void _jtc_deref() {
        T* p = m_p;
        m_p = nullptr;
        if (p != nullptr && static_cast<JTCRefCount*>(p)->_jtc_decRef())
            delete static_cast<JTCRefCount*>(p);
    }

    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    T* get() const { return m_p; }
    bool operator!() const { return m_p == nullptr; }
    explicit operator bool() const { return m_p != nullptr; }
    bool operator==(const JTCHandleT& o) const { return m_p == o.m_p; }
    bool operator!=(const JTCHandleT& o) const { return m_p != o.m_p; }

private:
    void incRef() {
        if (m_p != nullptr)
            static_cast<JTCRefCount*>(m_p)->_jtc_incRef();
    }
    T* m_p;
};

class PLATFORM_API JTCThreadGroup {
public:
    explicit JTCThreadGroup(std::string name) : m_name(std::move(name)) {}
    const std::string& getName() const { return m_name; }

private:
    std::string m_name;
};

// A thread: subclasses implement run(); start() runs it on a new host thread.
class PLATFORM_API JTCThread : public virtual JTCRefCount {
public:
    explicit JTCThread(const char* name = nullptr);
    JTCThread(JTCThreadGroup* group, const char* name = nullptr);
    ~JTCThread() override;
    JTCThread(const JTCThread&) = delete;
    JTCThread& operator=(const JTCThread&) = delete;

    virtual void run() {}
    // Starts the thread once; a second start throws JTCException.
    void start();
    // Waits for the thread to end; a thread never started returns at once. A thread joining
    // itself throws JTCException.
    void join();
    bool isAlive() const { return m_alive.load(); }
    const std::string& getName() const { return m_name; }
    JTCThreadGroup* getThreadGroup() const { return m_group; }

    // The thread object of the calling thread: one started here or adopted; null otherwise.
    static JTCThread* currentThread();

private:
    friend class JTCAdoptCurrentThread;
    static void setCurrent(JTCThread* thread);

    JTCThreadGroup* m_group;
    std::string m_name;
    std::thread m_thread;
    std::mutex m_joinMutex;
    std::atomic<bool> m_alive{false};
    bool m_started = false;
};

// Alive while the library is in use: threads are made only while an initialiser exists.
class PLATFORM_API JTCInitialize {
public:
    JTCInitialize();
    ~JTCInitialize();
    JTCInitialize(const JTCInitialize&) = delete;
    JTCInitialize& operator=(const JTCInitialize&) = delete;

    // The group of threads that are stopped when the library ends.
    static JTCThreadGroup* getTermGroup();
    static bool isInitialized();
};

// Gives a thread the library did not create a thread object for its lifetime.
class PLATFORM_API JTCAdoptCurrentThread {
public:
    JTCAdoptCurrentThread();
    ~JTCAdoptCurrentThread();
    JTCAdoptCurrentThread(const JTCAdoptCurrentThread&) = delete;
    JTCAdoptCurrentThread& operator=(const JTCAdoptCurrentThread&) = delete;

private:
    class AdoptedThread : public JTCThread {
    public:
        AdoptedThread() : JTCThread("adopted") {}
    };
    std::unique_ptr<AdoptedThread> m_thread;
    JTCThread* m_previous;
};

} // namespace Etc1001206

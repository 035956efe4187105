// Jtc.cpp — the thread library stand-in over the C++ standard threads.
#include <platform/Jtc.h>

namespace Etc1001206 {

namespace {

// Each thread has its own slot, null until setCurrent() runs on that thread, so currentThread()
// can return null.
thread_local JTCThread* t_current = nullptr;

// The mutex is a function-local static so that it is built on first use, even when a static
// JTCInitialize in another source file is constructed before this file's globals.
std::mutex& initMutex() {
    static std::mutex m;
    return m;
}
int g_initCount = 0;

} // namespace

// --- JTCMonitor -----------------------------------------------------------------------------

void JTCMonitor::lock() {
    m_mutex.lock();
    m_owner.store(std::this_thread::get_id());
}

void JTCMonitor::unlock() {
    checkOwner();
    // The owner is cleared while the mutex is still held. Cleared after the unlock, it could wipe
    // out the id that the next locking thread has just stored.
    m_owner.store(std::thread::id());
    m_mutex.unlock();
}

void JTCMonitor::checkOwner() const {
    if (m_owner.load() != std::this_thread::get_id())
        throw JTCIllegalMonitorStateException("the monitor is not locked by this thread");
}

// Nothing tells the caller why the wait ended, and a condition variable may also wake spuriously,
// so callers recheck their condition in a loop.
void JTCMonitor::wait() {
    checkOwner();
    // The calling thread already holds the mutex from lock(), so it is adopted rather than locked
    // again. The release() at the end leaves it locked for the caller's own unlock().
    std::unique_lock<std::mutex> held(m_mutex, std::adopt_lock);
    m_owner.store(std::thread::id());
    m_condition.wait(held);
    // The condition variable has locked the mutex again by now, so this thread can name itself
    // owner and pass checkOwner() in unlock().
    m_owner.store(std::this_thread::get_id());
    held.release();
}

void JTCMonitor::wait(long timeoutMs) {
    checkOwner();
    std::unique_lock<std::mutex> held(m_mutex, std::adopt_lock);
    m_owner.store(std::thread::id());
    if (timeoutMs > 0)
        m_condition.wait_for(held, std::chrono::milliseconds(timeoutMs));
    m_owner.store(std::this_thread::get_id());
    held.release();
}

void JTCMonitor::notify() {
    checkOwner();
    m_condition.notify_one();
}

void JTCMonitor::notifyAll() {
    checkOwner();
    m_condition.notify_all();
}

// --- JTCThread ------------------------------------------------------------------------------

JTCThread::JTCThread(const char* name) : JTCThread(nullptr, name) {}

JTCThread::JTCThread(JTCThreadGroup* group, const char* name) : m_group(group), m_name(name ? name : "") {}

JTCThread::~JTCThread() {
    // A thread object is deleted with its last handle, which may be the thread's own; an
    // unjoined host thread is detached so that ending it never aborts the process.
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
}

void JTCThread::start() {
    // Shared with join(), so m_thread is never assigned while a joiner inspects it. m_started is
    // not set back here or in join(), so a finished thread cannot be started again.
    std::lock_guard<std::mutex> guard(m_joinMutex);
    if (m_started)
        throw JTCException("thread already started");
    m_started = true;
    // Set before the host thread exists; set afterwards, it could overwrite the false stored by a
    // run() that ends quickly.
    m_alive.store(true);
    m_thread = std::thread([this] {
        setCurrent(this);
        try {
            run();
        } catch (...) {
            // An exception leaving run() ends the thread; it has nobody to report to.
        }
        m_alive.store(false);
        setCurrent(nullptr);
    });
}

void JTCThread::join() {
    // Held during the whole wait: a second joiner blocks here, then finds the thread no longer
    // joinable and returns. A thread that was never started returns at once too.
    std::lock_guard<std::mutex> guard(m_joinMutex);
    if (!m_thread.joinable())
        return;
    if (m_thread.get_id() == std::this_thread::get_id())
        throw JTCException("a thread cannot join itself");
    m_thread.join();
}

JTCThread* JTCThread::currentThread() {
    return t_current;
}

void JTCThread::setCurrent(JTCThread* thread) {
    t_current = thread;
}

// --- JTCInitialize and adoption -------------------------------------------------------------

JTCInitialize::JTCInitialize() {
    std::lock_guard<std::mutex> guard(initMutex());
    ++g_initCount;
}

JTCInitialize::~JTCInitialize() {
    std::lock_guard<std::mutex> guard(initMutex());
    --g_initCount;
}

JTCThreadGroup* JTCInitialize::getTermGroup() {
    static JTCThreadGroup group("termination");
    return &group;
}

bool JTCInitialize::isInitialized() {
    std::lock_guard<std::mutex> guard(initMutex());
    return g_initCount > 0;
}

// The previous entry is kept so that adoptions can nest. The slot is per thread, so the object
// must be destroyed on the thread that created it, innermost first.
JTCAdoptCurrentThread::JTCAdoptCurrentThread()
    : m_thread(std::make_unique<AdoptedThread>()), m_previous(JTCThread::currentThread()) {
    JTCThread::setCurrent(m_thread.get());
}

JTCAdoptCurrentThread::~JTCAdoptCurrentThread() {
    // Runs before the member m_thread is destroyed, so the slot never points at a freed object.
    JTCThread::setCurrent(m_previous);
}

} // namespace Etc1001206

// SSemaphore.cpp — the counting semaphore over a mutex and a condition variable.
#include <corvak/SSemaphore.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace CORVAK_NAMESPACE {
namespace {

// Counts permits under a mutex: a waiter sleeps on the condition variable until the count is
// positive and takes one, while signal adds permits, wakes waiters and returns the earlier count.
// The constructor either creates the state or leaves the handle null, and both waits and signal
// throw on a null handle.
SLibString ascii(const char* text) {
    SLibString s;
    s.concatFromAscii(text, static_cast<unsigned>(std::char_traits<char>::length(text)));
    return s;
}

} // namespace

struct SSemaphore::State {
    std::mutex mutex;
    std::condition_variable available;
    long count = 0;
};

SSemaphore::SSemaphore(uint32_t initialCount) {
    // An initial count above the maximum makes no semaphore; later calls report it.
    if (initialCount <= static_cast<uint32_t>(kMaximumCount)) {
        m_handle = std::make_unique<State>();
        m_handle->count = static_cast<long>(initialCount);
    }
}

SSemaphore::~SSemaphore() = default;

void SSemaphore::wait(unsigned long ms) {
    if (!m_handle)
        throw SSemaphoreError(ascii("Semaphore not initialized"));
    std::unique_lock<std::mutex> lock(m_handle->mutex);
    // The predicate is tested under the lock before sleeping, so ms of 0 still takes a permit that
    // is there.
    if (!m_handle->available.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_handle->count > 0; }))
        throw SSemaphoreWaitTimeout(ascii("Semaphore wait was abandoned"));
    --m_handle->count;
}

void SSemaphore::wait() {
    if (!m_handle)
        throw SSemaphoreError(ascii("Semaphore not initialized"));
    std::unique_lock<std::mutex> lock(m_handle->mutex);
    m_handle->available.wait(lock, [this] { return m_handle->count > 0; });
    --m_handle->count;
}

long SSemaphore::signal(long count) {
    if (!m_handle)
        throw SSemaphoreError(ascii("Semaphore not initialized"));
    long previous = 0;
    {
        std::lock_guard<std::mutex> lock(m_handle->mutex);
        // Subtracting from the maximum avoids overflow in the test: with one permit of room left,
        // signal(2) throws and the count stays unchanged.
        if (count <= 0 || count > kMaximumCount - m_handle->count)
            throw SSemaphoreError(ascii("Semaphore failed to signal"));
        previous = m_handle->count;
        m_handle->count += count;
    }
    // The lock is already released here, so a woken thread does not block on it at once.
    if (count == 1)
        m_handle->available.notify_one();
    else
        m_handle->available.notify_all();
    return previous;
}

} // namespace CORVAK_NAMESPACE

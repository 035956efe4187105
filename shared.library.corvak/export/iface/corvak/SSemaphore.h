// SSemaphore.h — a counting semaphore with a maximum count of 1000, and its two exceptions.
//
// Errors: wait and signal throw SSemaphoreError ("Semaphore not initialized" when the
// semaphore could not be made, e.g. with an initial count above the maximum; "Semaphore
// failed to signal" when the count would pass the maximum or the increment is not positive)
// and SSemaphoreWaitTimeout ("Semaphore wait was abandoned") when a timed wait runs out. Any
// number of threads may wait and signal on one object at once.
#pragma once

#include <corvak/SStringClasses.h>

#include <cstdint>
#include <memory>

namespace CORVAK_NAMESPACE {

class CORVAK_API SSemaphoreError {
public:
    explicit SSemaphoreError(const SLibString& message) : m_message(message) {}
    const SLibString& message() const noexcept { return m_message; }

private:
    SLibString m_message;
};

class CORVAK_API SSemaphoreWaitTimeout {
public:
    explicit SSemaphoreWaitTimeout(const SLibString& message) : m_message(message) {}
    const SLibString& message() const noexcept { return m_message; }

private:
    SLibString m_message;
};

class CORVAK_API SSemaphore {
public:
    static constexpr long kMaximumCount = 1000;

    explicit SSemaphore(uint32_t initialCount = 0);
    SSemaphore(const SSemaphore&) = delete;
    SSemaphore& operator=(const SSemaphore&) = delete;
    ~SSemaphore();

    // Decrements the count, blocking while it is 0, for up to ms milliseconds.
    void wait(unsigned long ms);
    // Decrements the count, blocking while it is 0, without a time limit.
    void wait();
    // Increments the count by count; the count before the increment. The count is unchanged
    // when the increment fails.
    long signal(long count);

private:
    struct State;
    std::unique_ptr<State> m_handle;  // null when the semaphore could not be made
};

} // namespace CORVAK_NAMESPACE

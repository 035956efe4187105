// SInterlocked.h — 32-bit counters whose changes are atomic, and the one-word lock primitives.
//
// Every reference count of the library follows one convention: increment with exchangeInc,
// decrement with exchangeDec, and the thread whose exchangeDec returned 1 (the value before
// the decrement) releases the object, so exactly one thread frees it.
//
// The exchange members, read() and the operators are atomic with full barriers; the
// nonInterlocked* members and the SNonInterlocked* functions are plain accesses and need
// outside synchronisation.
#pragma once

#include <corvak/CorvakBuild.h>

#include <atomic>
#include <cstdint>

namespace CORVAK_NAMESPACE {

// No data; the static primitives over one 32-bit signed word.
class SInterlockedBase {
public:
    constexpr SInterlockedBase() noexcept = default;
    SInterlockedBase& operator=(const SInterlockedBase&) noexcept { return *this; }

protected:
    // Atomic *p += v; the value before.
    static int32_t asmExchangeAdd(int32_t* p, int32_t v) noexcept {
        return std::atomic_ref<int32_t>(*p).fetch_add(v, std::memory_order_seq_cst);
    }
    // Atomic *p = v; the value before.
    static int32_t asmExchange(int32_t* p, int32_t v) noexcept {
        return std::atomic_ref<int32_t>(*p).exchange(v, std::memory_order_seq_cst);
    }
    // Atomic *p = 1; 0 back means the caller took the lock, 1 that it was already taken.
    static int32_t asmAcquireLock(int32_t* p) noexcept { return asmExchange(p, 1); }
    // Atomic *p = 0.
    static void asmUnlock(int32_t* p) noexcept {
        std::atomic_ref<int32_t>(*p).store(0, std::memory_order_seq_cst);
    }
    // Plain *p = 0, before the word is shared.
    static void asmInitLock(int32_t* p) noexcept { *p = 0; }
};

// One 32-bit signed value and nothing else, so it can sit inside every string buffer.
class SInterlockedInt32s : public SInterlockedBase {
public:
    constexpr SInterlockedInt32s() noexcept = default;
    constexpr explicit SInterlockedInt32s(int32_t v) noexcept : m_value(v) {}
    // The source is read atomically, the value stored plainly.
    SInterlockedInt32s(const SInterlockedInt32s& other) noexcept : m_value(other.read()) {}
    SInterlockedInt32s& operator=(const SInterlockedInt32s& other) noexcept {
        m_value = other.read();
        return *this;
    }

    void initialize(int32_t v) noexcept { m_value = v; }

    int32_t exchangeAdd(int32_t v) noexcept { return asmExchangeAdd(&m_value, v); }
    int32_t exchange(int32_t v) noexcept { return asmExchange(&m_value, v); }
    int32_t exchangeInc() noexcept { return asmExchangeAdd(&m_value, 1); }
    int32_t exchangeDec() noexcept { return asmExchangeAdd(&m_value, -1); }
    // Atomic read with a full barrier.
    int32_t read() const noexcept {
        return std::atomic_ref<int32_t>(const_cast<int32_t&>(m_value)).load(std::memory_order_seq_cst);
    }

    // Atomic read with acquire ordering: enough to learn that the caller holds the only
    // reference (every release before it is then visible), without a full barrier.
    int32_t readAcquire() const noexcept {
        return std::atomic_ref<int32_t>(const_cast<int32_t&>(m_value)).load(std::memory_order_acquire);
    }

    int32_t nonInterlockedRead() const noexcept { return m_value; }
    // Plain store; the value before (plain read).
    int32_t nonInterlockedSet(int32_t v) noexcept {
        const int32_t before = m_value;
        m_value = v;
        return before;
    }

    int32_t operator++() noexcept { return exchangeInc() + 1; }
    int32_t operator--() noexcept { return exchangeDec() - 1; }
    int32_t operator++(int) noexcept { return exchangeInc(); }
    int32_t operator--(int) noexcept { return exchangeDec(); }
    bool operator==(const SInterlockedInt32s& other) const noexcept { return read() == other.read(); }

private:
    int32_t m_value = 0;
};

// A 32-bit unsigned value; only the plain access functions below exist for it.
class SInterlockedInt32u {
public:
    constexpr SInterlockedInt32u() noexcept = default;
    constexpr explicit SInterlockedInt32u(uint32_t v) noexcept : m_value(v) {}
    uint32_t m_value = 0;
};

inline int32_t SInterlockedExchangeAdd(SInterlockedInt32s* p, int32_t v) noexcept { return p->exchangeAdd(v); }
inline int32_t SInterlockedExchange(SInterlockedInt32s* p, int32_t v) noexcept { return p->exchange(v); }
inline int32_t SNonInterlockedRead(const SInterlockedInt32s* p) noexcept { return p->nonInterlockedRead(); }
inline uint32_t SNonInterlockedRead(const SInterlockedInt32u* p) noexcept { return p->m_value; }
inline int32_t SNonInterlockedSet(SInterlockedInt32s* p, int32_t v) noexcept { return p->nonInterlockedSet(v); }
inline uint32_t SNonInterlockedSet(SInterlockedInt32u* p, uint32_t v) noexcept {
    const uint32_t before = p->m_value;
    p->m_value = v;
    return before;
}

} // namespace CORVAK_NAMESPACE

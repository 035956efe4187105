// Native.cpp — thread-local slots, locks and sleeping over the C++ and POSIX thread libraries.
#include <tralvo/vevador/Native.h>

#include <chrono>
#include <ostream>
#include <pthread.h>
#include <thread>

namespace VEVador400::Native {

CannotCreateTls::CannotCreateTls() : Exception("cannot create tls") {}
CannotCreateTls::~CannotCreateTls() = default;
void CannotCreateTls::print(std::ostream& os) const { os << "cannot create tls"; }

CannotSetTls::CannotSetTls() : Exception("cannot set tls") {}
CannotSetTls::~CannotSetTls() = default;
void CannotSetTls::print(std::ostream& os) const { os << "cannot set tls"; }

static_assert(sizeof(pthread_key_t) <= sizeof(unsigned), "a slot index fits the stored key");

Tls::Tls() {
    // No destructor is registered with the key, so a value left in the slot at thread exit is not
    // freed by it.
    pthread_key_t key;
    if (pthread_key_create(&key, nullptr) != 0) throw CannotCreateTls();
    key_ = static_cast<unsigned>(key);
}

Tls::~Tls() { pthread_key_delete(static_cast<pthread_key_t>(key_)); }

// Returns what this thread had stored before, null if nothing, so a caller can put it back later.
void* Tls::set(void* value) {
    void* previous = get();
    if (pthread_setspecific(static_cast<pthread_key_t>(key_), value) != 0) throw CannotSetTls();
    return previous;
}

void* Tls::get() const { return pthread_getspecific(static_cast<pthread_key_t>(key_)); }

CriticalSection::CriticalSection() = default;
CriticalSection::~CriticalSection() = default;
void CriticalSection::enter() { mutex_.lock(); }
void CriticalSection::leave() { mutex_.unlock(); }

RecursiveMutex::RecursiveMutex() = default;
RecursiveMutex::~RecursiveMutex() = default;

void RecursiveMutex::lock() {
    mutex_.lock();
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    ++count_;
}

// Relaxed order is enough for owner_: a thread finds its own id there just when it stored it
// itself, and count_ is read after that match, thus under the mutex.
void RecursiveMutex::unlock() {
    // Only the owner may release; a stray call from another thread changes nothing.
    if (owner_.load(std::memory_order_relaxed) != std::this_thread::get_id() || count_ == 0) return;
    // After two locks the first unlock leaves count_ at 1 and the owner in place; the second
    // clears the owner. That happens before mutex_ is released, or it could wipe out the next
    // owner's id.
    if (--count_ == 0) owner_.store(std::thread::id(), std::memory_order_relaxed);
    mutex_.unlock();
}

DepthCountingMutex::DepthCountingMutex() = default;
DepthCountingMutex::~DepthCountingMutex() = default;

void DepthCountingMutex::lock() {
    mutex_.lock();
    ++depth_;
    // Keeps the deepest nesting since the lock was last free: lock, lock, unlock, lock gives
    // depths 1, 2, 1, 2 and a maximum of 2.
    if (maxDepth_ < depth_) maxDepth_ = depth_;
}

void DepthCountingMutex::unlock() {
    if (depth_ > 0 && --depth_ == 0) maxDepth_ = 0;
    mutex_.unlock();
}

void sleep(long milliseconds) {
    // Zero or a negative time returns at once.
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace VEVador400::Native

// Pullable.h — a value refreshed from its source at most once per period, read without a lock.
//
// The held value is an immutable snapshot. Writers (a pull, a settings change) work under the
// recursive mutex on a copy, publish it whole and advance a version number. Each thread keeps
// the snapshot it last read with its version: a read whose version is still current uses it
// without any lock; a read after a write takes the mutex once to fetch the new snapshot. So a
// reader never sees a value half written, and the common read takes no lock. A pull that is
// due runs once: the first reader that finds it due takes the mutex, pulls and publishes; readers
// arriving meanwhile wait on the mutex and then find the pull done. A read on the pulling thread
// itself (the pull traces, the trace reads the value) does not pull again.
#pragma once

#include <tralvo/vevador/Native.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>

namespace VEVador400::MT {

template <class T, class Mutex = Native::RecursiveMutex>
class Pullable {
public:
    /// The value, whether it is pulled at all and the period in whole seconds. The first read
    /// pulls, however long the period.
    Pullable(const T& value, bool pullable, std::int64_t periodSeconds)
        : id_(next_id()),
          value_(std::make_shared<const T>(value)),
          pullable_(pullable),
          period_(periodSeconds),
          lastPull_(now() - periodSeconds) {}
    virtual ~Pullable() = default;
    Pullable(const Pullable&) = delete;
    Pullable& operator=(const Pullable&) = delete;

    /// The held value after any due pull, whatever state it is in (also during a pull by the
    /// calling thread).
    std::shared_ptr<const T> snapshot() {
        pull_if_due(false);
        return held();
    }

    /// Assigns the held value to `out` unless a pull is due that cannot run now (the calling
    /// thread is pulling); then `out` stays as it is and the answer is false.
    bool copy(T& out) {
        std::shared_ptr<const T> v = current();
        if (!v) return false;
        out = *v;
        return true;
    }

    /// copy() that skips the assignment when `out` already holds the value of version `seen`
    /// (which it then updates); false as copy() answers false.
    bool copy_if_changed(T& out, std::uint64_t& seen) {
        if (!due(false)) {
            Entry& e = held_entry();
            if (e.version != seen || seen == 0) {
                out = *e.value;
                seen = e.version;
            }
            return true;
        }
        std::shared_ptr<const T> v = current();
        if (!v) return false;
        out = *v;
        seen = 0;  // unknown: copy again next time
        return true;
    }

    /// Calls `use(const T&)` on the held value in place, with the same rule as copy(). `use`
    /// must not read another pulled value (the thread's cached snapshot is used without a copy).
    template <class F>
    bool evaluate(F&& use) {
        if (!due(false)) {
            use(*held_entry().value);
            return true;
        }
        std::shared_ptr<const T> v = current();
        if (!v) return false;
        use(*v);
        return true;
    }

    /// evaluate() that also hands `use` the version of the value it reads (0 when unknown).
    template <class F>
    bool evaluate_versioned(F&& use) {
        if (!due(false)) {
            const Entry& e = held_entry();
            use(*e.value, e.version);
            return true;
        }
        std::shared_ptr<const T> v = current();
        if (!v) return false;
        use(*v, std::uint64_t{0});
        return true;
    }

    /// The version a read would find now; 0 while a pull is due (the read may change it).
    std::uint64_t fresh_version() const { return due(false) ? 0 : version_.load(std::memory_order_acquire); }

    /// Pulls now when the value is pullable, ignoring the period (not during a pull by the
    /// calling thread).
    void force() { pull_if_due(true); }

    /// Changes the held value under the mutex; readers see the old or the new value.
    template <class F>
    void write(F&& change) {
        std::lock_guard<Mutex> guard(mutex_);
        T next = *value_;
        change(next);
        publish(std::make_shared<const T>(std::move(next)));
    }
    /// Runs `f()` under the mutex (with the value's writers and pulls, not with its readers).
    template <class F>
    void locked(F&& f) {
        std::lock_guard<Mutex> guard(mutex_);
        f();
    }
    void set(const T& value) {
        std::lock_guard<Mutex> guard(mutex_);
        publish(std::make_shared<const T>(value));
    }

    bool pullable() const { return pullable_.load(std::memory_order_relaxed); }
    void pullable(bool on) { pullable_.store(on, std::memory_order_relaxed); }
    std::int64_t period() const { return period_.load(std::memory_order_relaxed); }
    void period(std::int64_t seconds) { period_.store(seconds, std::memory_order_relaxed); }
    /// The next read pulls.
    void invalidate() { lastPull_.store(now() - period(), std::memory_order_relaxed); }
    void mark_pulled() { lastPull_.store(now(), std::memory_order_relaxed); }
    /// Pulled less than one period ago.
    bool is_valid() const { return now() - lastPull_.load(std::memory_order_relaxed) < period(); }
    bool is_up_to_date() const { return !pullable() || is_valid(); }
    /// How many pulls ran (for diagnostics and tests).
    std::uint64_t pulls() const { return pulls_.load(std::memory_order_relaxed); }

protected:
    /// Refreshes `value` from the source; true when it did. Runs under the mutex; an exception
    /// is dropped and the value stays.
    virtual bool pull(T& value) = 0;

private:
    /// Whole seconds of the system clock, as time() gives them: every read of the value asks,
    /// and time() answers from the kernel's current second without reading the clock hardware.
    static std::int64_t now() {
        const std::time_t seconds = std::time(nullptr);
        if (seconds != static_cast<std::time_t>(-1)) return static_cast<std::int64_t>(seconds);
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    bool due(bool forced) const { return pullable() && (forced || !is_valid()); }

    /// The value to use, or null when a pull is due but the calling thread is the one pulling.
    std::shared_ptr<const T> current() {
        if (!due(false)) return held();
        if (!pull_if_due(false)) return nullptr;
        return held();
    }

    static std::uint64_t next_id() {
        static std::atomic<std::uint64_t> ids{0};
        return ++ids;
    }

    /// Under the mutex.
    void publish(std::shared_ptr<const T> next) {
        value_ = std::move(next);
        version_.fetch_add(1, std::memory_order_release);
    }

    struct Entry {
        std::uint64_t owner = 0;
        std::uint64_t version = 0;
        std::shared_ptr<const T> value;
    };

    /// The calling thread's cache entry of this value, brought up to date.
    Entry& held_entry() {
        static thread_local Entry cache[4];
        static thread_local unsigned victim = 0;
        const std::uint64_t version = version_.load(std::memory_order_acquire);
        Entry* entry = nullptr;
        for (Entry& e : cache)
            if (e.owner == id_) entry = &e;
        if (entry != nullptr && entry->version == version) return *entry;
        if (entry == nullptr) {
            entry = &cache[victim++ % 4];
            entry->owner = id_;
        }
        std::lock_guard<Mutex> guard(mutex_);
        entry->value = value_;
        entry->version = version_.load(std::memory_order_relaxed);
        return *entry;
    }

    /// The current snapshot: the calling thread's cached one while no write came between.
    std::shared_ptr<const T> held() { return held_entry().value; }

    /// Runs a due pull; false when the calling thread is already pulling.
    bool pull_if_due(bool forced) {
        if (!due(forced)) return true;
        std::lock_guard<Mutex> guard(mutex_);
        if (pulling_) return false;  // only the pulling thread can hold the mutex while this is set
        if (!due(forced)) return true;
        pulling_ = true;
        T next = *value_;
        bool pulled = false;
        try {
            pulled = pull(next);
        } catch (...) {
            pulled = false;
        }
        if (pulled) publish(std::make_shared<const T>(std::move(next)));
        pulling_ = false;
        pulls_.fetch_add(1, std::memory_order_relaxed);
        mark_pulled();
        return true;
    }

    const std::uint64_t id_;
    std::shared_ptr<const T> value_;  // under mutex_
    std::atomic<std::uint64_t> version_{1};
    std::atomic<bool> pullable_;
    std::atomic<std::int64_t> period_;
    std::atomic<std::int64_t> lastPull_;
    std::atomic<std::uint64_t> pulls_{0};
    Mutex mutex_;
    bool pulling_ = false;
};

}  // namespace VEVador400::MT

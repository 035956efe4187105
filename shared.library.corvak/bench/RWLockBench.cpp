// RWLockBench.cpp — the first-come-first-served reader/writer lock beside std::shared_mutex
// under contention: every thread mostly reads a shared table and sometimes writes it (one write
// in sixteen), the same work under either lock.
#include <corvak/RWLock.h>

#include <benchmark/benchmark.h>

#include <array>
#include <mutex>
#include <shared_mutex>

namespace {

using namespace CORVAK_NAMESPACE;

// The shared data. Reading sums all 64 entries, which gives the shared section some length, while
// writing touches a single entry.
struct Table {
    std::array<long, 64> values{};
    long sum() const {
        long total = 0;
        for (long v : values)
            total += v;
        return total;
    }
    // The callers pass multiples of 16, so the modulo by 64 lands on entries 0, 16, 32 and 48.
    void bump(int i) { ++values[static_cast<std::size_t>(i) % values.size()]; }
};

// Global, because all threads of a benchmark must meet on one table and lock. Each lock has its
// own table, so neither benchmark touches the other's data.
Table g_stdTable;
std::shared_mutex g_stdLock;
Table g_ourTable;
CRWLock g_ourLock;

void BM_RWLockStdSharedMutex(benchmark::State& state) {
    // Starting at the thread's index staggers the writes: thread 0 first writes in its 16th pass,
    // thread 5 in its 11th.
    int i = state.thread_index();
    for (auto _ : state) {
        if (++i % 16 == 0) {
            std::unique_lock<std::shared_mutex> guard(g_stdLock);
            g_stdTable.bump(i);
        } else {
            std::shared_lock<std::shared_mutex> guard(g_stdLock);
            benchmark::DoNotOptimize(g_stdTable.sum());
        }
    }
    // Read without the lock: the framework lets no thread leave the loop until all have finished
    // it.
    if (state.thread_index() == 0 && g_stdTable.sum() < 0)
        state.SkipWithError("table corrupted");
}

void BM_RWLockOurs(benchmark::State& state) {
    int i = state.thread_index();
    for (auto _ : state) {
        if (++i % 16 == 0) {
            CWriteLocker guard(&g_ourLock);
            g_ourTable.bump(i);
        } else {
            CReadLocker guard(&g_ourLock);
            benchmark::DoNotOptimize(g_ourTable.sum());
        }
    }
    if (state.thread_index() == 0 && g_ourTable.sum() < 0)
        state.SkipWithError("table corrupted");
}

} // namespace

// Wall-clock time is used because a thread blocked on a lock uses hardly any CPU time.
BENCHMARK(BM_RWLockStdSharedMutex)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(BM_RWLockOurs)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();

// PullableTest.cpp — the pulled settings value: when it pulls, once per period, never a mix.
#include <tralvo/vevador/Pullable.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

/// Two fields that a writer always changes together.
struct Pair {
    // The fields start out equal, so a reader that comes before the first write or pull also sees
    // a matching pair.
    std::string a = "0";
    std::string b = "0";
};

/// Pulls the next number into both fields; throws when told to.
class Counter : public VEVador400::MT::Pullable<Pair> {
public:
    Counter(bool pullable, std::int64_t period) : Pullable(Pair(), pullable, period) {}
    // Counts attempts, not successes: it rises before the hook and before the throw. It is atomic
    // because the reader threads and the test thread both use it.
    std::atomic<int> calls{0};
    bool fail = false;
    // Runs inside the pull, after the count and before the value changes, so a test can read the
    // object or delay it in the middle of a pull.
    std::function<void()> during;

protected:
    bool pull(Pair& value) override {
        const int n = ++calls;
        if (during) during();
        if (fail) throw std::runtime_error("source gone");
        value.a = value.b = std::to_string(n);
        return true;
    }
};

}  // namespace

TEST(PullableTest, WhenReadsPull) {
    const struct {
        const char* name;
        bool pullable;
        std::int64_t period;
        int pullsAfterThreeReads;
    } cases[] = {
        {"the first read pulls, however long the period", true, 3600, 1},
        {"period 0 pulls at every read", true, 0, 3},
        {"not pullable never pulls", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Counter v(c.pullable, c.period);
        Pair p;
        // Three kinds of read follow: copy, snapshot and evaluate. With period 0 each of them
        // pulls, giving 3; with 3600 only the first does, giving 1.
        EXPECT_TRUE(v.copy(p));
        v.snapshot();
        v.evaluate([](const Pair&) {});
        EXPECT_EQ(v.calls.load(), c.pullsAfterThreeReads);
        v.force();
        EXPECT_EQ(v.calls.load(), c.pullsAfterThreeReads + (c.pullable ? 1 : 0)) << "a forced read pulls when pullable";
        // With period 0 a value is due again as soon as it has been pulled, so it is never up to
        // date; a value that is not pullable always is.
        EXPECT_EQ(v.is_up_to_date(), !c.pullable || c.period > 0);
    }
}

TEST(PullableTest, AThrowingPullKeepsTheValueAndWaitsForTheNextPeriod) {
    Counter v(true, 3600);
    v.force();
    ASSERT_EQ(v.snapshot()->a, "1");
    v.fail = true;
    // Makes the value due at once despite the long period. The next copy attempts pull number 2,
    // which throws, so the reader gets the earlier "1" and no exception; the copy after that does
    // not try again.
    v.invalidate();
    Pair p;
    EXPECT_TRUE(v.copy(p));
    EXPECT_EQ(p.a, "1");
    EXPECT_EQ(v.calls.load(), 2);
    EXPECT_TRUE(v.is_valid()) << "the failed pull counts as a pull";
    v.copy(p);
    EXPECT_EQ(v.calls.load(), 2);
}

TEST(PullableTest, AReadOnThePullingThreadDoesNotPullAgain) {
    // Period 0 makes every read due, so the nested copy would start pull after pull if the pulling
    // thread were not recognised. Instead it returns false and leaves its target alone.
    Counter v(true, 0);
    bool copied = true;
    std::string seen;
    v.during = [&] {
        Pair p;
        p.a = "untouched";
        copied = v.copy(p);
        seen = p.a;
        EXPECT_EQ(v.snapshot()->a, "0") << "the snapshot hands the value as it stands";
    };
    v.force();
    EXPECT_EQ(v.calls.load(), 1);
    EXPECT_FALSE(copied);
    EXPECT_EQ(seen, "untouched");
}

TEST(PullableTest, ReadersSeeTheOldOrTheNewValueNeverAMix) {
    Counter v(false, 0);
    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            while (!stop.load()) {
                Pair p;
                v.copy(p);
                v.evaluate([&](const Pair& held) {
                    if (held.a != held.b) ++mixed;
                });
                if (p.a != p.b) ++mixed;
            }
        });
    for (int i = 0; i < 2000; ++i)
        v.write([i](Pair& p) {
            // The length changes with nearly every write (i = 51 gives "x51", i = 99 gives 49 x's
            // and "99"), so a read that overlaps a write would be likely to see two different
            // strings.
            p.a = std::string(static_cast<std::size_t>(i % 50), 'x') + std::to_string(i);
            p.b = p.a;
        });
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(mixed.load(), 0);
}

TEST(PullableTest, ConcurrentReadersOfADueValuePullOnce) {
    Counter v(true, 3600);
    std::atomic<int> ready{0};
    // Keeps the first pull open for 20 ms, so the other readers arrive while it is running. They
    // have to wait for its result: each must get "1", not the initial "0".
    v.during = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t)
        readers.emplace_back([&] {
            ++ready;
            // Holds every thread until all eight have started, so that they reach the first read
            // together.
            while (ready.load() < 8) {
            }
            Pair p;
            EXPECT_TRUE(v.copy(p));
            EXPECT_EQ(p.a, "1");
        });
    for (auto& t : readers) t.join();
    EXPECT_EQ(v.calls.load(), 1);
}

// RandomTest.cpp — the three forms of the random draw, and draws from many threads.
#include <ryx/Exception.h>
#include <ryx/Random.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace {

TEST(RandomTest, TheThreeForms) {
    // A null pointer is accepted as long as no bytes are asked for; the next check shows that
    // length 4 turns the same pointer into a usage error.
    EXPECT_NO_THROW(Ryx400::random(nullptr, 0));
    try {
        Ryx400::random(nullptr, 4);
        FAIL() << "a missing buffer was accepted";
    } catch (const Ryx400::UsageError& e) {
        EXPECT_STREQ(e.what(), "Non-null buffer required: 'random' output buffer");
    }
    std::vector<unsigned char> out{1, 2, 3};
    Ryx400::random(out, 0);
    EXPECT_TRUE(out.empty());
    Ryx400::random(out, 16);
    ASSERT_EQ(out.size(), 16u);
    std::vector<unsigned char> again;
    Ryx400::random(again, 16);
    EXPECT_NE(out, again);

    std::set<unsigned int> values;
    for (int i = 0; i < 100; ++i) values.insert(Ryx400::random());
    // At least 96 of the 100 values must differ, which leaves room for a few chance repeats.
    EXPECT_GT(values.size(), 95u);
}

TEST(RandomTest, ConcurrentDrawsAllSucceedAndDiffer) {
    std::vector<std::thread> threads;
    // All eight slots exist before the threads start and each thread fills only its own, so no
    // lock is needed.
    std::vector<std::vector<unsigned char>> drawn(8);
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            try {
                for (int i = 0; i < 100; ++i) Ryx400::random(drawn[t], 32);
            } catch (...) {
                // An exception leaving a thread's function would terminate the process, so it is
                // counted here.
                ++failures;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(std::set<std::vector<unsigned char>>(drawn.begin(), drawn.end()).size(), 8u);
}

}  // namespace

// ProgressBarMotionTest.cpp — the full progress window's bar movement over whole seconds:
// a fifth of the distance per second, never backwards, an empty range kept empty, filling.
#include "ProgressBarMotion.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgressBarMotionTest, CoversAFifthOfTheDistanceOncePerSecond) {
    ProgressBarMotion motion;
    motion.Start(100, 1000);
    EXPECT_EQ(motion.Tick(50, 1000), 0);  // ticks within the same second move nothing
    EXPECT_EQ(motion.Tick(50, 1001), 10);
    EXPECT_EQ(motion.Tick(50, 1001), 10);
    EXPECT_EQ(motion.Tick(50, 1002), 18);  // 10 + 0.2 x 40
    EXPECT_EQ(motion.Tick(50, 1004), 30);  // two seconds at once: 18 + 2 x 0.2 x 32 = 30.8, truncated
    EXPECT_EQ(motion.Tick(5, 1005), 30);   // a target behind the bar never moves it back
    EXPECT_EQ(motion.Tick(500, 1006), 100);  // work beyond the range is limited by the range
    EXPECT_EQ(motion.Tick(500, 1003), 100);  // a clock that went back moves nothing
}

// Seconds that pass at once (the window's thread was held up) bring the bar to the work
// reported, not past it: half the work never shows as a full bar.
TEST(ProgressBarMotionTest, ManySecondsAtOnceStopAtTheReportedWork) {
    ProgressBarMotion motion;
    motion.Start(100, 0);
    EXPECT_EQ(motion.Tick(50, 10), 50);
    EXPECT_EQ(motion.Tick(80, 1000), 80);
    EXPECT_EQ(motion.Tick(90, 1001), 82);  // 80 + 0.2 x 10
}

TEST(ProgressBarMotionTest, KeepsAnEmptyRangeEmpty) {
    for (const int range : {0, -1}) {
        SCOPED_TRACE(range);
        ProgressBarMotion motion;
        motion.Start(range, 0);
        EXPECT_EQ(motion.Tick(5, 1), 0);
        EXPECT_EQ(motion.Tick(-3, 2), 0);
        EXPECT_FALSE(motion.FillStep());
        EXPECT_EQ(motion.BarPosition(), 0);
    }
}

TEST(ProgressBarMotionTest, FillsInAtMost250Steps) {
    for (const int range : {1000, 7, 100000}) {
        SCOPED_TRACE(range);
        ProgressBarMotion motion;
        motion.Start(range, 0);
        (void)motion.Tick(range / 2, 1);
        int steps = 0;
        while (motion.FillStep()) ++steps;
        EXPECT_LE(steps, 250);
        EXPECT_GT(steps, 0);
        EXPECT_EQ(motion.BarPosition(), range);
    }
}

}  // namespace

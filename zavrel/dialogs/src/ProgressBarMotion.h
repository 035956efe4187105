// ProgressBarMotion.h — the smoothed movement of the full progress window's bar: once a
// second the bar covers a fifth of the distance to the work reported so far, never moves
// back, and is filled in small steps when the task is done.
//
// The motion is plain arithmetic on the UI thread; the work reported by the engine's thread
// reaches it as an argument (the window reads its atomic counter on each timer tick).
#pragma once

#include <cstdint>

class ProgressBarMotion {
public:
    /// Starts the motion over a range of `range` units at `nowSeconds` (whole seconds of the
    /// window's clock). A range of 0 or less keeps the bar empty: the motion never divides by it.
    void Start(int range, std::int64_t nowSeconds);

    /// One timer tick at `nowSeconds` with `target` units reported: the bar grows by the whole
    /// seconds since the last tick times 0.2 x (target - position) when the target is ahead, and
    /// stays otherwise, never passing the target. Returns the bar's new position.
    int Tick(int target, std::int64_t nowSeconds);

    /// One step of filling the bar at the end of the task: the position grows by 0.4 % of the
    /// range. False, and nothing changed, once the position has reached the range.
    bool FillStep();

    /// The bar's position: the smoothed position truncated towards zero, within 0..range.
    int BarPosition() const;
    int Range() const { return range_; }

private:
    int range_ = -1;
    double position_ = 0.0;
    std::int64_t lastTickSeconds_ = 0;
};

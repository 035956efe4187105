// ProgressBarMotion.cpp — the bar's smoothing and filling arithmetic.
#include "ProgressBarMotion.h"

#include <algorithm>

void ProgressBarMotion::Start(int range, std::int64_t nowSeconds) {
    range_ = range;
    position_ = 0.0;
    lastTickSeconds_ = nowSeconds;
}

int ProgressBarMotion::Tick(int target, std::int64_t nowSeconds) {
    const std::int64_t elapsed = nowSeconds - lastTickSeconds_;
    lastTickSeconds_ = nowSeconds;
    // An empty range has no fraction to move by; a clock that went back moves nothing.
    if (range_ > 0 && elapsed > 0 && target > position_) {
        const double speed = 0.2 * (static_cast<double>(target) - position_);
        // Many seconds at once (a stalled window thread, a suspended machine) reach the work
        // reported, never beyond it: the bar could not come back from a lead it never had.
        position_ = std::min(position_ + static_cast<double>(elapsed) * speed, static_cast<double>(target));
    }
    return BarPosition();
}

bool ProgressBarMotion::FillStep() {
    if (range_ <= 0 || position_ >= range_) return false;
    position_ += 4.0 * range_ / 1000.0;
    return true;
}

int ProgressBarMotion::BarPosition() const {
    if (range_ <= 0) return 0;
    return static_cast<int>(std::clamp(position_, 0.0, static_cast<double>(range_)));
}

// FakeWaitClock.h — a service wait clock whose pauses cost (almost) no time: each pause moves
// the clock on by its length and sleeps a fiftieth of it (at most 20 ms), so real child processes still get to
// run between the polls. Installed for the fixture's life.
#pragma once

#include <platform/Services.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace testsupport {

class FakeWaitClock final : public platform::services::WaitClock {
public:
    FakeWaitClock() : now_(platform::services::waitClock().nowMs()) { platform::services::setWaitClock(this); }
    ~FakeWaitClock() override { platform::services::setWaitClock(nullptr); }
    FakeWaitClock(const FakeWaitClock&) = delete;
    FakeWaitClock& operator=(const FakeWaitClock&) = delete;

    std::uint64_t nowMs() override { return now_.load(); }
    void sleepMs(std::uint32_t ms) override {
        pauses.push_back(ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<std::uint32_t>(ms / 50, 20)));
        now_ += ms;
        if (onPause)
            onPause(pauses.size());
    }
    void advance(std::uint32_t ms) { now_ += ms; }

    std::vector<std::uint32_t> pauses;
    /// Called after each pause with the number of pauses so far.
    std::function<void(std::size_t)> onPause;

private:
    std::atomic<std::uint64_t> now_;
};

}  // namespace testsupport

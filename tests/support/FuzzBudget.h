// FuzzBudget.h — test support for the mutation drivers: how long they run and from which
// random seed, so that CI runs them for a few seconds and a failure can be replayed.
//
//   ZAVREL_FUZZ_SECONDS  run time of each driver (default 3)
//   ZAVREL_FUZZ_SEED     first random seed (default 1); each case's seed is printed on failure
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace testsupport {

class FuzzBudget {
public:
    FuzzBudget()
        : deadline_(std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(
                                                           1000 * number("ZAVREL_FUZZ_SECONDS", 3)))),
          seed_(static_cast<std::uint64_t>(number("ZAVREL_FUZZ_SEED", 1))) {}

    /// True while there is time left; counts the cases run.
    bool more() {
        if (cases_ > 0 && std::chrono::steady_clock::now() >= deadline_) return false;
        ++cases_;
        return true;
    }
    /// The random seed of the current case.
    std::uint64_t caseSeed() const { return seed_ + cases_; }
    std::uint64_t cases() const { return cases_; }

private:
    static double number(const char* name, double fallback) {
        const char* text = std::getenv(name);
        return text != nullptr && *text != '\0' ? std::strtod(text, nullptr) : fallback;
    }

    std::chrono::steady_clock::time_point deadline_;
    std::uint64_t seed_;
    std::uint64_t cases_ = 0;
};

}  // namespace testsupport

// PortDraw.cpp — the uniform draw of a random port outside the reserved band.
#include "PortDraw.h"

#include <zavrel/runexternal/PortTool.h>

#include <algorithm>
#include <mutex>
#include <random>

namespace plenko {

// Draws an offset among the unreserved ports only and shifts it past the band, so one draw
// suffices and each allowed port is equally likely.
std::optional<int> DrawPort(int first, int last) {
    if (first > last) return std::nullopt;
    const int bandFirst = std::max(first, kFirstReservedPort);
    const int bandLast = std::min(last, kLastReservedPort);
    const int inBand = bandFirst <= bandLast ? bandLast - bandFirst + 1 : 0;
    const int allowed = last - first + 1 - inBand;
    if (allowed <= 0) return std::nullopt;

    // Callers on different threads share one generator, and each draw changes its state.
    static std::mutex lock;
    static std::mt19937 generator{std::random_device{}()};
    int offset = 0;
    {
        const std::lock_guard<std::mutex> guard(lock);
        offset = std::uniform_int_distribution<int>(0, allowed - 1)(generator);
    }
    int port = first + offset;
    // For 10 to 19 with 13 to 15 reserved, offset 3 gives 13, moved to 16.
    if (inBand > 0 && port >= bandFirst) port += inBand;
    return port;
}

}  // namespace plenko

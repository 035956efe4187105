// Clock.cpp — the process clock and the time library's start-up count.
#include <tralvo/simpletime/Clock.h>

#include <chrono>

namespace SimpleTime400 {
namespace {

// Reads the system clock through one constant object that clock() hands out to callers, and keeps
// a count of SimpleTimeInitExit objects so that the first one takes a reading.
const NativeClockImpl theClock;
int instances = 0;

}  // namespace

Clock::~Clock() = default;

void NativeClockImpl::now(PhysicalTime& t) const {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    t = PhysicalTime(Millisecond * static_cast<double>(ms.count()));
}

const Clock& clock() { return theClock; }

SimpleTimeInitExit::SimpleTimeInitExit() {
    if (instances++ == 0) {
        PhysicalTime first;
        theClock.now(first);
    }
}
// A copy counts as well, because its destructor will also take one off.
SimpleTimeInitExit::SimpleTimeInitExit(const SimpleTimeInitExit&) { ++instances; }
SimpleTimeInitExit& SimpleTimeInitExit::operator=(const SimpleTimeInitExit&) = default;
SimpleTimeInitExit::~SimpleTimeInitExit() { --instances; }

}  // namespace SimpleTime400

// Clock.h — the process clock and timers over it.
#pragma once

#include <tralvo/TralvoExport.h>
#include <tralvo/simpletime/PhysicalTime.h>

namespace SimpleTime400 {

/// A source of the current time.
class TRALVO_API Clock {
public:
    virtual ~Clock();
    /// Fills `t` with the current time.
    virtual void now(PhysicalTime& t) const = 0;
};

/// The system time with millisecond resolution.
class TRALVO_API NativeClockImpl : public Clock {
public:
    void now(PhysicalTime& t) const override;
};

/// The process clock (a NativeClockImpl), valid for the life of the library.
TRALVO_API const Clock& clock();

/// Traits of a timer that reads the process clock.
struct ClockTraits {
    static PhysicalTime now() {
        PhysicalTime t;
        clock().now(t);
        return t;
    }
};

/// A start time and the time elapsed since; `Traits::now()` gives the current time.
template <class Traits = ClockTraits>
class TimerT {
public:
    TimerT() : start_(Traits::now()) {}
    void restart() { start_ = Traits::now(); }
    const PhysicalTime& start() const { return start_; }
    Duration elapsed() const { return Traits::now() - start_; }

private:
    PhysicalTime start_;
};

/// Reference-counted start-up object of the time library. The constants and the clock are
/// built when the library loads, so the count only records users; the first construction
/// reads the clock once.
class TRALVO_API SimpleTimeInitExit {
public:
    SimpleTimeInitExit();
    SimpleTimeInitExit(const SimpleTimeInitExit&);
    SimpleTimeInitExit& operator=(const SimpleTimeInitExit&);
    ~SimpleTimeInitExit();
};

}  // namespace SimpleTime400

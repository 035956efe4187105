// Duration.cpp — time spans: arithmetic, whole units and the printed form.
#include <tralvo/simpletime/Duration.h>
#include <tralvo/simpletime/Exceptions.h>

#include <chrono>
#include <cmath>
#include <ostream>
#include <thread>

namespace SimpleTime400 {

// Constant-initialised: usable before any start-up object and from other libraries' statics.
constinit const Duration Duration::Zero{0.0};
constinit const Duration Duration::Millisecond{1.0};
constinit const Duration Duration::Second{1000.0};
constinit const Duration Duration::Minute{60000.0};
constinit const Duration Duration::Hour{3600000.0};
constinit const Duration Duration::Day{86400000.0};

// These references bind to constant-initialised objects, so they too need no start-up code.
const Duration& Zero = Duration::Zero;
const Duration& Millisecond = Duration::Millisecond;
const Duration& Second = Duration::Second;
const Duration& Minute = Duration::Minute;
const Duration& Hour = Duration::Hour;
const Duration& Day = Duration::Day;

Duration& Duration::operator/=(double divisor) {
    if (divisor == 0.0) throw DivideByZero();
    ms_ /= divisor;
    return *this;
}

// Truncation toward zero gives the remainder the sign of the left side: 2500 ms by 1000 ms leaves
// 500, and -1500 ms leaves -500.
Duration& Duration::operator%=(const Duration& d) {
    if (d.ms_ == 0.0) throw DivideByZero();
    ms_ -= std::trunc(ms_ / d.ms_) * d.ms_;
    return *this;
}

Duration Duration::chop(const Duration& d) const {
    Duration r = *this;
    return r %= d;
}

double operator/(const Duration& a, const Duration& b) {
    if (b.raw() == 0.0) throw DivideByZero();
    return a.raw() / b.raw();
}

std::int64_t whole_seconds(const Duration& d) { return static_cast<std::int64_t>(std::trunc(d / Second)); }

Duration seconds(std::int64_t count) { return Second * static_cast<double>(count); }

// Adding one half before the cast rounds to the nearest unit: 2400 ms counts as 2 seconds and 2500
// ms as 3. A zero span returns before the division, so it gives 0 even for a zero unit. The result
// has to fit 32 bits, which in milliseconds is a little under 25 days.
std::int32_t count(const Duration& d, const Duration& unit) {
    if (d == Zero) return 0;
    return static_cast<std::int32_t>(d / unit + 0.5);
}

std::int32_t milliseconds(const Duration& d) { return count(d, Millisecond); }

void sleep(const Duration& d) {
    if (d <= Zero) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds(d)));
}

// Days end in a double colon, hours and minutes in a single one, and leading units that are zero
// are left out. For example, 90061500 ms prints as 1::1:1:1.5, exactly one day as 1::0:0:0, and
// 5000 ms as just 5.
std::ostream& operator<<(std::ostream& os, const Duration& d) {
    double rest = d.raw();
    if (rest < 0) {
        os << '-';
        rest = -rest;
    }
    bool shown = false;  // a larger unit was printed, so the smaller ones follow even when 0
    auto unit = [&](double length, const char* separator) {
        if (shown || rest >= length) {
            const double whole = std::floor(rest / length);
            os << static_cast<long long>(whole) << separator;
            rest -= whole * length;
            shown = true;
        }
    };
    unit(Day.raw(), "::");
    unit(Hour.raw(), ":");
    unit(Minute.raw(), ":");
    os << std::round(rest * 1000.0) / 1e6;  // seconds, rounded to whole microseconds
    return os;
}

}  // namespace SimpleTime400

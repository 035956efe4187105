// Duration.h — a time span, held as a double number of milliseconds.
//
// A Duration is made from a number only by scaling one of the constants (Zero, Millisecond,
// Second, Minute, Hour, Day); the constants exist from the library's load on, so they may be
// used at any time. Division by a zero Duration or by 0.0 throws DivideByZero.
#pragma once

#include <tralvo/TralvoExport.h>

#include <cstdint>
#include <iosfwd>

namespace SimpleTime400 {

class TRALVO_API Duration {
public:
    /// Zero.
    constexpr Duration() = default;

    static const Duration Zero;
    static const Duration Millisecond;
    static const Duration Second;
    static const Duration Minute;
    static const Duration Hour;
    static const Duration Day;

    /// The number of milliseconds.
    constexpr double raw() const { return ms_; }

    Duration& operator+=(const Duration& d) { ms_ += d.ms_; return *this; }
    Duration& operator-=(const Duration& d) { ms_ -= d.ms_; return *this; }
    Duration& operator*=(double f) { ms_ *= f; return *this; }
    Duration& operator*=(int f) { ms_ *= f; return *this; }
    /// Throws DivideByZero for 0.0.
    Duration& operator/=(double divisor);
    /// Replaces the value by what remains after removing the whole number of `d` lengths it
    /// holds, that number truncated toward zero (-2.5 s chopped by 1 s is -0.5 s).
    Duration& operator%=(const Duration& d);
    Duration& chop(const Duration& d) { return *this %= d; }
    /// The remainder of chop without changing the value.
    Duration chop(const Duration& d) const;

    bool operator==(const Duration& d) const { return ms_ == d.ms_; }
    bool operator<(const Duration& d) const { return ms_ < d.ms_; }

private:
    constexpr explicit Duration(double ms) : ms_(ms) {}
    friend class PhysicalTime;
    double ms_ = 0.0;
};

TRALVO_API extern const Duration& Zero;
TRALVO_API extern const Duration& Millisecond;
TRALVO_API extern const Duration& Second;
TRALVO_API extern const Duration& Minute;
TRALVO_API extern const Duration& Hour;
TRALVO_API extern const Duration& Day;

/// The ratio of two Durations; throws DivideByZero for a zero divisor.
TRALVO_API double operator/(const Duration& a, const Duration& b);

inline Duration operator-(const Duration& d) { Duration r = d; r *= -1.0; return r; }
inline Duration operator+(Duration a, const Duration& b) { return a += b; }
inline Duration operator-(Duration a, const Duration& b) { return a -= b; }
inline Duration operator*(Duration d, double f) { return d *= f; }
inline Duration operator*(double f, Duration d) { return d *= f; }
inline Duration operator*(Duration d, int f) { return d *= f; }
inline Duration operator*(int f, Duration d) { return d *= f; }
inline Duration operator/(Duration d, double f) { return d /= f; }
inline Duration operator%(Duration a, const Duration& b) { return a %= b; }
inline bool operator!=(const Duration& a, const Duration& b) { return !(a == b); }
inline bool operator>(const Duration& a, const Duration& b) { return b < a; }
inline bool operator<=(const Duration& a, const Duration& b) { return !(b < a); }
inline bool operator>=(const Duration& a, const Duration& b) { return !(a < b); }

/// Whole seconds in `d`, truncated toward zero.
TRALVO_API std::int64_t whole_seconds(const Duration& d);
/// That many seconds.
TRALVO_API Duration seconds(std::int64_t count);
/// The count of `unit` in `d`: the ratio plus one half, truncated toward zero; 0 for a zero `d`.
TRALVO_API std::int32_t count(const Duration& d, const Duration& unit);
/// count(d, Millisecond).
TRALVO_API std::int32_t milliseconds(const Duration& d);
/// Waits `d` rounded to whole milliseconds; zero or negative Durations do not wait.
TRALVO_API void sleep(const Duration& d);

/// "-" when negative, then whole days and "::", hours and ":", minutes and ":" as far as the
/// span reaches them, then the remaining seconds rounded to microseconds: 90061.5 s prints
/// "1::1:1:1.5".
TRALVO_API std::ostream& operator<<(std::ostream& os, const Duration& d);

}  // namespace SimpleTime400

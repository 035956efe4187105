// PhysicalTime.h — a point in time: the distance from 1970-01-01 00:00:00 UTC.
#pragma once

#include <tralvo/TralvoExport.h>
#include <tralvo/simpletime/Duration.h>

#include <iosfwd>

namespace SimpleTime400 {

class TRALVO_API PhysicalTime {
public:
    /// The epoch.
    constexpr PhysicalTime() = default;
    /// The epoch plus `sinceEpoch`.
    constexpr explicit PhysicalTime(const Duration& sinceEpoch) : since_(sinceEpoch) {}

    const Duration& since_epoch() const { return since_; }
    PhysicalTime& operator+=(const Duration& d) { since_ += d; return *this; }
    PhysicalTime& operator-=(const Duration& d) { since_ -= d; return *this; }
    bool operator==(const PhysicalTime& t) const { return since_ == t.since_; }
    bool operator<(const PhysicalTime& t) const { return since_ < t.since_; }

private:
    Duration since_;
};

inline Duration operator-(const PhysicalTime& a, const PhysicalTime& b) { return a.since_epoch() - b.since_epoch(); }
inline PhysicalTime operator+(PhysicalTime t, const Duration& d) { return t += d; }
inline PhysicalTime operator-(PhysicalTime t, const Duration& d) { return t -= d; }
inline bool operator!=(const PhysicalTime& a, const PhysicalTime& b) { return !(a == b); }
inline bool operator>(const PhysicalTime& a, const PhysicalTime& b) { return b < a; }
inline bool operator<=(const PhysicalTime& a, const PhysicalTime& b) { return !(b < a); }
inline bool operator>=(const PhysicalTime& a, const PhysicalTime& b) { return !(a < b); }

/// Before the epoch: the Duration from the epoch; otherwise the UTC calendar form with the
/// default separators, e.g. 2015/11/02 12:15:32.123.
TRALVO_API std::ostream& operator<<(std::ostream& os, const PhysicalTime& t);

}  // namespace SimpleTime400

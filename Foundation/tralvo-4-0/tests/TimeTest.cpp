// TimeTest.cpp — durations, points in time, calendar views and their print forms.
#include <tralvo/simpletime/CalendarTime.h>
#include <tralvo/simpletime/Clock.h>
#include <tralvo/simpletime/Duration.h>
#include <tralvo/simpletime/Exceptions.h>

#include "ScopedEnvironmentVariable.h"

#include "Printed.h"

#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <iomanip>
#include <sstream>

using namespace SimpleTime400;

using tralvotest::printed;

// Dividing one duration by another gives a plain ratio, so two days over an hour is 48.0, while
// dividing by a number gives a duration. Both forms refuse a zero divisor with DivideByZero
// instead of yielding infinity.
TEST(DurationTest, ArithmeticAndDivision) {
    EXPECT_EQ(Second / Millisecond, 1000.0);
    EXPECT_EQ(&Zero, &Duration::Zero) << "both names denote one value";
    EXPECT_THROW(Hour / Zero, DivideByZero);
    Duration d = Second;
    EXPECT_THROW(d /= 0.0, DivideByZero);
    EXPECT_EQ(d, Second) << "a refused division leaves the value";
    EXPECT_EQ(Minute * 60, Hour);
    EXPECT_EQ(2 * Day / Hour, 48.0);
    EXPECT_LT(-Second, Zero);
    EXPECT_EQ(Duration(), Zero);
}

// chop takes away the whole multiples of the unit and keeps the remainder, which has the sign of
// the value: 3.5 s leaves 0.5 s and -2.5 s leaves -0.5 s. Rounding down instead would give +0.5 s
// for the second.
TEST(DurationTest, ChopTruncatesTowardZero) {
    EXPECT_EQ((Second * 3.5).chop(Second), Millisecond * 500.0);
    EXPECT_EQ((Second * -2.5).chop(Second), Millisecond * -500.0);
    Duration d = Second * 3.5;
    // The returned value is dropped here on purpose: chop must also change the object it is called
    // on.
    d.chop(Second);
    EXPECT_EQ(d, Millisecond * 500.0);
    EXPECT_THROW(d %= Zero, DivideByZero);
}

// The conversions to integers do not all round alike. whole_seconds drops the fraction on either
// side of zero (2999 ms is 2, -2999 ms is -2), whereas milliseconds turns 2.5 into 3.
TEST(DurationTest, WholeUnits) {
    EXPECT_EQ(whole_seconds(Millisecond * 2999.0), 2);
    EXPECT_EQ(whole_seconds(Millisecond * -2999.0), -2);
    EXPECT_EQ(seconds(90), Minute * 1.5);
    EXPECT_EQ(milliseconds(Millisecond * 2.5), 3);
    EXPECT_EQ(count(Zero, Second), 0);
    EXPECT_EQ(count(Millisecond * 1499.0, Second), 1);
}

// The form is days::hours:minutes:seconds, with leading units left out and no padding. For example
// 90061.5 s is 86400 + 3600 + 60 + 1.5, hence "1::1:1:1.5". A value below a microsecond, such as
// 0.0004 ms, prints as plain "0" without an exponent.
TEST(DurationTest, PrintForms) {
    const struct {
        Duration value;
        const char* expected;
    } cases[] = {
        {Second * 59.0, "59"},
        {Second * 60.0, "1:0"},
        {Day + Second, "1::0:0:1"},
        {Second * 90061.5, "1::1:1:1.5"},
        {Second * 2.5, "2.5"},
        {-(Second * 2.5), "-2.5"},
        {Zero, "0"},
        {Millisecond * 0.0004, "0"},
        {Millisecond * 1.5, "0.0015"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(printed(c.value), c.expected);
    }
}

TEST(PhysicalTimeTest, PrintsAsUtcOrAsDistanceBeforeTheEpoch) {
    const PhysicalTime t = PhysicalTime() + seconds(1446466532) + Millisecond * 123.0;
    EXPECT_EQ(printed(t), "2015/11/02 12:15:32.123");
    EXPECT_EQ(printed(PhysicalTime()), "1970/01/01 00:00:00.000");
    // A point before the epoch has no calendar form here; it prints as a signed number of seconds.
    EXPECT_EQ(printed(PhysicalTime() - Second * 2.0), "-2");
    EXPECT_EQ(t - PhysicalTime(), seconds(1446466532) + Millisecond * 123.0);
}

// The first reading is taken before the timer starts and the last one after the sleep, so both
// measured spans must cover the full 20 ms. Only lower bounds are checked, because a sleep may
// overrun on a busy machine.
TEST(PhysicalTimeTest, ClockAndTimerAdvance) {
    PhysicalTime before, after;
    SimpleTime400::clock().now(before);
    TimerT<> timer;
    sleep(Millisecond * 20.0);
    SimpleTime400::clock().now(after);
    EXPECT_GE(after - before, Millisecond * 20.0);
    EXPECT_GE(timer.elapsed(), Millisecond * 20.0);
    // An absolute check: a clock counting from system start would pass the difference above but
    // fail here.
    EXPECT_GT(before, PhysicalTime() + seconds(1600000000));
}

TEST(UtcTimeTest, PrintsWithSeparatorsAndRestoresTheFill) {
    std::ostringstream os;
    // The four separators stand, in order, within the date, between date and time, within the
    // time, and before the milliseconds.
    UtcTime(2024, 3, 9, 7, 5, 3, 42).print(os, Separator{'-', 'T', '.', ','});
    // The padded 1 shows the stream's fill character: a zero fill left behind by print would give
    // "001" instead of two blanks and 1.
    os << std::setw(3) << 1;
    EXPECT_EQ(os.str(), "2024-03-09T07.05.03,042  1");
    EXPECT_EQ(printed(UtcTime().physicalTime()), "1970/01/01 00:00:00.000");
}

// The host's time zone for a scope: TZ set and re-read by the C library.
class ZoneTest : public testing::Test {
protected:
    // The member is initialised before the constructor body runs, so tzset already finds
    // Europe/Berlin in TZ.
    explicit ZoneTest() : tz_("TZ", "Europe/Berlin") { tzset(); }
    ~ZoneTest() override { tzset(); }

private:
    testsupport::ScopedEnvironmentVariable tz_;
};

TEST_F(ZoneTest, UtcTimeConvertsAsUtcWhateverTheZone) {
    // Summer and winter: a zone with daylight saving must not move a UTC reading.
    for (const std::int64_t secondsSinceEpoch : {1719835200LL /* 2024-07-01 12:00 UTC */,
                                                 1704110400LL /* 2024-01-01 12:00 UTC */}) {
        SCOPED_TRACE(secondsSinceEpoch);
        // Both readings are noon in UTC. A conversion going through local time would be off by two
        // hours for the first and one hour for the second; the 250 ms must also survive the way
        // there and back.
        const PhysicalTime t = PhysicalTime() + seconds(secondsSinceEpoch) + Millisecond * 250.0;
        const UtcTime utc(t);
        EXPECT_EQ(utc.hour, 12);
        EXPECT_EQ(utc.millisecond, 250);
        EXPECT_EQ(utc.physicalTime(), t);
    }
}

TEST_F(ZoneTest, LocalTimeCarriesDaylightSavingBothWays) {
    const PhysicalTime summer = PhysicalTime() + seconds(1719835200) + Millisecond * 7.0;
    const LocalTime local(summer);
    EXPECT_EQ(local.hour, 14) << "CEST is UTC+2";
    EXPECT_EQ(local.isDst(), 1);
    // The way back relies on the daylight flag stored with the fields: 14:00 with the flag set is
    // 12:00 UTC, without it 13:00 UTC.
    EXPECT_EQ(local.physicalTime(), summer);

    const PhysicalTime winter = PhysicalTime() + seconds(1704110400);
    const LocalTime localWinter(winter);
    EXPECT_EQ(localWinter.hour, 13);
    EXPECT_EQ(localWinter.isDst(), 0);
    EXPECT_EQ(localWinter.physicalTime(), winter);

    // An unknown flag lets the C library decide from the fields.
    EXPECT_EQ(LocalTime(2024, 7, 1, 14, 0, 0, 0, -1).isDst(), 1);
    EXPECT_EQ(LocalTime().isDst(), 0) << "1970-01-01 in Berlin is standard time";
}

TEST_F(ZoneTest, OffsetHelperGivesTheZoneOffset) {
    const PhysicalTime summer = PhysicalTime() + seconds(1719835200);
    const UtcTime utc(summer);
    // The helper reads the UTC fields as local time with the given daylight flag. Noon taken as
    // Berlin summer time is 10:00 UTC, two hours before the real point.
    EXPECT_EQ(summer - utc.offsetHelper(1), Hour * 2.0);
    const Duration offset = local_offset();
    // local_offset takes no point in time, so the result depends on the season in which the test
    // runs and both Berlin offsets are accepted.
    EXPECT_TRUE(offset == Hour || offset == Hour * 2.0) << printed(offset);
}

// The extreme fields do not fit the C library's tm, whose year counts from 1900 and month from 0.
// LocalTime reports the failure with the same IncorrectUtcTime as UtcTime.
TEST_F(ZoneTest, FieldsTheCLibraryCannotConvertThrow) {
    const struct {
        const char* name;
        std::int32_t year, month, day;
    } cases[] = {{"year below the tm range", INT_MIN, 1, 1},
                 {"every field at its maximum", INT_MAX, INT_MAX, INT_MAX},
                 {"month at its minimum", 2024, INT_MIN, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(LocalTime(c.year, c.month, c.day, 0, 0, 0, 0, 0).physicalTime(), IncorrectUtcTime);
        EXPECT_THROW(UtcTime(c.year, c.month, c.day, 0, 0, 0, 0).physicalTime(), IncorrectUtcTime);
    }
    // The C library's conversions return -1 on failure, which is also the correct result for this
    // second, so the value alone must not be taken as an error.
    EXPECT_EQ(UtcTime(1969, 12, 31, 23, 59, 59, 0).physicalTime(), PhysicalTime() - Second)
        << "the second before the epoch converts";
    std::ostringstream os;
    os << IncorrectUtcTime() << '|' << DivideByZero();
    EXPECT_EQ(os.str(), "incorrect SimpleTime::UtcTime|cannot DivideByZero a SimpleTime::Duration");
}

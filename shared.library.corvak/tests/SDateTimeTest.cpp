// Calendar values: day numbers across the calendar change, clamping, spans, zone texts and
// rules (the local zone from ICU with TZ set), formatting, parsing, OLE DATE values and the
// testing clock offset.
#include "CorvakTestSupport.h"

#include <corvak/SDateTime.h>
#include <registrykeys/CompanyRegistry.h>

#include "HostText.h"

#include "ScopedEnvironmentVariable.h"
#include "TempSystemRoot.h"

#include <ctime>
#include <string>

using namespace corvaktest;

namespace {

std::wstring wide(const SLibString& s) { return detail::hostWide(s); }
SLibString lib(const std::wstring& s) { return detail::libFromWide(s); }

} // namespace

// Expected numbers are written as the usual Julian day number less one, as 2451545 - 1 shows for
// 2000-01-01. Dates before 15 October 1582 are counted in the Julian calendar, later ones in the
// Gregorian.
TEST(SDateTimeTest, DayNumbersAcrossTheCalendarChange) {
    EXPECT_EQ(SDate(2000, 1, 1).GetDayNumber(), 2451545 - 1);
    // Days of the week count from Sunday as 0: 2000-01-01 was a Saturday, hence 6.
    EXPECT_EQ(SDate(2000, 1, 1).GetDayOfWeek(), 6);
    EXPECT_EQ(SDate(1970, 1, 1).GetDayNumber(), 2440588 - 1);
    EXPECT_EQ(SDate(1, 1, 1).GetDayNumber(), 1721423);
    EXPECT_EQ(SDate(1899, 12, 30).GetDayNumber(), 2415018);
    EXPECT_EQ(SDate(1582, 10, 15).GetDayNumber(), 2299160);
    // 4 October 1582 was followed by 15 October, so the two dates have adjacent numbers, 2299159
    // and 2299160.
    EXPECT_EQ(SDate(1582, 10, 4).GetDayNumber(), 2299159);
    // The 10th lies in the ten dropped days. It is counted on in the Julian calendar, 2299159 + 6
    // = 2299165, which is also the Gregorian 20th, 2299160 + 5.
    EXPECT_EQ(SDate(1582, 10, 10).GetDayNumber(), SDate(1582, 10, 20).GetDayNumber());

    // Day 100 yields the month's last day even with clamp false, while clamp true pulls 31 back to
    // 30 but still refuses 32. 29 February is refused in 1900 and accepted in 1500, because the
    // Julian calendar has a leap day in each fourth year.
    const struct {
        int16_t y;
        int m, d;
        bool clamp, valid;
        int day;
    } cases[] = {
        {2021, 2, 29, false, false, 0}, {2020, 2, 29, false, true, 29}, {2021, 2, 100, false, true, 28},
        {2021, 4, 31, true, true, 30},  {2021, 4, 32, true, false, 0},  {1900, 2, 29, false, false, 0},
        {1500, 2, 29, false, true, 29}, {2021, 13, 1, false, false, 0}, {2021, 1, 0, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.m) + "-" + std::to_string(c.d));
        const SDate date(c.y, c.m, c.d, c.clamp);
        EXPECT_EQ(date.IsValid(), c.valid);
        if (c.valid) {
            EXPECT_EQ(date.GetDay(), c.day);
        }
    }
    // Every day number of a range reads back as the date it was made from.
    for (int32_t n = 2299100; n < 2299300; ++n) {
        // The range of 200 numbers straddles 2299160, so the round trip covers both calendars and
        // the jump between them.
        const SDate d(n, true);
        EXPECT_EQ(SDate(d.GetYear(), d.GetMonth(), d.GetDay()).GetDayNumber(), n);
    }
    int16_t y;
    int m, d;
    // There is no year 0: the last day of year -1 comes directly before 1 January of year 1, and
    // the year reads back as -1.
    SDate(-1, 12, 31).GetYearMonthDay(y, m, d);
    EXPECT_EQ(y, -1);
    EXPECT_EQ(SDate(-1, 12, 31).GetDayNumber() + 1, SDate(1, 1, 1).GetDayNumber());
    // Weeks begin on Sunday here. March 2024 starts on a Friday, so the 1st and 2nd form week 1,
    // and Sunday the 17th opens week 4.
    EXPECT_EQ(SDate(2024, 3, 17).GetWeekOfMonth(), 4);
}

TEST(SDateTimeTest, SpansAndArithmetic) {
    // A negative span keeps its sign in its parts and rounds toward zero: -1 ms is 0 days and -1
    // ms, not -1 day and 86399999 ms.
    const STimeSpan minus(-1);
    EXPECT_EQ(minus.GetDays(), 0);
    EXPECT_EQ(minus.GetMilliseconds(), -1);
    const SDateTime start(2020, 1, 1, 0);
    // Stepping back over midnight must borrow a day: 0 - 1 ms becomes 86400000 - 1 on the previous
    // date, here also the previous year.
    const SDateTime before = start + minus;
    EXPECT_EQ(before.GetUtcDate(), SDate(2019, 12, 31));
    EXPECT_EQ(before.GetUtcTime(), 86399999);
    EXPECT_EQ((start - before).GetTotalMilliseconds(), 1);
    const STimeSpan span(1, 2, 3, 4, 5);
    EXPECT_EQ(span.GetTotalMilliseconds(), ((((1 * 24 + 2) * 60 + 3) * 60 + 4) * 1000) + 5);
    // GetHours gives the hours left over after whole days, 2, and not the 26 hours of the whole
    // span.
    EXPECT_EQ(span.GetHours(), 2);
    EXPECT_EQ((SDate(2020, 3, 1) - SDate(2020, 2, 1)).GetDays(), 29);
    // Parts of mixed sign are reported once as an assertion, yet the sum is still formed: 24 h - 1
    // h = 82800000 ms. The capture must exist before the span is built to see that report.
    AssertCapture reports;
    STimeSpan mixed(1, -1, 0, 0, 0);
    EXPECT_EQ(mixed.GetTotalMilliseconds(), 86400000 - 3600000);
    EXPECT_EQ(reports.reports().size(), 1u);
}

TEST(SDateTimeTest, ZoneTextsAndRules) {
    EXPECT_FALSE(STimeZone::TZ_UTC().DSTEnabled());
    // A text without a daylight name means a zone without daylight time.
    EXPECT_FALSE(STimeZone(lib(L"XST,300")).DSTEnabled());
    // Offsets are minutes to add to local time to get UTC. Without further fields the daylight
    // offset is 300 - 60 = 240, and the rules default to the second Sunday of March and the first
    // Sunday of November.
    const STimeZone x(lib(L"XST,300,XDT"));
    EXPECT_TRUE(x.DSTEnabled());
    EXPECT_EQ(x.DaylightOffset(), 240);
    EXPECT_EQ(wide(x.GetRules()), L"XST,300,XDT,-60;3.2.0/02:00,11.1.0/02:00");
    // A week of 5 means the last such weekday of the month. Times are wall times in force before
    // each change: 02:00 at offset -60 and 03:00 at offset -120 both fall on 01:00 UTC.
    const STimeZone cet(lib(L"CET,-60,CEST,-60;3.5.0/02:00,10.5.0/03:00"));
    EXPECT_EQ(wide(cet.GetRules()), L"CET,-60,CEST,-60;3.5.0/02:00,10.5.0/03:00");
    // GetRules must give a text that the constructor reads back to the same rules, so it can serve
    // as a stored form.
    EXPECT_EQ(wide(STimeZone(cet.GetRules()).GetRules()), wide(cet.GetRules()));

    // 2021: daylight time from 2021-03-28 01:00 UTC to 2021-10-31 01:00 UTC.
    EXPECT_FALSE(cet.InDST(SDateTime(2021, 3, 28, 3600000 - 1)));
    // The start instant itself already counts as daylight time, while the end instant below no
    // longer does.
    EXPECT_TRUE(cet.InDST(SDateTime(2021, 3, 28, 3600000)));
    EXPECT_TRUE(cet.InDST(SDateTime(2021, 10, 31, 3600000 - 1)));
    EXPECT_FALSE(cet.InDST(SDateTime(2021, 10, 31, 3600000)));
    EXPECT_EQ(cet.UTCOffset(SDateTime(2021, 7, 1, 0)).GetTotalMinutes(), -120);
    EXPECT_EQ(wide(cet.GetName(SDateTime(2021, 7, 1, 0))), L"CEST");
    // Local wall time: 2021-07-01 12:00 in Berlin is 10:00 UTC.
    const SDateTime noon(2021, 7, 1, 12, 0, 0, 0, cet);
    EXPECT_EQ(noon.GetUtcTime(), 10 * 3600000);
    EXPECT_EQ(noon.GetHour(cet), 12);

    // The system zone as ICU reads it from TZ.
    {
        // Each zone gets its own block, so that one tz object is gone before the next sets TZ.
        // tzset then makes the C library read the changed variable.
        testsupport::ScopedEnvironmentVariable tz("TZ", "America/New_York");
        tzset();
        // An empty zone text selects the system zone.
        const STimeZone local{SLibString()};
        EXPECT_EQ(local.StandardOffset(), 300);
        EXPECT_EQ(local.DaylightOffset(), 240);
        // Comparing from the semicolon on leaves out the zone names. If the text had no semicolon,
        // substr would throw on npos and fail the test.
        EXPECT_EQ(wide(local.GetRules()).substr(wide(local.GetRules()).find(L';')), L";3.2.0/02:00,11.1.0/02:00");
    }
    {
        testsupport::ScopedEnvironmentVariable tz("TZ", "Europe/Berlin");
        tzset();
        const STimeZone local{SLibString()};
        EXPECT_EQ(local.StandardOffset(), -60);
        EXPECT_EQ(wide(local.GetRules()).substr(wide(local.GetRules()).find(L';')), L";3.5.0/02:00,10.5.0/03:00");
    }
    {
        testsupport::ScopedEnvironmentVariable tz("TZ", "Asia/Tokyo");
        tzset();
        const STimeZone local{SLibString()};
        EXPECT_EQ(local.StandardOffset(), -540);
        EXPECT_FALSE(local.DSTEnabled());
    }
    // The last tz object has ended by now, so the C library is made to read TZ once more and later
    // tests don't run with Tokyo's time.
    tzset();
}

TEST(SDateTimeTest, FormatAndParse) {
    const SDateTime t(2020, 1, 2, ((3 * 60 + 4) * 60 + 5) * 1000 + 6);
    EXPECT_EQ(wide(t.Format(lib(L"yyyy-MM-dd HH:mm:ss.SSS"), STimeZone::TZ_UTC())), L"2020-01-02 03:04:05.006");
    // Single letters print without padding. Text in single or double quotes is copied as it
    // stands, so the quoted H stays a letter and the next H prints the hour 3.
    EXPECT_EQ(wide(t.Format(lib(L"d/M/yy h:m:s S 'at' \"H\"H"), STimeZone::TZ_UTC())), L"2/1/20 3:4:5 6 at H3");
    EXPECT_EQ(wide(t.Format(lib(L"ddd dddd MMM MMMM"), STimeZone::TZ_UTC())), L"Thu Thursday Jan January");
    const SDateTime afternoon(2020, 1, 2, 15 * 3600000);
    EXPECT_EQ(wide(afternoon.Format(lib(L"h t"), STimeZone::TZ_UTC())), L"3 " + wide(SDateTimeString::GetShortAM(true)));
    // An invalid time prints nothing for its fields, but the literal characters between them
    // remain.
    EXPECT_EQ(wide(SDateTime().Format(lib(L"yyyy-HH!"), STimeZone::TZ_UTC())), L"-!");

    int16_t year, ms;
    int8_t month, day, hour, minute, second;
    // Time fields absent from the text come back as -1, which keeps a missing hour apart from
    // midnight. A year alone is enough, and leading blanks are skipped.
    const struct {
        const wchar_t* text;
        bool ok;
        int hour;
        int ms;
    } cases[] = {
        {L"2020-05-06", true, -1, -1},  {L"2020-05-06 7:08:09.010", true, 7, 10}, {L"2020/05/06", true, -1, -1},
        {L"2020-05-x6", false, -1, -1}, {L"2020-200", false, -1, -1},              {L"  1999", true, -1, -1},
        {L"x", false, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::toUtf8(c.text));
        EXPECT_EQ(StringToYMD(lib(c.text), year, month, day, hour, minute, second, ms), c.ok);
        if (c.ok) {
            EXPECT_EQ(hour, c.hour);
            EXPECT_EQ(ms, c.ms);
        }
    }
    SDateTime parsed;
    bool hasMs = true, hasTime = true;
    EXPECT_FALSE(StringToDate(lib(L"2020-05-06 07:08"), parsed, STimeZone::TZ_UTC()));
    // This form reports through its flags what the text held, so a plain date succeeds with
    // hasTime set to false.
    ASSERT_TRUE(StringToDate(lib(L"2020-05-06"), parsed, hasMs, hasTime, STimeZone::TZ_UTC()));
    EXPECT_FALSE(hasTime);
    ASSERT_TRUE(StringToDate(lib(L"2020-05-06 07:08:09.5"), parsed, hasMs, hasTime, STimeZone::TZ_UTC()));
    EXPECT_TRUE(hasMs);
    // The digits after the point are read as a count of milliseconds: ".5" gives 5 ms and not 500.
    EXPECT_EQ(parsed.GetUtcTime(), ((7 * 60 + 8) * 60 + 9) * 1000 + 5);
    EXPECT_FALSE(StringToDate(lib(L"2021-02-29"), parsed, STimeZone::TZ_UTC()));
}

TEST(SDateTimeTest, OleDates) {
    const STimeZone& utc = STimeZone::TZ_UTC();
    // The sign of an OLE date applies to the day part, while the fraction is a time of day by its
    // size. Both 0.25 and -0.25 therefore mean 06:00 on day 0, 1899-12-30.
    for (double v : {0.25, -0.25}) {
        const SDateTime t = SDateTime::FromOleDate(v, utc);
        EXPECT_EQ(t.GetUtcDate(), SDate(1899, 12, 30));
        EXPECT_EQ(t.GetUtcTime(), 6 * 3600000);
    }
    // Of the two values for this instant the conversion gives the negative one.
    EXPECT_DOUBLE_EQ(SDateTime(1899, 12, 30, 6 * 3600000).GetOleDate(utc), -0.25);
    EXPECT_DOUBLE_EQ(SDateTime(1899, 12, 31, 0).GetOleDate(utc), 1.0);
    // One millisecond past noon shows that the conversion to a double and back doesn't lose the
    // smallest unit.
    const SDateTime t(2024, 2, 29, 12 * 3600000 + 1);
    const SDateTime back = SDateTime::FromOleDate(t.GetOleDate(utc), utc);
    EXPECT_EQ(back, t);
}

TEST(SDateTimeDeathTest, TestingClockOffset) {
    // The switch is read once per process: the check runs in a freshly started child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In the threadsafe style the child runs this test again from its top, so it sets up the root
    // and registry values itself before it reaches the exit check.
    testsupport::TempSystemRoot root;
    {
        CompanyRegistry testing(SLibStringCI(lib(L"Quenex Vormil\\Suite Yarvel 4.0\\TESTING")),
                                SLibStringCI(lib(L"Software\\")), HKEY_LOCAL_MACHINE);
        // Both values are stored as text. The offset is in seconds, so -86400 moves the clock back
        // one day.
        ASSERT_TRUE(testing.WriteValue(lib(L"CheckTestingTimeOffset"), lib(L"1")));
        ASSERT_TRUE(testing.WriteValue(lib(L"TestingTimeOffset"), lib(L"-86400")));
    }
    // Day number 2440587 is 1970-01-01, so the difference is a Unix time comparable with
    // std::time. Five seconds of slack cover the time between the two clock readings.
    EXPECT_EXIT(
        {
            const int64_t moved =
                (SDateTime::GetCurrentDateTime() - SDateTime(SDate(2440587, true), 0)).GetTotalSeconds();
            const int64_t real = static_cast<int64_t>(std::time(nullptr));
            std::exit(std::llabs(moved - (real - 86400)) <= 5 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SDateTimeTest, TimesOfDayAndConversions) {
    const STimeZone& local = STimeZone::TZ_Local();
    const STime t(13, 14, 15, 16);
    EXPECT_EQ(t.GetHour(), 13);
    EXPECT_EQ(t.GetMinute(), 14);
    EXPECT_EQ(t.GetSecond(), 15);
    EXPECT_EQ(t.GetMillisecond(), 16);
    EXPECT_TRUE(t < STime(13, 14, 16));
    // A time of day wraps at midnight: 13:14 plus 11 hours is 00:14.
    EXPECT_EQ((t + STimeSpan(0, 11, 0, 0)).GetHour(), 0);
    EXPECT_EQ((STime(13, 0, 0) - STime(12, 0, 0)).GetTotalMinutes(), 60);
    {
        AssertCapture reports;
        EXPECT_FALSE(STime(24, 0, 0).IsValid());
        STime set;
        set.Set(1, 60, 0);
        EXPECT_FALSE(set.IsValid());
        // The captured text must equal the asserted expression character for character, so a
        // change to that condition needs the same change here.
        EXPECT_TRUE(reports.reported("(hour < 24) && (minute < 60) && (second < 60) && (millisecond < 1000)"));
    }

    const STimeZone cet(lib(L"CET,-60,CEST,-60;3.5.0/02:00,10.5.0/03:00"));
    // The third field, the day of the week, is given as 0 although the date is a Thursday. The
    // conversion takes no notice of it, and GetSYSTEMTIME below works out 4.
    SYSTEMTIME st{2021, 7, 0, 1, 12, 30, 45, 500};
    const SDateTime fromSt = sicSYSTEMTIMEToSDateTime(&st, cet);
    EXPECT_EQ(fromSt.GetUtcTime(), ((10 * 60 + 30) * 60 + 45) * 1000 + 500);
    SYSTEMTIME back{};
    ASSERT_TRUE(fromSt.GetSYSTEMTIME(&back, cet));
    EXPECT_EQ(back.wHour, 12);
    EXPECT_EQ(back.wDayOfWeek, 4);  // 2021-07-01 was a Thursday
    std::tm tm{};
    sicSDateTimeToTm(fromSt, tm, cet);
    // tm_yday counts from 0: the six months before July 2021 have 181 days.
    EXPECT_EQ(tm.tm_yday, 181);
    EXPECT_EQ(tm.tm_isdst, 1);
    // A tm has no field for milliseconds, so the 500 of the source time are gone after this round
    // trip.
    EXPECT_EQ(sicTmToSDateTime(&tm, cet).GetUtcTime(), ((10 * 60 + 30) * 60 + 45) * 1000);
    {
        AssertCapture reports;
        EXPECT_FALSE(sicTmToSDateTime(nullptr, cet).IsValid());
        EXPECT_FALSE(sicTime_tToSDateTime(-1, cet).IsValid());
        EXPECT_TRUE(reports.reported("FALSE", "time_t is invalid"));
    }
    // A time_t goes through the machine's local zone and back.
    const int64_t now = 1700000000;
    EXPECT_EQ(sicSDateTimeToTime_t(sicTime_tToSDateTime(now, local), local), now);
    // 1.5 is one day and twelve hours after 1899-12-30 00:00.
    EXPECT_EQ(wide(sicDATEToUTCString(1.5, STimeZone::TZ_UTC())), L"1899-12-31 12:00:00");
    EXPECT_EQ(wide(SDate(2020, 2, 3).Format(lib(L"yyyy/M/d"))), L"2020/2/3");
    EXPECT_EQ(wide(SDateTimeString::GetEra()), L"A.D.");
}

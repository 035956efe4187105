// Locale identifiers and tags over the language table, number properties and localized
// numbers from ICU 72's data, date and time texts and names, with and without the kept
// formatters.
#include "CorvakTestSupport.h"

#include <corvak/SLocale.h>

#include "WideText.h"

#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace corvaktest;

namespace {

// Checks locale lookup and formatting against fixed texts, mostly for US English (1033) and German
// (1031), whose separators, currency position and date order differ. Expected values sit in
// tables; each row goes through SLocale or SStringConvByLocale, and u turns the result into a
// UTF-16 string that can be compared and printed. Tests built on the LocaleTest fixture run
// between SLocale::Initialize and UnInitialize, while one plain test makes the same kind of query
// without them. The last test adds threads, each with a locale of its own.
std::u16string u(const SWCharString& s) { return detail::u16Of(s); }
SWCharString w(const char16_t* s) { return SWCharString(s); }

class LocaleTest : public ::testing::Test {
protected:
    void SetUp() override { SLocale::Initialize(); }
    void TearDown() override { SLocale::UnInitialize(); }
};

TEST_F(LocaleTest, IdentifiersAndTags) {
    // The language id is coarser than the tag: 3076 is zh-HK but shares the language zh_TW with
    // 1028. English and German lose their region, Chinese keeps one, and 7 and 3082 have no region
    // in either form.
    const struct {
        LCID lcid;
        const char16_t* language;
        const char16_t* tag;
        const char16_t* underscored;
    } cases[] = {
        {1033, u"en", u"en-US", u"en_US"}, {2052, u"zh_CN", u"zh-CN", u"zh_CN"}, {1028, u"zh_TW", u"zh-TW", u"zh_TW"},
        {3076, u"zh_TW", u"zh-HK", u"zh_HK"}, {1044, u"nb", u"nb-NO", u"nb_NO"},  {2068, u"nn", u"nn-NO", u"nn_NO"},
        {1031, u"de", u"de-DE", u"de_DE"},   {7, u"de", u"de", u"de"},        {1025, u"ar", u"ar-SA", u"ar_SA"},
        {3082, u"es", u"es", u"es"},         {0x7F, u"en", u"en-US", u"en_US"},  {1043, u"nl", u"nl-NL", u"nl_NL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lcid);
        // For 0x7F only the tags are checked, and they are those of en-US.
        if (c.lcid != 0x7F) {
            EXPECT_EQ(u(SLocale::LCIDToLanguageId(c.lcid)), c.language);
        }
        EXPECT_EQ(u(SLocale::LcidToRfc1766(c.lcid, false)), c.tag);
        EXPECT_EQ(u(SLocale::LcidToRfc1766(c.lcid, true)), c.underscored);
    }
    // Case and the choice of dash or underscore do not matter, and a quality suffix such as ;q=0.5
    // is cut off. A known language with an unknown region falls back to the language alone, de-ZZ
    // to 7, while an unknown language gives 1024.
    const struct {
        const char16_t* tag;
        LCID lcid;
    } tags[] = {{u"de-AT", 3079}, {u"DE", 7},      {u"xx", 1024},    {u"chs", 2052}, {u"cht", 1028},
                {u"en_us", 1033}, {u"fr-CA;q=0.5", 3084}, {u"pt-BR", 1046}, {u"de-ZZ", 7}, {u"", 1024}};
    for (const auto& t : tags) {
        SCOPED_TRACE(std::string(t.tag, t.tag + std::char_traits<char16_t>::length(t.tag)));
        EXPECT_EQ(SLocale::Rfc1766ToLcid(w(t.tag)), t.lcid);
    }
    EXPECT_EQ(SLocale::LanguageIdToLCID(w(u"de")), 1031u);
    // This lookup takes a region after a dash too, and then gives the regional identifier and not
    // the neutral 7.
    EXPECT_EQ(SLocale::LanguageIdToLCID(w(u"de-CH")), 2055u);
    EXPECT_EQ(u(SLocale::GetLanguageFromRfc1766(w(u"pt-BR"))), u"pt");
}

TEST_F(LocaleTest, NumberPropertiesAndNegativeOrders) {
    EXPECT_EQ(u(SLocale::GetDecimalSeparatorForNumber(1033)), u".");
    EXPECT_EQ(u(SLocale::GetThousandSeparatorForNumber(1033)), u",");
    EXPECT_EQ(u(SLocale::GetDecimalSeparatorForNumber(1031)), u",");
    EXPECT_EQ(u(SLocale::GetThousandSeparatorForNumber(1031)), u".");
    EXPECT_EQ(u(SLocale::GetCurrencySymbol(1033)), u"$");
    EXPECT_EQ(u(SLocale::GetCurrencySymbol(1031)), u"\u20ac");
    EXPECT_EQ(SLocale::GetGroupingForNumber(1033), 3);
    EXPECT_EQ(SLocale::GetNumDigitsForNumber(1033), 3);
    // With the currency flag set the count is 2 digits instead of 3, which is why the amounts
    // below end after cents.
    EXPECT_EQ(SLocale::GetNumDigitsForNumber(1033, true), 2);
    EXPECT_EQ(SLocale::GetLeadingZeroForNumber(1033), 1);
    EXPECT_EQ(SLocale::GetNegativeOrderForNumber(1033), 1);        // "-n"
    EXPECT_EQ(SLocale::GetNegativeOrderForNumber(1033, true), 1);  // "-$n"
    EXPECT_EQ(SLocale::GetNegativeOrderForNumber(1031, true), 8);  // "-n $" (no-break space)
}

TEST_F(LocaleTest, NeutralAndLocalizedNumbers) {
    // Rounding must carry through every digit: 9.999 becomes $10.00 and 999999.9999 gains a group
    // as 1,000,000.000. Plain numbers are padded to three fraction digits, currency to two, and
    // -.5 gets its leading zero. Empty input succeeds with empty output.
    const struct {
        const char16_t* neutral;
        LCID lcid;
        bool currency;
        const char16_t* text;
    } cases[] = {
        {u"0.995", 1033, true, u"$1.00"},       {u"9.999", 1033, true, u"$10.00"},
        {u"-.5", 1033, true, u"-$0.50"},        {u"-1234567", 1033, false, u"-1,234,567.000"},
        {u"999999.9999", 1033, false, u"1,000,000.000"}, {u"1234.5", 1031, false, u"1.234,500"},
        {u"-1234.5", 1031, true, u"-1.234,50 \u20ac"}, {u"0", 1033, false, u"0.000"},
        {u"", 1033, false, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.neutral, c.neutral + std::char_traits<char16_t>::length(c.neutral)));
        // Filled beforehand, so that the empty row proves the output was really overwritten.
        SWCharString out(u"unchanged");
        ASSERT_TRUE(SStringConvByLocale::NeutralToString(w(c.neutral), c.lcid, out, c.currency));
        EXPECT_EQ(u(out), c.text);
    }
    // Reading is strict about form: an empty group, a separator with nothing after it, a trailing
    // sign, parentheses, a currency sign or stray letters are refused. A missing digit beside the
    // decimal separator is filled in, so .5 reads as 0.5 and 5. as 5.0.
    const struct {
        const char16_t* text;
        LCID lcid;
        bool ok;
        const char16_t* neutral;
    } reads[] = {
        {u"1,234.5", 1033, true, u"1234.5"}, {u"1,,234", 1033, false, nullptr}, {u".5", 1033, true, u"0.5"},
        {u"5.", 1033, true, u"5.0"},         {u"-12", 1033, true, u"-12"},     {u"(12)", 1033, false, nullptr},
        {u"12-", 1033, false, nullptr},      {u"1.234,5", 1031, true, u"1234.5"}, {u"1,2x", 1033, false, nullptr},
        {u"$5", 1033, false, nullptr},       {u"1,", 1033, false, nullptr},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(std::string(r.text, r.text + std::char_traits<char16_t>::length(r.text)));
        SWCharString out;
        EXPECT_EQ(SStringConvByLocale::StringToNeutral(w(r.text), r.lcid, out, false), r.ok);
        // Refused rows carry a null expected text, which must not be compared.
        if (r.ok) {
            EXPECT_EQ(u(out), r.neutral);
        }
    }

    // Whole numbers get grouping and the negative form but no fraction; the locale's digit
    // count (ICU's maximum fraction digits, 3 for 1033) applies to reals only.
    SWCharString text;
    // The literal's type picks the ToString overload, so each row wraps its own call. -9000000000
    // does not fit in 32 bits, and 18446744073709551615 is the largest unsigned 64-bit value.
    const struct {
        std::function<bool(SWCharString&)> format;
        const char16_t* expected;
    } integers[] = {
        {[](SWCharString& o) { return SStringConvByLocale::ToString(-1234567L, 1033, o); }, u"-1,234,567"},
        {[](SWCharString& o) { return SStringConvByLocale::ToString(1234567UL, 1031, o); }, u"1.234.567"},
        {[](SWCharString& o) { return SStringConvByLocale::ToString(static_cast<short>(-7), 1033, o); }, u"-7"},
        {[](SWCharString& o) { return SStringConvByLocale::ToString(static_cast<unsigned short>(0), 1033, o); }, u"0"},
        {[](SWCharString& o) { return SStringConvByLocale::ToString(-9000000000LL, 1033, o); }, u"-9,000,000,000"},
        {[](SWCharString& o) { return SStringConvByLocale::ToString(18446744073709551615ULL, 1033, o); },
         u"18,446,744,073,709,551,615"},
    };
    for (const auto& c : integers) {
        SCOPED_TRACE(std::string(c.expected, c.expected + std::char_traits<char16_t>::length(c.expected)));
        ASSERT_TRUE(c.format(text));
        EXPECT_EQ(u(text), c.expected);
    }
    EXPECT_EQ(SLocale::GetNumDigitsForNumber(1033, false), 3);
    // The last argument does not shorten the fraction: with 0 the text still has the locale's
    // three digits.
    ASSERT_TRUE(SStringConvByLocale::ToString(-1234567.0, 1033, text, 0));
    EXPECT_EQ(u(text), u"-1,234,567.000");
    ASSERT_TRUE(SStringConvByLocale::ToCurrencyString(1234.567, 1033, text));
    EXPECT_EQ(u(text), u"$1,234.57");
    long number = 0;
    ASSERT_TRUE(SStringConvByLocale::FromString(w(u"-1,234,567"), 1033, number));
    EXPECT_EQ(number, -1234567L);
    short small = 0;
    // The text is a valid number, but 40000 is above 32767, the largest 16-bit short, so the
    // conversion fails instead of wrapping.
    EXPECT_FALSE(SStringConvByLocale::FromString(w(u"40,000"), 1033, small));
    double real = 0;
    ASSERT_TRUE(SStringConvByLocale::FromString(w(u"1.234,25"), 1031, real));
    EXPECT_DOUBLE_EQ(real, 1234.25);
}

TEST_F(LocaleTest, DatesTimesNamesAndFieldOrder) {
    const SDate date(2024, 3, 5);
    EXPECT_EQ(u(SLocale::FormatDate(1033, date)), u"3/5/24");
    EXPECT_EQ(u(SLocale::FormatDate(1031, date)), u"05.03.24");
    const STimeZone& utc = STimeZone::TZ_UTC();
    // ICU 72 puts a narrow no-break space, U+202F, before PM; an ordinary space would not match.
    EXPECT_EQ(u(SLocale::FormatTime(1033, STime(13, 4, 5), utc)), u"1:04:05\u202fPM");
    EXPECT_EQ(u(SLocale::FormatTime(1031, STime(13, 4, 5), utc)), u"13:04:05");
    // The zone offset is what must be added to local time to reach UTC, so -60 shows 13:04:05 UTC
    // as 14:04:05.
    EXPECT_EQ(u(SLocale::FormatDateTime(1031, SDateTime(2024, 3, 5, 13, 4, 5, 0, utc), STimeZone(-60))),
              u"05.03.24, 14:04:05");
    EXPECT_EQ(u(SLocale::GetMonthString(3, 1031)), u"M\u00e4rz");
    EXPECT_EQ(u(SLocale::GetShortMonthString(12, 1033)), u"Dec");
    // Weekdays count from 1 for Sunday, which makes 7 Saturday in the German check below.
    EXPECT_EQ(u(SLocale::GetWeekdayString(1, 1033)), u"Sunday");
    EXPECT_EQ(u(SLocale::GetShortWeekdayString(7, 1031)), u"Sa.");
    EXPECT_EQ(u(SLocale::GetBeforeNoonString(1033)), u"AM");
    EXPECT_EQ(u(SLocale::GetAfterNoonString(1033)), u"PM");
    {
        AssertCapture reports;
        // An index out of range gives the number itself as text and reports an assertion, which
        // the capture takes in.
        EXPECT_EQ(u(SLocale::GetWeekdayString(8, 1033)), u"8");
        EXPECT_EQ(u(SLocale::GetMonthString(13, 1033)), u"13");
        EXPECT_TRUE(reports.reported("FALSE"));
    }
    EXPECT_EQ(u(SLocale::GetDateDelimiters(1033)), u"/");
    EXPECT_EQ(u(SLocale::GetDateDelimiters(1031)), u".");
    EXPECT_EQ(u(SLocale::GetTimeDelimiterForFormat(1033)), u":");
    EXPECT_FALSE(SLocale::PreferDayBeforeMonth(1033));
    EXPECT_TRUE(SLocale::PreferDayBeforeMonth(1031));
    EXPECT_TRUE(SLocale::PreferMonthBeforeYear(1033));
    EXPECT_EQ(SLocale::PreferAmPmBeforeTime(1033), SLocale::SecondFirst);
    EXPECT_EQ(SLocale::PreferAmPmBeforeTime(1031), SLocale::FieldMissing);
    EXPECT_EQ(SLocale::PreferAmPmBeforeTime(1042), SLocale::FirstFirst);  // Korean: "a h:mm:ss"
}

// Uses no fixture, so Initialize has not been called for it; the answers must equal those with
// kept formatters. The final 1 passed to ToString again leaves three fraction digits.
TEST(LocaleWithoutKeptFormattersTest, EveryQueryStillAnswers) {
    EXPECT_EQ(u(SLocale::GetThousandSeparatorForNumber(1033)), u",");
    EXPECT_EQ(u(SLocale::FormatDate(1033, SDate(2024, 3, 5))), u"3/5/24");
    SWCharString text;
    ASSERT_TRUE(SStringConvByLocale::ToString(1234.5, 1033, text, 1));
    EXPECT_EQ(u(text), u"1,234.500");
}

TEST_F(LocaleTest, ThreadsFormatWithTheirOwnCopiesAndTheThreadLocaleIsPerThread) {
    SLocale::SetCurrentThreadLocale(1031);
    std::vector<std::thread> threads;
    // One int for each thread, so the threads write to separate elements and need no lock.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &failures] {
            // The 1031 set on the starting thread must not be passed on to a new one.
            EXPECT_NE(SLocale::GetCurrentThreadLocale(), 1031u);
            SLocale::SetCurrentThreadLocale(t % 2 ? 1031 : 1033);
            for (int i = 0; i < 200; ++i) {
                // Identifier 0 means the calling thread's locale. Odd threads expect German and
                // even ones US dates, so a locale or formatter shared between them would show up
                // as a wrong text within the 200 rounds.
                const std::u16string date = u(SLocale::FormatDate(0, SDate(2024, 3, 5)));
                if (date != (t % 2 ? u"05.03.24" : u"3/5/24"))
                    ++failures[static_cast<std::size_t>(t)];
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
    EXPECT_EQ(SLocale::GetCurrentThreadLocale(), 1031u);
    // Undoes the 1031 from the start, because tests that run later on this thread would otherwise
    // inherit it.
    SLocale::SetCurrentThreadLocale(0);
}

} // namespace

// SLocale.h — Windows locale identifiers (LCIDs) and language tags, the thread locale,
// locale-dependent number properties, date and time texts and names (SLocale), and numbers as
// localized text and back (SStringConvByLocale).
//
// Number and date formats come from ICU, through formatters kept per (kind, LCID) between
// Initialize and the last UnInitialize; without Initialize every query makes its formatter
// afresh. No query throws: each has a fallback (listed with it).
#pragma once

#include <corvak/SDateTime.h>
#include <corvak/SStringClasses.h>

#include <cstdint>

namespace CORVAK_NAMESPACE {

using LCID = uint32_t;

class CORVAK_API SLocale {
public:
    enum OrderPreference { SecondFirst = 0, FirstFirst = 1, FieldMissing = 2 };

    static void Initialize();
    static void UnInitialize();

    // The calling thread's locale (the user default until set).
    static LCID GetCurrentThreadLocale();
    static void SetCurrentThreadLocale(LCID lcid);
    // The user's default locale, from the host's locale settings (LC_ALL, LC_MESSAGES, LANG).
    static LCID GetUserDefaultLCID();

    static SWCharString GetFullLanguageId();
    static SWCharString GetShortLanguageId();
    static SWCharString LCIDToLanguageId(LCID lcid);
    static LCID LanguageIdToLCID(const SWCharString& id);
    static SWCharString LcidToRfc1766(LCID lcid, bool underscore);
    static LCID Rfc1766ToLcid(const SWCharString& tag);
    static SWCharString GetLanguageFromRfc1766(const SWCharString& tag);

    static SWCharString GetTimeDelimiters(LCID lcid);
    static SWCharString GetDateDelimiters(LCID lcid);
    static SWCharString GetTimeDelimiterForFormat(LCID lcid);
    static SWCharString GetDateDelimiterForFormat(LCID lcid);

    static int GetNumDigitsForNumber(LCID lcid, bool currency = false);
    static int GetLeadingZeroForNumber(LCID lcid);
    static int GetGroupingForNumber(LCID lcid, bool currency = false);
    static SWCharString GetDecimalSeparatorForNumber(LCID lcid, bool currency = false);
    static SWCharString GetThousandSeparatorForNumber(LCID lcid, bool currency = false);
    static SWCharString GetCurrencySymbol(LCID lcid);
    static int GetNegativeOrderForNumber(LCID lcid, bool currency = false);

    static SWCharString FormatDateTime(LCID lcid, const SDateTime& value, const STimeZone& zone);
    static SWCharString FormatDate(LCID lcid, const SDate& value);
    static SWCharString FormatTime(LCID lcid, const STime& value, const STimeZone& zone);

    static SWCharString GetMonthString(int month, LCID lcid);
    static SWCharString GetShortMonthString(int month, LCID lcid);
    // index 1 = Sunday ... 7 = Saturday.
    static SWCharString GetWeekdayString(int index, LCID lcid);
    static SWCharString GetShortWeekdayString(int index, LCID lcid);
    static SWCharString GetBeforeNoonString(LCID lcid);
    static SWCharString GetAfterNoonString(LCID lcid);

    static bool PreferDayBeforeMonth(LCID lcid);
    static bool PreferDayBeforeYear(LCID lcid);
    static bool PreferMonthBeforeYear(LCID lcid);
    static OrderPreference PreferAmPmBeforeTime(LCID lcid);
};

class CORVAK_API SStringConvByLocale {
public:
    static bool ToString(long value, LCID lcid, SWCharString& out);
    static bool ToString(unsigned short value, LCID lcid, SWCharString& out);
    static bool ToString(short value, LCID lcid, SWCharString& out);
    static bool ToString(unsigned long value, LCID lcid, SWCharString& out);
    static bool ToString(long long value, LCID lcid, SWCharString& out);
    static bool ToString(unsigned long long value, LCID lcid, SWCharString& out);
    static bool ToString(double value, LCID lcid, SWCharString& out, int digits);
    static bool ToCurrencyString(double value, LCID lcid, SWCharString& out);

    static bool FromString(const SWCharString& text, LCID lcid, long& out);
    static bool FromString(const SWCharString& text, LCID lcid, unsigned short& out);
    static bool FromString(const SWCharString& text, LCID lcid, unsigned long& out);
    static bool FromString(const SWCharString& text, LCID lcid, short& out);
    static bool FromString(const SWCharString& text, LCID lcid, double& out);
    static bool FromString(const SWCharString& text, LCID lcid, long long& out);
    static bool FromString(const SWCharString& text, LCID lcid, unsigned long long& out);
    static bool FromCurrencyString(const SWCharString& text, LCID lcid, double& out);

    // Neutral text ("-", digits, "." and digits) to the locale's form and back.
    static bool NeutralToString(const SWCharString& neutral, LCID lcid, SWCharString& out, bool currency);
    static bool StringToNeutral(const SWCharString& text, LCID lcid, SWCharString& out, bool currency);
};

} // namespace CORVAK_NAMESPACE

/*
 * Converts numbers to and from text in the conventions of a locale, passing through a neutral
 * form: an optional '-', ASCII digits and an optional '.' with decimals. On the way out, a number
 * becomes neutral text, which localeText rounds, groups and dresses with the sign and currency
 * symbol. On the way in, StringToNeutral strips the separators and the sign, and the C library
 * parses what is left. Both directions read the locale's negative order number and must agree on
 * what it means. Locale settings are looked up on each call, and a conversion that returns false
 * leaves its out argument as it was.
 */
#include <corvak/SLocale.h>

#include "LibAssert.h"
#include "LocaleInternal.h"
#include "WideText.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace CORVAK_NAMESPACE {

namespace {

using detail::u16Of;
using detail::wcharOf;

// Accepts the ASCII digits alone; digits of other scripts make a text fail.
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Widens char by char, which is right for ASCII text such as the output of to_string.
std::u16string u16Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Parses neutral text at 64 bits and then checks the range of T, so "40000" for a short is read as
// 40000 and refused for exceeding 32767. Any '.' is refused, even in "12.0".
template <class T>
bool fromNeutralInteger(const std::u16string& neutral, T& out) {
    if (neutral.empty() || neutral.find(u'.') != std::u16string::npos)
        return false;
    std::string text(neutral.begin(), neutral.end());
    // The parsers signal overflow through errno and never clear it. Without this reset, an older
    // error would make a good number fail. For the 64-bit types errno is the sole overflow signal,
    // since the range test cannot fail there.
    errno = 0;
    char* end = nullptr;
    if constexpr (std::numeric_limits<T>::is_signed) {
        const long long v = std::strtoll(text.c_str(), &end, 10);
        if (errno != 0 || *end != '\0' || v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
            return false;
        out = static_cast<T>(v);
    } else {
        // strtoull accepts a minus and wraps the value, so "-1" would come back as
        // 18446744073709551615. The sign is therefore refused before parsing.
        if (text[0] == '-')
            return false;
        const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
        if (errno != 0 || *end != '\0' || v > std::numeric_limits<T>::max())
            return false;
        out = static_cast<T>(v);
    }
    return true;
}

// Declared ahead of its definition because integerToString calls it.
bool localeText(const SWCharString& neutralText, LCID lcid, SWCharString& out, bool currency, bool wholeNumber);

// A whole number is written without a fraction: the locale's digit count applies to reals.
template <class T>
bool integerToString(T value, LCID lcid, SWCharString& out) {
    return localeText(wcharOf(u16Ascii(std::to_string(value))), lcid, out, false, true);
}

// Accepts what the locale would write, such as "1,234" where the comma groups thousands. An empty
// text passes StringToNeutral with neutral still empty, and fromNeutralInteger then refuses it.
template <class T>
bool integerFromString(const SWCharString& text, LCID lcid, T& out) {
    SWCharString neutral;
    if (!SStringConvByLocale::StringToNeutral(text, lcid, neutral, false))
        return false;
    return fromNeutralInteger(u16Of(neutral), out);
}

// Expands a layout pattern: '$' becomes the symbol, 'n' the number and '_' a space, while signs
// and parentheses are copied. "-$_n" with "kr" and "5" gives "-kr 5".
std::u16string withSpaces(const char* pattern, const std::u16string& symbol, const std::u16string& number) {
    std::u16string out;
    for (const char* p = pattern; *p; ++p) {
        if (*p == '$')
            out += symbol;
        else if (*p == 'n')
            out += number;
        else if (*p == '_')
            out += u' ';
        else
            out.push_back(static_cast<char16_t>(*p));
    }
    return out;
}

// Splits neutral text into sign, integer and decimals, rounds to the locale's digit count, groups
// the integer part and lays out the result. With two decimals, groups of three, ',' and '.' as
// separators and negative order 1, "-1234.567" becomes "-1,234.57". Empty text gives an empty
// result and true.
bool localeText(const SWCharString& neutralText, LCID lcid, SWCharString& out, bool currency, bool wholeNumber) {
    const std::u16string neutral = u16Of(neutralText);
    if (neutral.empty()) {
        out = SWCharString();
        return true;
    }
    std::size_t i = 0;
    const bool negative = neutral[0] == u'-';
    if (negative)
        ++i;
    // Leading zeros are dropped, so "007" keeps "7" and "0.5" keeps no integer digits at all. The
    // rounding and the leading zero below rely on that.
    while (i < neutral.size() && neutral[i] == u'0')
        ++i;
    std::u16string integer, fraction;
    while (i < neutral.size() && isDigit(neutral[i]))
        integer.push_back(neutral[i++]);
    if (i < neutral.size() && neutral[i] == u'.')
        ++i;
    while (i < neutral.size() && isDigit(neutral[i]))
        fraction.push_back(neutral[i++]);
    // Anything left over, such as a second '.' or a separator already in place, means the text was
    // not neutral.
    if (i != neutral.size())
        return false;

    const detail::NumberProperties props = detail::numberProperties(lcid, currency);
    const int digits = wholeNumber ? 0 : std::max(0, props.digits);
    const std::u16string& decimal = props.decimal;
    const std::u16string& thousands = props.thousands;
    const int grouping = props.grouping;

    // Round on the digits first, then group, so that a carry into a new place is grouped too.
    std::u16string kept = fraction.substr(0, static_cast<std::size_t>(std::min<std::size_t>(fraction.size(), digits)));
    // Pads short decimals, so that with two digits "5" becomes "50".
    kept.resize(static_cast<std::size_t>(digits), u'0');
    std::u16string all = integer + kept;
    // Rounds half away from zero by looking at the first dropped digit. Integer and decimals stand
    // in one string so that a carry can cross the point: "9.996" with two digits starts as "999"
    // and turns to "000" with a carry left over.
    if (static_cast<std::size_t>(digits) < fraction.size() && fraction[static_cast<std::size_t>(digits)] >= u'5') {
        std::size_t k = all.size();
        bool carry = true;
        while (carry && k > 0) {
            --k;
            if (all[k] == u'9') {
                all[k] = u'0';
            } else {
                ++all[k];
                carry = false;
            }
        }
        // A carry past the front adds a place: "000" becomes "1000", which splits into "10" and
        // "00". It also covers an empty digit string, so "0.7" with no decimals becomes "1".
        if (carry)
            all.insert(all.begin(), u'1');
    }
    // Measured from the right because the carry may have lengthened the integer part.
    const std::size_t integerLength = all.size() - static_cast<std::size_t>(digits);
    integer = all.substr(0, integerLength);
    kept = all.substr(integerLength);

    std::u16string number;
    for (std::size_t k = 0; k < integer.size(); ++k) {
        number.push_back(integer[k]);
        const std::size_t left = integer.size() - k - 1;
        // A separator follows a digit when the count of digits still to come is a multiple of the
        // group size: in "1234567" with groups of three, after '1' (six left) and after '4' (three
        // left). The left > 0 test keeps one from ending the number.
        if (grouping >= 1 && !thousands.empty() && left > 0 && left % static_cast<std::size_t>(grouping) == 0)
            number += thousands;
    }
    // A value below one has no integer digits here, and the locale's setting decides between
    // "0.50" and ".50".
    if (integer.empty() && props.leadingZero != 0)
        number = u"0";
    if (digits > 0)
        number += decimal + kept;

    std::u16string result;
    if (currency) {
        // Indexed by the locale's negative currency order, 0 to 15; order 8, for example, writes
        // the minus, the number, a space and the symbol. The tests on order in the positive branch
        // depend on this sequence.
        static const char* const negativeForms[16] = {"($n)", "-$n", "$-n", "$n-", "(n$)", "-n$", "n-$", "n$-",
                                                      "-n_$", "-$_n", "n_$-", "$_n-", "$_-n", "n-_$", "($_n)", "(n_$)"};
        const std::u16string symbolText = u16Of(SLocale::GetCurrencySymbol(lcid));
        const int order = SLocale::GetNegativeOrderForNumber(lcid, true);
        if (negative) {
            if (order < 0 || order > 15) {
                CORVAK_REPORT_MSG("FALSE", "unknown negative currency symbol order");
                result = u"-" + withSpaces("$n", symbolText, number);
            } else {
                result = withSpaces(negativeForms[order], symbolText, number);
            }
        } else {
            // Positive amounts take the layout of the negative order without its sign: orders 0 to
            // 3 put the symbol first, 4 to 7 put it last, and the rest do the same with a space
            // between. An unknown order is reported and keeps "$n".
            const char* form = "$n";
            if (order >= 4 && order <= 7)
                form = "n$";
            else if (order == 9 || order == 11 || order == 12 || order == 14)
                form = "$_n";
            else if (order == 8 || order == 10 || order == 13 || order == 15)
                form = "n_$";
            else if (order < 0 || order > 3)
                CORVAK_REPORT_MSG("FALSE", "unknown negative currency symbol order");
            result = withSpaces(form, symbolText, number);
        }
    } else if (negative) {
        static const char* const negativeForms[5] = {"(n)", "-n", "-_n", "n-", "n_-"};
        // An order outside 0 to 4 falls back to the leading minus, here without a report.
        const int order = SLocale::GetNegativeOrderForNumber(lcid, false);
        result = withSpaces(negativeForms[order >= 0 && order <= 4 ? order : 1], u"", number);
    } else {
        result = number;
    }
    out = wcharOf(result);
    return true;
}

} // namespace

bool SStringConvByLocale::NeutralToString(const SWCharString& neutralText, LCID lcid, SWCharString& out, bool currency) {
    return localeText(neutralText, lcid, out, currency, false);
}

// The reverse of localeText: removes the sign as the locale writes it, then copies digits, drops
// thousands separators and turns the decimal separator into '.'. An empty text returns true and
// leaves out untouched, so callers have to deal with an empty result.
bool SStringConvByLocale::StringToNeutral(const SWCharString& textIn, LCID lcid, SWCharString& out, bool currency) {
    std::u16string text = u16Of(textIn);
    if (text.empty())
        return true;
    const std::u16string decimal = u16Of(SLocale::GetDecimalSeparatorForNumber(lcid, currency));
    const std::u16string thousands = u16Of(SLocale::GetThousandSeparatorForNumber(lcid, currency));
    const int order = SLocale::GetNegativeOrderForNumber(lcid, currency);

    // Where the locale writes a negative sign: parentheses, a leading or a trailing minus.
    enum class Sign { Parens, Leading, Trailing };
    Sign sign;
    bool blank = false;
    if (!currency) {
        // Follows the order of the five negative forms in localeText; orders 2 and 4 have a space
        // between sign and number, which is then required.
        sign = order == 0 ? Sign::Parens : (order == 1 || order == 2) ? Sign::Leading : Sign::Trailing;
        blank = order == 2 || order == 4;
    } else {
        sign = (order == 0 || order == 4 || order == 14 || order == 15) ? Sign::Parens
               : (order == 1 || order == 2 || order == 5 || order == 8 || order == 9 || order == 12) ? Sign::Leading
                                                                                                       : Sign::Trailing;
    }
    bool negative = false;
    // One parenthesis is enough to enter this branch, so "(5" or "5)" is refused rather than read
    // as 5. A sign in a place the locale doesn't use is refused in the branches below as well.
    if (text.front() == u'(' || text.back() == u')') {
        if (sign != Sign::Parens || text.size() < 2 || text.front() != u'(' || text.back() != u')')
            return false;
        text = text.substr(1, text.size() - 2);
        negative = true;
    } else if (text.front() == u'-') {
        if (sign != Sign::Leading)
            return false;
        std::size_t skip = 1;
        if (blank) {
            if (text.size() < 2 || text[1] != u' ')
                return false;
            skip = 2;
        }
        text.erase(0, skip);
        negative = true;
    } else if (text.back() == u'-') {
        if (sign != Sign::Trailing)
            return false;
        std::size_t cut = 1;
        if (blank) {
            if (text.size() < 2 || text[text.size() - 2] != u' ')
                return false;
            cut = 2;
        }
        text.erase(text.size() - cut);
        negative = true;
    }

    std::u16string neutral = negative ? u"-" : u"";
    bool inFraction = false;
    bool sawDigit = false;
    for (std::size_t i = 0; i < text.size();) {
        if (isDigit(text[i])) {
            neutral.push_back(text[i++]);
            // The decimal separator is tried before the thousands separator, so it wins if a
            // locale uses the same text for both. Once in the fraction, neither is accepted, and
            // "1.2.3" fails.
            sawDigit = true;
        } else if (!inFraction && !decimal.empty() && text.compare(i, decimal.size(), decimal) == 0) {
            // Puts in the digit that the text may leave out: ".5" becomes "0.5", and further down
            // "5." becomes "5.0".
            if (!sawDigit)
                neutral.push_back(u'0');
            neutral.push_back(u'.');
            i += decimal.size();
            inFraction = true;
            if (i == text.size())
                neutral.push_back(u'0');
        } else if (!inFraction && !thousands.empty() && text.compare(i, thousands.size(), thousands) == 0) {
            i += thousands.size();
            // A thousands separator must have a digit after it, so "1," fails. Group lengths are
            // not checked.
            if (i >= text.size() || !isDigit(text[i]))
                return false;
        } else {
            return false;
        }
    }
    // Catches a sign with nothing to apply to, such as "()" in a locale that uses parentheses.
    if (neutral.empty() || neutral == u"-")
        return false;
    out = wcharOf(neutral);
    return true;
}

bool SStringConvByLocale::ToString(long value, LCID lcid, SWCharString& out) { return integerToString(value, lcid, out); }
bool SStringConvByLocale::ToString(unsigned short value, LCID lcid, SWCharString& out) { return integerToString(value, lcid, out); }
bool SStringConvByLocale::ToString(short value, LCID lcid, SWCharString& out) { return integerToString(value, lcid, out); }
bool SStringConvByLocale::ToString(unsigned long value, LCID lcid, SWCharString& out) { return integerToString(value, lcid, out); }
bool SStringConvByLocale::ToString(long long value, LCID lcid, SWCharString& out) { return integerToString(value, lcid, out); }
bool SStringConvByLocale::ToString(unsigned long long value, LCID lcid, SWCharString& out) {
    return integerToString(value, lcid, out);
}

namespace {
// Digits are limited to 0 to 40, so the longest text takes a sign, 309 digits, the point, 40
// decimals and a terminator: 352 of the 400 bytes.
std::u16string neutralReal(double value, int digits) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", std::max(0, std::min(digits, 40)), value);
    return u16Ascii(buffer);
}
} // namespace

bool SStringConvByLocale::ToString(double value, LCID lcid, SWCharString& out, int digits) {
    // NaN differs from itself, and infinity minus infinity is NaN, which differs from 0.
    if (value != value || value - value != 0)
        return false;  // NaN and infinities have no neutral text
    return NeutralToString(wcharOf(neutralReal(value, digits)), lcid, out, false);
}

bool SStringConvByLocale::ToCurrencyString(double value, LCID lcid, SWCharString& out) {
    if (value != value || value - value != 0)
        return false;
    // Twenty decimals leave the visible rounding to localeText, which then sees the stored value:
    // 1.005 is held as 1.00499999999999989..., so two decimals give 1.00.
    return NeutralToString(wcharOf(neutralReal(value, 20)), lcid, out, true);
}

bool SStringConvByLocale::FromString(const SWCharString& text, LCID lcid, long& out) { return integerFromString(text, lcid, out); }
bool SStringConvByLocale::FromString(const SWCharString& text, LCID lcid, unsigned short& out) {
    return integerFromString(text, lcid, out);
}
bool SStringConvByLocale::FromString(const SWCharString& text, LCID lcid, unsigned long& out) {
    return integerFromString(text, lcid, out);
}
bool SStringConvByLocale::FromString(const SWCharString& text, LCID lcid, short& out) { return integerFromString(text, lcid, out); }
bool SStringConvByLocale::FromString(const SWCharString& text, LCID lcid, long long& out) {
    return integerFromString(text, lcid, out);
}
bool SStringConvByLocale::FromString(const SWCharString& text, LCID lcid, unsigned long long& out) {
    return integerFromString(text, lcid, out);
}

namespace {
// Parses the neutral text with strtod. The ascii.empty() test refuses an empty input, which
// StringToNeutral lets through.
bool realFromString(const SWCharString& text, LCID lcid, double& out, bool currency) {
    SWCharString neutral;
    if (!SStringConvByLocale::StringToNeutral(text, lcid, neutral, currency))
        return false;
    const std::u16string n = u16Of(neutral);
    const std::string ascii(n.begin(), n.end());
    char* end = nullptr;
    const double v = std::strtod(ascii.c_str(), &end);
    if (ascii.empty() || *end != '\0')
        return false;
    out = v;
    return true;
}
} // namespace

bool SStringConvByLocale::FromString(const SWCharString& text, LCID lcid, double& out) { return realFromString(text, lcid, out, false); }
bool SStringConvByLocale::FromCurrencyString(const SWCharString& text, LCID lcid, double& out) {
    return realFromString(text, lcid, out, true);
}

} // namespace CORVAK_NAMESPACE

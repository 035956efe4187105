// NeutralString.cpp — locale-neutral real parsing and the two real formats.
#include <corvak/NeutralString.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace CORVAK_NAMESPACE {

// Turns text into numbers and numbers into text without consulting the locale. Integers go through
// the shared StringConv templates with limits derived from the target type. Reals are read by
// collecting digits and a decimal exponent into a plain literal that the C library rounds. They
// are written in two ways, with a fixed number of decimals or in a short form without trailing
// zeros, both built around 15 significant digits as plain char text that is widened to the
// library's units at the end. The helpers keep no state between calls.
IntCastException::~IntCastException() = default;
PositiveOverflowException::~PositiveOverflowException() = default;
NegativeOverflowException::~NegativeOverflowException() = default;
UnsignedNegativeException::~UnsignedNegativeException() = default;

namespace {

// The step through the unsigned type keeps a negative char from being sign-extended. The
// ideographic space U+3000 counts as a blank in 16-bit text, where it fits one unit.
template <class C>
bool isRealBlank(C c) noexcept {
    const auto u = static_cast<uint32_t>(static_cast<std::make_unsigned_t<C>>(c));
    if (u == ' ' || u == '\t')
        return true;
    return sizeof(C) == 2 && u == 0x3000;
}

// Accepts ASCII digits alone, so the later subtraction of '0' and the narrowing to char are exact.
template <class C>
bool isDigitUnit(C c) noexcept {
    const auto u = static_cast<uint32_t>(static_cast<std::make_unsigned_t<C>>(c));
    return u >= '0' && u <= '9';
}

// Decimal digits of an unsigned value (std::to_string would export its helper templates).
std::string decimal(uint64_t v) {
    // The largest 64-bit value has 20 digits, so 24 chars leave room for the terminator.
    char text[24];
    const int n = std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(v));
    return std::string(text, static_cast<size_t>(n));
}

std::string decimalSigned(long v) {
    char text[24];
    const int n = std::snprintf(text, sizeof text, "%ld", v);
    return std::string(text, static_cast<size_t>(n));
}

// Appends the decimal digits of an integral double (exact, however large).
std::string integerDigits(double integral) {
    // A first try in a small buffer also yields the length needed: snprintf returns the full count
    // even when it cuts the text. Large values, up to 309 digits, take the second pass.
    char small[32];
    int n = std::snprintf(small, sizeof small, "%.0f", integral);
    if (n >= 0 && static_cast<size_t>(n) < sizeof small)
        return std::string(small, static_cast<size_t>(n));
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), "%.0f", integral);
    big.resize(static_cast<size_t>(n));
    return big;
}

// Adds 1 to the last digit of text, carrying leftwards past a point; a carry out of the first
// digit puts "1" in front of it (after a "-").
void roundUpLastDigit(std::string& text) {
    // For example "9.99" turns into "00.00"-style zeros from the right, with the point left in
    // place, and the final insert makes it "10.00"; "-9" becomes "-10".
    for (size_t i = text.size(); i-- > 0;) {
        char& c = text[i];
        if (c == '.' || c == '-')
            continue;
        if (c != '9') {
            ++c;
            return;
        }
        c = '0';
    }
    text.insert(text.size() > 0 && text[0] == '-' ? 1 : 0, 1, '1');
}

// Writes the integer part, then the requested decimals, with at most 15 significant digits; places
// beyond that are filled with zeros. NaN gives "0", infinity is written as the largest double, and
// a negative count of decimals means none.
std::string fixedFormat(double value, int decimals) {
    if (decimals < 0)
        decimals = 0;
    std::string text;
    if (std::isnan(value))
        return "0";
    const bool negative = value < 0;
    double magnitude = std::fabs(value);
    if (std::isinf(magnitude))
        magnitude = std::numeric_limits<double>::max();
    double integral = std::floor(magnitude);
    double fraction = magnitude - integral;
    bool rounded = false;
    // Without decimals an exact half stays down here: 2.5 gives "2" and 2.75 gives "3". The flag
    // records that the fraction has been used up, so the 15-digit case below does not round a
    // second time.
    if (decimals == 0 && fraction > 0.5) {
        integral += 1;
        rounded = true;
    }
    if (negative)
        text += '-';
    std::string digits = integerDigits(integral);
    const size_t n = digits.size();
    // Digit 16 decides the rounding of the first 15, and the rest become zeros: 1234567890123456
    // gives 1234567890123460. The head is rounded apart from the zeros so that a carry runs
    // through the kept digits.
    if (n >= 16) {
        const bool up = digits[15] >= '5';
        for (size_t i = 15; i < n; ++i)
            digits[i] = '0';
        std::string head = digits.substr(0, 15);
        if (up)
            roundUpLastDigit(head);
        digits = head + digits.substr(15);
    }
    text += digits;
    // With 15 integer digits no significant place is left for the fraction, so it can just round
    // the integer. This has to happen before the point and the zeros are appended.
    if (n == 15 && !rounded && fraction >= 0.5)
        roundUpLastDigit(text);
    if (decimals > 0) {
        text += '.';
        if (n < 15) {
            // The integer digits use up part of the 15. A zero integer part uses none, and zeros
            // directly after the point do not count either, so small values keep their leading
            // digits.
            const int limit = integral == 0 ? 15 : 15 - static_cast<int>(n);
            int significant = 0;
            int written = 0;
            while (written < decimals && significant < limit) {
                fraction *= 10;
                const int d = static_cast<int>(fraction);
                fraction -= d;
                text += static_cast<char>('0' + d);
                ++written;
                if (integral != 0 || significant > 0 || d != 0)
                    ++significant;
            }
            // What is left of the fraction rounds the last digit written: 12.375 with two decimals
            // produces 3 and 7, leaves 0.5 and becomes "12.38". The padding must come afterwards,
            // or the carry would hit a padding zero.
            if (written > 0 && fraction >= 0.5)
                roundUpLastDigit(text);
            text.append(static_cast<size_t>(decimals - written), '0');
        } else {
            text.append(static_cast<size_t>(decimals), '0');
        }
    }
    return text;
}

// Gives the shortest text within about 15 significant digits: 2.5 gives "2.5" and 3.0 gives "3".
// The integer part and the scaled fraction are handled as 64-bit integers, so values outside that
// range go to fixedFormat first.
std::string shortFormat(double value) {
    // Must precede the range test: comparisons with NaN are false, and converting it to an integer
    // is undefined.
    if (std::isnan(value))
        return "0";
    if (value > 9223372036854775807.0 || value < -9223372036854775808.0) {
        std::string fixed = fixedFormat(value, 15);
        // A sign, 309 digits, a point and 15 decimals make 326 characters, the same limit the
        // array overload of FromNumber works with.
        if (fixed.size() > 326)
            fixed.resize(326);
        return fixed;
    }
    const bool negative = value < 0;
    const double magnitude = std::fabs(value);
    // Unsigned, because the range test lets through a magnitude of 2^63, which a signed 64-bit
    // integer cannot hold.
    uint64_t integral = static_cast<uint64_t>(magnitude);
    const double fraction = magnitude - static_cast<double>(integral);
    std::string sign = negative ? "-" : "";
    if (fraction == 0)
        return sign + decimal(integral);
    int n = 1;
    for (uint64_t v = integral; v >= 10; v /= 10)
        ++n;
    // Scales the fraction to one digit more than will be shown. For 1.0625, n is 1, the scale is
    // 1e15 and d is 62500000000000; dropping the last digit leaves 6250000000000 for 14 places.
    const double scale = n <= 16 ? NeutralString::PowArray[16 - n] : 1.0 / NeutralString::PowArray[n - 16];
    const uint64_t d = static_cast<uint64_t>(fraction * scale);
    // The extra digit rounds up from 6, not from 5.
    uint64_t written = d / 10 + (d % 10 >= 6 ? 1 : 0);
    // No decimal places remain here, so written is 0 or 1 and goes straight into the integer:
    // 123456789012345.625 gives d = 6 and ends in 346.
    if (n >= 15)
        return sign + decimal(integral + written);
    const int places = 15 - n;
    // For 1.999999999999999 the rounding gives 10^14, one more than 14 places can hold, and the
    // result is "2".
    if (written >= static_cast<uint64_t>(NeutralString::PowArray[places])) {
        // The rounding carried into the integer part.
        ++integral;
        written = 0;
    }
    std::string text = sign + decimal(integral);
    if (written == 0)
        return text;
    std::string frac = decimal(written);
    // Restores the zeros lost when the fraction became an integer: 6250000000000 has 13 digits, so
    // one zero goes in front, and stripping the tail leaves "0625". Since written is not zero
    // here, the stripping cannot empty the text.
    frac.insert(0, static_cast<size_t>(places) - frac.size(), '0');
    while (!frac.empty() && frac.back() == '0')
        frac.pop_back();
    return text + "." + frac;
}

// Widens char by char, which is enough because the formatters produce digits, a sign and a point.
template <class S>
S toLibText(const std::string& text) {
    std::basic_string<typename S::unit_type> units(text.begin(), text.end());
    return S(units.c_str());
}

// Passes the largest value of T and a tenth of it as limits, 127 and 12 for signed char. The cast
// undoes the promotion to int that the division causes for narrow types.
template <class T>
bool toSigned(const SLibString& text, T& out) {
    return StringConvToInteger(text, out, SLibUnit(0), std::numeric_limits<T>::max(),
                               static_cast<T>(std::numeric_limits<T>::max() / 10), 10, true);
}

template <class T>
bool toUnsigned(const SLibString& text, T& out) {
    return StringConvToInteger(text, out, SLibUnit(0), std::numeric_limits<T>::max(),
                               static_cast<T>(std::numeric_limits<T>::max() / 10), 10, false);
}

// Works on the raw pointers behind the iterators, so both must come from the same string.
template <class T>
bool iteratorToInteger(const SAsciiString::iterator& first, const SAsciiString::iterator& last, T& out) {
    const char* a = SAsciiString::getCursor(first);
    const char* b = SAsciiString::getCursor(last);
    return StringConvToIntegerIterator(a, b, out, std::numeric_limits<T>::max(),
                                       static_cast<T>(std::numeric_limits<T>::max() / 10), 10, true);
}

template <class T>
SLibString fromInteger(T value) {
    SLibUnit units[kIntegerTextUnits];
    StringConvFromInteger(units, value, 10);
    return SLibString(units);
}

} // namespace

// Reads blanks, a sign, digits with an optional point, and an optional exponent, with blanks
// allowed between these parts. Reading stops at the first unit that does not fit, and the rest is
// not checked: "12abc" gives 12 and true. On failure out is 0.
template <class C, class R>
bool parseNeutralReal(const C* p, const C* end, R& out) {
    out = 0;
    while (p != end && isRealBlank(*p))
        ++p;
    bool negative = false;
    if (p != end && (*p == C('-') || *p == C('+'))) {
        negative = *p == C('-');
        ++p;
        while (p != end && isRealBlank(*p))
            ++p;
    }
    std::string kept;  // at most 20 significant digits
    long exponent = 0;  // the decimal exponent applied to the kept digits
    bool anyDigit = false;
    for (; p != end && isDigitUnit(*p); ++p) {
        anyDigit = true;
        const char d = static_cast<char>(*p);
        // Leading zeros carry no information and would use up the 20 places.
        if (kept.empty() && d == '0')
            continue;
        // Integer digits past the twentieth are dropped, but each still raises the exponent to
        // keep the magnitude. Dropped fraction digits further down need no such correction.
        if (kept.size() < 20)
            kept += d;
        else
            ++exponent;
    }
    if (p != end && *p == C('.')) {
        ++p;
        for (; p != end && isDigitUnit(*p); ++p) {
            anyDigit = true;
            const char d = static_cast<char>(*p);
            // Zeros after the point lower the exponent without being kept: "0.0012" counts two
            // zeros and two digits, giving 12 with exponent -4.
            if (kept.empty() && d == '0') {
                --exponent;
                continue;
            }
            if (kept.size() < 20) {
                kept += d;
                --exponent;
            }
        }
    }
    // A digit on one side of the point is enough, so ".5" and "5." pass while "." fails.
    if (!anyDigit)
        return false;
    while (p != end && isRealBlank(*p))
        ++p;
    if (p != end && (*p == C('e') || *p == C('E'))) {
        ++p;
        while (p != end && isRealBlank(*p))
            ++p;
        bool expNegative = false;
        if (p != end && (*p == C('-') || *p == C('+'))) {
            expNegative = *p == C('-');
            ++p;
        }
        while (p != end && isRealBlank(*p))
            ++p;
        // An exponent letter without digits fails the whole text; "5e" is not read as 5.
        if (p == end || !isDigitUnit(*p))
            return false;
        long e = 0;
        // The guard stops e from growing past 999999, so a long run of digits cannot overflow it,
        // while the loop still consumes the run.
        for (; p != end && isDigitUnit(*p); ++p)
            if (e < 100000)
                e = e * 10 + (static_cast<long>(*p) - '0');
        exponent += expNegative ? -e : e;
    }
    // "1500" becomes 15 with exponent 2. The first kept digit is not zero, so the loop ends before
    // the text is empty.
    while (!kept.empty() && kept.back() == '0') {
        kept.pop_back();
        ++exponent;
    }
    // Comes before the range checks, so zero is accepted with whatever exponent: "0e999" is 0. The
    // sign is kept.
    if (kept.empty()) {
        out = negative ? -R(0) : R(0);
        return true;
    }
    // The exponent of the leading digit: "1234.5" is 12345 with exponent -1, hence -1 + 5 - 1 = 3.
    // Above 308 the text is refused; far below the smallest double it counts as a signed zero and
    // succeeds.
    const long magnitudeExponent = exponent + static_cast<long>(kept.size()) - 1;
    if (magnitudeExponent > 308)
        return false;
    if (magnitudeExponent < -328) {
        out = negative ? -R(0) : R(0);
        return true;
    }
    // The digits and exponent carry no point and no locale character; the C library rounds them.
    const std::string literal = kept + "e" + decimalSigned(exponent);
    // Float has its own call so that the digits are rounded once; going through double would round
    // them twice.
    R value;
    if constexpr (std::is_same_v<R, float>)
        value = std::strtof(literal.c_str(), nullptr);
    else
        value = static_cast<R>(std::strtod(literal.c_str(), nullptr));
    out = negative ? -value : value;
    return true;
}

// The template body lives in this source file, so callers elsewhere can link against these four
// combinations.
template CORVAK_API bool parseNeutralReal<char, float>(const char*, const char*, float&);
template CORVAK_API bool parseNeutralReal<char, double>(const char*, const char*, double&);
template CORVAK_API bool parseNeutralReal<char16_t, float>(const char16_t*, const char16_t*, float&);
template CORVAK_API bool parseNeutralReal<char16_t, double>(const char16_t*, const char16_t*, double&);

// Entry k is 10 to the power k; shortFormat depends on that order when it picks its scale and its
// carry limit.
const double NeutralString::PowArray[100] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16,
    1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30, 1e31, 1e32, 1e33,
    1e34, 1e35, 1e36, 1e37, 1e38, 1e39, 1e40, 1e41, 1e42, 1e43, 1e44, 1e45, 1e46, 1e47, 1e48, 1e49, 1e50,
    1e51, 1e52, 1e53, 1e54, 1e55, 1e56, 1e57, 1e58, 1e59, 1e60, 1e61, 1e62, 1e63, 1e64, 1e65, 1e66, 1e67,
    1e68, 1e69, 1e70, 1e71, 1e72, 1e73, 1e74, 1e75, 1e76, 1e77, 1e78, 1e79, 1e80, 1e81, 1e82, 1e83, 1e84,
    1e85, 1e86, 1e87, 1e88, 1e89, 1e90, 1e91, 1e92, 1e93, 1e94, 1e95, 1e96, 1e97, 1e98, 1e99};

bool NeutralString::ToNumber(const SLibString& t, signed char& o) { return toSigned(t, o); }
bool NeutralString::ToNumber(const SLibString& t, short& o) { return toSigned(t, o); }
bool NeutralString::ToNumber(const SLibString& t, int& o) { return toSigned(t, o); }
bool NeutralString::ToNumber(const SLibString& t, long& o) { return toSigned(t, o); }
bool NeutralString::ToNumber(const SLibString& t, long long& o) { return toSigned(t, o); }
bool NeutralString::ToNumber(const SLibString& t, unsigned char& o) { return toUnsigned(t, o); }
bool NeutralString::ToNumber(const SLibString& t, unsigned short& o) { return toUnsigned(t, o); }
bool NeutralString::ToNumber(const SLibString& t, unsigned int& o) { return toUnsigned(t, o); }
bool NeutralString::ToNumber(const SLibString& t, unsigned long& o) { return toUnsigned(t, o); }
bool NeutralString::ToNumber(const SLibString& t, unsigned long long& o) { return toUnsigned(t, o); }
bool NeutralString::ToNumber(const SLibString& t, float& o) { return NeutralStringToReal(t, o, SLibUnit(0)); }
bool NeutralString::ToNumber(const SLibString& t, double& o) { return NeutralStringToReal(t, o, SLibUnit(0)); }
bool NeutralString::ToNumber(const SAsciiString& t, double& o) { return NeutralStringToReal(t, o, char(0)); }

using AIt = SAsciiString::iterator;
bool NeutralString::ToNumber(const AIt& f, const AIt& l, long long& o) { return iteratorToInteger(f, l, o); }
bool NeutralString::ToNumber(const AIt& f, const AIt& l, long& o) { return iteratorToInteger(f, l, o); }
bool NeutralString::ToNumber(const AIt& f, const AIt& l, unsigned long& o) { return iteratorToInteger(f, l, o); }
bool NeutralString::ToNumber(const AIt& f, const AIt& l, short& o) { return iteratorToInteger(f, l, o); }
bool NeutralString::ToNumber(const AIt& f, const AIt& l, unsigned short& o) { return iteratorToInteger(f, l, o); }
// Goes to parseNeutralReal directly, so text after the number within the range does not make it
// fail.
bool NeutralString::ToNumber(const AIt& f, const AIt& l, float& o) {
    return parseNeutralReal<char, float>(SAsciiString::getCursor(f), SAsciiString::getCursor(l), o);
}
bool NeutralString::ToNumber(const AIt& f, const AIt& l, double& o) {
    return parseNeutralReal<char, double>(SAsciiString::getCursor(f), SAsciiString::getCursor(l), o);
}

SLibString NeutralString::FromNumber(signed char v) { return fromInteger(v); }
SLibString NeutralString::FromNumber(short v) { return fromInteger(v); }
SLibString NeutralString::FromNumber(int v) { return fromInteger(v); }
SLibString NeutralString::FromNumber(long v) { return fromInteger(v); }
SLibString NeutralString::FromNumber(long long v) { return fromInteger(v); }
SLibString NeutralString::FromNumber(unsigned char v) { return fromInteger(v); }
SLibString NeutralString::FromNumber(unsigned short v) { return fromInteger(v); }
SLibString NeutralString::FromNumber(unsigned int v) { return fromInteger(v); }
SLibString NeutralString::FromNumber(unsigned long v) { return fromInteger(v); }
SLibString NeutralString::FromNumber(unsigned long long v) { return fromInteger(v); }

SLibString NeutralString::FromNumber(double value) { return toLibText<SLibString>(shortFormat(value)); }

// Fills a caller's array without building a library string. At most 326 units and the terminator
// are written, and the returned length leaves the terminator out.
unsigned NeutralString::FromNumber(SLibUnit (&out)[327], double value) {
    const std::string text = shortFormat(value);
    const size_t n = text.size() < 326 ? text.size() : 326;
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<SLibUnit>(text[i]);
    out[n] = 0;
    return static_cast<unsigned>(n);
}

SAsciiString NeutralString::FromNumberToAscii(double value) { return SAsciiString(shortFormat(value).c_str()); }

SLibString NeutralString::FromNumber(double value, int decimals) {
    return toLibText<SLibString>(fixedFormat(value, decimals));
}

// Widening is exact but shows the float's own error: 0.1f with ten decimals gives "0.1000000015".
SLibString NeutralString::FromNumber(float value, int decimals) {
    return toLibText<SLibString>(fixedFormat(static_cast<double>(value), decimals));
}

} // namespace CORVAK_NAMESPACE

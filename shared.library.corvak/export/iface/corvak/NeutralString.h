// NeutralString.h — numbers as text without regard to the user's locale: decimal digits, "-" for
// negative values and "." as the decimal point.
//
// The templates parse and format integers in any radix from 2 to 36; NeutralString is the
// library's entry point for locale-neutral numbers and its two real formats; int_cast narrows an
// integer and throws when the value does not fit.
#pragma once

#include <corvak/SStringClasses.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace CORVAK_NAMESPACE {

// Units a formatted integer needs at most: 64 binary digits, a sign and the terminator.
inline constexpr unsigned kIntegerTextUnits = 66;

namespace numtext {

// The value of a digit unit in the radix, or -1; with skipHex an "x" or "X" in radix 16 gives -2.
template <class C>
int digitValue(C c, int radix, bool skipHex) noexcept {
    const auto u = static_cast<uint32_t>(static_cast<std::make_unsigned_t<C>>(c));
    int d;
    if (u >= '0' && u <= '9')
        d = static_cast<int>(u - '0');
    else if (radix > 10 && u >= 'A' && u <= 'Z')
        d = static_cast<int>(u - 'A') + 10;
    else if (radix > 10 && u >= 'a' && u <= 'z')
        d = static_cast<int>(u - 'a') + 10;
    else
        return -1;
    if (skipHex && radix == 16 && (u == 'x' || u == 'X'))
        return -2;
    return d < radix ? d : -1;
}

// The shared digit loop: units [p, end), stopping at "." (and a blank when blankEnds).
template <class It, class T>
bool parseInteger(It p, It end, T& out, T max, int radix, bool allowNegative, bool blankEnds, bool skipHex) {
    out = 0;
    if (radix < 2 || radix > 36)
        return false;
    bool negative = false;
    if (p != end && static_cast<uint32_t>(*p) == '-') {
        if (!allowNegative)
            return false;
        negative = true;
        ++p;
    }
    // 128-bit arithmetic: the limit of a negative value is max + 1, which may not fit in T.
    const unsigned __int128 limit = static_cast<unsigned __int128>(max) + (negative ? 1 : 0);
    unsigned __int128 v = 0;
    for (; p != end; ++p) {
        const auto u = static_cast<uint32_t>(static_cast<std::make_unsigned_t<std::remove_cv_t<std::remove_reference_t<decltype(*p)>>>>(*p));
        if (u == '.' || (blankEnds && u == ' '))
            break;
        const int d = digitValue(*p, radix, skipHex);
        if (d == -2)
            continue;
        if (d < 0)
            return false;
        v = v * static_cast<unsigned>(radix) + static_cast<unsigned>(d);
        if (v > limit)
            return false;
    }
    using U = std::make_unsigned_t<T>;
    const U magnitude = static_cast<U>(v);
    out = static_cast<T>(negative ? static_cast<U>(U(0) - magnitude) : magnitude);
    return true;
}

} // namespace numtext

// Parses an integer in the radix from the whole string: "-" (when allowed), digits; "." or a
// blank ends the number, "x"/"X" is skipped in radix 16. False (out = 0) on any other unit or
// when the value passes max (max + 1 for a negative value).
template <class S, class C, class T>
bool StringConvToInteger(const S& text, T& out, C /*unused*/, T max, T /*maxDivRadix*/, int radix, bool allowNegative) {
    const C* p = static_cast<const C*>(text);
    const bool ok = numtext::parseInteger(p, p + std::char_traits<C>::length(p), out, max, radix, allowNegative, true, true);
    if (!ok)
        out = 0;
    return ok;
}

// The same over [first, last): only "." ends the number and no "x" is skipped.
template <class It, class T>
bool StringConvToIntegerIterator(It first, It last, T& out, T max, T /*maxDivRadix*/, int radix, bool allowNegative) {
    const bool ok = numtext::parseInteger(first, last, out, max, radix, allowNegative, false, false);
    if (!ok)
        out = 0;
    return ok;
}

// Writes value in the radix with its terminator into dest (kIntegerTextUnits units suffice) and
// returns the units written without the terminator. A negative value is "-" and its magnitude
// in radix 10, its two's complement (32 bits up to 32-bit types, else 64) in any other radix.
template <class C, class T>
long StringConvFromInteger(C* dest, T value, int radix) {
    static_assert(std::is_integral_v<T>);
    if (radix < 2 || radix > 36)
        radix = 10;
    uint64_t magnitude;
    bool minus = false;
    if constexpr (std::is_signed_v<T>) {
        if (value < 0) {
            if (radix == 10) {
                minus = true;
                magnitude = uint64_t(0) - static_cast<uint64_t>(static_cast<int64_t>(value));
            } else if constexpr (sizeof(T) <= 4) {
                magnitude = static_cast<uint32_t>(static_cast<int32_t>(value));
            } else {
                magnitude = static_cast<uint64_t>(static_cast<int64_t>(value));
            }
        } else {
            magnitude = static_cast<uint64_t>(value);
        }
    } else {
        magnitude = static_cast<uint64_t>(value);
    }
    C digits[kIntegerTextUnits];
    long n = 0;
    do {
        const unsigned d = static_cast<unsigned>(magnitude % static_cast<unsigned>(radix));
        digits[n++] = static_cast<C>(d < 10 ? '0' + d : 'A' + (d - 10));
        magnitude /= static_cast<unsigned>(radix);
    } while (magnitude != 0);
    long w = 0;
    if (minus)
        dest[w++] = static_cast<C>('-');
    while (n > 0)
        dest[w++] = digits[--n];
    dest[w] = 0;
    return w;
}

// Parses a real: blanks, an optional sign, blanks, digits with an optional point, an optional
// exponent; trailing text is ignored. False when no digit stands at the point, an exponent has
// no digit, or the value passes 10^308.
template <class C, class R>
CORVAK_API bool parseNeutralReal(const C* p, const C* end, R& out);

template <class S, class C, class R>
bool NeutralStringToReal(const S& text, R& out, C /*unused*/) {
    const C* p = static_cast<const C*>(text);
    return parseNeutralReal<C, R>(p, p + std::char_traits<C>::length(p), out);
}

// The error of a narrowing that did not fit.
class CORVAK_API IntCastException : public std::runtime_error {
public:
    IntCastException(int kind, int64_t value, const char* sourceType, const char* targetType, const char* message)
        : std::runtime_error("int cast error"), m_kind(kind), m_value(value), m_sourceType(sourceType),
          m_targetType(targetType), m_message(message) {}
    ~IntCastException() override;
    const char* what() const noexcept override { return m_message; }
    int kind() const noexcept { return m_kind; }
    int64_t value() const noexcept { return m_value; }
    const char* sourceType() const noexcept { return m_sourceType; }
    const char* targetType() const noexcept { return m_targetType; }

private:
    int m_kind;
    int64_t m_value;
    const char* m_sourceType;
    const char* m_targetType;
    const char* m_message;
};

class CORVAK_API PositiveOverflowException : public IntCastException {
public:
    PositiveOverflowException(int64_t value, const char* sourceType, const char* targetType)
        : IntCastException(1, value, sourceType, targetType, "int_cast error: positive overflow") {}
    ~PositiveOverflowException() override;
};

class CORVAK_API NegativeOverflowException : public IntCastException {
public:
    NegativeOverflowException(int64_t value, const char* sourceType, const char* targetType)
        : IntCastException(2, value, sourceType, targetType, "int_cast error: negative overflow ") {}
    ~NegativeOverflowException() override;
};

class CORVAK_API UnsignedNegativeException : public IntCastException {
public:
    UnsignedNegativeException(int64_t value, const char* sourceType, const char* targetType)
        : IntCastException(3, value, sourceType, targetType,
                           "int cast error: storing negative in unsigned data type") {}
    ~UnsignedNegativeException() override;
};

// Returns value as a Target when it fits; throws the matching exception otherwise.
template <class Target, class Source>
inline Target int_cast(Source value) {
    static_assert(std::is_integral_v<Target> && std::is_integral_v<Source>);
    const char* from = typeid(Source).name();
    const char* to = typeid(Target).name();
    if constexpr (std::is_signed_v<Source>) {
        if (value < 0) {
            if constexpr (std::is_unsigned_v<Target>)
                throw UnsignedNegativeException(static_cast<int64_t>(value), from, to);
            else if (static_cast<int64_t>(value) < static_cast<int64_t>(std::numeric_limits<Target>::min()))
                throw NegativeOverflowException(static_cast<int64_t>(value), from, to);
            return static_cast<Target>(value);
        }
    }
    if (static_cast<uint64_t>(value) > static_cast<uint64_t>(std::numeric_limits<Target>::max()))
        throw PositiveOverflowException(static_cast<int64_t>(value), from, to);
    return static_cast<Target>(value);
}

// Locale-neutral numbers of the build's general string.
class CORVAK_API NeutralString {
public:
    NeutralString& operator=(const NeutralString&) { return *this; }

    static bool ToNumber(const SLibString& text, signed char& out);
    static bool ToNumber(const SLibString& text, short& out);
    static bool ToNumber(const SLibString& text, int& out);
    static bool ToNumber(const SLibString& text, long& out);
    static bool ToNumber(const SLibString& text, long long& out);
    static bool ToNumber(const SLibString& text, unsigned char& out);
    static bool ToNumber(const SLibString& text, unsigned short& out);
    static bool ToNumber(const SLibString& text, unsigned int& out);
    static bool ToNumber(const SLibString& text, unsigned long& out);
    static bool ToNumber(const SLibString& text, unsigned long long& out);
    static bool ToNumber(const SLibString& text, float& out);
    static bool ToNumber(const SLibString& text, double& out);
    static bool ToNumber(const SAsciiString& text, double& out);

    // Over ASCII text: negative values are allowed for every type (unsigned ones wrap).
    static bool ToNumber(const SAsciiString::iterator& first, const SAsciiString::iterator& last, long long& out);
    static bool ToNumber(const SAsciiString::iterator& first, const SAsciiString::iterator& last, long& out);
    static bool ToNumber(const SAsciiString::iterator& first, const SAsciiString::iterator& last, unsigned long& out);
    static bool ToNumber(const SAsciiString::iterator& first, const SAsciiString::iterator& last, short& out);
    static bool ToNumber(const SAsciiString::iterator& first, const SAsciiString::iterator& last, unsigned short& out);
    static bool ToNumber(const SAsciiString::iterator& first, const SAsciiString::iterator& last, float& out);
    static bool ToNumber(const SAsciiString::iterator& first, const SAsciiString::iterator& last, double& out);

    static SLibString FromNumber(signed char value);
    static SLibString FromNumber(short value);
    static SLibString FromNumber(int value);
    static SLibString FromNumber(long value);
    static SLibString FromNumber(long long value);
    static SLibString FromNumber(unsigned char value);
    static SLibString FromNumber(unsigned short value);
    static SLibString FromNumber(unsigned int value);
    static SLibString FromNumber(unsigned long value);
    static SLibString FromNumber(unsigned long long value);

    // The short real format: up to 15 significant digits, no exponent, no trailing zeros.
    static SLibString FromNumber(double value);
    static unsigned FromNumber(SLibUnit (&out)[327], double value);
    static SAsciiString FromNumberToAscii(double value);
    // The fixed real format with the given number of decimals.
    static SLibString FromNumber(double value, int decimals);
    static SLibString FromNumber(float value, int decimals);

    // Powers of ten 10^0 .. 10^99.
    static const double PowArray[100];
};

} // namespace CORVAK_NAMESPACE

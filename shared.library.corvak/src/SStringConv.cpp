// SStringConv.cpp — numbers to strings and back, the shared digit strings, number appends.
#include <corvak/SStringConv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace CORVAK_NAMESPACE {
namespace {

// The code unit of a string class, such as char or char16_t, so that one template can build text
// for the narrow and the wide strings.
template <class S>
using Unit = typename S::unit_type;

// Writes the digits into a stack buffer and builds the string from its terminated text. The
// value's own type T goes through unchanged, so a signed and an unsigned value of equal width stay
// distinct in StringConvFromInteger.
template <class S, class T>
S integerText(T value, int radix) {
    // A 64-bit value in radix 2 is the longest case, so a wider integer type or a prefix would
    // need a larger kIntegerTextUnits.
    Unit<S> units[kIntegerTextUnits];  // sized for 64 binary digits, the sign and the terminator
    StringConvFromInteger(units, value, radix);
    return S(units);
}

// Formats with a fixed number of decimals and no exponent. The # flag keeps the decimal point even
// when no decimals follow: 3.0 with precision 0 gives "3.", with precision 2 "3.00". An encoding
// or size failure of snprintf yields an empty string.
template <class S>
S realText(double value, int precision) {
    // printf reads a negative precision as if it were left out and would write six decimals, so it
    // is raised to 0 first.
    if (precision < 0)
        precision = 0;
    // A double's exact decimal expansion ends within 1074 decimals: beyond 1100 the digits are
    // zeros, appended here. The buffer holds the longest text (sign, 309 digits, point, 1100).
    const int shown = precision < 1100 ? precision : 1100;
    // The longest text needs 1 + 309 + 1 + 1100 characters and a terminator, 1412 bytes in all.
    // Raising the limit of 1100 decimals means raising this size too.
    char text[1500];
    const int n = std::snprintf(text, sizeof text, "%#.*f", shown, value);
    if (n < 0 || static_cast<size_t>(n) >= sizeof text)
        return S();
    // Widens char by char into the string's own unit. A precision of 1200 prints 1100 decimals
    // above and gets the other 100 zeros from the append below.
    std::basic_string<Unit<S>> units(text, text + n);
    units.append(static_cast<size_t>(precision - shown), Unit<S>('0'));
    return S(units.c_str());
}

// Parses a whole integer in the given radix into T. The largest value of T and that value divided
// by the radix are handed to StringConvToInteger along with whether T is signed: for unsigned char
// in radix 10 they are 255 and 25.
template <class S, class T>
bool integerFrom(const S& text, T& out, int radix) {
    // Checked before the division below, which a radix of 0 would break. 36 is the limit because
    // ten digits and 26 letters give 36 digit symbols. A refused radix also sets out to 0.
    if (radix < 2 || radix > 36) {
        out = 0;
        return false;
    }
    const T max = std::numeric_limits<T>::max();
    // The quotient is cast back because dividing a type narrower than int produces an int.
    return StringConvToInteger(text, out, Unit<S>(0), max, static_cast<T>(max / radix), radix,
                               std::is_signed_v<T>);
}

// Reads an address as radix 16 digits, the radix that ToString uses for pointers. The value is
// parsed as an unsigned integer first and becomes a pointer only after success, so a failed parse
// leaves out as it was.
template <class S>
bool pointerFrom(const S& text, void*& out) {
    unsigned long long value = 0;
    const bool ok = StringConvToInteger(text, value, Unit<S>(0), std::numeric_limits<unsigned long long>::max(),
                                        std::numeric_limits<unsigned long long>::max() / 16, 16, false);
    if (ok)
        out = reinterpret_cast<void*>(static_cast<uintptr_t>(value));
    return ok;
}

// The C library's real parser over the whole text.
template <class S, class R>
bool realFrom(const S& text, R& out) {
    const Unit<S>* p = text;
    // strtod and strtof take char text, so the units are narrowed first. A unit of 128 or more
    // must not be cut down to its low byte, since U+0131 would then turn into the digit '1'. The
    // substitute 0x7F stops the parser, and the end check below then refuses the text.
    std::string narrow;
    for (; *p; ++p) {
        const auto u = static_cast<uint32_t>(static_cast<std::make_unsigned_t<Unit<S>>>(*p));
        narrow += u < 128 ? static_cast<char>(u) : '\x7f';  // no real number contains it
    }
    // The parsers may set errno to ERANGE. The caller's value is put back, so a conversion has no
    // effect on errno.
    const int savedErrno = errno;
    char* end = nullptr;
    // A float is parsed by strtof directly, because going through double would round twice and
    // could miss the nearest float.
    if constexpr (std::is_same_v<R, float>)
        out = std::strtof(narrow.c_str(), &end);
    else
        out = std::strtod(narrow.c_str(), &end);
    errno = savedErrno;
    // The whole text must be consumed: "1.5" passes, while "1.5x" and "1.5 " fail. The parser
    // itself skips leading white space, so " 1.5" passes. The empty text needs its own test, as
    // there the end pointer equals the end of the text. On failure out still receives what the
    // parser returned, 1.5 for "1.5x".
    return !narrow.empty() && end == narrow.c_str() + narrow.size() && end != narrow.c_str();
}

// Hands out ready-made strings for the numbers 0 to Count - 1, by reference into a table that
// lives until the program ends. Each combination of S, Count and Width has its own table. Width 2
// pads with a zero, so 7 gives "07"; any other width writes plain digits.
template <class S, int Count, int Width>
const S& digitTable(int i) {
    // Built once on first use (the runtime serialises the first call and retries a build that
    // threw); the strings share their buffers with every copy handed out.
    static const std::vector<S> table = [] {
        std::vector<S> t;
        t.reserve(Count);
        for (int k = 0; k < Count; ++k) {
            // Room for three digits and the terminator; the largest number in use is 99.
            char text[4];
            std::snprintf(text, sizeof text, Width == 2 ? "%02d" : "%d", k);
            std::basic_string<Unit<S>> units(text, text + std::char_traits<char>::length(text));
            t.emplace_back(units.c_str());
        }
        return t;
    }();
    // The caller must keep i within 0 to Count - 1: vector's operator[] does no range check, and a
    // negative i becomes a huge index through the cast.
    return table[static_cast<size_t>(i)];
}

} // namespace

// Defines the members of S##Conv by forwarding to the templates above, so both string classes
// convert by the same rules. The short overloads write radix 10 and pointers radix 16.
// StringFrom100Number covers 0 to 99 without padding, StringFrom10Number2Digits covers 0 to 9 as
// "00" to "09". A new overload goes in here once and needs a declaration in both classes.
#define CORVAK_STRING_CONV_DEFINE(S)                                                                       \
    S S##Conv::ToString(long v, int radix) { return integerText<S>(v, radix); }                          \
    S S##Conv::ToString(unsigned long v, int radix) { return integerText<S>(v, radix); }                 \
    S S##Conv::ToString(int v, int radix) { return integerText<S>(v, radix); }                           \
    S S##Conv::ToString(unsigned int v, int radix) { return integerText<S>(v, radix); }                  \
    S S##Conv::ToString(long long v, int radix) { return integerText<S>(v, radix); }                     \
    S S##Conv::ToString(unsigned long long v, int radix) { return integerText<S>(v, radix); }            \
    S S##Conv::ToString(short v) { return integerText<S>(v, 10); }                                      \
    S S##Conv::ToString(unsigned short v) { return integerText<S>(v, 10); }                              \
    S S##Conv::ToString(const void* p) {                                                                 \
        return integerText<S>(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)), 16);      \
    }                                                                                                     \
    S S##Conv::ToString(double v, int precision) { return realText<S>(v, precision); }                   \
    bool S##Conv::FromString(const S& t, long& o, int r) { return integerFrom(t, o, r); }                \
    bool S##Conv::FromString(const S& t, int& o, int r) { return integerFrom(t, o, r); }                 \
    bool S##Conv::FromString(const S& t, short& o, int r) { return integerFrom(t, o, r); }               \
    bool S##Conv::FromString(const S& t, long long& o, int r) { return integerFrom(t, o, r); }           \
    bool S##Conv::FromString(const S& t, unsigned char& o, int r) { return integerFrom(t, o, r); }       \
    bool S##Conv::FromString(const S& t, unsigned short& o, int r) { return integerFrom(t, o, r); }      \
    bool S##Conv::FromString(const S& t, unsigned int& o, int r) { return integerFrom(t, o, r); }        \
    bool S##Conv::FromString(const S& t, unsigned long& o, int r) { return integerFrom(t, o, r); }       \
    bool S##Conv::FromString(const S& t, unsigned long long& o, int r) { return integerFrom(t, o, r); }  \
    bool S##Conv::FromString(const S& t, void*& o) { return pointerFrom(t, o); }                         \
    bool S##Conv::FromString(const S& t, float& o) { return realFrom(t, o); }                            \
    bool S##Conv::FromString(const S& t, double& o) { return realFrom(t, o); }                           \
    const S& S##Conv::StringFrom100Number(int i) { return digitTable<S, 100, 1>(i); }                    \
    const S& S##Conv::StringFrom10Number2Digits(int i) { return digitTable<S, 10, 2>(i); }

// The argument is pasted into the class name as well, giving members of SWCharStringConv and
// SAnsiStringConv.
CORVAK_STRING_CONV_DEFINE(SWCharString)
CORVAK_STRING_CONV_DEFINE(SAnsiString)
#undef CORVAK_STRING_CONV_DEFINE

namespace {

// Copies a text with its terminator into a caller's array when it fits.
template <size_t N>
const char16_t* intoArray(const SWCharString& text, char16_t (&out)[N]) {
    const size_t units = text.getTotalBytes() / 2;  // the terminator included
    // A text that doesn't fit is not cut: the caller gets nullptr and an array holding the empty
    // string, so the array stays readable even if the result is ignored.
    if (units > N) {
        out[0] = u'\0';
        return nullptr;
    }
    std::char_traits<char16_t>::copy(out, static_cast<const char16_t*>(text), units);
    return out;
}

} // namespace

// The array forms build a temporary string and copy it out. 64 units hold any 64-bit value in
// radix 10, but the largest unsigned long long in radix 2 has 64 digits and needs 65 units with
// its terminator, so that call returns nullptr.
#define CORVAK_WIDE_ARRAY_FORM(T)                                                                         \
    const char16_t* SWCharStringConv::ToString(T v, char16_t (&out)[64], int radix) {                    \
        return intoArray(ToString(v, radix), out);                                                        \
    }
CORVAK_WIDE_ARRAY_FORM(long)
CORVAK_WIDE_ARRAY_FORM(unsigned long)
CORVAK_WIDE_ARRAY_FORM(int)
CORVAK_WIDE_ARRAY_FORM(unsigned int)
CORVAK_WIDE_ARRAY_FORM(long long)
CORVAK_WIDE_ARRAY_FORM(unsigned long long)
#undef CORVAK_WIDE_ARRAY_FORM

const char16_t* SWCharStringConv::ToString(short v, char16_t (&out)[64]) { return intoArray(ToString(v), out); }
const char16_t* SWCharStringConv::ToString(unsigned short v, char16_t (&out)[64]) { return intoArray(ToString(v), out); }
const char16_t* SWCharStringConv::ToString(const void* p, char16_t (&out)[64]) { return intoArray(ToString(p), out); }
// 320 units fit the largest double with 6 decimals: 309 digits, the point, 6 decimals, a sign and
// the terminator make 318. Higher precisions can exceed the array for large values and then return
// nullptr.
const char16_t* SWCharStringConv::ToString(double v, char16_t (&out)[320], int precision) {
    return intoArray(ToString(v, precision), out);
}

// These forms replace the contents of out; the stream operators further down append instead.
void SWCharStringConv::ToString(long v, SWCharString& out, int radix) { out = ToString(v, radix); }
void SWCharStringConv::ToString(unsigned long v, SWCharString& out, int radix) { out = ToString(v, radix); }
void SWCharStringConv::ToString(int v, SWCharString& out, int radix) { out = ToString(v, radix); }
void SWCharStringConv::ToString(unsigned int v, SWCharString& out, int radix) { out = ToString(v, radix); }
void SWCharStringConv::ToString(long long v, SWCharString& out, int radix) { out = ToString(v, radix); }
void SWCharStringConv::ToString(short v, SWCharString& out) { out = ToString(v); }
void SWCharStringConv::ToString(unsigned short v, SWCharString& out) { out = ToString(v); }
void SWCharStringConv::ToString(const void* p, SWCharString& out) { out = ToString(p); }
void SWCharStringConv::ToString(double v, SWCharString& out, int precision) { out = ToString(v, precision); }

// Goes through copyFrom, which empties its target and reports success for a null text, so null
// gives an empty string. The "?" stands for a conversion that reports failure.
SAnsiString ToAnsiString(const char16_t* text) {
    SAnsiString out;
    if (!out.copyFrom(text))
        return SAnsiString("?");
    return out;
}

// Uses a table of its own, since digitTable is instantiated per string class.
const SAsciiString& SAsciiStringConv::StringFrom100Number(int i) { return digitTable<SAsciiString, 100, 1>(i); }

// Appends the number in radix 10 to the string and returns the same string, so that calls can be
// chained.
#define CORVAK_STREAM_NUMBER(S, T)                                                                        \
    S& operator<<(S& s, T value) {                                                                        \
        s += S##Conv::ToString(value, 10);                                                               \
        return s;                                                                                         \
    }
// The short types are written out because their ToString takes no radix. A double is appended with
// six decimals, so 1.5 adds "1.500000".
#define CORVAK_STREAM_NUMBERS(S)                                                                          \
    S& operator<<(S& s, short value) {                                                                    \
        s += S##Conv::ToString(value);                                                                    \
        return s;                                                                                         \
    }                                                                                                     \
    S& operator<<(S& s, unsigned short value) {                                                           \
        s += S##Conv::ToString(value);                                                                    \
        return s;                                                                                         \
    }                                                                                                     \
    CORVAK_STREAM_NUMBER(S, int)                                                                          \
    CORVAK_STREAM_NUMBER(S, unsigned int)                                                                 \
    CORVAK_STREAM_NUMBER(S, long)                                                                         \
    CORVAK_STREAM_NUMBER(S, unsigned long)                                                                \
    CORVAK_STREAM_NUMBER(S, long long)                                                                    \
    CORVAK_STREAM_NUMBER(S, unsigned long long)                                                           \
    S& operator<<(S& s, double value) {                                                                   \
        s += S##Conv::ToString(value, 6);                                                                 \
        return s;                                                                                         \
    }
// Expanded for the same two classes as the conversions, because each operator calls
// S##Conv::ToString.
CORVAK_STREAM_NUMBERS(SWCharString)
CORVAK_STREAM_NUMBERS(SAnsiString)

} // namespace CORVAK_NAMESPACE

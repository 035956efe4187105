// SStringConv.h — numbers to strings and back for the 16-bit and the 8-bit string classes, the
// shared strings "0".."99" and "00".."09", and the stream operators that append numbers.
#pragma once

#include <corvak/NeutralString.h>
#include <corvak/SStringClasses.h>
#include <corvak/SStringFunctions.h>

namespace CORVAK_NAMESPACE {

// Declares the conversions of one string class.
#define CORVAK_STRING_CONV_MEMBERS(S)                                                            \
    S##Conv& operator=(const S##Conv&) { return *this; }                                         \
    static S ToString(long value, int radix = 10);                                               \
    static S ToString(unsigned long value, int radix = 10);                                      \
    static S ToString(int value, int radix = 10);                                                \
    static S ToString(unsigned int value, int radix = 10);                                       \
    static S ToString(long long value, int radix = 10);                                          \
    static S ToString(unsigned long long value, int radix = 10);                                 \
    static S ToString(short value);                                                              \
    static S ToString(unsigned short value);                                                     \
    static S ToString(const void* pointer);                                                      \
    /* The C library's "%#.*f": precision decimals, the point always written. */                \
    static S ToString(double value, int precision);                                              \
    static bool FromString(const S& text, long& out, int radix = 10);                            \
    static bool FromString(const S& text, int& out, int radix = 10);                             \
    static bool FromString(const S& text, short& out, int radix = 10);                           \
    static bool FromString(const S& text, long long& out, int radix = 10);                       \
    static bool FromString(const S& text, unsigned char& out, int radix = 10);                   \
    static bool FromString(const S& text, unsigned short& out, int radix = 10);                  \
    static bool FromString(const S& text, unsigned int& out, int radix = 10);                    \
    static bool FromString(const S& text, unsigned long& out, int radix = 10);                   \
    static bool FromString(const S& text, unsigned long long& out, int radix = 10);              \
    /* Hexadecimal digits of a pointer value, the full pointer width kept. */                    \
    static bool FromString(const S& text, void*& out);                                           \
    /* The whole text must be a number; out receives what was read in any case. */              \
    static bool FromString(const S& text, float& out);                                           \
    static bool FromString(const S& text, double& out);                                          \
    /* Shared strings "0".."99"; the index is not checked. */                                    \
    static const S& StringFrom100Number(int i);

class CORVAK_API SWCharStringConv {
public:
    CORVAK_STRING_CONV_MEMBERS(SWCharString)
    // The same texts written into a caller's array: the array, or null (and an empty array) when
    // the text with its terminator does not fit (a negative 64-bit value in radix 2, a large real).
    static const char16_t* ToString(long value, char16_t (&out)[64], int radix = 10);
    static const char16_t* ToString(unsigned long value, char16_t (&out)[64], int radix = 10);
    static const char16_t* ToString(int value, char16_t (&out)[64], int radix = 10);
    static const char16_t* ToString(unsigned int value, char16_t (&out)[64], int radix = 10);
    static const char16_t* ToString(long long value, char16_t (&out)[64], int radix = 10);
    static const char16_t* ToString(unsigned long long value, char16_t (&out)[64], int radix = 10);
    static const char16_t* ToString(short value, char16_t (&out)[64]);
    static const char16_t* ToString(unsigned short value, char16_t (&out)[64]);
    static const char16_t* ToString(const void* pointer, char16_t (&out)[64]);
    static const char16_t* ToString(double value, char16_t (&out)[320], int precision);
    // The same texts assigned to a caller's string.
    static void ToString(long value, SWCharString& out, int radix = 10);
    static void ToString(unsigned long value, SWCharString& out, int radix = 10);
    static void ToString(int value, SWCharString& out, int radix = 10);
    static void ToString(unsigned int value, SWCharString& out, int radix = 10);
    static void ToString(long long value, SWCharString& out, int radix = 10);
    static void ToString(short value, SWCharString& out);
    static void ToString(unsigned short value, SWCharString& out);
    static void ToString(const void* pointer, SWCharString& out);
    static void ToString(double value, SWCharString& out, int precision);
    // Shared strings "00".."09".
    static const SWCharString& StringFrom10Number2Digits(int i);
};

class CORVAK_API SAnsiStringConv {
public:
    CORVAK_STRING_CONV_MEMBERS(SAnsiString)
    static const SAnsiString& StringFrom10Number2Digits(int i);
};

class CORVAK_API SAsciiStringConv {
public:
    SAsciiStringConv& operator=(const SAsciiStringConv&) { return *this; }
    static const SAsciiString& StringFrom100Number(int i);
};

#undef CORVAK_STRING_CONV_MEMBERS

// 16-bit text as multibyte text of the current locale; "?" when it cannot be converted.
CORVAK_API SAnsiString ToAnsiString(const char16_t* text);

// Append a number in decimal; a double with six decimals (2.5 appends "2.500000").
#define CORVAK_STREAM_NUMBER(S, T) CORVAK_API S& operator<<(S& s, T value);
#define CORVAK_STREAM_NUMBERS(S)                                                                 \
    CORVAK_STREAM_NUMBER(S, short)                                                               \
    CORVAK_STREAM_NUMBER(S, unsigned short)                                                      \
    CORVAK_STREAM_NUMBER(S, int)                                                                 \
    CORVAK_STREAM_NUMBER(S, unsigned int)                                                        \
    CORVAK_STREAM_NUMBER(S, long)                                                                \
    CORVAK_STREAM_NUMBER(S, unsigned long)                                                       \
    CORVAK_STREAM_NUMBER(S, long long)                                                           \
    CORVAK_STREAM_NUMBER(S, unsigned long long)                                                  \
    CORVAK_STREAM_NUMBER(S, double)
CORVAK_STREAM_NUMBERS(SWCharString)
CORVAK_STREAM_NUMBERS(SAnsiString)
#undef CORVAK_STREAM_NUMBERS
#undef CORVAK_STREAM_NUMBER

// A single unit stays a character, not a number.
inline SWCharString& operator<<(SWCharString& s, char16_t unit) {
    s += SWChar(unit);
    return s;
}
inline SAnsiString& operator<<(SAnsiString& s, char unit) {
    s += SAnsiChar(unit);
    return s;
}

} // namespace CORVAK_NAMESPACE

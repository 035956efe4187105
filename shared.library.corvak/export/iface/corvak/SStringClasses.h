// SStringClasses.h — the six named string classes built on SString_t, and the build's general
// string type.
//
// | class            | instantiation      | text                                    |
// |------------------|--------------------|-----------------------------------------|
// | SWCharString     | <char16_t,1>       | UTF-16; general string of the 16-bit build |
// | SAnsiString      | <char,0>           | multibyte, C library's current locale; general string of the 8-bit build |
// | SAsciiString     | <char,1>           | 7-bit ASCII, independent of the locale  |
// | SUmbString       | <char16_t,1>       | UTF-16 of the Umb interfaces            |
// | SWCharStringCI   | from SWCharString  | UTF-16 compared without regard to case  |
// | SAnsiStringCI    | from SAnsiString   | multibyte compared without regard to case |
//
// Every class holds exactly the template's one pointer and converts freely to its template
// base (sharing the buffer).
#pragma once

#include <corvak/SString.h>

namespace CORVAK_NAMESPACE {

// Declares the constructors and assignments every named class has over its base.
#define CORVAK_STRING_CLASS_MEMBERS(Class, Base)                                          \
    using base_type = Base;                                                               \
    Class() noexcept = default;                                                           \
    Class(const unit_type* text) : Base(text) {}                                          \
    Class(char_type c) : Base(c) {}                                                       \
    Class(const Base& other) noexcept : Base(other) {}                                    \
    Class(const Class& other) noexcept = default;                                         \
    ~Class() = default;                                                                   \
    Class& operator=(unit_type unit) {                                                    \
        Base::operator=(char_type(unit));                                                 \
        return *this;                                                                     \
    }                                                                                     \
    Class& operator=(const unit_type* text) {                                             \
        Base::operator=(text);                                                            \
        return *this;                                                                     \
    }                                                                                     \
    Class& operator=(char_type c) {                                                       \
        Base::operator=(c);                                                               \
        return *this;                                                                     \
    }                                                                                     \
    Class& operator=(const Base& other) noexcept {                                        \
        Base::operator=(other);                                                           \
        return *this;                                                                     \
    }                                                                                     \
    Class& operator=(const Class& other) noexcept {                                       \
        Base::operator=(other);                                                           \
        return *this;                                                                     \
    }

using SWideStringBase = SString_t<char16_t, 1>;
using SAnsiStringBase = SString_t<char, 0>;
using SAsciiStringBase = SString_t<char, 1>;

class SWCharString : public SString_t<char16_t, 1> {
public:
    CORVAK_STRING_CLASS_MEMBERS(SWCharString, SWideStringBase)
    // Bytes of the text with its terminator.
    unsigned getTotalBytes() const noexcept { return 2 * unitLength() + 2; }
};

class SUmbString : public SString_t<char16_t, 1> {
public:
    CORVAK_STRING_CLASS_MEMBERS(SUmbString, SWideStringBase)
    unsigned getTotalBytes() const noexcept { return 2 * unitLength() + 2; }
};

class SAnsiString : public SString_t<char, 0> {
public:
    CORVAK_STRING_CLASS_MEMBERS(SAnsiString, SAnsiStringBase)
    unsigned getTotalBytes() const noexcept { return unitLength() + 1; }
};

class CORVAK_API SAsciiString : public SString_t<char, 1> {
public:
    CORVAK_STRING_CLASS_MEMBERS(SAsciiString, SAsciiStringBase)
    // A new buffer with the units between two positions of one string; a distance that is
    // negative or does not fit 32 bits asserts and gives the empty string.
    SAsciiString(const iterator& first, const iterator& last);
    unsigned getTotalBytes() const noexcept { return unitLength() + 1; }
    using SString_t<char, 1>::getCursor;
    // With copy set, the source appended without checks: from multibyte text as many bytes as
    // it has characters, from 16-bit text the low byte of every unit; with copy clear, empty.
    SAsciiString(const SAnsiString& text, bool copy);
    SAsciiString(const SWCharString& text, bool copy);
    SAsciiString(const SUmbString& text, bool copy);
    void concatFromAsciiCharacters(const char* bytes, unsigned n);
    void concatFromAsciiCharacters(const char16_t* units, unsigned n);
};

// The case-insensitive classes: equality and order are compareNoCase against 0.
class CORVAK_API SWCharStringCI : public SWCharString {
public:
    using SWCharString::SWCharString;
    SWCharStringCI() noexcept = default;
    SWCharStringCI(const SWCharString& other) noexcept : SWCharString(other) {}
    SWCharStringCI(const SWCharStringCI& other) noexcept = default;
    SWCharStringCI& operator=(const SWCharStringCI& other) noexcept {
        SWCharString::operator=(other);
        return *this;
    }

    bool operator==(const SWCharStringCI& o) const { return compareNoCase(o) == 0; }
    bool operator!=(const SWCharStringCI& o) const { return compareNoCase(o) != 0; }
    bool operator<(const SWCharStringCI& o) const { return compareNoCase(o) < 0; }
    bool operator<=(const SWCharStringCI& o) const { return compareNoCase(o) <= 0; }
    bool operator>(const SWCharStringCI& o) const { return compareNoCase(o) > 0; }
    bool operator>=(const SWCharStringCI& o) const { return compareNoCase(o) >= 0; }
    bool operator==(const char16_t* text) const { return compareNoCase(SWCharString(text)) == 0; }
    bool operator!=(const char16_t* text) const { return !(*this == text); }

    // Position of s in this string without regard to case, or the end iterator.
    iterator find(const SWCharString& s) const;
};

class CORVAK_API SAnsiStringCI : public SAnsiString {
public:
    using SAnsiString::SAnsiString;
    SAnsiStringCI() noexcept = default;
    SAnsiStringCI(const SAnsiString& other) noexcept : SAnsiString(other) {}
    SAnsiStringCI(const SAnsiStringCI& other) noexcept = default;
    SAnsiStringCI& operator=(const SAnsiStringCI& other) noexcept {
        SAnsiString::operator=(other);
        return *this;
    }

    bool operator==(const SAnsiStringCI& o) const { return compareNoCase(o) == 0; }
    bool operator!=(const SAnsiStringCI& o) const { return compareNoCase(o) != 0; }
    bool operator<(const SAnsiStringCI& o) const { return compareNoCase(o) < 0; }
    bool operator<=(const SAnsiStringCI& o) const { return compareNoCase(o) <= 0; }
    bool operator>(const SAnsiStringCI& o) const { return compareNoCase(o) > 0; }
    bool operator>=(const SAnsiStringCI& o) const { return compareNoCase(o) >= 0; }
    bool operator==(const char* text) const { return compareNoCase(SAnsiString(text)) == 0; }
    bool operator!=(const char* text) const { return !(*this == text); }

    // Position of s in this string without regard to case, or the end iterator.
    iterator find(const SAnsiString& s) const;
};

#undef CORVAK_STRING_CLASS_MEMBERS

// The general string of this build: the text type of the library's other interfaces.
#if defined(CORVAK_WIDE_UNITS)
using SLibString = SWCharString;
using SLibStringCI = SWCharStringCI;
#else
using SLibString = SAnsiString;
using SLibStringCI = SAnsiStringCI;
#endif
using SLibUnit = SLibString::unit_type;
using SLibChar = SLibString::char_type;

} // namespace CORVAK_NAMESPACE

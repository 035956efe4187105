// SChar.h — SChar_t, one character of a string: what iterators return and what getAt, setAt,
// findFirst, findLast, insertChar and operator+= take.
//
// Three instantiations match the three strings: <char,0> one multibyte character of the C
// library's current locale (1 to 6 bytes, measured with mblen and a 6-byte limit), <char,1>
// one 7-bit ASCII byte, <char16_t,1> one UTF-16 unit (a surrogate half is a character of its
// own). Every instantiation stores one 6-byte union; it is passed by value everywhere.
#pragma once

#include <corvak/CorvakBuild.h>

#include <cstring>

namespace CORVAK_NAMESPACE {

// The storage of one character: its units at the start, the remaining bytes carry nothing.
union CharData {
    char bytes[6];
    char16_t unit16;
};
static_assert(sizeof(CharData) == 6);

template <class C, int N>
class CORVAK_API SChar_t {
public:
    using unit_type = C;
    static constexpr bool kMultibyte = (N == 0);

    SChar_t() noexcept { std::memset(&m_data, 0, sizeof m_data); }
    // From one unit; the bytes after it are zero.
    SChar_t(C unit) noexcept {
        std::memset(&m_data, 0, sizeof m_data);
        storeUnit(unit);
    }
    explicit SChar_t(const CharData& data) noexcept : m_data(data) {}
    SChar_t(const SChar_t& other) noexcept = default;
    SChar_t& operator=(const SChar_t& other) noexcept = default;
    SChar_t& operator=(C unit) noexcept {
        storeUnit(unit);
        return *this;
    }

    // The first unit (for a multibyte character its first byte).
    C getChar() const noexcept {
        if constexpr (sizeof(C) == 1)
            return m_data.bytes[0];
        else
            return m_data.unit16;
    }
    // The stored units: the whole multibyte character, or the one unit.
    const CharData& getData() const noexcept { return m_data; }
    // The character's size in units: mblen of the bytes for a multibyte character (0 for NUL,
    // (unsigned)-1 when the bytes are no character of the current locale), else 1.
    unsigned getLength() const noexcept;

    // The character in the current locale's multibyte form. With out not null and room for the
    // n bytes, out is zero-filled over size bytes and the n bytes copied. Returns n, 0 for a
    // null out (single-unit forms), or (unsigned)-1 when the character has no multibyte form.
    unsigned toMBCSChar(char* out, unsigned size) const noexcept;
    // 1 and the byte when the character is 7-bit; else 0 and nothing written.
    unsigned toAsciiChar(char* out) const noexcept;
    // The character as one UTF-16 unit; 1 when written, else 0.
    unsigned toUmbChar(char16_t* out) const noexcept;
    // The character as one C-library wide character; 1 when written, else 0 or (unsigned)-1.
    unsigned toWideChar(wchar_t* out) const noexcept;

    bool isUpper() const noexcept;
    bool isLower() const noexcept;
    bool isDigit() const noexcept;
    bool isAlpha() const noexcept;
    bool isWhiteSpace() const noexcept;
    // True for U+0009, U+0020 and U+3000 (every white-space byte for the ASCII character).
    bool isBlank() const noexcept;

    // A new character in the other case; for a multibyte character whose mapped form cannot be
    // encoded, the NUL character (which the string operations treat as no character).
    SChar_t toUpper() const noexcept;
    SChar_t toLower() const noexcept;

    // Multibyte: the bytes of this character (its mblen length) compared with the other's.
    bool operator==(const SChar_t& other) const noexcept;
    bool operator!=(const SChar_t& other) const noexcept { return !(*this == other); }

    static constexpr bool isUnicode() noexcept { return sizeof(C) == 2; }
    static constexpr bool isWideChar() noexcept { return sizeof(C) == 2; }
    static constexpr bool isUmbChar() noexcept { return false; }
    static constexpr bool isMBCSChar() noexcept { return N == 0; }
    static constexpr bool isAsciiChar() noexcept { return sizeof(C) == 1 && N == 1; }

private:
    void storeUnit(C unit) noexcept {
        if constexpr (sizeof(C) == 1) {
            if constexpr (N == 0)
                std::memset(&m_data, 0, sizeof m_data);
            m_data.bytes[0] = unit;
        } else {
            m_data.unit16 = unit;
        }
    }

    CharData m_data;
};

extern template class SChar_t<char, 0>;
extern template class SChar_t<char, 1>;
extern template class SChar_t<char16_t, 1>;

using SAnsiChar = SChar_t<char, 0>;
using SAsciiChar = SChar_t<char, 1>;
using SWChar = SChar_t<char16_t, 1>;

} // namespace CORVAK_NAMESPACE

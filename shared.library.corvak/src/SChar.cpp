// SChar.cpp — measuring, converting, classifying and case-mapping one character of each form.
#include <corvak/SChar.h>

#include "CharClass.h"
#include "Multibyte.h"

#include <cctype>
#include <climits>
#include <cwctype>

namespace CORVAK_NAMESPACE {

namespace {

// All bits set, so it can't be mistaken for a real character length. It compares greater than any
// such length, and a caller that only tests for non-zero would take it for success.
constexpr unsigned kInvalid = static_cast<unsigned>(-1);

// The wide character a character stands for; false when a multibyte character is rejected.
template <class C, int N>
bool decode(const SChar_t<C, N>& c, wchar_t& out) noexcept {
    // N == 0 is the multibyte form, whose character may span several bytes; the other forms hold
    // exactly one unit.
    if constexpr (N == 0) {
        // The empty character is answered here, so it decodes to 0 and counts as success without
        // reaching mbDecode.
        if (c.getData().bytes[0] == '\0') {
            out = 0;
            return true;
        }
        return detail::mbDecode(c.getData().bytes, out);
    } else if constexpr (sizeof(C) == 1) {
        // Going through unsigned char avoids sign extension: byte 0xE9 becomes 0x00E9, not a
        // negative value.
        out = static_cast<unsigned char>(c.getChar());
        return true;
    } else {
        out = static_cast<wchar_t>(c.getChar());
        return true;
    }
}

// Single-byte characters go to the narrow test; the other forms are decoded first and given to the
// wide test. A character that decode rejects belongs to no class, so every such query answers
// false.
template <class C, int N, class Wide, class Narrow>
bool classify(const SChar_t<C, N>& c, Wide wideTest, Narrow narrowTest) noexcept {
    if constexpr (sizeof(C) == 1 && N == 1) {
        // The <cctype> functions are defined only for unsigned char values and EOF, hence the
        // cast.
        return narrowTest(static_cast<unsigned char>(c.getChar())) != 0;
    } else {
        wchar_t wc = 0;
        return decode(c, wc) && wideTest(wc);
    }
}

} // namespace

template <class C, int N>
unsigned SChar_t<C, N>::getLength() const noexcept {
    if constexpr (N == 0) {
        const int n = detail::mbCharLength(m_data.bytes);
        return n < 0 ? kInvalid : static_cast<unsigned>(n);
    } else {
        return 1;
    }
}

template <class C, int N>
unsigned SChar_t<C, N>::toMBCSChar(char* out, unsigned size) const noexcept {
    if constexpr (N == 0) {
        const unsigned n = getLength();
        // The length is returned even when nothing is written, so a null out or a small buffer
        // still reports the size needed. The kInvalid test keeps that value from ever being used
        // as a copy count.
        if (out != nullptr && n != kInvalid && size >= n) {
            // The whole buffer is cleared first: a 2-byte character in a 6-byte buffer is followed
            // by four zeros, but one that fills the buffer has no terminator.
            std::memset(out, 0, size);
            std::memcpy(out, m_data.bytes, n);
        }
        return n;
    } else if constexpr (sizeof(C) == 1) {
        if (out == nullptr)
            return 0;
        *out = m_data.bytes[0];
        return 1;
    } else {
        if (out == nullptr)
            return 0;
        // MB_LEN_MAX bounds a multibyte character in every locale, so the encoding is made here
        // and copied only once its length is known to fit.
        char encoded[MB_LEN_MAX];
        const int n = detail::mbEncode(static_cast<wchar_t>(m_data.unit16), encoded);
        if (n < 0)
            return kInvalid;
        if (size >= static_cast<unsigned>(n)) {
            std::memset(out, 0, size);
            std::memcpy(out, encoded, static_cast<std::size_t>(n));
        }
        return static_cast<unsigned>(n);
    }
}

template <class C, int N>
unsigned SChar_t<C, N>::toAsciiChar(char* out) const noexcept {
    if constexpr (N == 0) {
        const unsigned char b = static_cast<unsigned char>(m_data.bytes[0]);
        // kInvalid is also greater than 1, so this one test refuses both longer characters and
        // rejected sequences.
        if (out == nullptr || b >= 128 || getLength() > 1)
            return 0;
        *out = static_cast<char>(b);
        return 1;
    } else if constexpr (sizeof(C) == 1) {
        if (out == nullptr)
            return 0;
        *out = m_data.bytes[0];
        return 1;
    } else {
        if (out == nullptr || m_data.unit16 >= 128)
            return 0;
        *out = static_cast<char>(m_data.unit16);
        return 1;
    }
}

template <class C, int N>
unsigned SChar_t<C, N>::toUmbChar(char16_t* out) const noexcept {
    if (out == nullptr)
        return 0;
    wchar_t wc = 0;
    // The cast keeps a signed wchar_t from passing as a negative number. A character above 0xFFFF,
    // such as U+1F600, gives 0, not a surrogate pair.
    if (!decode(*this, wc) || static_cast<uint32_t>(wc) > 0xFFFF)
        return 0;
    *out = static_cast<char16_t>(wc);
    return 1;
}

template <class C, int N>
unsigned SChar_t<C, N>::toWideChar(wchar_t* out) const noexcept {
    if (out == nullptr)
        return 0;
    wchar_t wc = 0;
    // Unlike toUmbChar, a rejected character is told apart from a null out: kInvalid here, 0
    // there.
    if (!decode(*this, wc))
        return kInvalid;
    *out = wc;
    return 1;
}

template <class C, int N>
bool SChar_t<C, N>::isUpper() const noexcept {
    // The lambda is needed because a standard library function's address can't portably be passed
    // as an argument.
    return classify(*this, detail::is_upper, [](int b) { return std::isupper(b); });
}
template <class C, int N>
bool SChar_t<C, N>::isLower() const noexcept {
    return classify(*this, detail::is_lower, [](int b) { return std::islower(b); });
}
template <class C, int N>
bool SChar_t<C, N>::isDigit() const noexcept {
    return classify(*this, detail::is_digit, [](int b) { return std::isdigit(b); });
}
template <class C, int N>
bool SChar_t<C, N>::isAlpha() const noexcept {
    return classify(*this, detail::is_alpha, [](int b) { return std::isalpha(b); });
}
template <class C, int N>
bool SChar_t<C, N>::isWhiteSpace() const noexcept {
    return classify(*this, detail::is_space, [](int b) { return std::isspace(b); });
}
template <class C, int N>
bool SChar_t<C, N>::isBlank() const noexcept {
    // For decoded characters the blanks are tab, space and the ideographic space U+3000.
    return classify(
        *this, [](wchar_t wc) { return wc == 0x0009 || wc == 0x0020 || wc == 0x3000; },
        [](int b) { return std::isspace(b); });
}

namespace {

template <class C, int N>
SChar_t<C, N> mapCase(const SChar_t<C, N>& c, bool upper) noexcept {
    if constexpr (N == 0) {
        wchar_t wc = 0;
        if (c.getData().bytes[0] == '\0' || !detail::mbDecode(c.getData().bytes, wc))
            return SChar_t<C, N>();
        // The mapping follows the current C locale and works on the decoded character, so the
        // result may need a different number of bytes.
        const wint_t mapped = upper ? std::towupper(static_cast<wint_t>(wc)) : std::towlower(static_cast<wint_t>(wc));
        char encoded[MB_LEN_MAX];
        const int n = detail::mbEncode(static_cast<wchar_t>(mapped), encoded);
        // encoded may hold more bytes than CharData does; without the upper limit the copy below
        // could run past data.bytes.
        if (n <= 0 || n > detail::kMaxCharBytes)
            return SChar_t<C, N>();
        // Zero-initialised so that the bytes after a short character are not left indeterminate.
        CharData data{};
        std::memcpy(data.bytes, encoded, static_cast<std::size_t>(n));
        return SChar_t<C, N>(data);
    } else if constexpr (sizeof(C) == 1) {
        const int b = static_cast<unsigned char>(c.getChar());
        return SChar_t<C, N>(static_cast<char>(upper ? std::toupper(b) : std::tolower(b)));
    } else {
        SChar_t<C, N> result(c);
        result = upper ? detail::unitToUpper(c.getChar()) : detail::unitToLower(c.getChar());
        return result;
    }
}

} // namespace

template <class C, int N>
SChar_t<C, N> SChar_t<C, N>::toUpper() const noexcept {
    return mapCase(*this, true);
}

template <class C, int N>
SChar_t<C, N> SChar_t<C, N>::toLower() const noexcept {
    return mapCase(*this, false);
}

template <class C, int N>
bool SChar_t<C, N>::operator==(const SChar_t& other) const noexcept {
    if constexpr (N == 0) {
        // Only the bytes of the left character count, so leftovers behind it don't matter. A zero
        // length is raised to 1 because comparing no bytes would make an empty character equal to
        // everything.
        const int n = detail::mbCharLength(m_data.bytes);
        // A rejected sequence compares over all six stored bytes; nothing beyond them is read.
        const std::size_t bytes = n < 0 ? sizeof m_data.bytes : static_cast<std::size_t>(n == 0 ? 1 : n);
        return std::memcmp(m_data.bytes, other.m_data.bytes, bytes) == 0;
    } else {
        return getChar() == other.getChar();
    }
}

// The member templates are defined in this source file, so other files can link only to the forms
// instantiated here; a new form needs its own line.
template class SChar_t<char, 0>;
template class SChar_t<char, 1>;
template class SChar_t<char16_t, 1>;

} // namespace CORVAK_NAMESPACE

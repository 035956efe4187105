// CharClass.h — the character classes of 16-bit units and wide characters.
//
// Below 128 the C library's classification; from 128 on the wide classification of the
// current locale. Internal to the library.
#pragma once

#include <cctype>
#include <cwctype>

namespace CORVAK_NAMESPACE::detail {

inline bool is_space(wchar_t c) noexcept {
    return c < 128 ? std::isspace(static_cast<int>(c)) != 0 : std::iswspace(static_cast<wint_t>(c)) != 0;
}
inline bool is_upper(wchar_t c) noexcept {
    return c < 128 ? std::isupper(static_cast<int>(c)) != 0 : std::iswupper(static_cast<wint_t>(c)) != 0;
}
inline bool is_lower(wchar_t c) noexcept {
    return c < 128 ? std::islower(static_cast<int>(c)) != 0 : std::iswlower(static_cast<wint_t>(c)) != 0;
}
inline bool is_digit(wchar_t c) noexcept {
    return c < 128 ? std::isdigit(static_cast<int>(c)) != 0 : std::iswdigit(static_cast<wint_t>(c)) != 0;
}
inline bool is_alpha(wchar_t c) noexcept {
    return c < 128 ? std::isalpha(static_cast<int>(c)) != 0 : std::iswalpha(static_cast<wint_t>(c)) != 0;
}

// Case of one UTF-16 unit; a surrogate half, or a unit whose mapping leaves the 16-bit range,
// stays as it is.
inline char16_t unitToUpper(char16_t u) noexcept {
    if (u < 128)
        return static_cast<char16_t>(std::toupper(u));
    if (u >= 0xD800 && u < 0xE000)
        return u;
    const wint_t m = std::towupper(u);
    return m <= 0xFFFF ? static_cast<char16_t>(m) : u;
}
inline char16_t unitToLower(char16_t u) noexcept {
    if (u < 128)
        return static_cast<char16_t>(std::tolower(u));
    if (u >= 0xD800 && u < 0xE000)
        return u;
    const wint_t m = std::towlower(u);
    return m <= 0xFFFF ? static_cast<char16_t>(m) : u;
}

} // namespace CORVAK_NAMESPACE::detail

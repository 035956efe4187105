// Multibyte.h — measuring and decoding characters of the C library's current locale.
//
// Every measure uses a fresh conversion state (mbrlen/mbrtowc), so the helpers are safe on
// any thread, and a limit of 6 bytes. A byte sequence the locale rejects (or that is cut
// short within 6 bytes) measures -1; the stepping rule counts it as one character of one byte,
// so a walk over a terminated text always advances and always stops at the terminator.
#pragma once

#include <cwchar>
#include <string>

namespace CORVAK_NAMESPACE::detail {

constexpr int kMaxCharBytes = 6;

// 0 for NUL, -1 for a rejected sequence, else the character's byte count.
inline int mbCharLength(const char* p) noexcept {
    // Every locale character set the C library offers keeps the 7-bit bytes as one-byte
    // characters, so they need no trip through the conversion state.
    if (static_cast<unsigned char>(*p) < 0x80)
        return *p == '\0' ? 0 : 1;
    std::mbstate_t state{};
    const std::size_t n = std::mbrlen(p, kMaxCharBytes, &state);
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2))
        return -1;
    return static_cast<int>(n);
}

// Bytes to the next character: 0 at the terminator, 1 for a rejected sequence.
inline int mbStep(const char* p) noexcept {
    const int n = mbCharLength(p);
    return n < 0 ? 1 : n;
}

// Decodes one character; false when the locale rejects it.
inline bool mbDecode(const char* p, wchar_t& out) noexcept {
    std::mbstate_t state{};
    const std::size_t n = std::mbrtowc(&out, p, kMaxCharBytes, &state);
    return n != static_cast<std::size_t>(-1) && n != static_cast<std::size_t>(-2);
}

// Encodes one wide character into out (room for MB_LEN_MAX bytes); -1 when it has no form.
inline int mbEncode(wchar_t wc, char* out) noexcept {
    std::mbstate_t state{};
    const std::size_t n = std::wcrtomb(out, wc, &state);
    return n == static_cast<std::size_t>(-1) ? -1 : static_cast<int>(n);
}

// UTF-16 units as C-library wide text (surrogate pairs joined; a lone half kept as it is), for
// the one call into a wide C-library function.
inline std::wstring toWideText(const char16_t* units, std::size_t n) {
    std::wstring out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const char32_t u = units[i];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00)));
            ++i;
        } else {
            out.push_back(static_cast<wchar_t>(u));
        }
    }
    return out;
}

// Multibyte text of the current locale as wide text; false when a sequence is rejected.
inline bool mbToWideText(const char* text, std::size_t n, std::wstring& out) {
    out.clear();
    std::mbstate_t state{};
    std::size_t i = 0;
    while (i < n) {
        wchar_t wc = 0;
        const std::size_t k = std::mbrtowc(&wc, text + i, n - i, &state);
        if (k == static_cast<std::size_t>(-1) || k == static_cast<std::size_t>(-2))
            return false;
        if (k == 0)
            break;
        out.push_back(wc);
        i += k;
    }
    return true;
}

} // namespace CORVAK_NAMESPACE::detail

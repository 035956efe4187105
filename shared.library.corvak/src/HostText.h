// HostText.h — the build's general string and the host's wide text, for calls into the
// platform layer. 16-bit units join their surrogate pairs; 8-bit text is the current locale's
// multibyte text (a rejected sequence gives "?", a character without a multibyte form "?").
#pragma once

#include <corvak/SStringClasses.h>

#include "Multibyte.h"

#include <platform/Utf8.h>

#include <string>
#include <string_view>

namespace CORVAK_NAMESPACE::detail {

inline std::wstring hostWide(const SLibString& text) {
    const SLibUnit* units = text;
    const std::size_t n = std::char_traits<SLibUnit>::length(units);
#if defined(CORVAK_WIDE_UNITS)
    return toWideText(units, n);
#else
    std::wstring out;
    if (!mbToWideText(units, n, out))
        return L"?";
    return out;
#endif
}

inline SLibString libFromWide(std::wstring_view text) {
#if defined(CORVAK_WIDE_UNITS)
    std::u16string units;
    units.reserve(text.size());
    for (const wchar_t wc : text) {
        const auto c = static_cast<char32_t>(wc);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            units.push_back(c > 0x10FFFF ? u'\uFFFD' : static_cast<char16_t>(c));
        }
    }
    return SLibString(units.c_str());
#else
    std::string bytes;
    for (const wchar_t wc : text) {
        if (wc == 0)
            break;
        char one[16];
        const int n = mbEncode(wc, one);
        if (n < 0)
            bytes.push_back('?');
        else
            bytes.append(one, static_cast<std::size_t>(n));
    }
    return SLibString(bytes.c_str());
#endif
}

// UTF-8 of a text, for report messages.
inline std::string utf8Text(const SLibString& text) { return platform::toUtf8(hostWide(text)); }

} // namespace CORVAK_NAMESPACE::detail

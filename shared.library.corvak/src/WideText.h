// WideText.h — conversions between SWCharString (UTF-16), the host's wide text and std::u16string
// for the system-query, resource and locale parts, which speak SWCharString in both builds.
#pragma once

#include <corvak/SStringClasses.h>

#include <platform/Utf8.h>

#include <string>
#include <string_view>

namespace CORVAK_NAMESPACE::detail {

inline std::u16string u16Of(const SWCharString& text) { return std::u16string(static_cast<const char16_t*>(text)); }

inline SWCharString wcharOf(std::u16string_view text) {
    // A string cannot hold NUL units: the text ends at the first one.
    return SWCharString(std::u16string(text.substr(0, text.find(u'\0'))).c_str());
}

// Joins a high and a low surrogate into one wchar_t, so wchar_t must hold more than 16 bits. Units
// D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its partner passes
// through as its own value.
inline std::wstring wideOfU16(std::u16string_view units) {
    std::wstring out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00)));
            // The low half went out with the high one, so it is skipped here and not pushed a
            // second time.
            ++i;
        } else {
            out.push_back(static_cast<wchar_t>(u));
        }
    }
    return out;
}

// The reverse of wideOfU16: 0x1F600 less 0x10000 is 0xF600, whose top bits 0x3D give D83D and
// whose low ten bits 0x200 give DE00. Lone surrogates pass unchanged; values above 0x10FFFF become
// U+FFFD.
inline std::u16string u16OfWide(std::wstring_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (const wchar_t wc : text) {
        const auto c = static_cast<char32_t>(wc);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(c > 0x10FFFF ? u'\uFFFD' : static_cast<char16_t>(c));
        }
    }
    return out;
}

inline std::wstring wideOf(const SWCharString& text) { return wideOfU16(static_cast<const char16_t*>(text)); }
inline SWCharString wcharOfWide(std::wstring_view text) { return wcharOf(u16OfWide(text)); }
inline std::string utf8Of(const SWCharString& text) { return platform::toUtf8(wideOf(text)); }
inline SWCharString wcharOfUtf8(std::string_view text) { return wcharOfWide(platform::fromUtf8(text)); }
// The cast through unsigned char keeps a byte such as 0xE9 as unit 0x00E9, where a signed char
// would turn it into 0xFFE9. The pointer is read at once, so it must not be null.
inline SWCharString wcharOfAscii(const char* text) {
    std::u16string out;
    for (; *text; ++text)
        out.push_back(static_cast<unsigned char>(*text));
    return SWCharString(out.c_str());
}

} // namespace CORVAK_NAMESPACE::detail

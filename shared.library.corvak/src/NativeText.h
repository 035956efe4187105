// NativeText.h — the build's general string as the bytes the system calls take (UTF-8 for the
// 16-bit build), and system text back as the general string.
#pragma once

#include <corvak/SStringClasses.h>

#include <string>

namespace CORVAK_NAMESPACE {

inline std::string toNativeBytes(const SLibString& text) {
#if defined(CORVAK_WIDE_UNITS)
    std::string out;
    for (const char16_t* p = text; *p; ++p) {
        uint32_t c = *p;
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(p[1]) - 0xDC00);
            ++p;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
#else
    return std::string(static_cast<const char*>(text));
#endif
}

// ASCII system text (error messages) as the general string.
inline SLibString fromAsciiBytes(const std::string& text) {
    std::basic_string<SLibUnit> units(text.begin(), text.end());
    return SLibString(units.c_str());
}

} // namespace CORVAK_NAMESPACE

// NativeText.h — the build's general string as the bytes the system calls take (UTF-8 for the
// 16-bit build), and system text back as the general string.
#pragma once

#include <corvak/SStringClasses.h>

#include <string>

namespace CORVAK_NAMESPACE {

/// UTF-8 of 16-bit units up to their terminator (null: empty). A surrogate pair is one code
/// point; a lone surrogate half becomes U+FFFD when `replaceLoneSurrogates`, else its three-byte
/// form (as the library's UTF engine writes it).
inline std::string utf8OfUnits(const char16_t* p, bool replaceLoneSurrogates = false) {
    std::string out;
    for (; p != nullptr && *p != 0; ++p) {
        if (*p < 0x80) {
            // A run of 7-bit units is copied in one block.
            const char16_t* end = p;
            while (*end != 0 && *end < 0x80)
                ++end;
            const std::size_t at = out.size();
            out.resize(at + static_cast<std::size_t>(end - p));
            char* dst = out.data() + at;
            for (; p != end; ++p)
                *dst++ = static_cast<char>(*p);
            if (*p == 0)
                break;
        }
        uint32_t c = *p;
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(p[1]) - 0xDC00);
            ++p;
        } else if (replaceLoneSurrogates && c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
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
}

inline std::string toNativeBytes(const SLibString& text) {
#if defined(CORVAK_WIDE_UNITS)
    return utf8OfUnits(text);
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

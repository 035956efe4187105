// MailText.h — what the mail and upload clients share: base64 with optional line breaks, the
// line-break test that keeps injected commands and header lines out, and UTF-8 of the build's
// strings. Internal.
#pragma once

#include <corvak/SStringClasses.h>

#include "HostText.h"
#include "NetText.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace CORVAK_NAMESPACE::detail {

// Standard base64 ("+", "/", "=" padding). With lineBreaks, "\r\n" after every 72 input bytes
// (96 characters) and one more at the end, so an empty input gives "\r\n".
inline void appendBase64(std::string& out, std::string_view bytes, bool lineBreaks) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    const std::size_t lines = lineBreaks ? n / 72 + 1 : 0;
    const std::size_t start = out.size();
    out.resize(start + (n + 2) / 3 * 4 + 2 * lines);
    char* o = out.data() + start;
    std::size_t i = 0;
    // Whole groups of three; a line ends after every 72 input bytes.
    for (; i + 3 <= n; i += 3) {
        const unsigned v = (unsigned{p[i]} << 16) | (unsigned{p[i + 1]} << 8) | p[i + 2];
        *o++ = alphabet[v >> 18];
        *o++ = alphabet[(v >> 12) & 63];
        *o++ = alphabet[(v >> 6) & 63];
        *o++ = alphabet[v & 63];
        if (lineBreaks && (i + 3) % 72 == 0) {
            *o++ = '\r';
            *o++ = '\n';
        }
    }
    if (i < n) {
        const unsigned b0 = p[i], b1 = i + 1 < n ? p[i + 1] : 0;
        *o++ = alphabet[b0 >> 2];
        *o++ = alphabet[((b0 & 3) << 4) | (b1 >> 4)];
        *o++ = i + 1 < n ? alphabet[(b1 & 15) << 2] : '=';
        *o++ = '=';
    }
    if (lineBreaks) {
        *o++ = '\r';
        *o++ = '\n';
    }
}

inline std::string base64(std::string_view bytes, bool lineBreaks) {
    std::string out;
    appendBase64(out, bytes, lineBreaks);
    return out;
}

inline bool hasLineBreak(const SLibString& text) {
    for (const SLibUnit* p = text; p != nullptr && *p != 0; ++p)
        if (*p == '\r' || *p == '\n')
            return true;
    return false;
}

// The zone of a mail date ("+0100", "-0500", "-0000" at UTC) from UTC minus local time.
std::string mailZone(int64_t utcMinusLocalMinutes);

inline std::string utf8(const SLibString& text) { return utf8Text(text); }

} // namespace CORVAK_NAMESPACE::detail

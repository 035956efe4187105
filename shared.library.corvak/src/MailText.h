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
inline std::string base64(std::string_view bytes, bool lineBreaks) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve(bytes.size() / 3 * 4 + bytes.size() / 72 * 2 + 10);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n; i += 3) {
        const unsigned b0 = p[i], b1 = i + 1 < n ? p[i + 1] : 0, b2 = i + 2 < n ? p[i + 2] : 0;
        out += alphabet[b0 >> 2];
        out += alphabet[((b0 & 3) << 4) | (b1 >> 4)];
        out += i + 1 < n ? alphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
        out += i + 2 < n ? alphabet[b2 & 63] : '=';
        if (lineBreaks && i + 3 <= n && (i + 3) % 72 == 0)
            out += "\r\n";
    }
    if (lineBreaks)
        out += "\r\n";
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

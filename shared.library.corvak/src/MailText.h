// MailText.h — what the mail and upload clients share: base64 with optional line breaks, the
// line-break test that keeps injected commands and header lines out, and UTF-8 of the build's
// strings. Internal.
#pragma once

#include <corvak/SFile.h>
#include <corvak/SStringClasses.h>
#include <corvak/SystemErrors.h>

#include "HostText.h"
#include "NetText.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace CORVAK_NAMESPACE::detail {

// Standard base64 ("+", "/", "=" padding). With lineBreaks, "\r\n" after every 72 input bytes
// (96 characters) and one more at the end, so an empty input gives "\r\n".
// base64Size(n, lineBreaks) is exactly what encodeBase64 writes for n bytes.
constexpr std::size_t base64Size(std::size_t n, bool lineBreaks) {
    return (n + 2) / 3 * 4 + (lineBreaks ? 2 * (n / 72 + 1) : 0);
}

namespace base64impl {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// The two characters of every 12-bit value: one look-up per half of a three-byte group.
struct PairTable {
    char pairs[4096][2];
};
constexpr PairTable makePairTable() {
    PairTable t{};
    for (unsigned v = 0; v < 4096; ++v) {
        t.pairs[v][0] = kAlphabet[v >> 6];
        t.pairs[v][1] = kAlphabet[v & 63];
    }
    return t;
}
inline constexpr PairTable kPairTable = makePairTable();

inline char* groups(char* o, const unsigned char* p, std::size_t count) {
    for (std::size_t g = 0; g < count; ++g, p += 3, o += 4) {
        const unsigned v = (unsigned{p[0]} << 16) | (unsigned{p[1]} << 8) | p[2];
        std::memcpy(o, kPairTable.pairs[v >> 12], 2);
        std::memcpy(o + 2, kPairTable.pairs[v & 0xFFF], 2);
    }
    return o;
}
} // namespace base64impl

// Writes base64Size(bytes.size(), lineBreaks) characters at out; returns the end.
inline char* encodeBase64(char* out, std::string_view bytes, bool lineBreaks) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    char* o = out;
    if (lineBreaks) {
        // Whole lines: 72 bytes make 24 groups, then the line end.
        for (; n >= 72; n -= 72, p += 72) {
            o = base64impl::groups(o, p, 24);
            *o++ = '\r';
            *o++ = '\n';
        }
    }
    o = base64impl::groups(o, p, n / 3);
    p += n / 3 * 3;
    n %= 3;
    if (n > 0) {
        const unsigned b0 = p[0], b1 = n > 1 ? p[1] : 0;
        *o++ = base64impl::kAlphabet[b0 >> 2];
        *o++ = base64impl::kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        *o++ = n > 1 ? base64impl::kAlphabet[(b1 & 15) << 2] : '=';
        *o++ = '=';
    }
    if (lineBreaks) {
        *o++ = '\r';
        *o++ = '\n';
    }
    return o;
}

inline void appendBase64(std::string& out, std::string_view bytes, bool lineBreaks) {
    const std::size_t start = out.size();
    out.resize(start + base64Size(bytes.size(), lineBreaks));
    (void)encodeBase64(out.data() + start, bytes, lineBreaks);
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

/// Opens a local file (either slash) for an upload; a file that cannot be opened throws the
/// client's exception with code 4.
template <typename ClientException>
void openForTransfer(SFile& file, const SLibString& localPath) {
    detail::LibText local = detail::textOf(localPath);
    for (auto& c : local)
        if (c == '/')
            c = '\\';
    try {
        file.open(detail::libOf(local), SFile::readOnly, SFile::defaultPermissions, SFile::denyNothing);
    } catch (const SFileException& e) {
        throw ClientException(4, detail::libAscii("Failed to open the file for transfer: ") + e.toString(),
                              GetErrnoError(e.getErrno()));
    }
}

} // namespace CORVAK_NAMESPACE::detail

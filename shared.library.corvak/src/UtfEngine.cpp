// UtfEngine.cpp — table-free UTF conversions with an ASCII fast path.
#include "UtfEngine.h"

#include <algorithm>
#include <cstring>
#include <cstddef>

namespace utfengine {
namespace {

// Converts text between UTF-8, UTF-16 and UTF-32 in all six directions, in general by decoding one
// sequence to a code point and encoding that value in the target form. Each conversion moves the
// caller's source and target cursors through references; on a failure both stand just after the
// last fully converted character, so the caller can supply more source or room and go on. No state
// is kept between calls. In lenient mode surrogate values pass through as ordinary values, in
// strict mode they end the conversion. Between UTF-8 and UTF-16 a fast walk takes the common
// characters and hands the rest to the one-character steps.
constexpr uint32_t kReplacement = 0xFFFD;
// Indexed by the number of trailing bytes: the sum of the marker bits that decodeUtf8 adds in
// along with the data. For two bytes that is (C0 << 6) + 80 = 3080 in hexadecimal.
constexpr uint32_t kOffsets[6] = {0x00000000u, 0x00003080u, 0x000E2080u, 0x03C82080u, 0xFA082080u, 0x82082080u};
// Indexed by the total length of the sequence, not by the trailing bytes as kOffsets is.
constexpr uint8_t kFirstByteMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};

// Judges by the lead alone. A stray continuation byte (80 to BF) counts as a sequence of one, and
// leads from F8 up give lengths over four; legalUtf8 refuses both.
int trailingBytes(uint8_t lead) {
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF8)
        return 3;
    if (lead < 0xFC)
        return 4;
    return 5;
}

// Expects length bytes to be readable at s. The second byte is tested apart from the later ones
// because its range depends on the lead.
bool legalUtf8(const uint8_t* s, int length) {
    if (length < 1 || length > 4)
        return false;
    const uint8_t lead = s[0];
    for (int i = length - 1; i >= 2; --i)
        if (s[i] < 0x80 || s[i] > 0xBF)
            return false;
    if (length >= 2) {
        const uint8_t a = s[1];
        if (a > 0xBF)
            return false;
        // E0 and F0 raise the lower limit to keep out overlong forms: E0 9F BF would be 7FF, which
        // fits in two bytes. ED has no case of its own, so encoded surrogates pass here and the
        // callers decide on them by mode.
        switch (lead) {
        case 0xE0: if (a < 0xA0) return false; break;
        case 0xF0: if (a < 0x90) return false; break;
        case 0xF4: if (a > 0x8F) return false; break;
        default: if (a < 0x80) return false;
        }
    }
    // Refuses continuation bytes as leads, and C0 and C1, which could only start overlong forms of
    // values below 80.
    return !(lead >= 0x80 && lead < 0xC2) && lead <= 0xF4;
}

// Decodes one sequence at src; Ok with the value, or the failure.
Result decodeUtf8(const uint8_t*& src, const uint8_t* srcEnd, uint32_t& value) {
    // Needs at least one byte at src. Both failures return before src is moved.
    const int extra = trailingBytes(*src);
    // Must come before legalUtf8, which reads the whole sequence and has no end pointer of its
    // own.
    if (extra >= srcEnd - src)
        return SourceExhausted;
    if (!legalUtf8(src, extra + 1))
        return SourceIllegal;
    uint32_t v = 0;
    for (int i = 0; i <= extra; ++i) {
        v += *src++;
        if (i < extra)
            v <<= 6;
    }
    // The bytes were added with their markers still in them, so these come off in one subtraction:
    // C3 A9 gives (C3 << 6) + A9 = 3169, less 3080 is E9.
    value = v - kOffsets[extra];
    return Ok;
}

// Encodes one value; Ok, TargetExhausted (nothing written) or SourceIllegal (strict surrogate).
Result encodeUtf8(uint32_t v, uint8_t*& dst, uint8_t* dstEnd, bool lenient) {
    if (!lenient && v >= 0xD800 && v <= 0xDFFF)
        return SourceIllegal;
    int bytes;
    if (v < 0x80)
        bytes = 1;
    else if (v < 0x800)
        bytes = 2;
    else if (v < 0x10000)
        bytes = 3;
    else if (v < 0x200000)
        bytes = 4;
    else {
        // The length is replaced together with the value, so the room check below counts the bytes
        // really written.
        bytes = 3;
        v = kReplacement;
    }
    if (dstEnd - dst < bytes)
        return TargetExhausted;
    // The bytes are written from last to first, each taking the low six bits, and what remains of
    // v goes into the lead. 20AC gives AC, then 82, then E0 | 2 = E2, so the target reads E2 82
    // AC.
    dst += bytes;
    uint8_t* p = dst;
    switch (bytes) {
    case 4: *--p = static_cast<uint8_t>((v | 0x80) & 0xBF); v >>= 6; [[fallthrough]];
    case 3: *--p = static_cast<uint8_t>((v | 0x80) & 0xBF); v >>= 6; [[fallthrough]];
    case 2: *--p = static_cast<uint8_t>((v | 0x80) & 0xBF); v >>= 6; [[fallthrough]];
    case 1: *--p = static_cast<uint8_t>(v | kFirstByteMark[bytes]);
    }
    return Ok;
}

// Writes one value as UTF-16.
Result encodeUtf16(uint32_t v, char16_t*& dst, char16_t* dstEnd, bool lenient) {
    // Surrogate values are written as they are, in strict mode too; the callers must refuse them
    // beforehand.
    if (v <= 0xFFFF) {
        if (dst >= dstEnd)
            return TargetExhausted;
        *dst++ = static_cast<char16_t>(v);
        return Ok;
    }
    if (v > 0x10FFFF) {
        if (!lenient)
            return SourceIllegal;
        if (dst >= dstEnd)
            return TargetExhausted;
        *dst++ = static_cast<char16_t>(kReplacement);
        return Ok;
    }
    // Checked for both units at once, so half a pair is never written.
    if (dstEnd - dst < 2)
        return TargetExhausted;
    // 1F600 less 10000 is F600; its upper ten bits 3D give D83D and its lower ten bits 200 give
    // DE00.
    v -= 0x10000;
    *dst++ = static_cast<char16_t>((v >> 10) + 0xD800);
    *dst++ = static_cast<char16_t>((v & 0x3FF) + 0xDC00);
    return Ok;
}

// Reads one value from UTF-16 (a pair, or in lenient mode any unit as itself).
Result decodeUtf16(const char16_t*& src, const char16_t* srcEnd, uint32_t& value, bool lenient) {
    const uint32_t u = *src;
    if (u >= 0xD800 && u <= 0xDBFF) {
        if (src + 1 < srcEnd && src[1] >= 0xDC00 && src[1] <= 0xDFFF) {
            value = 0x10000 + ((u - 0xD800) << 10) + (static_cast<uint32_t>(src[1]) - 0xDC00);
            src += 2;
            return Ok;
        }
        // A high surrogate as the last unit may have its partner in the next piece of text, hence
        // SourceExhausted; before a unit that is no low surrogate it is illegal. Lenient mode does
        // not wait and takes the unit alone, even at the end.
        if (!lenient)
            return src + 1 >= srcEnd ? SourceExhausted : SourceIllegal;
    } else if (!lenient && u >= 0xDC00 && u <= 0xDFFF) {
        return SourceIllegal;
    }
    value = u;
    ++src;
    return Ok;
}

} // namespace

Result utf8ToUtf16(const uint8_t*& src, const uint8_t* srcEnd, char16_t*& dst, char16_t* dstEnd, bool lenient) {
    while (src < srcEnd) {
        // While three bytes of look-ahead stay inside the source and a unit fits, the common
        // sequences need no bounds checks.
        if (srcEnd - src > 3 && dst < dstEnd) {
            // Holding back three bytes keeps s[1] and s[2] inside the source for every s below
            // safeEnd. The target limit works because each step writes no more units than it reads
            // bytes.
            const std::ptrdiff_t steps = std::min<std::ptrdiff_t>(srcEnd - src - 3, dstEnd - dst);
            // The walk runs on local copies of the two cursors: they are references, and a store
            // through one could otherwise alias them, which forces a reload after every unit.
            const uint8_t* s = src;
            char16_t* d = dst;
            const uint8_t* safeEnd = s + steps;
            while (s < safeEnd) {
                const uint32_t b = *s;
                if (b < 0x80) {
                    // A run below 128 is widened eight bytes at a time. A unit never takes more
                    // than its bytes, so d stays as far from dstEnd as s from safeEnd, or further.
                    if (safeEnd - s >= 8) {
                        uint64_t eight;
                        // Copied rather than read through a cast pointer, since s may have any
                        // alignment. The mask tests the top bit of all eight bytes, so byte order
                        // does not matter.
                        std::memcpy(&eight, s, sizeof eight);
                        if ((eight & 0x8080808080808080ull) == 0) {
                            for (int k = 0; k < 8; ++k)
                                d[k] = static_cast<char16_t>(s[k]);
                            s += 8;
                            d += 8;
                            continue;
                        }
                    }
                    *d++ = static_cast<char16_t>(b);
                    ++s;
                } else if (b >= 0xC2 && b <= 0xDF && (s[1] & 0xC0) == 0x80) {
                    *d++ = static_cast<char16_t>(((b & 0x1F) << 6) | (s[1] & 0x3F));
                    s += 2;
                } else if (b >= 0xE1 && b <= 0xEC && (s[1] & 0xC0) == 0x80 && (s[2] & 0xC0) == 0x80) {
                    *d++ = static_cast<char16_t>(((b & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F));
                    s += 3;
                } else {
                    // Left to the checked steps below: E0 and ED, whose second byte needs a closer
                    // look, EE and EF, four-byte sequences and malformed bytes. After one such
                    // character the outer loop starts the walk again.
                    break;
                }
            }
            src = s;
            dst = d;
            if (src >= srcEnd)
                break;
        }
        if (dst >= dstEnd)
            return TargetExhausted;
        // Also reached for the last bytes of the source, where the walk has no look-ahead; hence
        // the length tests in the conditions below.
        const uint32_t b0 = *src;
        if (b0 < 0x80) {
            *dst++ = static_cast<char16_t>(b0);
            ++src;
            continue;
        }
        // Two- and three-byte sequences of the common kind are decoded in place.
        if (b0 >= 0xC2 && b0 <= 0xDF && srcEnd - src > 1 && (src[1] & 0xC0) == 0x80) {
            *dst++ = static_cast<char16_t>(((b0 & 0x1F) << 6) | (src[1] & 0x3F));
            src += 2;
            continue;
        }
        if (b0 >= 0xE1 && b0 <= 0xEC && srcEnd - src > 2 && (src[1] & 0xC0) == 0x80 && (src[2] & 0xC0) == 0x80) {
            *dst++ = static_cast<char16_t>(((b0 & 0x0F) << 12) | ((src[1] & 0x3F) << 6) | (src[2] & 0x3F));
            src += 3;
            continue;
        }
        const uint8_t* start = src;
        uint32_t v = 0;
        const Result r = decodeUtf8(src, srcEnd, v);
        if (r != Ok) {
            src = start;
            return r;
        }
        // decodeUtf8 lets ED A0 80 through as D800, and encodeUtf16 would write it, so strict mode
        // has to stop it here.
        if (!lenient && v >= 0xD800 && v <= 0xDFFF) {
            src = start;
            return SourceIllegal;
        }
        const Result w = encodeUtf16(v, dst, dstEnd, lenient);
        // A pair may find room for only one unit. src has already passed the four bytes and must
        // go back, or the character would be lost when the caller continues.
        if (w != Ok) {
            src = start;
            return w;
        }
    }
    return Ok;
}

Result utf16ToUtf8(const char16_t*& src, const char16_t* srcEnd, uint8_t*& dst, uint8_t* dstEnd, bool lenient) {
    while (src < srcEnd) {
        // As long as three bytes per unit fit, the BMP units need no room checks.
        // Local cursors: a byte store may alias the referenced ones, which would force a reload
        // of both after every unit.
        const char16_t* s = src;
        uint8_t* d = dst;
        // A unit in the walk takes at most three bytes, so 10 free bytes allow 3 units unchecked.
        // ASCII uses less, and the outer loop works out the limit afresh from the room left.
        const char16_t* safeEnd = s + std::min<std::ptrdiff_t>(srcEnd - s, (dstEnd - d) / 3);
        while (s < safeEnd) {
            const uint32_t c = *s;
            if (c < 0x80) {
                *d++ = static_cast<uint8_t>(c);
            } else if (c < 0x800) {
                d[0] = static_cast<uint8_t>(0xC0 | (c >> 6));
                d[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
                d += 2;
            } else if (c < 0xD800 || c > 0xDFFF) {
                d[0] = static_cast<uint8_t>(0xE0 | (c >> 12));
                d[1] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
                d[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
                d += 3;
            } else {
                // Surrogates need their partner and the mode, which decodeUtf16 handles below.
                break;
            }
            ++s;
        }
        src = s;
        dst = d;
        if (src >= srcEnd)
            break;
        // Here the exact size is checked, so a one-byte character still fits when fewer than three
        // bytes are free.
        const uint32_t u = *src;
        if (u < 0x80) {
            if (dst >= dstEnd)
                return TargetExhausted;
            *dst++ = static_cast<uint8_t>(u);
            ++src;
            continue;
        }
        if (u < 0x800) {
            if (dstEnd - dst < 2)
                return TargetExhausted;
            *dst++ = static_cast<uint8_t>(0xC0 | (u >> 6));
            *dst++ = static_cast<uint8_t>(0x80 | (u & 0x3F));
            ++src;
            continue;
        }
        if (u < 0xD800 || u > 0xDFFF) {
            if (dstEnd - dst < 3)
                return TargetExhausted;
            *dst++ = static_cast<uint8_t>(0xE0 | (u >> 12));
            *dst++ = static_cast<uint8_t>(0x80 | ((u >> 6) & 0x3F));
            *dst++ = static_cast<uint8_t>(0x80 | (u & 0x3F));
            ++src;
            continue;
        }
        // Reached by surrogates only. A pair becomes four bytes; a lone one in lenient mode
        // becomes three, D800 giving ED A0 80. src is restored because decodeUtf16 may have passed
        // the pair before encodeUtf8 finds no room.
        const char16_t* start = src;
        uint32_t v = 0;
        Result r = decodeUtf16(src, srcEnd, v, lenient);
        if (r == Ok)
            r = encodeUtf8(v, dst, dstEnd, lenient);
        if (r != Ok) {
            src = start;
            return r;
        }
    }
    return Ok;
}

Result utf8ToUtf32(const uint8_t*& src, const uint8_t* srcEnd, uint32_t*& dst, uint32_t* dstEnd, bool lenient) {
    while (src < srcEnd) {
        // Every character takes exactly one target unit, so testing the room first means a decoded
        // value is never dropped for lack of it.
        if (dst >= dstEnd)
            return TargetExhausted;
        const uint8_t* start = src;
        uint32_t v = 0;
        const Result r = decodeUtf8(src, srcEnd, v);
        if (r != Ok || (!lenient && v >= 0xD800 && v <= 0xDFFF)) {
            src = start;
            return r != Ok ? r : SourceIllegal;
        }
        *dst++ = v;
    }
    return Ok;
}

Result utf32ToUtf8(const uint32_t*& src, const uint32_t* srcEnd, uint8_t*& dst, uint8_t* dstEnd, bool lenient) {
    // src moves on only after a value is written, so a failure leaves it on the value concerned
    // and nothing needs restoring.
    for (; src < srcEnd; ++src) {
        const Result r = encodeUtf8(*src, dst, dstEnd, lenient);
        if (r != Ok)
            return r;
    }
    return Ok;
}

Result utf16ToUtf32(const char16_t*& src, const char16_t* srcEnd, uint32_t*& dst, uint32_t* dstEnd, bool lenient) {
    while (src < srcEnd) {
        if (dst >= dstEnd)
            return TargetExhausted;
        const char16_t* start = src;
        uint32_t v = 0;
        // Two units of a pair give one value; in lenient mode a lone surrogate is copied as its
        // own value.
        const Result r = decodeUtf16(src, srcEnd, v, lenient);
        if (r != Ok) {
            src = start;
            return r;
        }
        *dst++ = v;
    }
    return Ok;
}

Result utf32ToUtf16(const uint32_t*& src, const uint32_t* srcEnd, char16_t*& dst, char16_t* dstEnd, bool lenient) {
    for (; src < srcEnd; ++src) {
        // encodeUtf16 does not refuse surrogates, so strict mode tests them here. Values above
        // 10FFFF are left to it: SourceIllegal in strict mode, FFFD in lenient mode.
        if (!lenient && *src >= 0xD800 && *src <= 0xDFFF)
            return SourceIllegal;
        const Result r = encodeUtf16(*src, dst, dstEnd, lenient);
        if (r != Ok)
            return r;
    }
    return Ok;
}

} // namespace utfengine

// SScrambler.cpp — the masking table, the three stored password forms and the six-bit codec.
#include <corvak/CodeSets.h>
#include <corvak/SScrambler.h>

#include "LibAssert.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace CORVAK_NAMESPACE {
namespace {

// The deployment's masking table. Stored passwords are readable only with these values, this
// position rule and this rotation: never change them.
constexpr unsigned char kMask[128] = {
    0x5A, 0xC3, 0x17, 0x8E, 0x2B, 0xF4, 0x61, 0x9D, 0x3C, 0xA7, 0x12, 0xE9, 0x46, 0xB8, 0x7F, 0x05,
    0xD1, 0x6C, 0x93, 0x28, 0xFA, 0x4E, 0xB5, 0x37, 0x80, 0x1D, 0xC6, 0x59, 0xEF, 0x73, 0x0A, 0xA4,
    0x35, 0xDB, 0x68, 0x9F, 0x21, 0xCE, 0x54, 0xB2, 0x0F, 0x87, 0x7A, 0xE3, 0x16, 0x4D, 0xF9, 0x62,
    0xAE, 0x3B, 0xD6, 0x09, 0x95, 0x6F, 0xC0, 0x2E, 0x71, 0xEB, 0x48, 0x1A, 0xBD, 0x83, 0x56, 0xF1,
    0x24, 0x9A, 0x67, 0xCD, 0x03, 0x7C, 0xB9, 0x4A, 0xE6, 0x31, 0x8B, 0x5F, 0x10, 0xD4, 0xA2, 0x6D,
    0xF7, 0x29, 0xC8, 0x75, 0x0E, 0x9B, 0x43, 0xEC, 0x1F, 0xB6, 0x58, 0x84, 0x2D, 0xDE, 0x66, 0xA1,
    0x3E, 0xCB, 0x07, 0x92, 0x7E, 0x4B, 0xF0, 0x18, 0xA9, 0x53, 0xD8, 0x26, 0x8F, 0x6A, 0xC5, 0x3F,
    0x11, 0xE4, 0x79, 0xB0, 0x4C, 0x97, 0x2A, 0xDD, 0x64, 0x0B, 0xBE, 0x85, 0x32, 0xF6, 0x5D, 0xA8,
};
// Mode 0 reads entry k of the table at (k + kRotation) mod 128.
constexpr unsigned kRotation = 43;
// The position rule: 37 positions per stretch; each stretch starts 53 entries further on and
// walks the table in steps of 3.
constexpr unsigned kStretch = 37;

unsigned maskIndex(unsigned position) {
    const unsigned stretch = position / kStretch;
    return (stretch * 53 + (position % kStretch) * 3) % 128;
}

void mask(unsigned char* bytes, unsigned n, int mode) {
    for (unsigned i = 0; i < n; ++i) {
        unsigned k = maskIndex(i);
        if (mode == 0)
            k = (k + kRotation) % 128;
        if (k >= sizeof kMask) {
            CORVAK_REPORT("k < 128");
            continue;
        }
        bytes[i] ^= kMask[k];
    }
}

constexpr unsigned char kFirst = 0x30;  // "0"
constexpr unsigned char kLast = 0x6F;   // "o"

unsigned sixBitLength(unsigned n) { return (n + 2) / 3 * 4 + 4; }

template <class Unit>
void putGroup(Unit* out, unsigned char b0, unsigned char b1, unsigned char b2) {
    out[0] = static_cast<Unit>(kFirst + (b0 & 0x3F));
    out[1] = static_cast<Unit>(kFirst + (((b0 >> 2) & 0x30) | (b1 & 0x0F)));
    out[2] = static_cast<Unit>(kFirst + (((b2 >> 2) & 0x30) | (b1 >> 4)));
    out[3] = static_cast<Unit>(kFirst + (b2 & 0x3F));
}

template <class Unit>
bool inAlphabet(Unit c) {
    return c >= kFirst && c <= kLast;
}

template <class Unit>
void getGroup(const Unit* in, unsigned char* out) {
    const unsigned d0 = static_cast<unsigned>(in[0]) - kFirst, d1 = static_cast<unsigned>(in[1]) - kFirst,
                   d2 = static_cast<unsigned>(in[2]) - kFirst, d3 = static_cast<unsigned>(in[3]) - kFirst;
    out[0] = static_cast<unsigned char>(d0 | ((d1 & 0x30) << 2));
    out[1] = static_cast<unsigned char>(((d2 & 0x0F) << 4) | (d1 & 0x0F));
    out[2] = static_cast<unsigned char>(d3 | ((d2 & 0x30) << 2));
}

template <class Unit>
bool binToAscii(const unsigned char* in, unsigned n, Unit* out, unsigned* outLength) {
    if (n >= 0x1000000u) {
        CORVAK_REPORT("cbIn < 0x1000000");
        *outLength = 0;
        return false;
    }
    const unsigned needed = sixBitLength(n);
    if (*outLength < needed || out == nullptr) {
        *outLength = needed;
        return false;
    }
    putGroup(out, static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 8),
             static_cast<unsigned char>(n));
    Unit* at = out + 4;
    unsigned i = 0;
    for (; i + 3 <= n; i += 3, at += 4)
        putGroup(at, in[i], in[i + 1], in[i + 2]);
    if (i < n)
        putGroup(at, in[i], i + 1 < n ? in[i + 1] : 0, 0);
    *outLength = needed;
    return true;
}

template <class Unit>
bool asciiToBin(const Unit* in, unsigned length, unsigned char* out, unsigned* outLength) {
    const unsigned room = *outLength;
    *outLength = 0;
    if (in == nullptr || length < 4)
        return false;
    for (unsigned i = 0; i < 4; ++i)
        if (!inAlphabet(in[i]))
            return false;
    unsigned char header[3];
    getGroup(in, header);
    const unsigned n = (unsigned(header[0]) << 16) | (unsigned(header[1]) << 8) | header[2];
    if (length != sixBitLength(n))
        return false;
    for (unsigned i = 4; i < length; ++i)
        if (!inAlphabet(in[i]))
            return false;
    if (room < n + 3 || (out == nullptr && n > 0)) {
        *outLength = n + 3;
        return false;
    }
    for (unsigned at = 4, o = 0; at < length; at += 4, o += 3)
        getGroup(in + at, out + o);
    *outLength = n;
    return true;
}

} // namespace

void SScrambler::EncryptPassword(const char* in, char* out, int length) {
    if (length <= 0 || in == nullptr || out == nullptr)
        return;
    if (in != out)
        std::memmove(out, in, static_cast<std::size_t>(length));
    mask(reinterpret_cast<unsigned char*>(out), static_cast<unsigned>(length), 0);
}

void SScrambler::DecryptPassword(const char* in, char* out, int length) { EncryptPassword(in, out, length); }

bool SScrambler::EncryptPasswordDB(const char* in, unsigned length, char* out, unsigned* outLength) {
    if (outLength == nullptr)
        return false;
    if (length == 0) {
        if (*outLength > 0 && out != nullptr)
            out[0] = 0;
        *outLength = 0;
        return true;
    }
    const unsigned room = sixBitLength(length) + 4;  // (n + 2) / 3 * 4 + 8
    if (*outLength < room || out == nullptr || in == nullptr) {
        *outLength = room;
        return false;
    }
    std::vector<unsigned char> masked(in, in + length);
    mask(masked.data(), length, 0);
    out[0] = 'z';
    unsigned written = room - 1;
    if (!binToAscii(masked.data(), length, out + 1, &written))
        return false;
    *outLength = written + 1;
    return true;
}

bool SScrambler::DecryptPasswordDB(const char* in, unsigned length, char* out, unsigned* outLength) {
    if (outLength == nullptr)
        return false;
    const unsigned room = *outLength;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(out);
    // 1. The current form: "z" and the six-bit form of bytes masked in mode 0.
    if (length > 0 && in != nullptr && in[0] == 'z') {
        if (asciiToBin(in + 1, length - 1, bytes, outLength)) {
            mask(bytes, *outLength, 0);
            return true;
        }
        if (*outLength != 0)
            return false;  // well formed, but the room is short
    }
    // 2. The six-bit form of bytes masked in mode 1.
    *outLength = room;
    if (asciiToBin(in, length, bytes, outLength)) {
        mask(bytes, *outLength, 1);
        return true;
    }
    if (*outLength != 0)
        return false;
    // 3. The masked bytes themselves (mode 1).
    if (room < length || (out == nullptr && length > 0)) {
        *outLength = length;
        return false;
    }
    if (length > 0 && out != in)
        std::memmove(out, in, length);
    mask(bytes, length, 1);
    *outLength = length;
    return true;
}

bool SScrambler::BinToAscii(const unsigned char* in, unsigned n, char* out, unsigned* outLength) {
    return binToAscii(in, n, out, outLength);
}
bool SScrambler::BinToAscii(const unsigned char* in, unsigned n, char16_t* out, unsigned* outLength) {
    return binToAscii(in, n, out, outLength);
}
bool SScrambler::AsciiToBin(const char* in, unsigned length, unsigned char* out, unsigned* outLength) {
    return asciiToBin(in, length, out, outLength);
}
bool SScrambler::AsciiToBin(const char16_t* in, unsigned length, unsigned char* out, unsigned* outLength) {
    return asciiToBin(in, length, out, outLength);
}

SAnsiString SScrambler::EncryptPasswordDB(const SAnsiString& password) {
    const unsigned n = password.getTotalBytes() - 1;
    if (n == 0)
        return SAnsiString();
    unsigned room = sixBitLength(n) + 4;
    std::vector<char> out(room + 1, 0);
    if (!EncryptPasswordDB(static_cast<const char*>(password), n, out.data(), &room)) {
        CORVAK_REPORT("out");
        return SAnsiString();
    }
    return SAnsiString(out.data());
}

bool SScrambler::DecryptPasswordDB(const SAnsiString& stored, SAnsiString& password) {
    const unsigned n = stored.getTotalBytes() - 1;
    if (n == 0) {
        password.empty();
        return true;
    }
    std::vector<char> out(n + 1, 0);
    unsigned room = n;
    if (!DecryptPasswordDB(static_cast<const char*>(stored), n, out.data(), &room))
        return false;
    out[room] = 0;
    password = SAnsiString(out.data());
    return true;
}

#if defined(CORVAK_WIDE_UNITS)
SWCharString SScrambler::EncryptPasswordDB(const SWCharString& password) {
    if (password.isEmpty())
        return SWCharString();
    const SSimpleBuffer utf8 = MBCSCodesetConverter::TToExplicitCodeset(password, MBCSCodesetConverter::UTF8);
    const unsigned n = utf8.getNBytes() > 0 ? utf8.getNBytes() - 1 : 0;  // without the zero byte
    unsigned room = sixBitLength(n) + 4;
    std::vector<char> out(room + 1, 0);
    if (!EncryptPasswordDB(reinterpret_cast<const char*>(static_cast<const unsigned char*>(utf8)), n, out.data(),
                           &room))
        return SWCharString();
    std::u16string units(out.data(), out.data() + room);
    return SWCharString(units.c_str());
}

bool SScrambler::DecryptPasswordDB(const SWCharString& stored, SWCharString& password) {
    if (stored.isEmpty()) {
        password.empty();
        return true;
    }
    // The stored text is 8-bit text: each unit gives its low byte.
    const char16_t* units = stored;
    std::string bytes;
    for (const char16_t* p = units; *p != 0; ++p)
        bytes += static_cast<char>(*p & 0xFF);
    std::vector<char> out(bytes.size() + 1, 0);
    unsigned room = static_cast<unsigned>(bytes.size());
    if (!DecryptPasswordDB(bytes.data(), room, out.data(), &room))
        return false;
    out[room] = 0;
    password = MBCSCodesetConverter::ExplicitCodesetToT(out.data(), MBCSCodesetConverter::UTF8);
    return true;
}

SWCharString SScrambler::UnicodeEncode(const SWCharString& text) {
    std::u16string out;
    for (const char16_t* p = text; *p != 0; ++p) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%04x", static_cast<unsigned>(*p));
        out.append(digits, digits + 4);
    }
    return SWCharString(out.c_str());
}
#else
SAnsiString SScrambler::UnicodeEncode(const SAnsiString& text) {
    const unsigned count = CodesetConverter::mbstoucs2(nullptr, text, 0);
    std::u16string units(count + 1, u'\0');
    CodesetConverter::mbstoucs2(units.data(), text, count + 1);
    units.resize(std::char_traits<char16_t>::length(units.c_str()));
    std::string out;
    for (const char16_t unit : units) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%04x", static_cast<unsigned>(unit));
        out.append(digits, 4);
    }
    return SAnsiString(out.c_str());
}
#endif

} // namespace CORVAK_NAMESPACE

// MD5.h — the MD5 message digest of bytes and of texts, its hexadecimal text form and the
// comparison of two digests. Computed by the library itself, with no call into a
// cryptographic module; the library uses it for name-based GUIDs.
//
// A digest is 16 bytes in the byte order of the published algorithm. Nothing here throws
// (apart from the standard allocation exception of the UTF-8 form).
#pragma once

#include <corvak/SStringClasses.h>

#include <cstdint>

namespace CORVAK_NAMESPACE {

class CORVAK_API MD5 {
public:
    // The digest of `length` bytes at `data` (null only with a length of 0).
    static void Digest(const unsigned char* data, unsigned length, unsigned char (&digest)[16]);
    // The digest of the bytes of `text` before its terminating zero byte.
    static void FromString(const char* text, unsigned char (&digest)[16]);
    // utf8 false: the digest of the text's 16-bit units as little-endian byte pairs (the
    // terminator excluded); utf8 true: of the text's UTF-8 bytes without the terminator.
    static void FromString(const char16_t* text, unsigned char (&digest)[16], bool utf8);
    // 32 lower-case hexadecimal digits, each byte's high nibble first.
    static SWCharString DigestToString(unsigned char (&digest)[16]);
    // True when the 16 bytes at a and b are equal.
    static bool DigestEqual(const unsigned char* const a, const unsigned char* const b);

private:
    // The initial chaining values.
    static const uint32_t A, B, C, D;

    static uint32_t F(uint32_t x, uint32_t y, uint32_t z);
    static uint32_t G(uint32_t x, uint32_t y, uint32_t z);
    static uint32_t H(uint32_t x, uint32_t y, uint32_t z);
    static uint32_t I(uint32_t x, uint32_t y, uint32_t z);
    static uint32_t circ_leftshift(uint32_t x, unsigned n);
    static void Round1(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t word, unsigned s, uint32_t t);
    static void Round2(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t word, unsigned s, uint32_t t);
    static void Round3(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t word, unsigned s, uint32_t t);
    static void Round4(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t word, unsigned s, uint32_t t);
    static void Int32uToBytes(uint32_t value, unsigned char* bytes);
    static uint32_t BytesToInt32u(const unsigned char* bytes);
    // Runs `blocks` 64-byte blocks through the four rounds, updating the chaining values.
    static void ProcessBlocks(uint32_t (&state)[4], const unsigned char* data, size_t blocks);
};

} // namespace CORVAK_NAMESPACE

// MD5.cpp — the published MD5 algorithm: 64-byte blocks of sixteen little-endian words
// through four rounds of sixteen steps, then the padding (0x80, zeros to 56 bytes modulo 64,
// the length in bits as a 64-bit little-endian number).
//
// The bit count is formed in 64 bits, so inputs of 512 MiB and more are counted whole.
#include <corvak/CodeSets.h>
#include <corvak/MD5.h>

#include <cstring>
#include <vector>

namespace CORVAK_NAMESPACE {

// The starting state of the algorithm; Digest copies these four words before the first block, and
// changing any of them changes every digest.
const uint32_t MD5::A = 0x67452301u;
const uint32_t MD5::B = 0xEFCDAB89u;
const uint32_t MD5::C = 0x98BADCFEu;
const uint32_t MD5::D = 0x10325476u;

// A bitwise choice: where a bit of x is 1 the result takes y's bit, otherwise z's. It equals (x &
// y) | (~x & z) with one operation fewer.
inline uint32_t MD5::F(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
// The same choice with z as the selector: x's bit where z is 1, y's where it is 0.
inline uint32_t MD5::G(uint32_t x, uint32_t y, uint32_t z) { return y ^ (z & (x ^ y)); }
inline uint32_t MD5::H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t MD5::I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }
// Valid for n from 1 to 31, since n = 0 would shift by 32, which is undefined for a 32-bit value.
// The steps below use 4 to 23.
inline uint32_t MD5::circ_leftshift(uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

// One step changes a alone and reads the other three words. The sums wrap modulo 2^32, as the
// algorithm requires, which is why the types are unsigned. The other rounds differ only in the
// mixing function.
inline void MD5::Round1(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t word, unsigned s, uint32_t t) {
    a = b + circ_leftshift(a + F(b, c, d) + word + t, s);
}
inline void MD5::Round2(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t word, unsigned s, uint32_t t) {
    a = b + circ_leftshift(a + G(b, c, d) + word + t, s);
}
inline void MD5::Round3(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t word, unsigned s, uint32_t t) {
    a = b + circ_leftshift(a + H(b, c, d) + word + t, s);
}
inline void MD5::Round4(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t word, unsigned s, uint32_t t) {
    a = b + circ_leftshift(a + I(b, c, d) + word + t, s);
}

// Lowest byte first on any host: 0x67452301 is written as 01 23 45 67.
inline void MD5::Int32uToBytes(uint32_t value, unsigned char* bytes) {
    bytes[0] = static_cast<unsigned char>(value);
    bytes[1] = static_cast<unsigned char>(value >> 8);
    bytes[2] = static_cast<unsigned char>(value >> 16);
    bytes[3] = static_cast<unsigned char>(value >> 24);
}

inline uint32_t MD5::BytesToInt32u(const unsigned char* bytes) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint32_t value;
    // The copy also allows for input at any address; reading through a cast pointer would require
    // alignment.
    std::memcpy(&value, bytes, 4);  // one load on a little-endian host
    return value;
#else
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
#endif
}

// Reads exactly 64 * blocks bytes and carries the state from block to block, so Digest can pass
// the whole blocks and the padded tail in two calls. With blocks equal to 0 the state is
// unchanged.
void MD5::ProcessBlocks(uint32_t (&state)[4], const unsigned char* data, size_t blocks) {
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (; blocks > 0; --blocks, data += 64) {
        uint32_t x[16];
        for (int i = 0; i < 16; ++i)
            x[i] = BytesToInt32u(data + 4 * i);
        // Kept for the additions after the last round, which mix the block's starting state into
        // its result.
        const uint32_t aa = a, bb = b, cc = c, dd = d;

        // The state words rotate through the argument positions instead of being moved, so four
        // steps update a, d, c and b in turn. Each step uses the results of the previous ones, so
        // the order is fixed. This round takes the words in sequence.
        Round1(a, b, c, d, x[0], 7, 0xd76aa478);
        Round1(d, a, b, c, x[1], 12, 0xe8c7b756);
        Round1(c, d, a, b, x[2], 17, 0x242070db);
        Round1(b, c, d, a, x[3], 22, 0xc1bdceee);
        Round1(a, b, c, d, x[4], 7, 0xf57c0faf);
        Round1(d, a, b, c, x[5], 12, 0x4787c62a);
        Round1(c, d, a, b, x[6], 17, 0xa8304613);
        Round1(b, c, d, a, x[7], 22, 0xfd469501);
        Round1(a, b, c, d, x[8], 7, 0x698098d8);
        Round1(d, a, b, c, x[9], 12, 0x8b44f7af);
        Round1(c, d, a, b, x[10], 17, 0xffff5bb1);
        Round1(b, c, d, a, x[11], 22, 0x895cd7be);
        Round1(a, b, c, d, x[12], 7, 0x6b901122);
        Round1(d, a, b, c, x[13], 12, 0xfd987193);
        Round1(c, d, a, b, x[14], 17, 0xa679438e);
        Round1(b, c, d, a, x[15], 22, 0x49b40821);

        // The word index starts at 1 and advances by 5 modulo 16: 1, 6, 11, 0, 5 and so on.
        Round2(a, b, c, d, x[1], 5, 0xf61e2562);
        Round2(d, a, b, c, x[6], 9, 0xc040b340);
        Round2(c, d, a, b, x[11], 14, 0x265e5a51);
        Round2(b, c, d, a, x[0], 20, 0xe9b6c7aa);
        Round2(a, b, c, d, x[5], 5, 0xd62f105d);
        Round2(d, a, b, c, x[10], 9, 0x02441453);
        Round2(c, d, a, b, x[15], 14, 0xd8a1e681);
        Round2(b, c, d, a, x[4], 20, 0xe7d3fbc8);
        Round2(a, b, c, d, x[9], 5, 0x21e1cde6);
        Round2(d, a, b, c, x[14], 9, 0xc33707d6);
        Round2(c, d, a, b, x[3], 14, 0xf4d50d87);
        Round2(b, c, d, a, x[8], 20, 0x455a14ed);
        Round2(a, b, c, d, x[13], 5, 0xa9e3e905);
        Round2(d, a, b, c, x[2], 9, 0xfcefa3f8);
        Round2(c, d, a, b, x[7], 14, 0x676f02d9);
        Round2(b, c, d, a, x[12], 20, 0x8d2a4c8a);

        // The word index starts at 5 and advances by 3 modulo 16: 5, 8, 11, 14, 1 and so on.
        Round3(a, b, c, d, x[5], 4, 0xfffa3942);
        Round3(d, a, b, c, x[8], 11, 0x8771f681);
        Round3(c, d, a, b, x[11], 16, 0x6d9d6122);
        Round3(b, c, d, a, x[14], 23, 0xfde5380c);
        Round3(a, b, c, d, x[1], 4, 0xa4beea44);
        Round3(d, a, b, c, x[4], 11, 0x4bdecfa9);
        Round3(c, d, a, b, x[7], 16, 0xf6bb4b60);
        Round3(b, c, d, a, x[10], 23, 0xbebfbc70);
        Round3(a, b, c, d, x[13], 4, 0x289b7ec6);
        Round3(d, a, b, c, x[0], 11, 0xeaa127fa);
        Round3(c, d, a, b, x[3], 16, 0xd4ef3085);
        Round3(b, c, d, a, x[6], 23, 0x04881d05);
        Round3(a, b, c, d, x[9], 4, 0xd9d4d039);
        Round3(d, a, b, c, x[12], 11, 0xe6db99e5);
        Round3(c, d, a, b, x[15], 16, 0x1fa27cf8);
        Round3(b, c, d, a, x[2], 23, 0xc4ac5665);

        // The word index starts at 0 and advances by 7 modulo 16: 0, 7, 14, 5, 12 and so on.
        Round4(a, b, c, d, x[0], 6, 0xf4292244);
        Round4(d, a, b, c, x[7], 10, 0x432aff97);
        Round4(c, d, a, b, x[14], 15, 0xab9423a7);
        Round4(b, c, d, a, x[5], 21, 0xfc93a039);
        Round4(a, b, c, d, x[12], 6, 0x655b59c3);
        Round4(d, a, b, c, x[3], 10, 0x8f0ccc92);
        Round4(c, d, a, b, x[10], 15, 0xffeff47d);
        Round4(b, c, d, a, x[1], 21, 0x85845dd1);
        Round4(a, b, c, d, x[8], 6, 0x6fa87e4f);
        Round4(d, a, b, c, x[15], 10, 0xfe2ce6e0);
        Round4(c, d, a, b, x[6], 15, 0xa3014314);
        Round4(b, c, d, a, x[13], 21, 0x4e0811a1);
        Round4(a, b, c, d, x[4], 6, 0xf7537e82);
        Round4(d, a, b, c, x[11], 10, 0xbd3af235);
        Round4(c, d, a, b, x[2], 15, 0x2ad7d2bb);
        Round4(b, c, d, a, x[9], 21, 0xeb86d391);

        a += aa;
        b += bb;
        c += cc;
        d += dd;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

void MD5::Digest(const unsigned char* data, unsigned length, unsigned char (&digest)[16]) {
    uint32_t state[4] = {A, B, C, D};
    const size_t whole = length / 64;
    if (whole > 0)
        ProcessBlocks(state, data, whole);

    // The tail, the 0x80 byte, zeros and the 64-bit bit count fill one block, or two when the
    // tail leaves fewer than 8 bytes after the 0x80 (a tail of 56 bytes or more).
    unsigned char last[128] = {};
    const unsigned tail = length % 64;
    // With no tail nothing is copied, so an empty input may come with a null pointer, as an empty
    // vector's data() can be.
    if (tail > 0)
        std::memcpy(last, data + whole * 64, tail);
    last[tail] = 0x80;
    // A tail of 55 bytes just fits one block: 55 + 1 + 8 = 64. A tail of 56 needs a second.
    const size_t lastBlocks = tail < 56 ? 1 : 2;
    // Widened before multiplying: 536870912 bytes make 2^32 bits, which would wrap to 0 in 32
    // bits.
    const uint64_t bits = uint64_t(length) * 8;
    // The count takes the last 8 bytes of the final block, at offset 56 or 120, low half first.
    unsigned char* count = last + lastBlocks * 64 - 8;
    Int32uToBytes(static_cast<uint32_t>(bits), count);
    Int32uToBytes(static_cast<uint32_t>(bits >> 32), count + 4);
    ProcessBlocks(state, last, lastBlocks);

    for (int i = 0; i < 4; ++i)
        Int32uToBytes(state[i], digest + 4 * i);
}

// A null pointer is digested like the empty string, and the text ends at its first zero byte.
void MD5::FromString(const char* text, unsigned char (&digest)[16]) {
    const char* bytes = text != nullptr ? text : "";
    Digest(reinterpret_cast<const unsigned char*>(bytes), static_cast<unsigned>(std::strlen(bytes)), digest);
}

// The flag decides which bytes are digested, and so the result: "A" is the byte 41 as UTF-8, but
// 41 00 as 16-bit units. Null counts as the empty text in both forms.
void MD5::FromString(const char16_t* text, unsigned char (&digest)[16], bool utf8) {
    const char16_t* units = text != nullptr ? text : u"";
    if (utf8) {
        const CUTFConverter converter{SWCharString(units)};
        // The converter counts the terminating zero byte; the digest leaves it out.
        const unsigned n = converter.getLength() > 0 ? converter.getLength() - 1 : 0;
        Digest(converter.getBuffer(), n, digest);
        return;
    }
    const size_t count = std::char_traits<char16_t>::length(units);
    std::vector<unsigned char> bytes(count * 2);
    // Splitting by shifts puts the low byte first whatever the host's byte order, so the digest is
    // the same on all platforms.
    for (size_t i = 0; i < count; ++i) {
        bytes[2 * i] = static_cast<unsigned char>(units[i]);
        bytes[2 * i + 1] = static_cast<unsigned char>(units[i] >> 8);
    }
    Digest(bytes.data(), static_cast<unsigned>(bytes.size()), digest);
}

// Gives 32 lowercase digits, high half of each byte first, with leading zeros kept: 0x0A becomes
// "0a". The 33rd unit is the terminator.
SWCharString MD5::DigestToString(unsigned char (&digest)[16]) {
    static const char16_t hex[] = u"0123456789abcdef";
    char16_t text[33];
    for (int i = 0; i < 16; ++i) {
        text[2 * i] = hex[digest[i] >> 4];
        text[2 * i + 1] = hex[digest[i] & 0x0F];
    }
    text[32] = 0;
    return SWCharString(text);
}

// Compares 16 raw bytes, so both pointers must refer to complete binary digests, not to their hex
// text.
bool MD5::DigestEqual(const unsigned char* const a, const unsigned char* const b) {
    return std::memcmp(a, b, 16) == 0;
}

} // namespace CORVAK_NAMESPACE

// MD5 digests: the published test vectors, block boundaries and a 512 MiB input beside
// OpenSSL's digest, the 16-bit and UTF-8 text forms, the text form and the comparison.
#include "CorvakTestSupport.h"

#include <corvak/MD5.h>

#include <openssl/evp.h>

#include <string>
#include <sys/mman.h>

using namespace corvaktest;

namespace {

std::string hex(unsigned char (&digest)[16]) { return show(MD5::DigestToString(digest)); }

std::string digestOf(const std::string& bytes) {
    unsigned char digest[16];
    MD5::Digest(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned>(bytes.size()), digest);
    return hex(digest);
}

std::string opensslDigest(const unsigned char* data, size_t length) {
    unsigned char digest[16];
    unsigned int n = 0;
    EXPECT_EQ(EVP_Digest(data, length, digest, &n, EVP_md5(), nullptr), 1);
    static const char* const digits = "0123456789abcdef";
    std::string text;
    for (unsigned char b : digest) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

} // namespace

TEST(MD5Test, PublishedTestVectors) {
    const struct {
        const char* input;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(digestOf(c.input), c.digest);
        unsigned char digest[16];
        MD5::FromString(c.input, digest);
        EXPECT_EQ(hex(digest), c.digest);
    }
}

TEST(MD5Test, PaddingAtEveryBlockBoundaryMatchesOpenSSL) {
    // 55 bytes pad within one block, 56 need a second; whole blocks and a tail after them.
    std::string bytes;
    for (int i = 0; i < 300; ++i)
        bytes += static_cast<char>(i * 7 + 3);
    for (size_t length : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 300}) {
        SCOPED_TRACE(length);
        const std::string part = bytes.substr(0, length);
        EXPECT_EQ(digestOf(part), opensslDigest(reinterpret_cast<const unsigned char*>(part.data()), part.size()));
    }
}

#if defined(CORVAK_WIDE_UNITS)  // one routine serves both builds; the long input runs once
TEST(MD5Test, InputOf512MiBCountsItsBitsIn64Bits) {
    // 2^29 bytes are 2^32 bits: a 32-bit bit count would wrap. Zero pages of an anonymous
    // mapping cost no memory.
    const size_t length = (size_t(1) << 29) + 5;
    void* zeros = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(zeros, MAP_FAILED);
    unsigned char digest[16];
    MD5::Digest(static_cast<const unsigned char*>(zeros), static_cast<unsigned>(length), digest);
    EXPECT_EQ(hex(digest), "53f83c490b7435d7e205466bfd984882");
    munmap(zeros, length);
}
#endif

TEST(MD5Test, SixteenBitTextAsUnitsOrAsUtf8) {
    unsigned char units[16], ascii[16], utf8[16];
    // utf8 false: each unit as two bytes, least significant first.
    MD5::FromString(u"Ab\u00e9", units, false);
    EXPECT_EQ(hex(units), digestOf(std::string("A\0b\0\xe9\0", 6)));
    // utf8 true: an ASCII text digests as its 8-bit form; others as their UTF-8 bytes.
    MD5::FromString(u"message digest", utf8, true);
    MD5::FromString("message digest", ascii);
    EXPECT_EQ(hex(utf8), hex(ascii));
    MD5::FromString(u"caf\u00e9 \u20ac \U0001F600", utf8, true);
    EXPECT_EQ(hex(utf8), digestOf("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"));
    MD5::FromString(u"", utf8, true);
    EXPECT_EQ(hex(utf8), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(MD5Test, DigestEqualComparesAllSixteenBytes) {
    unsigned char a[16], b[16];
    MD5::FromString("abc", a);
    MD5::FromString("abc", b);
    EXPECT_TRUE(MD5::DigestEqual(a, b));
    b[15] ^= 1;
    EXPECT_FALSE(MD5::DigestEqual(a, b));
    b[15] ^= 1;
    b[0] ^= 0x80;
    EXPECT_FALSE(MD5::DigestEqual(a, b));
}

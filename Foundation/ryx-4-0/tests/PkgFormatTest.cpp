// PkgFormatTest.cpp — the byte layout of every package version with known keys and IVs (bodies
// read back by the openssl tool, digest footers by sha1sum), the version choice, the
// incremental header reader, and headers that are truncated, corrupt or hostile.
#include "PkgTestSupport.h"

#include "PkgHeaderReader.h"

#include <ryx/Cipher.h>
#include <ryx/OptionReader.h>
#include <ryx/PkgCipher.h>

#include <gtest/gtest.h>

namespace {

using namespace ryxtest;
using namespace RyxAlg400;
using Ryx400::CipherOptions;

// Fixed key and IV make the packages repeatable, which is what allows a comparison byte for byte.
const Bytes kKey = fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
const Bytes kIV = fromHex("f0e1d2c3b4a5968778695a4b3c2d1e0f");

// Multi-byte header fields are stored with the high byte first. The casts keep the low 16 bits, so
// append24 and append32 can pass larger values: 18 written with append32 becomes 00 00 00 12.
void append16(Bytes& b, unsigned int v) {
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v));
}
void append24(Bytes& b, unsigned int v) {
    b.push_back(static_cast<unsigned char>(v >> 16));
    append16(b, v);
}
void append32(Bytes& b, unsigned int v) {
    append16(b, v >> 16);
    append16(b, v);
}
// The range is not checked, so from + n must not exceed the size; the layout tests assert the
// package size before they slice.
Bytes slice(const Bytes& b, std::size_t from, std::size_t n) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + n));
}
Bytes keyOf(Cipher cipher) { return slice(kKey, 0, Ryx400::getCipherKeySize(cipher)); }
// For a cipher without an IV, such as ECB, this is empty and the header's IV length becomes 0.
Bytes ivOf(Cipher cipher) { return slice(kIV, 0, Ryx400::getCipherIVSize(cipher)); }

struct Extra {
    // The id is stored in one byte, after the record's two size bytes.
    unsigned char id;
    Bytes bytes;
};

// One package layout: the format version, the cipher and its name for the openssl tool.
struct LayoutCase {
    const char* name;
    unsigned int version;  // 0: the encrypter's choice
    Cipher cipher;
    const char* tool;
    // This tells the openssl tool whether to strip padding from the body; the footer is always
    // opened without stripping.
    bool padded;
    std::size_t plainLength;
    std::vector<Extra> extra;
    // The first header byte the case must produce. It also decides the footer: none for 3, 32
    // bytes for 4, and 20 for 1 and 2.
    unsigned int expectedVersion;
};

// The header the layout table prescribes, built here field by field.
Bytes expectedHeader(const LayoutCase& c, const Bytes& iv) {
    // The second byte is reserved and stays 0.
    Bytes h{static_cast<unsigned char>(c.expectedVersion), 0};
    // The stored length covers everything after the first two bytes, itself included: 4 length
    // bytes, cipher, derivation, two for the IV length and two for the count make 10. Version 2
    // adds one byte for the number of records and three for their total.
    const unsigned int fixed = c.expectedVersion == 2 ? 14 : 10;
    unsigned int extraBytes = 0;
    // A record costs three bytes on top of its data: two for the size and one for the id.
    for (const auto& e : c.extra) extraBytes += 3 + static_cast<unsigned int>(e.bytes.size());
    append32(h, fixed + size32(iv) + extraBytes);
    h.push_back(static_cast<unsigned char>(c.cipher));
    h.push_back(PBE_NONE);
    append16(h, size32(iv));
    // Without a derivation the iteration count is stored as 0.
    append16(h, 0);
    if (c.expectedVersion == 2) {
        h.push_back(static_cast<unsigned char>(c.extra.size()));
        // The total counts the record data alone, while the header length counts the record heads
        // too. For the single record a1b2c3 the total is 3, but the length is 14 + 16 + 6 = 36.
        append24(h, extraBytes - 3 * static_cast<unsigned int>(c.extra.size()));
    }
    h.insert(h.end(), iv.begin(), iv.end());
    for (const auto& e : c.extra) {  // the cases list them in ascending id order
        append16(h, size32(e.bytes));
        h.push_back(e.id);
        h.insert(h.end(), e.bytes.begin(), e.bytes.end());
    }
    return h;
}

// The header is rebuilt by hand, and body and footer are checked with outside tools. An error made
// alike in the encrypter and the decrypter would pass a round trip but not these comparisons.
TEST(PkgFormatTest, EveryVersionLaysOutHeaderBodyAndFooterByteForByte) {
    const LayoutCase cases[] = {
        {"v1 forced, AES-128-CBC", 1, CIPHER_AES_128_CBC, "aes-128-cbc", true, 37, {}, 1},
        {"v2 for extra data, AES-128-CBC", 0, CIPHER_AES_128_CBC, "aes-128-cbc", true, 37, {{7, fromHex("a1b2c3")}}, 2},
        {"v2 for extra data, AES-256-CFB", 0, CIPHER_AES_256_CFB, "aes-256-cfb", false, 5,
         {{0, {}}, {9, fromHex("0102")}, {200, fromHex("ff")}}, 2},
        {"v3 for a stream mode, AES-256-CFB", 0, CIPHER_AES_256_CFB, "aes-256-cfb", false, 37, {}, 3},
        {"v3 for a stream mode, 3DES-OFB", 0, CIPHER_3DES_OFB, "des-ede3-ofb", false, 37, {}, 3},
        {"v4 for a block cipher, AES-128-CBC", 0, CIPHER_AES_128_CBC, "aes-128-cbc", true, 37, {}, 4},
        {"v4, short plaintext", 0, CIPHER_AES_192_CBC, "aes-192-cbc", true, 3, {}, 4},
        {"v4, empty plaintext", 0, CIPHER_AES_256_ECB, "aes-256-ecb", true, 0, {}, 4},
        {"v4, unpadded ECB (no IV)", 0, CIPHER_AES_192_ECB_NOPAD, "aes-192-ecb", false, 32, {}, 4},
        {"v4, unpadded 3DES-CBC", 0, CIPHER_3DES_CBC_NOPAD, "des-ede3-cbc", false, 16, {}, 4},
        {"v4 forced, AES-128-OFB (still read)", 4, CIPHER_AES_128_OFB, "aes-128-ofb", false, 40, {}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes key = keyOf(c.cipher);
        const Bytes iv = ivOf(c.cipher);
        const Bytes plain = counting(c.plainLength);
        CipherOptions options(c.cipher, iv.empty() ? nullptr : iv.data(), size32(iv));
        for (const auto& e : c.extra)
            options.addExtraData(e.bytes.empty() ? nullptr : e.bytes.data(), static_cast<std::uint16_t>(e.bytes.size()),
                                 e.id, false);
        // The IV is given, not drawn, so the package has the same bytes in every run.
        const Bytes package = packageOf(plain, key, options, c.version);

        const Bytes header = expectedHeader(c, iv);
        // These assertions guard the slices below, which would run past the end of a package that
        // is too short.
        ASSERT_GE(package.size(), header.size());
        EXPECT_EQ(toHex(slice(package, 0, header.size())), toHex(header));
        const std::size_t footer = c.expectedVersion == 3 ? 0 : c.expectedVersion == 4 ? 32 : 20;
        ASSERT_GE(package.size(), header.size() + footer);
        // The body is whatever lies between header and footer, so a body of the wrong length shows
        // up as a failed decryption.
        const Bytes body = slice(package, header.size(), package.size() - header.size() - footer);
        const Bytes tail = slice(package, package.size() - footer, footer);
        EXPECT_EQ(toHex(opensslDecrypt(c.tool, key, iv, body, c.padded)), toHex(plain));

        if (c.expectedVersion <= 2) {
            // Versions 1 and 2 end with the SHA-1 digest of the plaintext, 20 unencrypted bytes.
            EXPECT_EQ(toHex(tail), sha1sumOf(plain));
        } else if (c.expectedVersion == 4) {
            // The check block: 4 zero bytes and the plaintext's first bytes, encrypted again from
            // the message's key and IV (padding or zero extension left in).
            const std::size_t prefix = Ryx400::getCipherBlockSize(c.cipher) == 1 ? 28 : 24;
            // The vector starts as zeros, which gives the 4 leading zero bytes and also the
            // filling when the plaintext is shorter than the prefix, as with 3 or 0 bytes.
            Bytes check(4 + prefix, 0);
            std::copy_n(plain.begin(), std::min(prefix, plain.size()), check.begin() + 4);
            // Padding is left in place so that all 32 bytes can be seen. With a block cipher 4 +
            // 24 bytes are compared and the last 4 are padding; with a stream mode 4 + 28 fill the
            // block.
            const Bytes opened = opensslDecrypt(c.tool, key, iv, tail, false);
            ASSERT_EQ(opened.size(), 32u);
            EXPECT_EQ(toHex(slice(opened, 0, check.size())), toHex(check));
        }
        // The size function takes no version and answers for the one the encrypter would choose,
        // so forced versions are left out.
        if (c.version == 0) {
            EXPECT_EQ(package.size(), Ryx400::getMaxEncryptedSize(size32(plain), options, true));
        }
        EXPECT_EQ(plainOf(package, key), plain);
    }
}

TEST(PkgFormatTest, TripleDesWithAnIVAndFiveBytesIsSixtyBytesOfVersionFour) {
    const Bytes key = keyOf(CIPHER_3DES_CBC);
    const Bytes iv = fromHex("0102030405060708");
    const Bytes plain = bytesOf("hello");
    const CipherOptions options(CIPHER_3DES_CBC, iv.data(), 8);
    Bytes package;
    Ryx400::encryptPkg(package, plain.data(), 5, key.data(), 24, options);

    // 20 header bytes, "hello" padded from 5 to 8, and the 32-byte check block.
    ASSERT_EQ(package.size(), 60u);
    EXPECT_EQ(Ryx400::getMaxEncryptedSize(5, options, true), 60u);
    // The fields in order: version 4 and the reserved 0, length 18 (10 + 8), cipher 14 without
    // derivation, an 8-byte IV, count 0, and the IV.
    EXPECT_EQ(toHex(slice(package, 0, 20)), "040000000012" "0e01" "0008" "0000" "0102030405060708");
    EXPECT_EQ(opensslDecrypt("des-ede3-cbc", key, iv, slice(package, 20, 8), true), plain);
    // The check block opens to 4 zero bytes, the 5 plaintext bytes, 19 zeros (38 hex digits) up to
    // 28, and 4 padding bytes of value 4.
    EXPECT_EQ(toHex(opensslDecrypt("des-ede3-cbc", key, iv, slice(package, 28, 32), false)),
              "00000000" + toHex(plain) + std::string(38, '0') + "04040404");
}

TEST(PkgFormatTest, DefaultOptionsStoreTheirIdsAndADrawnSaltAndDeriveLikePbkdf2) {
    const Bytes password = bytesOf("correct horse");
    const Bytes plain = counting(50);
    Bytes package;
    Ryx400::encryptPkg(package, plain.data(), size32(plain), password.data(), size32(password), CipherOptions());

    // Cipher 0 is AES-128-CFB, a stream mode: version 3, so no footer.
    ASSERT_EQ(package.size(), 20u + 50u);
    // The header carries the resolved ids 3 and 3 and never the default's 0, followed by an 8-byte
    // salt length and 0x03e8, which is 1000 iterations.
    EXPECT_EQ(toHex(slice(package, 0, 12)), "030000000012" "0303" "0008" "03e8");
    const Bytes salt = slice(package, 12, 8);
    // One derivation yields key and IV together: the first 16 of the 32 bytes are the AES-128 key,
    // the next 16 the IV. Since the IV is derived, the header holds the salt alone.
    const Bytes derived = opensslPbkdf2("SHA256", password, salt, 1000, 32);
    EXPECT_EQ(opensslDecrypt("aes-128-cfb", slice(derived, 0, 16), slice(derived, 16, 16), slice(package, 20, 50), false),
              plain);
    EXPECT_EQ(Ryx400::getMaxEncryptedSize(50, CipherOptions(), true), 70u);

    // The SHA-1 derivation of PBE 2 with a block cipher: version 4.
    const Bytes givenSalt = fromHex("0011223344556677");
    const CipherOptions sha1(givenSalt.data(), 8, 7, PBE_SHA1, CIPHER_AES_256_CBC);
    const Bytes v4 = packageOf(plain, password, sha1);
    EXPECT_EQ(toHex(slice(v4, 0, 20)), "040000000012" "0a02" "0008" "0007" "0011223344556677");
    // 48 bytes are needed here, 32 for the AES-256 key and 16 for the IV.
    const Bytes key2 = opensslPbkdf2("SHA1", password, givenSalt, 7, 48);
    // The 52 bytes taken off are the 20-byte header and the 32-byte footer, which leaves the 64
    // bytes of padded ciphertext.
    EXPECT_EQ(opensslDecrypt("aes-256-cbc", slice(key2, 0, 32), slice(key2, 32, 16), slice(v4, 20, v4.size() - 52), true),
              plain);
}

TEST(PkgFormatTest, OptionsThatNoVersionCarriesCannotBePackaged) {
    CipherOptions many(CIPHER_AES_128_CBC, kIV.data(), 16);
    const unsigned char byte = 1;
    // 256 records are one more than the one-byte record count can express. The counter is an
    // unsigned int because an unsigned char would wrap at 255 and the loop would not end.
    for (unsigned int id = 0; id < 256; ++id) many.addExtraData(&byte, 1, static_cast<unsigned char>(id), true);
    // 70000 is above 65535, the most the two-byte iteration count holds.
    CipherOptions bigCount(nullptr, 0, 70000, PBE_SHA256, CIPHER_AES_128_CBC);
    for (const CipherOptions* options : {&many, &bigCount}) {
        try {
            (void)Ryx400::getMaxEncryptedSize(10, *options, true);
            ADD_FAILURE() << "no exception";
        } catch (const Ryx400::UnexpectedError& e) {
            // The message goes on with further text after this prefix, so just the start is
            // compared.
            EXPECT_TRUE(std::string(e.what()).starts_with(
                "The requested cipher features are not supported by the requested header version. (.\\pkg,"))
                << e.what();
        }
        // The constructor already refuses such options, before a caller can feed it plaintext.
        EXPECT_THROW(Ryx400::PkgEncrypter(kKey.data(), 16, *options), Ryx400::UnexpectedError);
    }
}

// ---- The incremental header reader ----------------------------------------------------------

TEST(PkgHeaderReaderTest, PiecesOfAnySizeGiveTheSameOptionsAndConsumeOnlyTheHeader) {
    CipherOptions options(CIPHER_AES_128_CBC, kIV.data(), 16);
    options.addExtraData(fromHex("0a0b").data(), 2, 5, true);
    const Bytes package = packageOf(counting(20), keyOf(CIPHER_AES_128_CBC), options);
    // 16 fixed bytes of version 2, the 16-byte IV, and one record of 3 + 2 bytes: 37.
    const std::size_t headerSize = 16 + 16 + 5;

    // The last piece size is the whole package, so a single call sees ciphertext behind the header
    // and has to stop at byte 37.
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{13}, package.size()}) {
        SCOPED_TRACE(piece);
        Ryx400::PkgHeaderReader reader;
        reader.reset();
        std::size_t consumed = 0;
        while (!reader.isComplete()) {
            const std::size_t n = std::min(piece, package.size() - consumed);
            const unsigned int used = reader.updateAndProcessHeader(package.data() + consumed, static_cast<unsigned int>(n));
            // Every call consumes its whole piece but the one that completes the header.
            if (!reader.isComplete()) {
                EXPECT_EQ(used, n);
            }
            consumed += used;
        }
        EXPECT_EQ(consumed, headerSize);
        // A completed reader takes nothing more; the bytes that follow belong to the ciphertext
        // and are for the caller to pass on.
        EXPECT_EQ(reader.updateAndProcessHeader(package.data() + consumed, 4), 0u);
        const CipherOptions& read = reader.getOptions();
        EXPECT_EQ(read.getCipherAlgorithm(), CIPHER_AES_128_CBC);
        EXPECT_FALSE(read.isUsingPBE());
        EXPECT_EQ(toHex(read.getIVPtr(), read.getIVSize()), toHex(kIV));
        // The size is asserted first because the next line reads two bytes through the pointer.
        ASSERT_EQ(read.getExtraDataSize(5), 2u);
        EXPECT_EQ(toHex(read.getExtraDataPtr(5), 2), "0a0b");
    }
}

TEST(PkgHeaderReaderTest, AHeaderWithoutVariablePartCompletesRightAfterItsFixedData) {
    const CipherOptions ecb(CIPHER_AES_128_ECB, nullptr, 0);
    const Bytes package = packageOf(counting(3), keyOf(CIPHER_AES_128_ECB), ecb);
    EXPECT_EQ(toHex(slice(package, 0, 12)), "04000000000a" "0101" "0000" "0000");
    Ryx400::PkgHeaderReader reader;
    reader.reset();
    // One byte short of the 12 the reader is still waiting. The twelfth byte has to complete it at
    // once, since the length of 10 announces no variable part and no later call may be needed.
    EXPECT_EQ(reader.updateAndProcessHeader(package.data(), 11), 11u);
    EXPECT_FALSE(reader.isComplete());
    EXPECT_EQ(reader.updateAndProcessHeader(package.data() + 11, 1), 1u);
    EXPECT_TRUE(reader.isComplete());
    EXPECT_EQ(reader.getOptions().getIVPtr(), nullptr);
}

TEST(PkgHeaderReaderTest, FooterOperationsBeforeTheHeaderIsCompleteAreRefused) {
    Ryx400::PkgHeaderReader reader;
    reader.reset();
    EXPECT_EQ(reader.updateAndProcessHeader(nullptr, 0), 0u);  // nothing is read from no input
    const unsigned char footer[20] = {};
    // These calls depend on what the header says, such as the version for the footer size, so they
    // must throw while it is incomplete. Wrong use of the reader raises UnexpectedError, although
    // the text is the one used for bad data.
    const std::vector<std::function<void()>> calls = {
        [&] { reader.addPlaintext(footer, 1); },
        [&] { reader.verifyFooter(footer, 20); },
        [&] { (void)reader.getFooterSize(); },
        [&] { reader.attachCipher(nullptr); },
    };
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const Ryx400::UnexpectedError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("Invalid header in packaged data. (.\\pkg,")) << e.what();
        }
    }
}

// ---- Truncated, corrupt and hostile headers ---------------------------------------------------

constexpr const char* kInvalid = "Invalid header in packaged data.";
// The packaging test above meets this text in an UnexpectedError; when it is a header being read
// that asks for the unsupported feature, it arrives as a data error.
constexpr const char* kUnsupported = "The requested cipher features are not supported by the requested header version.";

// A valid version-4 header (AES-128-CBC, 16-byte IV) and a valid version-2 header (SHA-256
// derivation, 8-byte salt, records 3 bytes under id 1 and 2 bytes under id 4) to corrupt.
Bytes v4Package() { return packageOf(counting(40), keyOf(CIPHER_AES_128_CBC), CipherOptions(CIPHER_AES_128_CBC, kIV.data(), 16)); }
// A single iteration keeps the derivation cheap, and the acceptance test relies on this count
// being too low.
Bytes v2Package() {
    CipherOptions options(kIV.data(), 8, 1, PBE_SHA256, CIPHER_AES_128_CBC);
    options.addExtraData(fromHex("aabbcc").data(), 3, 1, true).addExtraData(fromHex("dd11").data(), 2, 4, true);
    return packageOf(counting(40), bytesOf("pw"), options);
}

struct HostileCase {
    const char* name;
    bool version2;
    // Edits a copy of the valid package in place.
    std::function<void(Bytes&)> corrupt;
    const char* message;
};

// Overwrites four existing bytes, high byte first, so the package keeps its size and the later
// offsets stay valid.
void put32(Bytes& b, std::size_t at, unsigned int v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// Several cases adjust the other fields to match, so that one particular check has to catch the
// error. With 6 in the total and a length of 14 + 8 + 6 + 6, the sizes agree with each other, and
// only the records, which add up to 3 + 2 = 5, give it away.
TEST(PkgFormatTest, CorruptAndHostileHeadersFailWithTheirMessages) {
    // v2 layout: 0 version, 2 length (4), 6 cipher, 7 PBE, 8 L (2), 10 count (2), 12 n, 13 T (3),
    // 16 salt (8), 24 record 00 03 01 aa bb cc, 30 record 00 02 04 dd 11, 35 ciphertext.
    const HostileCase cases[] = {
        {"version 0", false, [](Bytes& b) { b[0] = 0; }, kUnsupported},
        {"version 5", false, [](Bytes& b) { b[0] = 5; }, kUnsupported},
        {"version 255", false, [](Bytes& b) { b[0] = 255; }, kUnsupported},
        {"reserved byte 1", false, [](Bytes& b) { b[1] = 1; }, kInvalid},
        {"cipher 25", false, [](Bytes& b) { b[6] = 25; }, kInvalid},
        {"cipher 255", false, [](Bytes& b) { b[6] = 255; }, kInvalid},
        {"PBE 4", false, [](Bytes& b) { b[7] = 4; }, kInvalid},
        {"header length one more", false, [](Bytes& b) { put32(b, 2, 27); }, kInvalid},
        {"header length one less", false, [](Bytes& b) { put32(b, 2, 25); }, kInvalid},
        {"header length 2^32-1", false, [](Bytes& b) { put32(b, 2, 0xFFFFFFFFu); }, kInvalid},
        {"IV length past the data", false, [](Bytes& b) { b[8] = 0xFF, b[9] = 0xF0, put32(b, 2, 10 + 0xFFF0); }, kInvalid},
        {"derivation with iteration count 0", false, [](Bytes& b) { b[7] = 3; b[10] = b[11] = 0; }, kInvalid},
        {"v2: iteration count 0", true, [](Bytes& b) { b[10] = b[11] = 0; }, kInvalid},
        {"v2: record size past the variable part", true, [](Bytes& b) { b[24] = 0xFF; }, kInvalid},
        {"v2: record sizes short of the total", true, [](Bytes& b) { b[25] = 2; }, kInvalid},
        {"v2: record sizes over the total", true, [](Bytes& b) { b[31] = 3; }, kInvalid},
        {"v2: more records than bytes", true, [](Bytes& b) { b[12] = 3; put32(b, 2, 14 + 8 + 9 + 5); }, kInvalid},
        {"v2: total larger, length to match", true, [](Bytes& b) { b[15] = 6; put32(b, 2, 14 + 8 + 6 + 6); }, kInvalid},
        {"v2: no records but a total", true, [](Bytes& b) { b[12] = 0; put32(b, 2, 14 + 8 + 5); }, kInvalid},
        {"v2: total 2^24-1", true, [](Bytes& b) { b[13] = b[14] = b[15] = 0xFF; }, kInvalid},
    };
    const Bytes v4 = v4Package();
    const Bytes v2 = v2Package();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes corrupt = c.version2 ? v2 : v4;
        c.corrupt(corrupt);
        // The preset cipher appears in none of the packages, so if a failed read wrote to the
        // caller's options, the check below would show it.
        CipherOptions untouched(CIPHER_3DES_ECB, nullptr, 0);
        EXPECT_EQ(dataErrorOf([&] { Ryx400::getPackagedOptions(untouched, corrupt.data(), size32(corrupt)); }),
                  c.message);
        EXPECT_EQ(untouched.getCipherAlgorithm(), CIPHER_3DES_ECB);
        const Bytes key = c.version2 ? bytesOf("pw") : keyOf(CIPHER_AES_128_CBC);
        EXPECT_EQ(dataErrorOf([&] {
                      Bytes out;
                      Ryx400::decryptPkg(out, corrupt.data(), size32(corrupt), key.data(), size32(key));
                  }),
                  c.message);
        // Fed one byte at a time the header fails the same way, at the byte that breaks it.
        EXPECT_EQ(dataErrorOf([&] { (void)plainOf(corrupt, key, 1); }), c.message);
    }
}

TEST(PkgFormatTest, DataEndingInsideTheHeaderIsAnInvalidHeader) {
    for (const Bytes& package : {v4Package(), v2Package()}) {
        // Version 4 has 12 + 16 bytes; version 2 has 16 + 8 bytes and records of 6 and 5.
        const std::size_t headerSize = package[0] == 4 ? 28 : 35;
        // Starting at 0 includes empty input, which counts as an incomplete header too.
        for (std::size_t cut = 0; cut < headerSize; ++cut) {
            SCOPED_TRACE(cut);
            CipherOptions options;
            EXPECT_EQ(dataErrorOf([&] { Ryx400::getPackagedOptions(options, package.data(), static_cast<unsigned int>(cut)); }),
                      kInvalid);
            EXPECT_EQ(dataErrorOf([&] {
                          Bytes out;
                          // The key does not matter, even for the password package, because the
                          // header fails before a key is needed.
                          Ryx400::decryptPkg(out, package.data(), static_cast<unsigned int>(cut), kKey.data(), 16);
                      }),
                      kInvalid);
        }
    }
}

TEST(PkgFormatTest, ASaltOrIVShorterThanTheAlgorithmNeedsIsAnInvalidHeader) {
    // Version 3, SHA-256 derivation with a 4-byte salt; then AES-128-CBC without derivation and
    // an 8-byte IV. The header itself parses; the decrypter refuses before deriving anything.
    const Bytes shortSalt = fromHex("0300" "0000000e" "0303" "0004" "0001" "01020304");
    const Bytes shortIV = fromHex("0300" "00000012" "0201" "0008" "0000" "0102030405060708");
    for (const Bytes& header : {shortSalt, shortIV}) {
        Bytes package = header;
        package.resize(header.size() + 32, 0x5a);
        CipherOptions options;
        EXPECT_NO_THROW(Ryx400::getPackagedOptions(options, package.data(), size32(package)));
        // The same package that getPackagedOptions accepted is refused once the cipher has to be
        // set up.
        EXPECT_EQ(dataErrorOf([&] { (void)plainOf(package, kKey); }), kInvalid);
    }
}

TEST(PkgFormatTest, AReaderTakesOnlyTheVersionsCiphersAndIterationCountsItAccepts) {
    const Bytes v4 = v4Package();
    const Bytes v2 = v2Package();  // iteration count 1
    // Version 1 has to be forced, as the encrypter would choose version 4 for this cipher.
    Bytes v1 = packageOf(counting(5), keyOf(CIPHER_AES_128_CBC), CipherOptions(CIPHER_AES_128_CBC, kIV.data(), 16), 1);
    Ryx400::PkgAcceptance modern;
    // Versions and ciphers are bit sets, with one bit for each accepted number.
    modern.versions = Ryx400::PkgAcceptance::bit(2) | Ryx400::PkgAcceptance::bit(4);
    modern.ciphers = Ryx400::PkgAcceptance::bit(CIPHER_AES_256_CBC);
    modern.minIterations = 10000;
    Ryx400::PkgAcceptance aes128 = modern;
    // This set differs from modern in the cipher alone. The version 1 package and the one with too
    // few iterations both use AES-128-CBC, so under it they fail for the version or the count and
    // not for the cipher.
    aes128.ciphers = Ryx400::PkgAcceptance::bit(CIPHER_AES_128_CBC);

    // The accepted package has no derivation, so its count of 0 is not measured against the
    // minimum of 10000.
    struct {
        const char* name;
        const Bytes* package;
        const Ryx400::PkgAcceptance* acceptance;
        const char* message;
    } cases[] = {
        {"version 1 not accepted", &v1, &aes128, kUnsupported},
        {"cipher not accepted", &v4, &modern, kUnsupported},
        {"cipher accepted", &v4, &aes128, "no exception"},
        {"too few iterations", &v2, &aes128, kUnsupported},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CipherOptions options;
        EXPECT_EQ(dataErrorOf([&] {
                      Ryx400::getPackagedOptions(options, c.package->data(), size32(*c.package), *c.acceptance);
                  }),
                  c.message);
        const Bytes key = c.package == &v2 ? bytesOf("pw") : keyOf(CIPHER_AES_128_CBC);
        EXPECT_EQ(dataErrorOf([&] {
                      Bytes out;
                      Ryx400::decryptPkg(out, c.package->data(), size32(*c.package), key.data(), size32(key),
                                         *c.acceptance);
                  }),
                  c.message);
    }
    // A header's cipher byte 0 is cipher 3 and is judged as such.
    Bytes zero = packageOf(counting(5), keyOf(CIPHER_AES_128_CFB), CipherOptions(CIPHER_AES_128_CFB, kIV.data(), 16));
    // Offset 6 is the cipher byte, after version, reserved byte and the four length bytes.
    zero[6] = 0;
    Ryx400::PkgAcceptance cfb;
    cfb.ciphers = Ryx400::PkgAcceptance::bit(CIPHER_AES_128_CFB);
    CipherOptions options;
    EXPECT_NO_THROW(Ryx400::getPackagedOptions(options, zero.data(), size32(zero), cfb));
    // The set now names 0 itself. The byte has been resolved to 3 before the check, so this bit
    // matches nothing and the header is refused; a set must name the actual cipher.
    cfb.ciphers = Ryx400::PkgAcceptance::bit(CIPHER_DEFAULT);
    EXPECT_EQ(dataErrorOf([&] { Ryx400::getPackagedOptions(options, zero.data(), size32(zero), cfb); }), kUnsupported);
}

}  // namespace

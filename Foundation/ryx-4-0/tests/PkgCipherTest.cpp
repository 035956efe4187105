// PkgCipherTest.cpp — packaged encryption and decryption: round trips with keys and passwords
// in any piece sizes, footer checks, truncation, fresh IVs and salts, the decrypter's states and
// size queries, and that no secret reaches an exception text.
#include "PkgTestSupport.h"

#include <ryx/Cipher.h>
#include <ryx/OptionReader.h>
#include <ryx/PkgCipher.h>

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace ryxtest;
using namespace RyxAlg400;
using Ryx400::CipherOptions;

// These texts are compared in full against what dataErrorOf returns, so changing a message in the
// library breaks the tests that expect it.
constexpr const char* kDigestMismatch = "Invalid message digest for data.";
constexpr const char* kBadFooter = "Invalid footer in packaged data.";
constexpr const char* kBadHeader = "Invalid header in packaged data.";
constexpr const char* kCorrupt = "Could not decrypt data. Data is corrupt or key is invalid.";

// The key is 32 bytes long, enough for the longest cipher key here. AES-128 uses just the leading
// 16: a package written with kKey.data() and length 16 below is read back with the whole of kKey.
const Bytes kKey = counting(32, 0x40);
const Bytes kPassword = bytesOf("open sesame");

// One way of packaging: the options, the key (or password) and the footer it carries.
struct Setup {
    const char* name;
    CipherOptions options;
    Bytes key;
    // The round trip compares this with the first package byte; the truncation test derives the
    // footer size from it, 32 bytes for version 4 and 20 for version 2.
    unsigned int version;  // as the encrypter chooses it
};

// Between them the setups make the encrypter choose versions 2, 3 and 4, with plain keys and with
// passwords. A null IV or salt of length 0 leaves it to the encrypter to draw one, so two packages
// of the same plaintext differ.
std::vector<Setup> setups() {
    std::vector<Setup> all;
    all.push_back({"key, AES-128-CBC (v4)", CipherOptions(CIPHER_AES_128_CBC, nullptr, 0), kKey, 4});
    all.push_back({"key, AES-256-CFB (v3)", CipherOptions(CIPHER_AES_256_CFB, nullptr, 0), kKey, 3});
    all.push_back({"key, 3DES-ECB (v4)", CipherOptions(CIPHER_3DES_ECB, nullptr, 0), kKey, 4});
    all.push_back({"password, AES-192-CBC (v4)", CipherOptions(nullptr, 0, 10, PBE_SHA1, CIPHER_AES_192_CBC), kPassword, 4});
    CipherOptions extra(nullptr, 0, 10, PBE_SHA256, CIPHER_AES_128_OFB);
    // Extra data decides the version here: OFB is a stream mode and would get version 3 without
    // it, but version 3 has no room for records, so the package becomes version 2 and gains a
    // 20-byte footer.
    extra.addExtraData(bytesOf("label").data(), 5, 3, true);
    all.push_back({"password, AES-128-OFB with extra data (v2)", extra, kPassword, 2});
    return all;
}

TEST(PkgCipherTest, KeyAndPasswordPackagesRoundTripInAnyPieceSizes) {
    for (const auto& s : setups()) {
        // The lengths sit on both sides of the 16-byte block edge (15, 16, 17), where padding and
        // held-back bytes change, and include the empty message.
        for (std::size_t length : {0, 1, 15, 16, 17, 31, 100, 1000}) {
            const Bytes plain = counting(length, static_cast<unsigned char>(length));
            Bytes whole;
            Ryx400::encryptPkg(whole, plain.data(), size32(plain), s.key.data(), size32(s.key), s.options);
            ASSERT_EQ(whole[0], s.version) << s.name;
            Bytes back;
            Ryx400::decryptPkg(back, whole.data(), size32(whole), s.key.data(), size32(s.key));
            EXPECT_EQ(back, plain) << s.name << " " << length;
            // Pieces of 1, 3 and 7 bytes split the header fields and the footer across calls,
            // while 17 and 33 run just past one and two blocks.
            for (std::size_t piece : {1, 3, 7, 16, 17, 33}) {
                SCOPED_TRACE(std::string(s.name) + " length " + std::to_string(length) + " piece " +
                             std::to_string(piece));
                const Bytes streamed = packageOf(plain, s.key, s.options, 0, piece);
                // Just the sizes can be compared, because the IV or salt is drawn anew for the
                // streamed package. The two reads that follow prove that both forms decrypt,
                // whichever way they were written.
                EXPECT_EQ(streamed.size(), whole.size());
                EXPECT_EQ(plainOf(streamed, s.key, piece), plain);
                EXPECT_EQ(plainOf(whole, s.key, piece), plain);
            }
        }
    }
}

TEST(PkgCipherTest, TheOneShotsWriteExactlyTheAnnouncedSize) {
    for (const auto& s : setups()) {
        SCOPED_TRACE(s.name);
        const Bytes plain = counting(45);
        // The bound has to be exact for these setups. For the first one it is 28 header bytes, 45
        // bytes padded to 48, and a 32-byte footer: 108.
        const unsigned int most = Ryx400::getMaxEncryptedSize(45, s.options, true);
        Bytes out(most);
        EXPECT_EQ(Ryx400::encryptPkg(out.data(), most, plain.data(), 45, s.key.data(), size32(s.key), s.options), most);
        Bytes back(Ryx400::getMaxDecryptedSize(most, s.options, true));
        // The decrypted bound may include room for padding, so the buffer is cut to the length the
        // call returns before it is compared.
        back.resize(Ryx400::decryptPkg(back.data(), size32(back), out.data(), most, s.key.data(), size32(s.key)));
        EXPECT_EQ(back, plain);
        // One byte of room short is refused.
        EXPECT_THROW(Ryx400::encryptPkg(out.data(), most - 1, plain.data(), 45, s.key.data(), size32(s.key), s.options),
                     Ryx400::UsageError);
    }
}

TEST(PkgCipherTest, AnEmptyMessageIsHeaderFinalBlockAndFooter) {
    const CipherOptions cbc(CIPHER_AES_128_CBC, nullptr, 0);
    Bytes package;
    Ryx400::encryptPkg(package, nullptr, 0, kKey.data(), 16, cbc);
    // The header is 12 fixed bytes and a 16-byte IV. Padding turns the empty plaintext into one
    // full block, and the version 4 check block adds 32 bytes, 76 in total.
    EXPECT_EQ(package.size(), 28u + 16u + 32u);
    // Starting with three bytes in the vector shows that decryptPkg replaces the old content, even
    // when the result is empty.
    Bytes back = {1, 2, 3};
    Ryx400::decryptPkg(back, package.data(), size32(package), kKey.data(), 16);
    EXPECT_TRUE(back.empty());
}

TEST(PkgCipherTest, AWrongPasswordOrKeyFailsTheFooterOrTheCipherCheck) {
    const Bytes plain = bytesOf("attack at dawn, bring the secret map");
    // The wrong password contains the right one's text, so the search for "sesame" below would
    // catch either of them in the message.
    const Bytes wrong = bytesOf("open sesame!");
    struct {
        const char* name;
        CipherOptions options;
        // With padding two outcomes are possible, because the salt is fresh in every run: the
        // garbled last block usually has invalid padding, but by chance it can look valid, and
        // then the check block reports the mismatch.
        std::set<std::string> messages;
    } cases[] = {
        // An unpadded cipher has no padding to fail: the check block catches the key.
        {"v4 unpadded", CipherOptions(nullptr, 0, 5, PBE_SHA256, CIPHER_AES_256_CBC_NOPAD), {kDigestMismatch}},
        {"v4 padded", CipherOptions(nullptr, 0, 5, PBE_SHA256, CIPHER_AES_128_CBC), {kDigestMismatch, kCorrupt}},
        {"v2 stream mode", CipherOptions(nullptr, 0, 5, PBE_SHA1, CIPHER_AES_128_CFB), {kDigestMismatch}},
    };
    // Without this record the CFB case would be packaged as version 3, which has no footer, and
    // the wrong password would yield garbage instead of an error.
    cases[2].options.addExtraData(bytesOf("x").data(), 1, 1, true);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The unpadded cipher takes whole blocks, so it gets 32 bytes in place of the 36-byte
        // sentence.
        const Bytes message = c.options.getCipherAlgorithm() == CIPHER_AES_256_CBC_NOPAD ? counting(32) : plain;
        Bytes package;
        Ryx400::encryptPkg(package, message.data(), size32(message), kPassword.data(), size32(kPassword), c.options);
        const std::string error = dataErrorOf([&] {
            Bytes out;
            Ryx400::decryptPkg(out, package.data(), size32(package), wrong.data(), size32(wrong));
        });
        EXPECT_TRUE(c.messages.count(error)) << error;
        // No password, key or plaintext byte in the text.
        EXPECT_EQ(error.find("sesame"), std::string::npos);
        EXPECT_EQ(error.find("attack"), std::string::npos);
        EXPECT_EQ(error.find(toHex(kPassword)), std::string::npos);
    }
}

// The body stays intact here, so a padded cipher still finds valid padding and the sole possible
// error is the digest mismatch, unlike in the wrong-password test.
TEST(PkgCipherTest, AChangedFooterByteIsDetectedByEveryVersionThatHasAFooter) {
    // 64 bytes is a multiple of both the 16-byte and the 8-byte block, which the unpadded CBC case
    // needs.
    const Bytes plain = counting(64);
    const Bytes iv = counting(16, 9);
    struct {
        const char* name;
        CipherOptions options;
        // Versions 1, 2 and the two stream-mode version 4 cases are forced, since the encrypter
        // would choose another version for some of them; 0 leaves the choice to it.
        unsigned int version;
        std::size_t footer;
    } cases[] = {
        {"v1", CipherOptions(CIPHER_AES_128_CBC, iv.data(), 16), 1, 20},
        {"v2", CipherOptions(CIPHER_AES_128_CFB, iv.data(), 16), 2, 20},
        {"v4 CBC", CipherOptions(CIPHER_AES_128_CBC_NOPAD, iv.data(), 16), 0, 32},
        {"v4 padded CBC", CipherOptions(CIPHER_3DES_CBC, iv.data(), 8), 0, 32},
        {"v4 under CFB (still read)", CipherOptions(CIPHER_AES_128_CFB, iv.data(), 16), 4, 32},
        {"v4 under OFB (still read)", CipherOptions(CIPHER_3DES_OFB, iv.data(), 8), 4, 32},
    };
    cases[1].options.addExtraData(bytesOf("tag").data(), 3, 0, true);
    for (const auto& c : cases) {
        const Bytes package = packageOf(plain, kKey, c.options, c.version);
        // The unchanged package has to open first, so that a later failure can be put down to the
        // flipped bit.
        ASSERT_EQ(plainOf(package, kKey), plain) << c.name;
        for (std::size_t i = package.size() - c.footer; i < package.size(); ++i) {
            SCOPED_TRACE(std::string(c.name) + " byte " + std::to_string(i));
            Bytes changed = package;
            changed[i] ^= 0x20;
            EXPECT_EQ(dataErrorOf([&] { (void)plainOf(changed, kKey); }), kDigestMismatch);
        }
    }
}

TEST(PkgCipherTest, VersionThreeCarriesNoCheckOfItsCiphertext) {
    const Bytes plain = counting(40);
    const Bytes package = packageOf(plain, kKey, CipherOptions(CIPHER_AES_128_OFB, nullptr, 0));
    ASSERT_EQ(package[0], 3);
    // 28 header bytes and 40 ciphertext bytes leave nothing over for a footer.
    ASSERT_EQ(package.size(), 28u + 40u);
    Bytes changed = package;
    // Offset 30 is ciphertext byte 2, after the 28-byte header. OFB XORs the data with a
    // keystream, so the flipped bit comes out as the same bit of plaintext byte 2 and the read
    // reports no error.
    changed[30] ^= 1;
    const Bytes read = plainOf(changed, kKey);
    EXPECT_NE(read, plain);
    EXPECT_EQ(read[2], plain[2] ^ 1);
}

TEST(PkgCipherTest, TruncatedPackagesFailTheFooterOrItsCheck) {
    for (const auto& s : setups()) {
        // Version 3 has no footer whose absence or mismatch could be noticed.
        if (s.version == 3) continue;
        SCOPED_TRACE(s.name);
        const Bytes package = packageOf(counting(50), s.key, s.options);
        // The header size is what remains after footer and body; passing false asks for the body
        // size alone. For the first setup 124 - 32 - 64 gives 28.
        const std::size_t header = package.size() - (s.version == 4 ? 32 : 20) -
                                   Ryx400::getMaxEncryptedSize(50, s.options, false);
        // The steps are single bytes up to 40, which covers cuts through the whole footer, then 17
        // to stay quick. The loop stops while at least one byte follows the header; the case with
        // none is checked after it.
        for (std::size_t cut = 1; header + cut < package.size(); cut += cut < 40 ? 1 : 17) {
            SCOPED_TRACE(cut);
            const Bytes shorter(package.begin(), package.end() - static_cast<std::ptrdiff_t>(cut));
            const std::string error = dataErrorOf([&] { (void)plainOf(shorter, s.key); });
            const std::size_t after = shorter.size() - header;
            if (after < (s.version == 4 ? 32u : 20u)) {
                EXPECT_EQ(error, kBadFooter);
            } else {
                // The reader takes the last bytes it has as the footer, so a cut shifts ciphertext
                // into the footer's place. Depending on the cipher and the cut, either the broken
                // body or the failed comparison is reported.
                EXPECT_TRUE(error == kDigestMismatch || error == kCorrupt) << error;
            }
        }
        const Bytes headerOnly(package.begin(), package.begin() + static_cast<std::ptrdiff_t>(header));
        EXPECT_EQ(dataErrorOf([&] { (void)plainOf(headerOnly, s.key); }), kBadFooter);
    }
}

// A block cipher's ciphertext cut short of a whole block is bad data on every path of the module:
// the package reader, the streaming decrypter and the one-shot decrypt raise the same class and
// text, whether the cipher pads or not.
TEST(PkgCipherTest, CutBlockCiphertextIsUnexpectedDataOnEveryPath) {
    // 48 bytes are whole blocks for AES and for 3DES, so the unpadded ciphers can encrypt them.
    const Bytes plain = counting(48);
    for (const Cipher cipher : {CIPHER_AES_128_ECB_NOPAD, CIPHER_AES_256_ECB_NOPAD, CIPHER_3DES_ECB_NOPAD,
                                CIPHER_AES_128_ECB, CIPHER_3DES_ECB}) {
        SCOPED_TRACE(static_cast<int>(cipher));
        // ECB has no IV, so the same options serve to encrypt and decrypt on the plain path, where
        // no header would carry a drawn IV.
        const CipherOptions options(cipher, nullptr, 0);
        Bytes whole;
        Ryx400::encrypt(whole, plain.data(), size32(plain), kKey.data(), size32(kKey), options);
        // Neither 1 nor 5 is a multiple of 8 or 16, so both cuts leave a partial block.
        for (const std::size_t cut : {std::size_t{1}, std::size_t{5}}) {
            SCOPED_TRACE(cut);
            const Bytes shorter(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(cut));
            EXPECT_EQ(dataErrorOf([&] {
                          Bytes out;
                          Ryx400::decrypt(out, shorter.data(), size32(shorter), kKey.data(), size32(kKey), options);
                      }),
                      kCorrupt);
            EXPECT_EQ(dataErrorOf([&] {
                          Ryx400::Decrypter decrypter(kKey.data(), size32(kKey), options);
                          // The extra 16 bytes of room keep a too-small buffer from being the
                          // reason for the failure.
                          Bytes out(shorter.size() + 16);
                          const unsigned int n =
                              decrypter.update(out.data(), size32(out), shorter.data(), size32(shorter));
                          decrypter.finish(out.data() + n, size32(out) - n);
                      }),
                      kCorrupt);
            const Bytes package = packageOf(plain, kKey, options);
            // The cut takes bytes off the footer, but the reader still holds back the last 32
            // bytes, so the body comes up short: with an unpadded cipher and a cut of 1 it is 47
            // bytes instead of 48.
            const Bytes cutPackage(package.begin(), package.end() - static_cast<std::ptrdiff_t>(cut));
            EXPECT_EQ(dataErrorOf([&] { (void)plainOf(cutPackage, kKey); }), kCorrupt);
        }
        // Whole blocks still decrypt on the plain path.
        Bytes back;
        Ryx400::decrypt(back, whole.data(), size32(whole), kKey.data(), size32(kKey), options);
        EXPECT_EQ(back, plain);
    }
}

TEST(PkgCipherTest, EveryMessageGetsAFreshIVAndEveryEncrypterAFreshSalt) {
    const Bytes plain = counting(20);
    const CipherOptions noIV(CIPHER_AES_128_CBC, nullptr, 0);
    EXPECT_NE(packageOf(plain, kKey, noIV), packageOf(plain, kKey, noIV));

    // One encrypter: a new IV at every init.
    Ryx400::PkgEncrypter encrypter(kKey.data(), 16, noIV);
    std::set<Bytes> ivs;
    for (int i = 0; i < 3; ++i) {
        Bytes out(200);
        unsigned int n = encrypter.update(out.data(), 200, plain.data(), size32(plain));
        n += encrypter.finish(out.data() + n, 200 - n);
        out.resize(n);
        // The IV follows the 12 fixed header bytes and fills offsets 12 to 27. The set keeps one
        // copy of equal IVs, so a repeat would show in its size.
        ivs.insert(Bytes(out.begin() + 12, out.begin() + 28));
        EXPECT_EQ(plainOf(out, kKey), plain);
        // finish ends the message; init has to come before the next update and is what draws the
        // new IV.
        encrypter.init();
    }
    EXPECT_EQ(ivs.size(), 3u);

    // With a password: a salt per encrypter, kept when one encrypter is initialised again.
    const CipherOptions derived(nullptr, 0, 3, PBE_SHA256, CIPHER_AES_128_CBC);
    Ryx400::PkgEncrypter first(kPassword.data(), size32(kPassword), derived);
    Ryx400::PkgEncrypter second(kPassword.data(), size32(kPassword), derived);
    // An encrypter writes its header even if no plaintext was given, so finish alone is enough to
    // expose the 8 salt bytes at offset 12. The init afterwards makes the encrypter usable for the
    // next call.
    auto saltOf = [&](Ryx400::PkgEncrypter& e) {
        Bytes out(200);
        const unsigned int n = e.finish(out.data(), 200);
        out.resize(n);
        e.init();
        return Bytes(out.begin() + 12, out.begin() + 20);
    };
    const Bytes salt = saltOf(first);
    EXPECT_EQ(saltOf(first), salt);
    EXPECT_NE(saltOf(second), salt);
}

TEST(PkgCipherTest, SaltsAndIVsNeverRepeatOverAHundredThousandPackages) {
    constexpr int kPackages = 100000;
    std::set<Bytes> ivs;
    Ryx400::PkgEncrypter encrypter(kKey.data(), 16, CipherOptions(CIPHER_AES_128_CFB, nullptr, 0));
    std::array<unsigned char, 64> out{};
    for (int i = 0; i < kPackages; ++i) {
        // The stream mode without extra data gives version 3, so an empty message is nothing but
        // its 28-byte header, which keeps the loop cheap.
        encrypter.init();
        const unsigned int n = encrypter.finish(out.data(), 64);
        ASSERT_EQ(n, 28u);
        ivs.emplace(out.begin() + 12, out.begin() + 28);
    }
    EXPECT_EQ(ivs.size(), static_cast<std::size_t>(kPackages));

    // Salts are drawn once per encrypter; one iteration keeps each derivation cheap.
    std::set<Bytes> salts;
    const CipherOptions derived(nullptr, 0, 1, PBE_SHA256, CIPHER_AES_128_CFB);
    for (int i = 0; i < kPackages; ++i) {
        // Constructing the context already draws the salt, so it can be read from the options
        // without writing a package.
        Ryx400::PkgEncryptCtxImpl salted(kPassword.data(), size32(kPassword), derived);
        salts.emplace(salted.options().getPBESaltPtr(), salted.options().getPBESaltPtr() + 8);
    }
    EXPECT_EQ(salts.size(), static_cast<std::size_t>(kPackages));
}

TEST(PkgCipherTest, OneDecrypterReadsManyPackagesEachStartedWithInit) {
    Ryx400::PkgDecrypter decrypter(kKey.data(), 32);
    // The ciphers need keys of 16, 32, 16 and 24 bytes and differ in padding and footer. The
    // decrypter has to take all of that from each header and carry nothing over from the package
    // before.
    const CipherOptions ciphers[] = {CipherOptions(CIPHER_AES_128_CBC, nullptr, 0),
                                     CipherOptions(CIPHER_AES_256_ECB_NOPAD, nullptr, 0),
                                     CipherOptions(CIPHER_AES_128_CBC, nullptr, 0),
                                     CipherOptions(CIPHER_3DES_CFB, nullptr, 0)};
    for (std::size_t i = 0; i < std::size(ciphers); ++i) {
        SCOPED_TRACE(i);
        // Lengths in steps of 32 suit the unpadded cipher as well.
        const Bytes plain = counting(32 * (i + 1));
        EXPECT_EQ(plainOf(decrypter, packageOf(plain, kKey, ciphers[i]), 5), plain);
        decrypter.init();
    }
}

TEST(PkgCipherTest, TheDecrypterRefusesWorkOutsideAMessage) {
    const Bytes package = packageOf(counting(10), kKey, CipherOptions(CIPHER_AES_128_CBC, nullptr, 0));
    Bytes out(100);
    Ryx400::PkgDecrypter decrypter(kKey.data(), 16);
    // While the header is incomplete, update consumes and writes nothing; finish then fails.
    EXPECT_EQ(decrypter.update(out.data(), 100, package.data(), 20), 0u);
    EXPECT_EQ(dataErrorOf([&] { decrypter.finish(out.data(), 100); }), kBadHeader);

    // After a header error every further update fails too, until init.
    decrypter.init();
    Bytes broken = package;
    // Byte 1 is reserved and must be 0, so five bytes are enough to fail, before the length field
    // is even complete.
    broken[1] = 7;
    EXPECT_EQ(dataErrorOf([&] { decrypter.update(out.data(), 100, broken.data(), 5); }), kBadHeader);
    // These bytes come from the intact package; they are refused because the reader remembers the
    // earlier failure.
    EXPECT_EQ(dataErrorOf([&] { decrypter.update(out.data(), 100, package.data() + 5, 5); }), kBadHeader);
    decrypter.init();
    EXPECT_EQ(plainOf(decrypter, package), counting(10));

    // After finish, input belongs to no message.
    expectUsageErrors({
        {"update after finish", [&] { decrypter.update(out.data(), 100, package.data(), 1); },
         "Uninitialized cipher context being updated."},
        {"finish after finish", [&] { decrypter.finish(out.data(), 100); },
         "Cipher context being finalized without being initialized."},
        {"size query after finish", [&] { (void)decrypter.getNextUpdateOutputSize(4); },
         "Uninitialized cipher context being updated."},
    });
}

TEST(PkgCipherTest, SizeQueriesCoverWhatEachCallWrites) {
    const Bytes plain = counting(100);
    const CipherOptions unpadded(CIPHER_AES_128_CBC_NOPAD, nullptr, 0);
    Ryx400::PkgEncrypter encrypter(kKey.data(), 16, unpadded);
    // Before the header: the header's 28 bytes and the whole blocks.
    EXPECT_EQ(encrypter.getNextUpdateOutputSize(20), 28u + 16u);
    // Finishing now would write the header and the 32-byte footer, with no padding block.
    EXPECT_EQ(encrypter.getFinalOutputSize(), 28u + 32u);
    Bytes package(300);
    // The room of 44 bytes is exactly the announced size.
    unsigned int n = encrypter.update(package.data(), 44, plain.data(), 20);
    EXPECT_EQ(n, 44u);
    // The 4 bytes held back and 12 new ones complete a block.
    EXPECT_EQ(encrypter.getNextUpdateOutputSize(12), 16u);
    n += encrypter.update(package.data() + n, 16, plain.data() + 20, 12);
    EXPECT_EQ(encrypter.getFinalOutputSize(), 32u);
    n += encrypter.finish(package.data() + n, 32);
    package.resize(n);
    EXPECT_EQ(n, 28u + 32u + 32u);
    expectUsageErrors({{"update after finish", [&] { encrypter.update(package.data(), 10, plain.data(), 1); },
                        "Uninitialized cipher context being updated."},
                       {"finish after finish", [&] { encrypter.finish(package.data(), 100); },
                        "Cipher context being finalized without being initialized."}});

    // The decrypter holds the footer's 32 bytes back and answers exactly for an unpadded cipher.
    Ryx400::PkgDecrypter decrypter(kKey.data(), 16);
    Bytes out(64);
    EXPECT_EQ(decrypter.update(out.data(), 0, package.data(), 28), 0u);
    // The 32 bytes could all be the footer, so none can be released; with 48 the first 16 are
    // certain to be ciphertext.
    EXPECT_EQ(decrypter.getNextUpdateOutputSize(32), 0u);
    EXPECT_EQ(decrypter.getNextUpdateOutputSize(48), 16u);
    EXPECT_EQ(decrypter.update(out.data(), 16, package.data() + 28, 48), 16u);
    EXPECT_EQ(decrypter.getNextUpdateOutputSize(16), 16u);
    // The refused call must leave the decrypter as it was, since the next line passes the same 16
    // bytes again with enough room and expects them to decrypt.
    EXPECT_THROW(decrypter.update(out.data(), 15, package.data() + 76, 16), Ryx400::UsageError);
    EXPECT_EQ(decrypter.update(out.data() + 16, 16, package.data() + 76, 16), 16u);
    // An unpadded cipher has nothing left to write, so finish needs no room and just checks the
    // footer.
    EXPECT_EQ(decrypter.finish(out.data() + 32, 0), 0u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 32), Bytes(plain.begin(), plain.begin() + 32));
}

TEST(PkgCipherTest, TheVectorOneShotsCheckTheirInput) {
    Bytes out;
    expectUsageErrors({
        {"null input with a length",
         [&] { Ryx400::decryptPkg(out, nullptr, 5, kKey.data(), 16); },
         "Non-null input buffer required for non-zero buffer length: Packaged decryption ciphertext input"},
        {"null key with a length",
         [&] { Ryx400::PkgDecrypter(nullptr, 4); },
         "Non-null input buffer required for non-zero buffer length: Decryption key input"},
    });
}

}  // namespace

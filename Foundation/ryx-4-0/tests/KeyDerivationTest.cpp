// KeyDerivationTest.cpp — keys and IVs derived from passwords: the published PBKDF2 example,
// the openssl tool as reference for SHA-256, and ciphers driven by a password.
#include "RyxTestSupport.h"

#include <ryx/Cipher.h>
#include <ryx/Exception.h>

#include <gtest/gtest.h>

namespace {

using namespace ryxtest;
using namespace RyxAlg400;

const Bytes kSalt = bytesOf("saltSALTsaltSALTsaltSALTsaltSALTsalt");

TEST(KeyDerivationTest, PublishedPbkdf2ExampleGivesKeyThenIV) {
    // PBKDF2-HMAC-SHA1 of "passwordPASSWORDpassword" with the 36-byte salt and 4096 iterations:
    // its 25-byte example is the head of the key and IV (PBKDF2 output blocks do not depend on
    // the length asked for).
    const Bytes password = bytesOf("passwordPASSWORDpassword");
    Ryx400::CipherOptions options(kSalt.data(), static_cast<unsigned int>(kSalt.size()), 4096, PBE_SHA1,
                                  CIPHER_AES_128_CBC);
    Bytes key;
    Ryx400::generatePBEKeyAndIV(key, options, password.data(), static_cast<unsigned int>(password.size()));
    ASSERT_EQ(key.size(), 16u);
    ASSERT_EQ(options.getIVSize(), 16u);
    Bytes derived = key;
    derived.insert(derived.end(), options.getIVPtr(), options.getIVPtr() + 16);
    EXPECT_EQ(toHex(derived).substr(0, 50), "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038");
}

// The openssl tool's PBKDF2 of the password with SHA-256.
std::string opensslPbkdf2(const Bytes& password, const Bytes& salt, unsigned int iterations, unsigned int length) {
    std::string out = runCommand("openssl kdf -keylen " + std::to_string(length) + " -kdfopt digest:SHA256 -kdfopt hexpass:" +
                                 toHex(password) + " -kdfopt hexsalt:" + toHex(salt) + " -kdfopt iter:" +
                                 std::to_string(iterations) + " PBKDF2");
    std::string hex;
    for (char c : out)
        if (std::isxdigit(static_cast<unsigned char>(c))) hex += static_cast<char>(std::tolower(c));
    return hex;
}

TEST(KeyDerivationTest, Sha256DerivationAgreesWithTheOpensslToolForShortAndLongPassphrases) {
    const Bytes salt = fromHex("0102030405060708");
    // Up to the digest's block, and beyond it (the prepared password is then its digest).
    for (std::size_t length : {0u, 1u, 64u, 65u, 200u}) {
        SCOPED_TRACE(length);
        Bytes password(length);
        for (std::size_t i = 0; i < length; ++i) password[i] = static_cast<unsigned char>('a' + i % 26);
        for (PBE pbe : {PBE_DEFAULT, PBE_SHA256}) {
            Ryx400::CipherOptions options(salt.data(), 8, 1000, pbe, CIPHER_3DES_CBC);
            Bytes key;
            Ryx400::generatePBEKeyAndIV(key, options, password.empty() ? nullptr : password.data(),
                                        static_cast<unsigned int>(length));
            ASSERT_EQ(key.size(), 24u);
            Bytes derived = key;
            derived.insert(derived.end(), options.getIVPtr(), options.getIVPtr() + options.getIVSize());
            if (length == 0) continue;  // the tool cannot take an empty password
            EXPECT_EQ(toHex(derived), opensslPbkdf2(password, salt, 1000, 32));
        }
    }
}

TEST(KeyDerivationTest, APasswordEncryptsAndDecryptsWithTheDerivedKeyAndIV) {
    const Bytes password = bytesOf("correct horse");
    const Bytes salt = fromHex("a1a2a3a4a5a6a7a8a9");  // more than the required 8: all bytes count
    Ryx400::CipherOptions options(salt.data(), 9, 2000, PBE_SHA256, CIPHER_AES_256_CBC);
    const Bytes plain = bytesOf("a message of some length, more than one block");

    Bytes sealed;
    Ryx400::encrypt(sealed, plain.data(), static_cast<unsigned int>(plain.size()), password.data(),
                    static_cast<unsigned int>(password.size()), options);
    EXPECT_EQ(options.getIVSize(), 0u) << "the caller's options are not changed";

    // The same result with the key derived by hand and the cipher run without derivation.
    Ryx400::CipherOptions derivedOptions(options);
    Bytes key;
    Ryx400::generatePBEKeyAndIV(key, derivedOptions, password.data(), static_cast<unsigned int>(password.size()));
    Ryx400::CipherOptions plainOptions(CIPHER_AES_256_CBC, derivedOptions.getIVPtr(), derivedOptions.getIVSize());
    Bytes sealedByHand;
    Ryx400::encrypt(sealedByHand, plain.data(), static_cast<unsigned int>(plain.size()), key.data(), 32, plainOptions);
    EXPECT_EQ(sealed, sealedByHand);

    Bytes opened;
    Ryx400::decrypt(opened, sealed.data(), static_cast<unsigned int>(sealed.size()), password.data(),
                    static_cast<unsigned int>(password.size()), options);
    EXPECT_EQ(opened, plain);

    const Bytes wrong = bytesOf("correct horsf");
    try {
        Ryx400::decrypt(opened, sealed.data(), static_cast<unsigned int>(sealed.size()), wrong.data(),
                        static_cast<unsigned int>(wrong.size()), options);
        EXPECT_NE(opened, plain);
    } catch (const Ryx400::UnexpectedData&) {
        // the usual outcome: bad padding
    }
}

TEST(KeyDerivationTest, RefusedDerivations) {
    const Bytes salt = fromHex("0102030405060708");
    const Bytes password = bytesOf("pw");
    unsigned char key[32];
    struct {
        const char* name;
        Ryx400::CipherOptions options;
        unsigned int keyCapacity;
        const char* message;
    } cases[] = {
        {"zero iterations", Ryx400::CipherOptions(salt.data(), 8, 0, PBE_SHA256, CIPHER_AES_128_CBC), 16,
         "Invalid PBE iteration count: 0."},
        {"short salt", Ryx400::CipherOptions(salt.data(), 4, 1000, PBE_SHA1, CIPHER_AES_128_CBC), 16,
         "Buffer too small. Buffer:Key-derivation salt input Required: 8 Actual: 4"},
        {"short key output", Ryx400::CipherOptions(salt.data(), 8, 1000, PBE_SHA1, CIPHER_AES_256_CBC), 16,
         "Buffer too small. Buffer:Key-derivation key output Required: 32 Actual: 16"},
        {"invalid PBE", Ryx400::CipherOptions(salt.data(), 8, 1000, static_cast<PBE>(4), CIPHER_AES_128_CBC), 16,
         "Invalid PBE algorithm."},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Ryx400::generatePBEKeyAndIV(key, c.keyCapacity, c.options, password.data(), 2);
            ADD_FAILURE() << "no exception";
        } catch (const Ryx400::UsageError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(c.options.getIVSize(), 0u);
    }
    // Without a derivation (PBE 1) there is no PBKDF2 to run: OpenSSL is asked for none.
    Ryx400::CipherOptions none(salt.data(), 8, 1000, PBE_NONE, CIPHER_AES_128_CBC);
    try {
        Ryx400::generatePBEKeyAndIV(key, 16, none, password.data(), 2);
        FAIL() << "a derivation without PBE ran";
    } catch (const Ryx400::UnexpectedError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Unexpected RSA error: 10010", 0), 0u) << e.what();
    }
    // The ciphers refuse a zero iteration count as well, before any key exists.
    Ryx400::CipherOptions zero(salt.data(), 8, 0, PBE_SHA256, CIPHER_AES_128_CBC);
    EXPECT_THROW(Ryx400::Encrypter(password.data(), 2, zero), Ryx400::UsageError);
}

}  // namespace

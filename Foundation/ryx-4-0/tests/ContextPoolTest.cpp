// ContextPoolTest.cpp — pooled OpenSSL contexts: reuse order, separation of padded and
// unpadded contexts, refusal of unknown contexts, and many threads at once.
#include "ContextPool.h"
#include "KitAlgorithms.h"

#include <ryx/Cipher.h>
#include <ryx/Digester.h>
#include <ryx/Exception.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

using namespace RyxAlg400;

TEST(ContextPoolTest, LastReleasedIsHandedOutFirst) {
    Ryx400::ContextPool& pool = Ryx400::paddedCipherPool();
    void* a = pool.acquire(Ryx400::kKitCipher, Ryx400::kit::kAes128Cbc);
    void* b = pool.acquire(Ryx400::kKitCipher, Ryx400::kit::kAes128Cbc);
    EXPECT_NE(a, b);
    pool.release(a);
    pool.release(b);
    EXPECT_EQ(pool.acquire(Ryx400::kKitCipher, Ryx400::kit::kAes128Cbc), b);
    EXPECT_EQ(pool.acquire(Ryx400::kKitCipher, Ryx400::kit::kAes128Cbc), a);
    pool.release(a);
    pool.release(b);
}

TEST(ContextPoolTest, ReleasingTwiceOrAForeignObjectIsRefusedAndChangesNothing) {
    Ryx400::ContextPool& pool = Ryx400::digestPool();
    void* ctx = pool.acquire(Ryx400::kKitDigest, Ryx400::kit::kSha256);
    pool.release(ctx);
    const std::size_t idle = pool.idleCount();
    for (void* bad : {ctx, static_cast<void*>(&pool)}) {
        try {
            pool.release(bad);
            FAIL() << "an unmanaged context was taken back";
        } catch (const Ryx400::UnexpectedError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Attempting to free an unmanaged cryptographic context. (.\\ryx,", 0), 0u);
        }
    }
    EXPECT_EQ(pool.idleCount(), idle);
}

TEST(ContextPoolTest, CiphersBorrowAndReturnThroughTheirOwnPool) {
    const unsigned char key[16] = {}, iv[16] = {};
    Ryx400::ContextPool& padded = Ryx400::paddedCipherPool();
    Ryx400::ContextPool& unpadded = Ryx400::unpaddedCipherPool();
    const std::size_t paddedOut = padded.handedOutCount(), unpaddedOut = unpadded.handedOutCount();
    {
        Ryx400::Encrypter one(key, 16, Ryx400::CipherOptions(CIPHER_AES_128_CBC, iv, 16));
        Ryx400::Encrypter two(key, 16, Ryx400::CipherOptions(CIPHER_AES_128_CBC, iv, 16));
        Ryx400::Decrypter three(key, 16, Ryx400::CipherOptions(CIPHER_AES_128_CBC_NOPAD, iv, 16));
        EXPECT_EQ(padded.handedOutCount(), paddedOut + 2);
        EXPECT_EQ(unpadded.handedOutCount(), unpaddedOut + 1);
    }
    EXPECT_EQ(padded.handedOutCount(), paddedOut);
    EXPECT_EQ(unpadded.handedOutCount(), unpaddedOut);
    // The same kit cipher with padding on and off: an unpadded context never serves a padded
    // cipher, so a padded decryption still checks its padding.
    const unsigned char block[16] = {1};
    unsigned char out[32];
    Ryx400::decrypt(out, 32, block, 16, key, 16, Ryx400::CipherOptions(CIPHER_AES_128_CBC_NOPAD, iv, 16));
    EXPECT_THROW(Ryx400::decrypt(out, 32, block, 16, key, 16, Ryx400::CipherOptions(CIPHER_AES_128_CBC, iv, 16)),
                 Ryx400::UnexpectedData);
}

TEST(ContextPoolTest, ManyThreadsShareThePoolsSafely) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            const unsigned char key[32] = {static_cast<unsigned char>(t)};
            const unsigned char iv[16] = {};
            unsigned char data[100] = {static_cast<unsigned char>(t)}, sealed[112], opened[112], md[32];
            for (int i = 0; i < 200; ++i) {
                const Ryx400::CipherOptions options(CIPHER_AES_256_CBC, iv, 16);
                const unsigned int n = Ryx400::encrypt(sealed, sizeof sealed, data, 100, key, 32, options);
                if (Ryx400::decrypt(opened, sizeof opened, sealed, n, key, 32, options) != 100 ||
                    std::memcmp(opened, data, 100) != 0)
                    ++failures;
                Ryx400::hmac(md, 32, data, 100, key, 32);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace

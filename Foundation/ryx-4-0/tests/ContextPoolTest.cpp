// ContextPoolTest.cpp — pooled OpenSSL contexts: reuse order, separation of padded and
// unpadded contexts, refusal of unknown contexts, and many threads at once.
#include "CipherImpl.h"
#include "ContextPool.h"
#include "Kit.h"
#include "KitAlgorithms.h"

#include <ryx/Cipher.h>
#include <ryx/Digester.h>
#include <ryx/Exception.h>

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/evp.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

using namespace RyxAlg400;

TEST(ContextPoolTest, LastReleasedIsHandedOutFirst) {
    Ryx400::ContextPool& pool = Ryx400::paddedCipherPool();
    void* a = Ryx400::acquirePaddedCipher(Ryx400::kit::kAes128Cbc);
    void* b = Ryx400::acquirePaddedCipher(Ryx400::kit::kAes128Cbc);
    EXPECT_NE(a, b);
    pool.release(a);
    pool.release(b);
    EXPECT_EQ(Ryx400::acquirePaddedCipher(Ryx400::kit::kAes128Cbc), b);
    EXPECT_EQ(Ryx400::acquirePaddedCipher(Ryx400::kit::kAes128Cbc), a);
    pool.release(a);
    pool.release(b);
}

TEST(ContextPoolTest, ReleasingTwiceOrAForeignObjectIsRefusedAndChangesNothing) {
    Ryx400::ContextPool& pool = Ryx400::digestPool();
    void* ctx = Ryx400::acquireDigest(Ryx400::kKitDigest, Ryx400::kit::kSha256);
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

// Many contexts of two keys out at once, given back in a scrambled order: each goes back to
// the stack of the key it was made for, newest first, and the pool refuses it once it is back.
TEST(ContextPoolTest, ContextsOfSeveralKeysGoBackToTheirOwnStacks) {
    Ryx400::ContextPool& pool = Ryx400::digestPool();
    const std::size_t idleBefore = pool.idleCount(), outBefore = pool.handedOutCount();
    const Ryx400::ContextPool::Key keys[] = {{Ryx400::kKitDigest, Ryx400::kit::kSha1},
                                             {Ryx400::kKitDigest, Ryx400::kit::kSha384}};
    std::vector<void*> out[2];
    for (int i = 0; i < 12; ++i) out[i % 2].push_back(Ryx400::acquireDigest(keys[i % 2].first, keys[i % 2].second));
    EXPECT_EQ(pool.handedOutCount(), outBefore + 12);
    // Released in the order 5, 0, 3, 1, 4, 2 of each key, the two keys interleaved.
    const int order[] = {5, 0, 3, 1, 4, 2};
    for (int i : order)
        for (auto& objects : out) pool.release(objects[i]);
    EXPECT_EQ(pool.handedOutCount(), outBefore);
    EXPECT_EQ(pool.idleCount(), idleBefore + 12);
    EXPECT_THROW(pool.release(out[1][3]), Ryx400::UnexpectedError);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        for (auto it = std::rbegin(order); it != std::rend(order); ++it)
            EXPECT_EQ(Ryx400::acquireDigest(keys[k].first, keys[k].second), out[k][*it]);
    }
    // Still SHA-1 and SHA-384 contexts.
    EXPECT_EQ(EVP_MD_CTX_get_size(static_cast<EVP_MD_CTX*>(out[0][0])), 20);
    EXPECT_EQ(EVP_MD_CTX_get_size(static_cast<EVP_MD_CTX*>(out[1][0])), 48);
    for (auto& objects : out)
        for (void* object : objects) pool.release(object);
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

// Decrypts a whole message with an implementation object that is already set up.
std::vector<unsigned char> run(Ryx400::DecryptCtxImpl& d, const std::vector<unsigned char>& sealed) {
    d.init();
    std::vector<unsigned char> out(sealed.size() + 16);
    unsigned int n = d.update(out.data(), static_cast<unsigned int>(out.size()), sealed.data(),
                              static_cast<unsigned int>(sealed.size()));
    n += d.finish(out.data() + n, static_cast<unsigned int>(out.size() - n));
    out.resize(n);
    return out;
}

TEST(ContextPoolTest, ADecrypterSwitchedToNewOptionsKeepsItsContextOnlyForTheSameCipherAndPadding) {
    const unsigned char key1[16] = {1}, key2[16] = {2}, iv1[16] = {3}, iv2[16] = {4};
    const std::vector<unsigned char> plain(40, 0x5a);
    auto seal = [&](const unsigned char* key, const Ryx400::CipherOptions& o) {
        std::vector<unsigned char> out;
        Ryx400::encrypt(out, plain.data(), 40, key, 16, o);
        return out;
    };
    const Ryx400::CipherOptions cbc1(CIPHER_AES_128_CBC, iv1, 16), cbc2(CIPHER_AES_128_CBC, iv2, 16);
    const Ryx400::CipherOptions ofb(CIPHER_AES_128_OFB, iv2, 16);
    Ryx400::ContextPool& padded = Ryx400::paddedCipherPool();
    Ryx400::ContextPool& unpadded = Ryx400::unpaddedCipherPool();

    Ryx400::DecryptCtxImpl d(key1, 16, cbc1);
    EXPECT_EQ(run(d, seal(key1, cbc1)), plain);
    const std::size_t paddedOut = padded.handedOutCount(), unpaddedOut = unpadded.handedOutCount();
    d.setup(cbc2, key2, 16);  // same cipher: the context stays, key and IV change
    EXPECT_EQ(padded.handedOutCount(), paddedOut);
    EXPECT_EQ(run(d, seal(key2, cbc2)), plain);
    d.setup(ofb, key2, 16);  // another cipher without padding: the context changes pools
    EXPECT_EQ(padded.handedOutCount(), paddedOut - 1);
    EXPECT_EQ(unpadded.handedOutCount(), unpaddedOut + 1);
    EXPECT_EQ(run(d, seal(key2, ofb)), plain);
}

// A cipher context goes back to its pool as it was left, even in the middle of a message and
// keyed; whoever takes it next restarts it with a key and IV of its own, and only those count.
// The cipher and padding setting stay bound to it.
TEST(ContextPoolTest, AGivenBackCipherContextServesItsNextUserWithThatUsersKey) {
    struct Case {
        Ryx400::ContextPool& pool;
        void* (*acquire)(int);
        int kitCipher;
        Cipher id;
        const char* name;
        unsigned int keySize;
        int padding;
    };
    const Case cases[] = {
        {Ryx400::paddedCipherPool(), Ryx400::acquirePaddedCipher, Ryx400::kit::kAes256Cbc, CIPHER_AES_256_CBC,
         "AES-256-CBC", 32, 1},
        {Ryx400::unpaddedCipherPool(), Ryx400::acquireUnpaddedCipher, Ryx400::kit::kAes128Cbc,
         CIPHER_AES_128_CBC_NOPAD, "AES-128-CBC", 16, 0}};
    const unsigned char keyA[32] = {9, 8, 7, 6, 5}, keyB[32] = {1, 2, 3}, iv[16] = {1};
    unsigned char plain[48];
    for (unsigned int i = 0; i < sizeof plain; ++i) plain[i] = static_cast<unsigned char>(i * 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reference: a context of OpenSSL's own, made for this message alone.
        std::vector<unsigned char> expected(64);
        {
            EVP_CIPHER* cipher = EVP_CIPHER_fetch(Ryx400::kit::libraryContext(), c.name, nullptr);
            EVP_CIPHER_CTX* fresh = EVP_CIPHER_CTX_new();
            int n = 0, last = 0;
            ASSERT_EQ(EVP_CipherInit_ex2(fresh, cipher, keyB, iv, 1, nullptr), 1);
            EVP_CIPHER_CTX_set_padding(fresh, c.padding);
            ASSERT_EQ(EVP_CipherUpdate(fresh, expected.data(), &n, plain, 48), 1);
            ASSERT_EQ(EVP_CipherFinal_ex(fresh, expected.data() + n, &last), 1);
            expected.resize(static_cast<std::size_t>(n + last));
            EVP_CIPHER_CTX_free(fresh);
            EVP_CIPHER_free(cipher);
        }
        // The pool's newest idle context of this cipher, left keyed with key A in the middle of
        // a message (a block run, then the encrypter goes without finish).
        auto* ctx = static_cast<EVP_CIPHER_CTX*>(c.acquire(c.kitCipher));
        c.pool.release(ctx);
        const Ryx400::CipherOptions options(c.id, iv, 16);
        {
            Ryx400::Encrypter left(keyA, c.keySize, options);
            unsigned char out[64];
            ASSERT_EQ(left.update(out, sizeof out, plain, 20), 16u);
        }
        ASSERT_EQ(c.acquire(c.kitCipher), ctx) << "the context given back last is handed out first";
        c.pool.release(ctx);

        std::vector<unsigned char> sealed;
        Ryx400::encrypt(sealed, plain, 48, keyB, c.keySize, options);
        EXPECT_EQ(sealed, expected);
        // The same context turned to decryption by its next user.
        std::vector<unsigned char> opened;
        Ryx400::decrypt(opened, sealed.data(), static_cast<unsigned int>(sealed.size()), keyB, c.keySize, options);
        EXPECT_EQ(opened, std::vector<unsigned char>(plain, plain + 48));
        ASSERT_EQ(c.acquire(c.kitCipher), ctx);
        c.pool.release(ctx);
    }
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

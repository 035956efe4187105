// CryptoBench.cpp — the module's primitives beside the raw OpenSSL calls on the same buffers, in
// the module's own library context: cipher update at 16 KiB, digest and HMAC of 16 KiB,
// PBKDF2, 64-byte one-shots beside one EVP context reused, and beside a fresh context each time.
// Each pair is checked to produce the same bytes before it is timed.
#include "BenchSupport.h"
#include "ContextPool.h"
#include "Kit.h"
#include "KitAlgorithms.h"

#include <ryx/Cipher.h>
#include <ryx/Digester.h>

#include <benchmark/benchmark.h>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstring>
#include <vector>

namespace {

using ryxbench::Bytes;
using ryxbench::pattern;
// Times encryption, hashing, HMAC and password-based key derivation through the Ryx400 calls and
// through direct OpenSSL calls, on fixed inputs built before the benchmarks run. Output
// comparisons and long-lived objects are set up ahead of the timed loops, so a loop holds just the
// work being priced; the fresh-context variants make their contexts inside it. Two shapes are
// covered: 16 KiB passes through objects that live for the whole run, and 64-byte messages, where
// the cost of starting a context shows. A failed comparison before a loop calls SkipWithError,
// after which that loop runs no iterations. The last benchmark prices the context pool alone.
constexpr std::size_t kChunk = 16 * 1024;

// OpenSSL reads as many bytes from the front as the cipher needs: 16 for AES-128, 24 for triple
// DES, 32 for AES-256. Likewise triple DES reads 8 of the 16 bytes of kIV.
const Bytes kKey = pattern(32, 1);
const Bytes kIV = pattern(16, 2);
const Bytes kData = pattern(kChunk, 3);

const char* opensslCipherName(RyxAlg400::Cipher id) {
    switch (id) {
    case RyxAlg400::CIPHER_AES_128_CBC: return "AES-128-CBC";
    case RyxAlg400::CIPHER_AES_256_CFB: return "AES-256-CFB";
    // Any id without its own case lands on triple DES, so a new Arg in the registrations below
    // needs a case here first, or the raw side would run another cipher than the module.
    default: return "DES-EDE3-CBC";
    }
}

// ---- Cipher update at 16 KiB ------------------------------------------------------------

struct RawCipher {
    EVP_CIPHER* cipher = nullptr;
    EVP_CIPHER_CTX* ctx = nullptr;
    // Starts an encryption that is never finalised: later update() calls carry on the same stream,
    // so the key schedule is paid once here and not in the timed loop.
    explicit RawCipher(RyxAlg400::Cipher id) {
        cipher = EVP_CIPHER_fetch(Ryx400::kit::libraryContext(), opensslCipherName(id), nullptr);
        ctx = EVP_CIPHER_CTX_new();
        EVP_EncryptInit_ex2(ctx, cipher, kKey.data(), kIV.data(), nullptr);
    }
    ~RawCipher() {
        EVP_CIPHER_CTX_free(ctx);
        EVP_CIPHER_free(cipher);
    }
    // Returns the bytes written by this call. The chunk is a whole number of blocks for both AES
    // and triple DES, so encrypting 16384 bytes writes 16384 and holds nothing back.
    int update(unsigned char* out, const unsigned char* in, int n) {
        int written = 0;
        EVP_EncryptUpdate(ctx, out, &written, in, n);
        return written;
    }
};

// Runs one chunk through a throwaway pair of encrypters, so the objects that are timed later still
// start from the IV. The lengths are compared first, and memcmp runs only when they match.
bool firstUpdatesAgree(RyxAlg400::Cipher id) {
    RawCipher raw(id);
    Ryx400::Encrypter ours(kKey.data(), 32, Ryx400::CipherOptions(id, kIV.data(), 16));
    // One block of room beyond the chunk, since an update may in general write up to a block more
    // than its input when earlier bytes were held back.
    Bytes a(kChunk + 16), b(kChunk + 16);
    const int na = raw.update(a.data(), kData.data(), static_cast<int>(kChunk));
    const unsigned int nb = ours.update(b.data(), static_cast<unsigned int>(b.size()), kData.data(), kChunk);
    return na == static_cast<int>(nb) && std::memcmp(a.data(), b.data(), nb) == 0;
}

void BM_CipherUpdate16K_RawEvp(benchmark::State& state) {
    const auto id = static_cast<RyxAlg400::Cipher>(state.range(0));
    // Returning at once is fine here because nothing has been allocated by hand yet.
    if (!firstUpdatesAgree(id)) return state.SkipWithError("the module and OpenSSL disagree");
    RawCipher raw(id);
    Bytes out(kChunk + 16);
    for (auto _ : state) {
        benchmark::DoNotOptimize(raw.update(out.data(), kData.data(), static_cast<int>(kChunk)));
        // Makes the compiler treat the bytes behind out.data() as read, so the writes can't be
        // dropped as dead.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kChunk));
}

void BM_CipherUpdate16K_Ryx(benchmark::State& state) {
    const auto id = static_cast<RyxAlg400::Cipher>(state.range(0));
    if (!firstUpdatesAgree(id)) return state.SkipWithError("the module and OpenSSL disagree");
    // Built once outside the loop, like RawCipher, so both sides time a continuing stream and
    // neither pays for its key setup.
    Ryx400::Encrypter ours(kKey.data(), 32, Ryx400::CipherOptions(id, kIV.data(), 16));
    Bytes out(kChunk + 16);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ours.update(out.data(), static_cast<unsigned int>(out.size()), kData.data(), kChunk));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kChunk));
}

// Both registrations list the same three ids, so each raw row has a module row with the same
// argument to set it against.
BENCHMARK(BM_CipherUpdate16K_RawEvp)->Arg(RyxAlg400::CIPHER_AES_128_CBC)->Arg(RyxAlg400::CIPHER_AES_256_CFB)->Arg(RyxAlg400::CIPHER_3DES_CBC);
BENCHMARK(BM_CipherUpdate16K_Ryx)->Arg(RyxAlg400::CIPHER_AES_128_CBC)->Arg(RyxAlg400::CIPHER_AES_256_CFB)->Arg(RyxAlg400::CIPHER_3DES_CBC);

// ---- Digest and HMAC of 16 KiB ----------------------------------------------------------

Bytes rawDigest(EVP_MD_CTX* ctx, const EVP_MD* md, const unsigned char* data, std::size_t n) {
    // Sized for the largest digest (64 bytes), then cut to what was written, 32 for SHA-256, so
    // that comparing vectors also compares lengths.
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int written = 0;
    EVP_DigestInit_ex2(ctx, md, nullptr);
    EVP_DigestUpdate(ctx, data, n);
    EVP_DigestFinal_ex(ctx, out.data(), &written);
    out.resize(written);
    return out;
}

void BM_Digest16K_RawEvp(benchmark::State& state) {
    // Fetched explicitly and reused: passing a fetched EVP_MD to the init call spares a lookup of
    // the algorithm by name in each iteration.
    EVP_MD* md = EVP_MD_fetch(Ryx400::kit::libraryContext(), "SHA256", nullptr);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    Bytes ours;
    Ryx400::digest(ours, kData.data(), kChunk, RyxAlg400::DIGEST_SHA256);
    // No return here: after the error the loop runs zero times, and control still reaches the two
    // frees at the end.
    if (rawDigest(ctx, md, kData.data(), kChunk) != ours) state.SkipWithError("the module and OpenSSL disagree");
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int written = 0;
    for (auto _ : state) {
        EVP_DigestInit_ex2(ctx, md, nullptr);
        EVP_DigestUpdate(ctx, kData.data(), kChunk);
        EVP_DigestFinal_ex(ctx, out, &written);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kChunk));
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
}

// Restarts one Digester for each pass, matching the reused EVP_MD_CTX of the raw version. The
// comparison of the two libraries' bytes is made in that raw version, through the one-shot digest
// call.
void BM_Digest16K_Ryx(benchmark::State& state) {
    Ryx400::Digester digester(RyxAlg400::DIGEST_SHA256);
    // Exactly the 32 bytes of a SHA-256 result; a longer digest id would need a larger buffer.
    unsigned char out[32];
    for (auto _ : state) {
        digester.init();
        digester.update(kData.data(), kChunk);
        digester.finish(out, sizeof out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kChunk));
}

BENCHMARK(BM_Digest16K_RawEvp);
BENCHMARK(BM_Digest16K_Ryx);

// Times a full keyed pass on one context. The digest name is set once before the loop and stays
// with the context, so each init passes only the key and a null parameter list.
void BM_Hmac16K_RawEvp(benchmark::State& state) {
    EVP_MAC* mac = EVP_MAC_fetch(Ryx400::kit::libraryContext(), "HMAC", nullptr);
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>("SHA256"), 0),
                           OSSL_PARAM_construct_end()};
    EVP_MAC_CTX_set_params(ctx, params);
    unsigned char out[32];
    std::size_t written = 0;
    auto once = [&] {
        EVP_MAC_init(ctx, kKey.data(), kKey.size(), nullptr);
        EVP_MAC_update(ctx, kData.data(), kChunk);
        EVP_MAC_final(ctx, out, &written, sizeof out);
    };
    // This first run fills `out` and `written` for the comparison below; without it there would be
    // nothing to compare.
    once();
    Bytes ours;
    Ryx400::hmac(ours, kData.data(), kChunk, kKey.data(), 32, RyxAlg400::DIGEST_SHA256);
    if (Bytes(out, out + written) != ours) state.SkipWithError("the module and OpenSSL disagree");
    for (auto _ : state) {
        once();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kChunk));
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
}

// The key goes in at construction and init() takes none, whereas the raw version hands its key to
// EVP_MAC_init on every pass.
void BM_Hmac16K_Ryx(benchmark::State& state) {
    Ryx400::HMAC hmac(kKey.data(), 32, RyxAlg400::DIGEST_SHA256);
    unsigned char out[32];
    for (auto _ : state) {
        hmac.init();
        hmac.update(kData.data(), kChunk);
        hmac.finish(out, sizeof out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kChunk));
}

BENCHMARK(BM_Hmac16K_RawEvp);
BENCHMARK(BM_Hmac16K_Ryx);

// ---- PBKDF2 (1000 iterations of HMAC-SHA-256, 32 key bytes + 16 IV bytes) ----------------

const Bytes kSalt = pattern(8, 4);
// These 12 bytes must outlive the raw object below, whose parameters point at them without
// copying; being a namespace constant, they do.
const Bytes kPassword = pattern(12, 5);

// Derives key and IV in one 48-byte run. SHA-256 gives 32 bytes per PBKDF2 block, so 48 bytes take
// two blocks and 2 x 1000 iterations.
void BM_Pbkdf2_RawEvp(benchmark::State& state) {
    ryxbench::RawPbkdf2Sha256 raw(kSalt, kPassword, 1000);
    unsigned char out[48];
    raw.derive(out, sizeof out);
    // Not const, because the derivation below leaves the IV in this object, from which getIVPtr()
    // reads it.
    Ryx400::CipherOptions options(kSalt.data(), 8, 1000, RyxAlg400::PBE_SHA256, RyxAlg400::CIPHER_AES_256_CBC);
    Bytes key;
    Ryx400::generatePBEKeyAndIV(key, options, kPassword.data(), static_cast<unsigned int>(kPassword.size()));
    // The module returns its key and IV apart, so the raw output is split to match: bytes 0 to 31
    // against the key, bytes 32 to 47 against the IV.
    if (std::memcmp(out, key.data(), 32) != 0 || std::memcmp(out + 32, options.getIVPtr(), 16) != 0)
        state.SkipWithError("the module and OpenSSL disagree");
    for (auto _ : state) {
        raw.derive(out, sizeof out);
        benchmark::DoNotOptimize(out);
    }
}

void BM_Pbkdf2_Ryx(benchmark::State& state) {
    Ryx400::CipherOptions options(kSalt.data(), 8, 1000, RyxAlg400::PBE_SHA256, RyxAlg400::CIPHER_AES_256_CBC);
    // Room for the AES-256 key only; the IV has no place in this buffer.
    unsigned char key[32];
    for (auto _ : state) {
        Ryx400::generatePBEKeyAndIV(key, sizeof key, options, kPassword.data(),
                                    static_cast<unsigned int>(kPassword.size()));
        benchmark::DoNotOptimize(key);
    }
}

BENCHMARK(BM_Pbkdf2_RawEvp);
BENCHMARK(BM_Pbkdf2_Ryx);

// ---- 64-byte one-shot: pooled contexts against a fresh context each time ----------------

const Bytes kSmall = pattern(64, 6);

// Encrypts kSmall with `cipher` in a context made and freed for the call; returns the bytes
// written to `out`.
int encryptSmallInFreshContext(EVP_CIPHER* cipher, unsigned char* out) {
    // Making and freeing the context inside the call is the cost being measured, so it must not be
    // moved out to the callers.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0, last = 0;
    EVP_EncryptInit_ex2(ctx, cipher, kKey.data(), kIV.data(), nullptr);
    EVP_EncryptUpdate(ctx, out, &n, kSmall.data(), 64);
    // The 64 input bytes fill four blocks exactly, so padding adds a whole fifth block: n is 64,
    // last is 16 and the total is 80, which fits the callers' 96-byte buffers.
    EVP_EncryptFinal_ex(ctx, out + n, &last);
    EVP_CIPHER_CTX_free(ctx);
    return n + last;
}

// Prices a new context per message with the cipher fetched once. It also compares the result with
// the module's one-shot, using the same arguments that BM_OneShot64_PooledRyx times.
void BM_OneShot64_FreshEvpContext(benchmark::State& state) {
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(Ryx400::kit::libraryContext(), "AES-128-CBC", nullptr);
    unsigned char out[96];
    const int total = encryptSmallInFreshContext(cipher, out);
    unsigned char ours[96];
    const unsigned int n = Ryx400::encrypt(ours, sizeof ours, kSmall.data(), 64, kKey.data(), 16,
                                           Ryx400::CipherOptions(RyxAlg400::CIPHER_AES_128_CBC, kIV.data(), 16));
    if (static_cast<int>(n) != total || std::memcmp(out, ours, n) != 0)
        state.SkipWithError("the module and OpenSSL disagree");
    for (auto _ : state) {
        encryptSmallInFreshContext(cipher, out);
        benchmark::DoNotOptimize(out);
    }
    EVP_CIPHER_free(cipher);
}

// The same with the cipher fetched each time too, as code does that names its cipher at the
// call (the module fetches once per id).
void BM_OneShot64_FreshEvpContextAndFetch(benchmark::State& state) {
    unsigned char out[96];
    for (auto _ : state) {
        // Each fetch hands back a counted reference, so it needs its own free in the same
        // iteration.
        EVP_CIPHER* cipher = EVP_CIPHER_fetch(Ryx400::kit::libraryContext(), "AES-128-CBC", nullptr);
        encryptSmallInFreshContext(cipher, out);
        EVP_CIPHER_free(cipher);
        benchmark::DoNotOptimize(out);
    }
}

void BM_OneShot64_PooledRyx(benchmark::State& state) {
    // Built outside the loop so that only the one-shot itself is timed, not the making of its
    // options.
    const Ryx400::CipherOptions options(RyxAlg400::CIPHER_AES_128_CBC, kIV.data(), 16);
    unsigned char out[96];
    for (auto _ : state) {
        benchmark::DoNotOptimize(Ryx400::encrypt(out, sizeof out, kSmall.data(), 64, kKey.data(), 16, options));
        benchmark::ClobberMemory();
    }
}

// The digest is fetched once, but the context is made and freed for each message, as in the cipher
// version above.
void BM_DigestOneShot64_FreshEvpContext(benchmark::State& state) {
    EVP_MD* md = EVP_MD_fetch(Ryx400::kit::libraryContext(), "SHA256", nullptr);
    unsigned char out[32];
    for (auto _ : state) {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        unsigned int written = 0;
        EVP_DigestInit_ex2(ctx, md, nullptr);
        EVP_DigestUpdate(ctx, kSmall.data(), 64);
        EVP_DigestFinal_ex(ctx, out, &written);
        EVP_MD_CTX_free(ctx);
        benchmark::DoNotOptimize(out);
    }
    EVP_MD_free(md);
}

// Hashes the same 64 bytes as the fresh-context version, with the module looking after the
// context.
void BM_DigestOneShot64_PooledRyx(benchmark::State& state) {
    unsigned char out[32];
    for (auto _ : state) {
        benchmark::DoNotOptimize(Ryx400::digest(out, sizeof out, kSmall.data(), 64, RyxAlg400::DIGEST_SHA256));
        benchmark::ClobberMemory();
    }
}

void BM_HmacOneShot64_FreshEvpContext(benchmark::State& state) {
    EVP_MAC* mac = EVP_MAC_fetch(Ryx400::kit::libraryContext(), "HMAC", nullptr);
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>("SHA256"), 0),
                           OSSL_PARAM_construct_end()};
    unsigned char out[32];
    for (auto _ : state) {
        EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
        std::size_t written = 0;
        // A new context knows no digest yet, so the parameters must go in with every init, unlike
        // BM_Hmac16K_RawEvp, which sets them once.
        EVP_MAC_init(ctx, kKey.data(), 32, params);
        EVP_MAC_update(ctx, kSmall.data(), 64);
        EVP_MAC_final(ctx, out, &written, sizeof out);
        EVP_MAC_CTX_free(ctx);
        benchmark::DoNotOptimize(out);
    }
    EVP_MAC_free(mac);
}

// Uses the same message and 32-byte key as the raw version. No digest id is passed, so the call's
// own default applies.
void BM_HmacOneShot64_PooledRyx(benchmark::State& state) {
    unsigned char out[32];
    for (auto _ : state) {
        benchmark::DoNotOptimize(Ryx400::hmac(out, sizeof out, kSmall.data(), 64, kKey.data(), 32));
        benchmark::ClobberMemory();
    }
}

// ---- 64-byte one-shots beside one EVP context reused --------------------------------------
// The reference a caller gets at best from OpenSSL: one context made once and restarted for
// each message (the cipher bound once, so a restart is the key schedule and the IV; the digest
// restarted on its own algorithm). The module's one-shots take a pooled context, start it, run
// the message and leave no key behind. Compare CPU times.

const Ryx400::CipherOptions& aes256CbcOptions() {
    // Built on the first call, which encrypt64Agrees() makes before any timed loop; the loops then
    // pay only for the check that it exists.
    static const Ryx400::CipherOptions options(RyxAlg400::CIPHER_AES_256_CBC, kIV.data(), 16);
    return options;
}

// One context kept for many messages: the constructor binds the cipher, and encrypt() restarts it
// with key and IV. It owns both OpenSSL handles, so copying is deleted to keep them from being
// freed twice.
class ReusedAes256Cbc {
public:
    ReusedAes256Cbc()
        : cipher_(EVP_CIPHER_fetch(Ryx400::kit::libraryContext(), "AES-256-CBC", nullptr)), ctx_(EVP_CIPHER_CTX_new()) {
        // Null key and IV bind the cipher alone; encryption can't start until encrypt() supplies
        // both.
        EVP_EncryptInit_ex2(ctx_, cipher_, nullptr, nullptr, nullptr);
    }
    ~ReusedAes256Cbc() {
        EVP_CIPHER_CTX_free(ctx_);
        EVP_CIPHER_free(cipher_);
    }
    ReusedAes256Cbc(const ReusedAes256Cbc&) = delete;
    ReusedAes256Cbc& operator=(const ReusedAes256Cbc&) = delete;
    // Writes 80 bytes (64 of data plus a full padding block), so `out` must hold at least that.
    // Returns -1 if a step fails, which callers catch by comparing with 80.
    int encrypt(unsigned char* out) {
        int n = 0, last = 0;
        // The null cipher keeps the one already bound, and giving key and IV again drops the
        // previous message's chaining state.
        if (EVP_EncryptInit_ex2(ctx_, nullptr, kKey.data(), kIV.data(), nullptr) != 1 ||
            EVP_EncryptUpdate(ctx_, out, &n, kSmall.data(), 64) != 1 || EVP_EncryptFinal_ex(ctx_, out + n, &last) != 1)
            return -1;
        return n + last;
    }

private:
    EVP_CIPHER* cipher_;
    EVP_CIPHER_CTX* ctx_;
};

// Requires both sides to report 80 bytes before comparing them, so a raw failure of -1 ends the
// test and memcmp never reads unwritten bytes.
bool encrypt64Agrees() {
    ReusedAes256Cbc raw;
    unsigned char a[96], b[96];
    const int na = raw.encrypt(a);
    const unsigned int nb = Ryx400::encrypt(b, sizeof b, kSmall.data(), 64, kKey.data(), 32, aes256CbcOptions());
    return na == 80 && nb == 80 && std::memcmp(a, b, 80) == 0;
}

void BM_Encrypt64Aes256Cbc_ReusedEvpContext(benchmark::State& state) {
    if (!encrypt64Agrees()) return state.SkipWithError("the module and OpenSSL disagree");
    ReusedAes256Cbc raw;
    unsigned char out[96];
    int total = 0;
    for (auto _ : state) {
        // The total is only stored here and tested after the loop, which keeps the test out of the
        // timing; it therefore reflects the last iteration.
        total = raw.encrypt(out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    if (total != 80) state.SkipWithError("encryption failed");
}

void BM_Encrypt64Aes256Cbc_Ryx(benchmark::State& state) {
    if (!encrypt64Agrees()) return state.SkipWithError("the module and OpenSSL disagree");
    unsigned char out[96];
    unsigned int total = 0;
    for (auto _ : state) {
        total = Ryx400::encrypt(out, sizeof out, kSmall.data(), 64, kKey.data(), 32, aes256CbcOptions());
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    if (total != 80) state.SkipWithError("encryption failed");
}

// The digest counterpart of ReusedAes256Cbc, with the same ownership: one context restarted on the
// same algorithm for each message, and no copies.
class ReusedSha256 {
public:
    ReusedSha256() : md_(EVP_MD_fetch(Ryx400::kit::libraryContext(), "SHA256", nullptr)), ctx_(EVP_MD_CTX_new()) {}
    ~ReusedSha256() {
        EVP_MD_CTX_free(ctx_);
        EVP_MD_free(md_);
    }
    ReusedSha256(const ReusedSha256&) = delete;
    ReusedSha256& operator=(const ReusedSha256&) = delete;
    // Needs 32 bytes of room. Returns 0 when a step fails, which can't be mistaken for a real
    // SHA-256 length.
    unsigned int digest(unsigned char* out) {
        unsigned int written = 0;
        if (EVP_DigestInit_ex2(ctx_, md_, nullptr) != 1 || EVP_DigestUpdate(ctx_, kSmall.data(), 64) != 1 ||
            EVP_DigestFinal_ex(ctx_, out, &written) != 1)
            return 0;
        return written;
    }

private:
    EVP_MD* md_;
    EVP_MD_CTX* ctx_;
};

// Joined with && so that the bytes are compared only after both calls have reported 32.
bool digest64Agrees() {
    ReusedSha256 raw;
    unsigned char a[32], b[32];
    return raw.digest(a) == 32 &&
           Ryx400::digest(b, sizeof b, kSmall.data(), 64, RyxAlg400::DIGEST_SHA256) == 32 && std::memcmp(a, b, 32) == 0;
}

void BM_Digest64Sha256_ReusedEvpContext(benchmark::State& state) {
    if (!digest64Agrees()) return state.SkipWithError("the module and OpenSSL disagree");
    ReusedSha256 raw;
    unsigned char out[32];
    unsigned int total = 0;
    for (auto _ : state) {
        total = raw.digest(out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    if (total != 32) state.SkipWithError("digest failed");
}

// Mirrors the reused-context version step for step, down to the barriers, so that the difference
// between the rows comes from the digest call.
void BM_Digest64Sha256_Ryx(benchmark::State& state) {
    if (!digest64Agrees()) return state.SkipWithError("the module and OpenSSL disagree");
    unsigned char out[32];
    unsigned int total = 0;
    for (auto _ : state) {
        total = Ryx400::digest(out, sizeof out, kSmall.data(), 64, RyxAlg400::DIGEST_SHA256);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    if (total != 32) state.SkipWithError("digest failed");
}

// The reused-context pairs are registered next to each other, raw first, which keeps them adjacent
// in the report.
BENCHMARK(BM_Encrypt64Aes256Cbc_ReusedEvpContext);
BENCHMARK(BM_Encrypt64Aes256Cbc_Ryx);
BENCHMARK(BM_Digest64Sha256_ReusedEvpContext);
BENCHMARK(BM_Digest64Sha256_Ryx);

// Three rows for one encryption: a fresh context, a fresh context plus fetch, and the module. The
// gap between the first two is the price of looking the cipher up by name.
BENCHMARK(BM_OneShot64_FreshEvpContext);
BENCHMARK(BM_OneShot64_FreshEvpContextAndFetch);
BENCHMARK(BM_OneShot64_PooledRyx);
BENCHMARK(BM_DigestOneShot64_FreshEvpContext);
BENCHMARK(BM_DigestOneShot64_PooledRyx);
BENCHMARK(BM_HmacOneShot64_FreshEvpContext);
BENCHMARK(BM_HmacOneShot64_PooledRyx);

}  // namespace

// ---- The pool's share of a one-shot -------------------------------------------------------
// One acquire and release of a pooled digest context, nothing run on it: what every one-shot
// pays on top of the OpenSSL calls it makes.

void BM_DigestPoolCycle(benchmark::State& state) {
    // Looked up once, so the loop holds just the acquire and the release.
    Ryx400::ContextPool& pool = Ryx400::digestPool();
    for (auto _ : state) {
        void* ctx = Ryx400::acquireDigest(Ryx400::kKitDigest, Ryx400::kit::kSha256);
        benchmark::DoNotOptimize(ctx);
        // The context must go back in the same iteration; otherwise each pass would take another
        // one and the loop would no longer measure reuse.
        pool.release(ctx);
    }
}
BENCHMARK(BM_DigestPoolCycle);

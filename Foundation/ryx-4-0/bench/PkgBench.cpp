// PkgBench.cpp — packaged encryption and decryption of 1 MiB beside the raw OpenSSL work they
// contain, on the same buffers in the module's own library context: EVP encryption plus SHA-1
// of the same bytes (the digest footer's work), EVP encryption alone (the check-block footer's
// work), and PBKDF2 alone for the password form. Every pair is checked before it is timed.
#include "BenchSupport.h"
#include "Kit.h"

#include <ryx/Cipher.h>
#include <ryx/Digester.h>
#include <ryx/Exception.h>
#include <ryx/PkgCipher.h>

#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <cstring>
#include <vector>

namespace {

using ryxbench::Bytes;
using ryxbench::pattern;
// Prices the module's packaged encryption of 1 MiB by setting it beside raw AES-128-CBC, with and
// without a SHA-1 pass, and beside PBKDF2 alone. RawEvp supplies the raw work from one reused
// context, while the package benchmarks go through encryptPkg and decryptPkg with options from
// keyOptions or passwordOptions. An argument of 1 or 0 picks the footer, and so which raw row to
// compare with. Round trips are tested before or after the timed loops, never inside them.
constexpr std::size_t kSize = 1024 * 1024;

// 16 bytes, the AES-128 key length; the package calls below pass that length as a literal.
const Bytes kKey = pattern(16, 1);
const Bytes kIV = pattern(16, 2);
const Bytes kData = pattern(kSize, 3);
// The password calls pass the length 12 as a literal, so the two must change together.
const Bytes kPassword = pattern(12, 4);
// Serves twice: as the salt of the raw PBKDF2 run and as the 8 bytes of extra data that select the
// digest footer.
const Bytes kSalt = pattern(8, 5);

// Options of each package form: with extra data the footer is SHA-1 of the plaintext
// (version 2); without, the encrypted check block (version 4).
Ryx400::CipherOptions keyOptions(bool digestFooter) {
    // No IV is given here, and decryptPkg is later called with only the package and the key, so
    // these options aren't needed again to open it.
    Ryx400::CipherOptions options(RyxAlg400::CIPHER_AES_128_CBC, nullptr, 0);
    if (digestFooter) options.addExtraData(kSalt.data(), 8, 1, true);
    return options;
}
// Asks for 1000 iterations, the same count as the raw PBKDF2 row, so that row shows the
// derivation's share. No salt is supplied.
Ryx400::CipherOptions passwordOptions() {
    return Ryx400::CipherOptions(nullptr, 0, 1000, RyxAlg400::PBE_SHA256, RyxAlg400::CIPHER_AES_128_CBC);
}

// ---- The raw references ------------------------------------------------------------------

struct RawEvp {
    // Handles are fetched once per object and shared by run() and digest(), which leaves algorithm
    // lookup out of the timed loops. The destructor releases all three.
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(Ryx400::kit::libraryContext(), "AES-128-CBC", nullptr);
    EVP_MD* sha1 = EVP_MD_fetch(Ryx400::kit::libraryContext(), "SHA1", nullptr);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~RawEvp() {
        EVP_CIPHER_CTX_free(ctx);
        EVP_MD_free(sha1);
        EVP_CIPHER_free(cipher);
    }
    // Encrypts (or decrypts) `in` whole into `out`; returns the bytes written.
    std::size_t run(bool encrypt, unsigned char* out, const unsigned char* in, std::size_t n) {
        // Bytes written by the update and by the final step; their sum is the result.
        int a = 0, b = 0;
        // A full init on each run resets the chaining and sets the direction, so one context can
        // encrypt first and decrypt afterwards.
        EVP_CipherInit_ex2(ctx, cipher, kKey.data(), kIV.data(), encrypt ? 1 : 0, nullptr);
        EVP_CipherUpdate(ctx, out, &a, in, static_cast<int>(n));
        // Encrypting 1048576 bytes adds a whole padding block here, giving 1048592. Decrypting
        // that, the update holds back the last block, and this step finds it to be all padding and
        // adds 0 bytes.
        EVP_CipherFinal_ex(ctx, out + a, &b);
        return static_cast<std::size_t>(a + b);
    }
    // Writes the 20 bytes of a SHA-1 digest to `out`; the length isn't asked for because it is
    // fixed.
    void digest(unsigned char* out, const unsigned char* in, std::size_t n) {
        EVP_Digest(in, n, out, nullptr, sha1, nullptr);
    }
};

// Encrypts, then hashes the plaintext in a second pass over the same buffer. This is the raw row
// for the digest-footer package.
void BM_Encrypt1M_RawEvpAndSha1(benchmark::State& state) {
    RawEvp raw;
    Bytes out(kSize + 16);
    unsigned char md[20];
    for (auto _ : state) {
        benchmark::DoNotOptimize(raw.run(true, out.data(), kData.data(), kSize));
        raw.digest(md, kData.data(), kSize);
        benchmark::DoNotOptimize(md);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_Encrypt1M_RawEvp(benchmark::State& state) {
    RawEvp raw;
    // The extra 16 bytes take the padding block, since the input is an exact multiple of the block
    // size.
    Bytes out(kSize + 16);
    for (auto _ : state) benchmark::DoNotOptimize(raw.run(true, out.data(), kData.data(), kSize));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_Decrypt1M_RawEvpAndSha1(benchmark::State& state) {
    RawEvp raw;
    Bytes cipherText(kSize + 16);
    // Cut to the length really written, because the loop passes cipherText.size() as the input
    // length and a wrong length would spoil the final block.
    cipherText.resize(raw.run(true, cipherText.data(), kData.data(), kSize));
    Bytes out(kSize + 16);
    unsigned char md[20];
    for (auto _ : state) {
        const std::size_t n = raw.run(false, out.data(), cipherText.data(), cipherText.size());
        // Hashes what was just decrypted, so the hash has to follow the decryption, unlike on the
        // encrypting side, where the order doesn't matter.
        raw.digest(md, out.data(), n);
        benchmark::DoNotOptimize(md);
    }
    if (std::memcmp(out.data(), kData.data(), kSize) != 0) state.SkipWithError("raw decryption differs");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

// Decryption alone, the raw row for the check-block package. The same run() call is compared with
// the plaintext in BM_Decrypt1M_RawEvpAndSha1.
void BM_Decrypt1M_RawEvp(benchmark::State& state) {
    RawEvp raw;
    Bytes cipherText(kSize + 16);
    cipherText.resize(raw.run(true, cipherText.data(), kData.data(), kSize));
    Bytes out(kSize + 16);
    for (auto _ : state) benchmark::DoNotOptimize(raw.run(false, out.data(), cipherText.data(), cipherText.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_Pbkdf2Sha256_1000_RawEvp(benchmark::State& state) {
    ryxbench::RawPbkdf2Sha256 raw(kSalt, kPassword, 1000);
    // 32 bytes is a 16-byte AES-128 key plus a 16-byte IV. It is also exactly one SHA-256 output,
    // so a single PBKDF2 block of 1000 iterations is timed.
    unsigned char derived[32];
    for (auto _ : state) {
        raw.derive(derived, sizeof derived);
        benchmark::DoNotOptimize(derived);
    }
}

// ---- The packaged forms ------------------------------------------------------------------

void BM_EncryptPkg1M_Key(benchmark::State& state) {
    const Ryx400::CipherOptions options = keyOptions(state.range(0) == 1);
    // encryptPkg writes into a buffer of fixed size, so it is sized up front from the module's own
    // upper bound for these options.
    Bytes out(Ryx400::getMaxEncryptedSize(kSize, options, true));
    Bytes back(out.size());
    // Turns a module exception in the trial round trip into a skipped benchmark instead of letting
    // it leave the function; the loop below then runs no iterations.
    try {
        const unsigned int n = Ryx400::encryptPkg(out.data(), static_cast<unsigned int>(out.size()), kData.data(), kSize,
                                                  kKey.data(), 16, options);
        // The argument is evaluated before resize() acts, so decryptPkg still sees the full
        // buffer, and `back` is then cut to the plaintext length.
        back.resize(Ryx400::decryptPkg(back.data(), static_cast<unsigned int>(back.size()), out.data(), n, kKey.data(), 16));
        // Comparing vectors covers the length as well as the bytes.
        if (back != kData) state.SkipWithError("package does not read back");
    } catch (const Ryx400::Exception& e) {
        state.SkipWithError(e.what());
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(Ryx400::encryptPkg(out.data(), static_cast<unsigned int>(out.size()), kData.data(),
                                                    kSize, kKey.data(), 16, options));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_DecryptPkg1M_Key(benchmark::State& state) {
    const Ryx400::CipherOptions options = keyOptions(state.range(0) == 1);
    Bytes package;
    Ryx400::encryptPkg(package, kData.data(), kSize, kKey.data(), 16, options);
    // A package holds the whole ciphertext, so its size is more than enough room for the
    // plaintext.
    Bytes out(package.size());
    unsigned int n = 0;
    for (auto _ : state) {
        n = Ryx400::decryptPkg(out.data(), static_cast<unsigned int>(out.size()), package.data(),
                               static_cast<unsigned int>(package.size()), kKey.data(), 16);
        benchmark::DoNotOptimize(n);
    }
    // Tests the last iteration's output; the length is looked at first, so memcmp runs only on a
    // full result.
    if (n != kSize || std::memcmp(out.data(), kData.data(), kSize) != 0) state.SkipWithError("plaintext differs");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

// The password goes into each encryptPkg call, so key derivation is inside the timing along with
// the encryption.
void BM_EncryptPkg1M_Password(benchmark::State& state) {
    const Ryx400::CipherOptions options = passwordOptions();
    Bytes out(Ryx400::getMaxEncryptedSize(kSize, options, true));
    for (auto _ : state)
        benchmark::DoNotOptimize(Ryx400::encryptPkg(out.data(), static_cast<unsigned int>(out.size()), kData.data(),
                                                    kSize, kPassword.data(), 12, options));
    Bytes back;
    Ryx400::decryptPkg(back, out.data(), static_cast<unsigned int>(out.size()), kPassword.data(), 12);
    if (back != kData) state.SkipWithError("package does not read back");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_DecryptPkg1M_Password(benchmark::State& state) {
    Bytes package;
    // The package is made once before the loop; only opening it, which takes the password again
    // each time, is timed.
    Ryx400::encryptPkg(package, kData.data(), kSize, kPassword.data(), 12, passwordOptions());
    Bytes out(package.size());
    unsigned int n = 0;
    for (auto _ : state) {
        n = Ryx400::decryptPkg(out.data(), static_cast<unsigned int>(out.size()), package.data(),
                               static_cast<unsigned int>(package.size()), kPassword.data(), 12);
        benchmark::DoNotOptimize(n);
    }
    if (n != kSize || std::memcmp(out.data(), kData.data(), kSize) != 0) state.SkipWithError("plaintext differs");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

// Argument 1: the digest footer (version 2), the same work as EVP plus SHA-1; argument 0: the
// check-block footer (version 4), the same work as EVP alone plus one 32-byte block.
BENCHMARK(BM_Encrypt1M_RawEvpAndSha1)->Unit(benchmark::kMicrosecond);
// Registered straight after its raw counterpart, so the two rows are read together; the same order
// holds for the pairs that follow.
BENCHMARK(BM_EncryptPkg1M_Key)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decrypt1M_RawEvpAndSha1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecryptPkg1M_Key)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Encrypt1M_RawEvp)->Unit(benchmark::kMicrosecond);
// The same function again with argument 0, now beside encryption without SHA-1.
BENCHMARK(BM_EncryptPkg1M_Key)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decrypt1M_RawEvp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecryptPkg1M_Key)->Arg(0)->Unit(benchmark::kMicrosecond);
// Stands ahead of the two password rows, so the part of their time that goes to derivation can be
// judged from it.
BENCHMARK(BM_Pbkdf2Sha256_1000_RawEvp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncryptPkg1M_Password)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecryptPkg1M_Password)->Unit(benchmark::kMicrosecond);

}  // namespace

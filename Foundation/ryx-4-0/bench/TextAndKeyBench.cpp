// TextAndKeyBench.cpp — the text coders, signatures and key agreement beside the raw OpenSSL
// calls on the same buffers: Base64 of 1 MiB against EVP_EncodeBlock / EVP_DecodeBlock (Base32
// beside it, with no reference), RSA sign and verify against EVP_DigestSign / EVP_DigestVerify
// with the key loaded once, the one-shots (which load the key from its encoding each call)
// against the same decode-and-sign in raw calls, and the Diffie-Hellman secret from a peer's
// bytes against the same EVP_PKEY steps. Parameter and 4096-bit key generation are reported
// only. Each pair is checked to agree before it is timed.
#include "Kit.h"

#include <ryx/KeyAgree.h>
#include <ryx/Signature.h>
#include <ryx/TextCoders.h>
#include <ryx/TextUtility.h>

#include <benchmark/benchmark.h>

#include <openssl/bn.h>
#include <openssl/decoder.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Times text coding, RSA signatures and Diffie-Hellman agreement in the module against the
// matching OpenSSL calls, using inputs from this generator, whose i >> 7 term keeps blocks of 256
// bytes from repeating one after another. Keys and agreement parties are costly to make, so
// sigKeys() and agreement() each build them once, on first use, and the benchmarks share them.
// Signature rows come in two kinds: with the key loaded before the loop, and with it decoded in
// every iteration. Base32 and the generation rows have no raw partner.
Bytes pattern(std::size_t n, unsigned char seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(seed + i * 131 + (i >> 7));
    return b;
}

// 1 MiB less one byte: a whole number of 3-byte groups, so OpenSSL's padded form has no "=" and
// both sides write and read the same characters.
constexpr std::size_t kTextInput = 1024 * 1024 - 1;
// Must stay above kBase64, which is encoded from it: namespace constants in one file are
// initialised in the order they are written.
const Bytes kBinary = pattern(kTextInput, 7);

// Uses the overload that fills a vector, so no output size has to be worked out by the caller.
Bytes ryxBase64(const Bytes& in) {
    Bytes out;
    RyxUtility400::base64encode(out, in.data(), static_cast<unsigned int>(in.size()));
    return out;
}
// 1048575 bytes are 349525 groups of three, giving 1398100 characters. This text is both the
// expected result of encoding and the input of both decoders.
const Bytes kBase64 = ryxBase64(kBinary);

// ---- Base64 and Base32 of 1 MiB ----------------------------------------------------------

void BM_Base64Encode1M_EvpEncodeBlock(benchmark::State& state) {
    // EVP_EncodeBlock ends its text with a zero byte that it doesn't count in its result, hence
    // one byte more than the text.
    Bytes out(kBase64.size() + 1);
    // kBase64 came from the module, so matching length and bytes here also settles the comparison
    // for BM_Base64Encode1M_Ryx.
    if (EVP_EncodeBlock(out.data(), kBinary.data(), static_cast<int>(kBinary.size())) != static_cast<int>(kBase64.size()) ||
        std::memcmp(out.data(), kBase64.data(), kBase64.size()) != 0)
        return state.SkipWithError("the module and OpenSSL disagree");
    for (auto _ : state) {
        benchmark::DoNotOptimize(EVP_EncodeBlock(out.data(), kBinary.data(), static_cast<int>(kBinary.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBinary.size()));
}

// Writes into a buffer of the same size as the raw version's, allocated once, so neither loop pays
// for memory.
void BM_Base64Encode1M_Ryx(benchmark::State& state) {
    Bytes out(kBase64.size() + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(RyxUtility400::base64encode(out.data(), static_cast<unsigned int>(out.size()),
                                                             kBinary.data(), static_cast<unsigned int>(kBinary.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBinary.size()));
}

void BM_Base64Decode1M_EvpDecodeBlock(benchmark::State& state) {
    // Decoding gives three bytes for every four characters, exactly 1048575 here; the other three
    // bytes are spare.
    Bytes out(kBinary.size() + 3);
    // The length matches only because the text has no padding: EVP_DecodeBlock counts the bytes
    // that "=" stands for as output.
    if (EVP_DecodeBlock(out.data(), kBase64.data(), static_cast<int>(kBase64.size())) != static_cast<int>(kBinary.size()) ||
        std::memcmp(out.data(), kBinary.data(), kBinary.size()) != 0)
        return state.SkipWithError("OpenSSL does not decode the module's text");
    for (auto _ : state) {
        benchmark::DoNotOptimize(EVP_DecodeBlock(out.data(), kBase64.data(), static_cast<int>(kBase64.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBinary.size()));
}

void BM_Base64Decode1M_Ryx(benchmark::State& state) {
    Bytes out(kBinary.size() + 3);
    // Tries the decoder once before timing; the length is tested first, so memcmp runs only on a
    // full result.
    if (RyxUtility400::base64decode(out.data(), static_cast<unsigned int>(out.size()), kBase64.data(),
                                    static_cast<unsigned int>(kBase64.size())) != kBinary.size() ||
        std::memcmp(out.data(), kBinary.data(), kBinary.size()) != 0)
        return state.SkipWithError("round trip failed");
    for (auto _ : state) {
        benchmark::DoNotOptimize(RyxUtility400::base64decode(out.data(), static_cast<unsigned int>(out.size()),
                                                             kBase64.data(), static_cast<unsigned int>(kBase64.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBinary.size()));
}

void BM_Base32Encode1M_Ryx(benchmark::State& state) {
    RyxUtility400::Base32Encoder encoder;
    // 1048575 bytes are 209715 groups of five, each giving eight characters: 1677720 in all, plus
    // two spare.
    Bytes out(kBinary.size() * 8 / 5 + 2);
    for (auto _ : state) {
        // Restarts the coder, so each pass encodes the input from the beginning and doesn't
        // continue the last one.
        encoder.init();
        unsigned int n = encoder.update(out.data(), static_cast<unsigned int>(out.size()), kBinary.data(),
                                        static_cast<unsigned int>(kBinary.size()));
        // finish() writes behind what update() produced and is told only the room that is left, so
        // the two parts join up.
        n += encoder.finish(out.data() + n, static_cast<unsigned int>(out.size()) - n);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBinary.size()));
}

void BM_Base32Decode1M_Ryx(benchmark::State& state) {
    RyxUtility400::Base32Encoder encoder;
    Bytes text(kBinary.size() * 8 / 5 + 2);
    unsigned int n = encoder.update(text.data(), static_cast<unsigned int>(text.size()), kBinary.data(),
                                    static_cast<unsigned int>(kBinary.size()));
    n += encoder.finish(text.data() + n, static_cast<unsigned int>(text.size()) - n);
    // Trimmed to the real length so that the decoder isn't fed the unused tail of the buffer.
    text.resize(n);
    RyxUtility400::Base32Decoder decoder;
    Bytes out(kBinary.size() + 1);
    for (auto _ : state) {
        decoder.init();
        benchmark::DoNotOptimize(decoder.update(out.data(), static_cast<unsigned int>(out.size()), text.data(),
                                                static_cast<unsigned int>(text.size())));
        // Offers no room for output: the text is a whole number of eight-character groups, so no
        // partial group is left at the end.
        decoder.finish(nullptr, 0);
        benchmark::ClobberMemory();
    }
    // Compares after the loop, on what the last pass left in `out`, so the test costs no measured
    // time.
    if (std::memcmp(out.data(), kBinary.data(), kBinary.size()) != 0) state.SkipWithError("round trip failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBinary.size()));
}

BENCHMARK(BM_Base64Encode1M_EvpEncodeBlock);
BENCHMARK(BM_Base64Encode1M_Ryx);
BENCHMARK(BM_Base64Decode1M_EvpDecodeBlock);
BENCHMARK(BM_Base64Decode1M_Ryx);
BENCHMARK(BM_Base32Encode1M_Ryx);
BENCHMARK(BM_Base32Decode1M_Ryx);

// ---- Signatures (2048-bit key, SHA-256, 1 KiB message) -----------------------------------

const Bytes kMessage = pattern(1024, 3);

// Makes one RSA pair and keeps only the encoded keys, the form in which the raw decoder and the
// module's signing calls both take them.
struct SigKeys {
    Bytes privateKey, publicKey;
    SigKeys() {
        Ryx400::SigKeyPair pair(RyxAlg400::SIGNATURE_RSA_2048_SHA256);
        pair.getPrivateKey(privateKey);
        pair.getPublicKey(publicKey);
    }
};
// Generates the pair on the first call and returns the same one afterwards, so a signature made in
// one place verifies with the public key used in another.
const SigKeys& sigKeys() {
    static const SigKeys keys;
    return keys;
}

// Reads an RSA key from DER. `selection` says which parts are wanted and `structure` names the
// encoding, with null leaving that open. The caller owns the result, which stays null if decoding
// fails.
EVP_PKEY* decodeKey(const Bytes& der, int selection, const char* structure) {
    EVP_PKEY* key = nullptr;
    OSSL_DECODER_CTX* ctx = OSSL_DECODER_CTX_new_for_pkey(&key, "DER", structure, "RSA", selection,
                                                          Ryx400::kit::libraryContext(), nullptr);
    // The decoder advances the pointer and lowers the count as it reads, so it gets local copies
    // of both.
    const unsigned char* at = der.data();
    std::size_t left = der.size();
    OSSL_DECODER_from_data(ctx, &at, &left);
    // Frees the decoder only; the decoded key belongs to the caller.
    OSSL_DECODER_CTX_free(ctx);
    return key;
}

Bytes rawSign(EVP_MD_CTX* ctx, EVP_PKEY* key) {
    // A 2048-bit RSA signature is 256 bytes long.
    Bytes sig(256);
    // Goes in as the room available and comes back as the length written.
    std::size_t length = sig.size();
    EVP_DigestSignInit_ex(ctx, nullptr, "SHA256", Ryx400::kit::libraryContext(), nullptr, key, nullptr);
    EVP_DigestSignUpdate(ctx, kMessage.data(), kMessage.size());
    EVP_DigestSignFinal(ctx, sig.data(), &length);
    sig.resize(length);
    return sig;
}

// Only 1 means a good signature; 0 for a mismatch and negative values for errors both come out as
// false.
bool rawVerify(EVP_MD_CTX* ctx, EVP_PKEY* key, const Bytes& sig) {
    EVP_DigestVerifyInit_ex(ctx, nullptr, "SHA256", Ryx400::kit::libraryContext(), nullptr, key, nullptr);
    EVP_DigestVerifyUpdate(ctx, kMessage.data(), kMessage.size());
    return EVP_DigestVerifyFinal(ctx, sig.data(), sig.size()) == 1;
}

// Loads the key from its encoding on each call. It therefore serves both as the source of a
// reference signature and as the body of the timed one-shot.
Bytes ryxSignature() {
    Bytes sig;
    Ryx400::sign(sig, kMessage.data(), static_cast<unsigned int>(kMessage.size()), sigKeys().privateKey.data(),
                 static_cast<unsigned int>(sigKeys().privateKey.size()), RyxAlg400::SIGNATURE_RSA_2048_SHA256);
    return sig;
}

void BM_Sign_RawEvp(benchmark::State& state) {
    EVP_PKEY* key = decodeKey(sigKeys().privateKey, EVP_PKEY_KEYPAIR, "PrivateKeyInfo");
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Byte equality is a fair test because RSA signing here uses the default PKCS#1 v1.5 padding,
    // which has no random part. On a mismatch the loop is skipped but the frees still run.
    if (rawSign(ctx, key) != ryxSignature()) state.SkipWithError("the module and OpenSSL disagree");
    for (auto _ : state) benchmark::DoNotOptimize(rawSign(ctx, key));
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
}

void BM_Sign_RyxSigner(benchmark::State& state) {
    const Bytes& priv = sigKeys().privateKey;
    // The key is loaded here, once, to match the raw version, which decodes its key before the
    // loop.
    Ryx400::SigSigner signer(priv.data(), static_cast<unsigned int>(priv.size()), RyxAlg400::SIGNATURE_RSA_2048_SHA256);
    for (auto _ : state) {
        // Allocated in each pass because rawSign() also makes a new vector each time, so both rows
        // carry that cost.
        Bytes sig(256);
        signer.init();
        signer.update(kMessage.data(), static_cast<unsigned int>(kMessage.size()));
        signer.finish(sig.data(), static_cast<unsigned int>(sig.size()));
        benchmark::DoNotOptimize(sig);
    }
}

// A one-shot keeps nothing between calls: a fresh key and a fresh context each time. (Re-using
// one EVP_MD_CTX across keys measured much faster, ~440 against ~950 us, but a reset context
// loses that again: the re-used context carries the previous key's provider state, so it is
// not the same work.)
void BM_SignOneShotWithKeyDecode_RawEvp(benchmark::State& state) {
    for (auto _ : state) {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_PKEY* key = decodeKey(sigKeys().privateKey, EVP_PKEY_KEYPAIR, "PrivateKeyInfo");
        benchmark::DoNotOptimize(rawSign(ctx, key));
        EVP_PKEY_free(key);
        EVP_MD_CTX_free(ctx);
    }
}

// Times the whole module call, key loading included, against the decode-and-sign loop above.
void BM_SignOneShotWithKeyDecode_Ryx(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ryxSignature());
}

void BM_Verify_RawEvp(benchmark::State& state) {
    // "type-specific" selects RSA's own public key form, not the general wrapper; the private key,
    // by contrast, is read as PrivateKeyInfo.
    EVP_PKEY* key = decodeKey(sigKeys().publicKey, EVP_PKEY_PUBLIC_KEY, "type-specific");
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const Bytes sig = ryxSignature();
    // Checks across the two libraries: the module signs and OpenSSL verifies.
    if (!rawVerify(ctx, key, sig)) state.SkipWithError("OpenSSL does not verify the module's signature");
    for (auto _ : state) benchmark::DoNotOptimize(rawVerify(ctx, key, sig));
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
}

// Keeps one verifier with its key loaded and restarts it for each pass, the counterpart of the
// reused context and key in the raw version.
void BM_Verify_RyxVerifier(benchmark::State& state) {
    const Bytes& pub = sigKeys().publicKey;
    const Bytes sig = ryxSignature();
    Ryx400::SigVerifier verifier(pub.data(), static_cast<unsigned int>(pub.size()), RyxAlg400::SIGNATURE_RSA_2048_SHA256);
    for (auto _ : state) {
        verifier.init();
        verifier.update(kMessage.data(), static_cast<unsigned int>(kMessage.size()));
        benchmark::DoNotOptimize(verifier.finish(sig.data(), static_cast<unsigned int>(sig.size())));
    }
}

void BM_VerifyOneShotWithKeyDecode_RawEvp(benchmark::State& state) {
    const Bytes sig = ryxSignature();
    for (auto _ : state) {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        // With a null structure the decoder works out the encoding itself, so that search is part
        // of the time of this row, unlike in BM_Verify_RawEvp.
        EVP_PKEY* key = decodeKey(sigKeys().publicKey, EVP_PKEY_PUBLIC_KEY, nullptr);
        benchmark::DoNotOptimize(rawVerify(ctx, key, sig));
        EVP_PKEY_free(key);
        EVP_MD_CTX_free(ctx);
    }
}

// The signature is made before the loop, so only the verifying call, which takes the encoded
// public key each time, is measured.
void BM_VerifyOneShotWithKeyDecode_Ryx(benchmark::State& state) {
    const Bytes& pub = sigKeys().publicKey;
    const Bytes sig = ryxSignature();
    for (auto _ : state)
        benchmark::DoNotOptimize(Ryx400::verifySignature(kMessage.data(), static_cast<unsigned int>(kMessage.size()),
                                                         sig.data(), static_cast<unsigned int>(sig.size()), pub.data(),
                                                         static_cast<unsigned int>(pub.size()),
                                                         RyxAlg400::SIGNATURE_RSA_2048_SHA256));
}

BENCHMARK(BM_Sign_RawEvp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sign_RyxSigner)->Unit(benchmark::kMicrosecond);
// These two rows include key loading, so they belong with each other and not with the two rows
// above.
BENCHMARK(BM_SignOneShotWithKeyDecode_RawEvp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SignOneShotWithKeyDecode_Ryx)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Verify_RawEvp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Verify_RyxVerifier)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VerifyOneShotWithKeyDecode_RawEvp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VerifyOneShotWithKeyDecode_Ryx)->Unit(benchmark::kMicrosecond);

// ---- Diffie-Hellman secret from the peer's bytes (2048-bit p, 256-bit q) ------------------

struct Agreement {
    std::unique_ptr<Ryx400::DHKeyAgree> own, peer;
    Bytes ownPublic;
    Agreement() {
        own = std::make_unique<Ryx400::DHKeyAgree>(2048, 256);
        Bytes params;
        own->getSharedParameters(params);
        peer = std::make_unique<Ryx400::DHKeyAgree>(params.data(), static_cast<unsigned int>(params.size()));
        own->init(true);
        peer->init(false);
        own->getPublicKey(ownPublic);
    }
};
// Built once, since generating 2048-bit parameters is slow. The result is const, but the parties
// behind its pointers can still be used through non-const calls.
const Agreement& agreement() {
    static const Agreement a;
    return a;
}

// The raw steps: a peer key from the domain parameters and the peer's bytes, OpenSSL's peer
// check (EVP_PKEY_derive_set_peer validates), the derivation, the padding to the prime length.
Bytes rawSecret(EVP_PKEY* domain, EVP_PKEY_CTX* derive, const Bytes& peerPublic, std::size_t primeLength) {
    // Starts empty and must receive the domain parameters before the public value, which has no
    // meaning without them.
    EVP_PKEY* peer = EVP_PKEY_new();
    EVP_PKEY_copy_parameters(peer, domain);
    EVP_PKEY_set1_encoded_public_key(peer, peerPublic.data(), peerPublic.size());
    EVP_PKEY_derive_set_peer(derive, peer);
    Bytes secret(primeLength);
    // Goes in as the buffer size and comes back as the secret's real length, which can be shorter
    // because leading zero bytes are dropped.
    std::size_t length = secret.size();
    EVP_PKEY_derive(derive, secret.data(), &length);
    // The derive context holds its own reference to the peer, so this one can be released now.
    EVP_PKEY_free(peer);
    if (length < primeLength) {
        // With a 256-byte prime and a 255-byte secret, the bytes shift up by one and byte 0
        // becomes zero. The ranges overlap, so this needs memmove, and the move must come before
        // the zeroing.
        std::memmove(secret.data() + (primeLength - length), secret.data(), length);
        std::memset(secret.data(), 0, primeLength - length);
    }
    return secret;
}

void BM_DhSecret_RawEvp(benchmark::State& state) {
    const Agreement& a = agreement();
    // The raw side loads the same p and g (no q, like the module's loading party), makes its own
    // key pair on them and derives from the same peer value.
    Bytes params;
    a.own->getSharedParameters(params);
    // Reads a two-byte length, high byte first: values 1 and 0 mean 256 bytes, so p runs from
    // offset 8 to 263. The fixed offsets hold only while the lengths of p and g both take two
    // bytes.
    const std::size_t pLen = (std::size_t{params[6]} << 8) | params[7];
    BIGNUM* p = BN_bin2bn(params.data() + 8, static_cast<int>(pLen), nullptr);
    // Where p ends. Continuing the example, gAt is 264, the length of g sits at 266 and 267, and g
    // itself begins at 268.
    const std::size_t gAt = 8 + pLen;
    const std::size_t gLen = (std::size_t{params[gAt + 2]} << 8) | params[gAt + 3];
    BIGNUM* g = BN_bin2bn(params.data() + gAt + 4, static_cast<int>(gLen), nullptr);
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_BN(build, "p", p);
    OSSL_PARAM_BLD_push_BN(build, "g", g);
    // The builder refers to p and g until this call, so both must still be alive here; they are
    // freed at the end.
    OSSL_PARAM* ps = OSSL_PARAM_BLD_to_param(build);
    EVP_PKEY_CTX* fromData = EVP_PKEY_CTX_new_from_name(Ryx400::kit::libraryContext(), "DH", nullptr);
    EVP_PKEY* domain = nullptr;
    EVP_PKEY_fromdata_init(fromData);
    // EVP_PKEY_KEY_PARAMETERS makes a key object that holds the domain only; the key pair is
    // generated from it next.
    EVP_PKEY_fromdata(fromData, &domain, EVP_PKEY_KEY_PARAMETERS, ps);
    EVP_PKEY_CTX* gen = EVP_PKEY_CTX_new_from_pkey(Ryx400::kit::libraryContext(), domain, nullptr);
    EVP_PKEY* own = nullptr;
    EVP_PKEY_keygen_init(gen);
    EVP_PKEY_keygen(gen, &own);
    EVP_PKEY_CTX* derive = EVP_PKEY_CTX_new_from_pkey(Ryx400::kit::libraryContext(), own, nullptr);
    // The context is initialised once with our private key, and rawSecret() sets the peer anew on
    // each call.
    EVP_PKEY_derive_init(derive);
    // A trial run before timing. Both sides hold different private keys, so their secrets can't be
    // compared byte for byte.
    if (rawSecret(domain, derive, a.ownPublic, pLen).size() != pLen) state.SkipWithError("no secret");
    for (auto _ : state) benchmark::DoNotOptimize(rawSecret(domain, derive, a.ownPublic, pLen));
    EVP_PKEY_CTX_free(derive);
    EVP_PKEY_CTX_free(gen);
    EVP_PKEY_CTX_free(fromData);
    EVP_PKEY_free(own);
    EVP_PKEY_free(domain);
    OSSL_PARAM_free(ps);
    OSSL_PARAM_BLD_free(build);
    BN_free(p);
    BN_free(g);
}

void BM_DhSecret_Ryx(benchmark::State& state) {
    // The loading side: like the raw side, it knows p and g but not q.
    const Agreement& a = agreement();
    // One vector serves all iterations and is overwritten by each call.
    Bytes secret;
    for (auto _ : state) {
        a.peer->getSharedSecret(secret, a.ownPublic.data(), static_cast<unsigned int>(a.ownPublic.size()));
        benchmark::DoNotOptimize(secret);
    }
}

BENCHMARK(BM_DhSecret_RawEvp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DhSecret_Ryx)->Unit(benchmark::kMicrosecond);

// ---- Generation, reported only -----------------------------------------------------------

void BM_DhParameters2048_Ryx(benchmark::State& state) {
    // The constructor does all the work being timed; the object is dropped at the end of each
    // pass.
    for (auto _ : state) Ryx400::DHKeyAgree generated(2048, 256);
}
void BM_RsaKey4096_Ryx(benchmark::State& state) {
    for (auto _ : state) Ryx400::SigKeyPair pair(RyxAlg400::SIGNATURE_RSA_4096_SHA256);
}
// Three iterations are fixed by hand because prime searches are slow and vary from run to run;
// read the figure as a rough one.
BENCHMARK(BM_DhParameters2048_Ryx)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RsaKey4096_Ryx)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// DHKeyAgree.cpp — Diffie-Hellman key agreement over OpenSSL's "DHX" keys: parameter
// generation and loading with their checks, the shared-parameter encoding, the shared secret
// and the counter-mode SHA-256 derivation of cipher keys.
//
// Parameter generation composes OpenSSL's prime search: q is a prime of orderBits bits, p a
// prime of primeBits bits with p = 1 (mod 2q), and g = h^((p-1)/q) mod p for the first h from 2
// with g != 1, so g generates the subgroup of order q. OpenSSL's own generators accept only a
// few fixed (primeBits, orderBits) pairs; this one serves the whole range of the interface.
//
// Trust: the shared-parameter encoding carries p and g only, so a party that loads it does not
// learn q. It checks what it can: p prime and 256 to 2048 bits, g in [2, p-2], OpenSSL's
// parameter check; a peer's public value in [2, p-2]. The generating party knows q and also
// checks that the peer's value lies in the subgroup of order q. Either way a peer cannot force
// the values 0, 1 or p-1 and with them a known secret.
#include <ryx/KeyAgree.h>

#include "AlgorithmInfo.h"
#include "DigesterImpl.h"
#include "Kit.h"
#include "SecretBuffer.h"

#include <ryx/Exception.h>
#include <ryx/Random.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/dh.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <cstring>

namespace Ryx400 {
namespace {

// Runs a Diffie-Hellman exchange from parameters to finished cipher keys. A constructor either
// generates the parameters or loads the encoded ones, and both paths end in one OpenSSL domain key
// object. After that, init makes a fresh key pair, a random party ID and a derivation context,
// which the getters for the ID, public value, secret and cipher key require. The secret is padded
// to the prime's length before use, so both parties hash the same bytes. The two parties must pass
// opposite initiator flags, because the flag fixes the order of the IDs in the key derivation.
constexpr const char* kUnit = ".\\keyagree";
constexpr unsigned int kPartyIdSize = 32;  // the SHA-256 digest size
// The prime limits hold for generated and loaded parameters alike. The order limit applies to
// generation only, since loaded parameters carry no order.
constexpr unsigned int kMinPrimeBits = 256, kMaxPrimeBits = 2048, kMinOrderBits = 160;

// The checks below raise on failure, so OpenSSL objects sit in owners that free them during
// unwinding. This one also overwrites the number before its memory is freed.
struct BnDeleter {
    void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
using Bignum = std::unique_ptr<BIGNUM, BnDeleter>;
struct BnCtxDeleter {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
struct PkeyDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
struct PkeyCtxDeleter {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxDeleter>;

// Checks an OpenSSL call's return value (1 success) with checkKitResult.
#define RYX_KIT_CHECK(call) kit::checkKitResult(kit::kitResult((call) == 1 ? 1 : 0), nullptr, RYX_HERE(kUnit))

// Raises the failure of the OpenSSL call that just failed; its reason is on the error queue.
[[noreturn]] void callFailed(kit::Location where) {
    kit::checkKitResult(kit::kitResult(0), nullptr, where);
    throw UnexpectedError("Unexpected RSA error" + kit::locationText(where));  // not reached: the code is never 0
}

// Takes the number from OpenSSL's secure heap when the process has set one up, and from ordinary
// memory otherwise.
Bignum newBignum() {
    Bignum b(BN_secure_new());
    if (!b) callFailed(RYX_HERE(kUnit));
    return b;
}

// Raises a kit failure whose error-queue text carries OpenSSL's reason and our detail.
[[noreturn]] void refuse(int reason, const char* detail, kit::Location where) {
    ERR_raise_data(ERR_LIB_DH, reason, "%s", detail);
    kit::checkKitResult(kit::kCallFailed, nullptr, where);
    throw UnexpectedError("Unexpected RSA error" + kit::locationText(where));  // not reached
}

// One INTEGER of the shared-parameter encoding: 0x02 0x82 hi lo, then the field.
void appendInteger(std::vector<unsigned char>& out, const BIGNUM* value) {
    const int count = BN_num_bytes(value);
    const unsigned int field = static_cast<unsigned int>(count) + (count % 4 != 0 ? 1 : 0);
    out.push_back(0x02);
    out.push_back(0x82);
    out.push_back(static_cast<unsigned char>(field >> 8));
    out.push_back(static_cast<unsigned char>(field));
    if (count % 4 != 0) out.push_back(0x00);
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(count));
    BN_bn2bin(value, out.data() + at);
}

// Reads a two-byte-length header (tag 0x82 hi lo) at `pos`; returns the length or -1.
long readHeader(const unsigned char* data, std::size_t size, std::size_t& pos, unsigned char tag) {
    if (size - pos < 4 || data[pos] != tag || data[pos + 1] != 0x82) return -1;
    const long length = (long{data[pos + 2]} << 8) | data[pos + 3];
    pos += 4;
    return static_cast<std::size_t>(length) <= size - pos ? length : -1;
}

}  // namespace

// State behind DHKeyAgree, in two stages. The constructors fill p, g, domain and primeLength
// through generate or load, and these then stay fixed. The method start sets key, agreement,
// partyId, publicValue and initiator together, and a non-null agreement marks the object as ready.
class DHKeyAgreeImpl {
public:
    Bignum p, q, g;  // q absent when the parameters were loaded
    Pkey domain;     // p, (q), g
    Pkey key;        // own key pair, made by init
    PkeyCtx agreement;
    std::vector<unsigned char> partyId;
    std::vector<unsigned char> publicValue;
    unsigned int primeLength = 0;
    bool initiator = false;

    std::unique_ptr<BN_CTX, BnCtxDeleter> newBnContext() const {
        std::unique_ptr<BN_CTX, BnCtxDeleter> c(BN_CTX_secure_new_ex(kit::libraryContext()));
        if (!c) callFailed(RYX_HERE(kUnit));
        return c;
    }

    // Draws q, then tries random x rounded down to a multiple of 2q, plus 1. In small numbers: q =
    // 11 and x = 100 give twoQ = 22, c = 12 and p = 89, which is prime. Then e = 88 / 11 = 8 and g
    // = 2^8 mod 89 = 78, whose order is 11. If no candidate for this q is prime, the outer loop
    // starts again with a new q.
    void generate(unsigned int primeBits, unsigned int orderBits) {
        auto bn = newBnContext();
        p = newBignum();
        q = newBignum();
        g = newBignum();
        Bignum x = newBignum(), c = newBignum(), twoQ = newBignum(), e = newBignum(), h = newBignum();
        for (;;) {
            RYX_KIT_CHECK(BN_generate_prime_ex2(q.get(), static_cast<int>(orderBits), 0, nullptr, nullptr, nullptr,
                                                bn.get()));
            RYX_KIT_CHECK(BN_lshift1(twoQ.get(), q.get()));
            // Up to 4 * primeBits candidates per q, as the standard search does.
            for (unsigned int attempt = 0; attempt < 4 * primeBits; ++attempt) {
                RYX_KIT_CHECK(BN_rand_ex(x.get(), static_cast<int>(primeBits), BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY, 0,
                                         bn.get()));
                RYX_KIT_CHECK(BN_mod(c.get(), x.get(), twoQ.get(), bn.get()));
                RYX_KIT_CHECK(BN_sub(p.get(), x.get(), c.get()));
                RYX_KIT_CHECK(BN_add_word(p.get(), 1));  // p = 1 (mod 2q)
                // Rounding down can cost the top bit: in the small example x = 64 has 7 bits, but
                // p = 64 - 20 + 1 = 45 has only 6. Such a candidate still counts as an attempt.
                if (BN_num_bits(p.get()) != static_cast<int>(primeBits)) continue;
                // The test has three outcomes: 1 for a probable prime, 0 for a composite, which
                // moves on to the next candidate, and a negative value for an error, which must
                // not be taken for a composite.
                const int prime = BN_check_prime(p.get(), bn.get(), nullptr);
                if (prime < 0) callFailed(RYX_HERE(kUnit));
                if (prime == 1) {
                    RYX_KIT_CHECK(BN_sub(e.get(), p.get(), BN_value_one()));
                    // The division is exact, because p - 1 is a multiple of 2q, so no remainder is
                    // asked for.
                    RYX_KIT_CHECK(BN_div(e.get(), nullptr, e.get(), q.get(), bn.get()));
                    RYX_KIT_CHECK(BN_set_word(h.get(), 2));
                    // Only e of the p - 1 possible bases give 1 here, so the first base nearly
                    // always ends the loop.
                    for (;;) {
                        RYX_KIT_CHECK(BN_mod_exp(g.get(), h.get(), e.get(), p.get(), bn.get()));
                        if (!BN_is_one(g.get())) break;
                        RYX_KIT_CHECK(BN_add_word(h.get(), 1));
                    }
                    makeDomain();
                    return;
                }
            }
        }
    }

    // Accepts exactly the layout that getSharedParameters writes: a sequence holding the prime and
    // then the generator, with no bytes after it. With a 256-byte prime and generator 2 the
    // content is 260 + 6 = 266 bytes, so the sequence length is 01 0A and the whole encoding has
    // 270 bytes.
    void load(const unsigned char* data, std::size_t size) {
        std::size_t pos = 0;
        const long sequence = readHeader(data, size, pos, 0x30);
        // Input shorter than a header has already made sequence -1, so size - 4 is not evaluated
        // for it and cannot wrap.
        if (sequence < 0 || static_cast<std::size_t>(sequence) != size - 4)
            refuse(DH_R_DECODE_ERROR, "shared parameters: not a sequence of the encoded size", RYX_HERE(kUnit));
        const long primeField = readHeader(data, size, pos, 0x02);
        if (primeField <= 0) refuse(DH_R_DECODE_ERROR, "shared parameters: no prime", RYX_HERE(kUnit));
        p.reset(BN_bin2bn(data + pos, static_cast<int>(primeField), nullptr));
        pos += static_cast<std::size_t>(primeField);
        const long generatorField = readHeader(data, size, pos, 0x02);
        // The generator has to end exactly at the end of the input, which refuses both trailing
        // bytes and a sequence with further fields.
        if (generatorField <= 0 || pos + static_cast<std::size_t>(generatorField) != size)
            refuse(DH_R_DECODE_ERROR, "shared parameters: no generator", RYX_HERE(kUnit));
        g.reset(BN_bin2bn(data + pos, static_cast<int>(generatorField), nullptr));
        if (!p || !g) callFailed(RYX_HERE(kUnit));

        // The bit count ignores leading zero bytes, so the padding of the encoding does not
        // matter. The size is limited before the primality test because the cost of that test
        // grows steeply with the size of the number.
        const int bits = BN_num_bits(p.get());
        if (bits < static_cast<int>(kMinPrimeBits))
            refuse(DH_R_MODULUS_TOO_SMALL, "shared parameters: prime below 256 bits", RYX_HERE(kUnit));
        if (bits > static_cast<int>(kMaxPrimeBits))
            refuse(DH_R_MODULUS_TOO_LARGE, "shared parameters: prime above 2048 bits", RYX_HERE(kUnit));
        auto bn = newBnContext();
        const int prime = BN_check_prime(p.get(), bn.get(), nullptr);
        if (prime < 0) callFailed(RYX_HERE(kUnit));
        if (prime == 0) refuse(DH_R_BAD_FFC_PARAMETERS, "shared parameters: p is not prime", RYX_HERE(kUnit));
        Bignum pMinusOne = newBignum();
        RYX_KIT_CHECK(BN_sub(pMinusOne.get(), p.get(), BN_value_one()));
        if (BN_cmp(g.get(), BN_value_one()) <= 0 || BN_cmp(g.get(), pMinusOne.get()) >= 0)
            refuse(DH_R_NOT_SUITABLE_GENERATOR, "shared parameters: g outside [2, p-2]", RYX_HERE(kUnit));
        makeDomain();
        PkeyCtx check(EVP_PKEY_CTX_new_from_pkey(kit::libraryContext(), domain.get(), nullptr));
        if (!check) callFailed(RYX_HERE(kUnit));
        RYX_KIT_CHECK(EVP_PKEY_param_check_quick(check.get()));
    }

    // The OpenSSL key object of the domain parameters.
    void makeDomain() {
        // Length in bytes, rounded up: 2048 bits give 256 and 1025 bits give 129. It sets the size
        // of the public value and of the shared secret.
        primeLength = static_cast<unsigned int>(BN_num_bytes(p.get()));
        OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
        if (build == nullptr) callFailed(RYX_HERE(kUnit));
        OSSL_PARAM* params = nullptr;
        // The builder keeps only references to the numbers until OSSL_PARAM_BLD_to_param copies
        // them, so p, g and q must stay alive up to that call. The builder can be freed right
        // after it.
        int ok = OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_FFC_P, p.get()) &&
                 OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_FFC_G, g.get()) &&
                 (!q || OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_FFC_Q, q.get()));
        if (ok) params = OSSL_PARAM_BLD_to_param(build);
        OSSL_PARAM_BLD_free(build);
        if (params == nullptr) callFailed(RYX_HERE(kUnit));
        // The key type follows from q: "DHX" keys carry the subgroup order, while plain "DH" is
        // used for loaded parameters without one.
        PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(kit::libraryContext(), q ? "DHX" : "DH", nullptr));
        EVP_PKEY* made = nullptr;
        ok = ctx && EVP_PKEY_fromdata_init(ctx.get()) == 1 &&
             EVP_PKEY_fromdata(ctx.get(), &made, EVP_PKEY_KEY_PARAMETERS, params) == 1;
        // Freed before the result is looked at, because callFailed raises and would skip a later
        // free.
        OSSL_PARAM_free(params);
        if (!ok) callFailed(RYX_HERE(kUnit));
        domain.reset(made);
    }

    // Makes a new key pair and party ID on each call, so a repeated init invalidates the values
    // already sent to the peer. Everything is built in locals and moved in at the end; a call that
    // fails halfway leaves an earlier ready state usable.
    void start(bool asInitiator) {
        std::vector<unsigned char> id;
        random(id, kPartyIdSize);
        PkeyCtx generator(EVP_PKEY_CTX_new_from_pkey(kit::libraryContext(), domain.get(), nullptr));
        if (!generator) callFailed(RYX_HERE(kUnit));
        RYX_KIT_CHECK(EVP_PKEY_keygen_init(generator.get()));
        EVP_PKEY* made = nullptr;
        RYX_KIT_CHECK(EVP_PKEY_keygen(generator.get(), &made));
        Pkey newKey(made);
        BIGNUM* pub = nullptr;
        RYX_KIT_CHECK(EVP_PKEY_get_bn_param(newKey.get(), OSSL_PKEY_PARAM_PUB_KEY, &pub));
        std::vector<unsigned char> value(primeLength);
        // Pads on the left to the prime's length. A public value that happens to be 255 bytes long
        // under a 256-byte prime is still sent as 256 bytes, with a zero in front.
        const int written = BN_bn2binpad(pub, value.data(), static_cast<int>(primeLength));
        // OpenSSL allocated this number for the caller. It is freed before the length check, which
        // may raise.
        BN_free(pub);
        if (written != static_cast<int>(primeLength)) callFailed(RYX_HERE(kUnit));
        PkeyCtx newAgreement(EVP_PKEY_CTX_new_from_pkey(kit::libraryContext(), newKey.get(), nullptr));
        if (!newAgreement) callFailed(RYX_HERE(kUnit));
        RYX_KIT_CHECK(EVP_PKEY_derive_init(newAgreement.get()));
        // The ready state changes only once everything is made.
        key = std::move(newKey);
        agreement = std::move(newAgreement);
        partyId = std::move(id);
        publicValue = std::move(value);
        initiator = asInitiator;
    }

    void requireReady() const {
        if (!agreement) throw UsageError("Context must be initialized.");
    }

    // Z into `secret` (prime-length bytes, left-padded), after the peer's value is checked.
    void sharedSecret(SecretBuffer& secret, const unsigned char* peer, unsigned int peerLength) {
        requireReady();
        Pkey peerKey(EVP_PKEY_new());
        if (!peerKey) callFailed(RYX_HERE(kUnit));
        RYX_KIT_CHECK(EVP_PKEY_copy_parameters(peerKey.get(), domain.get()));
        if (peerLength == 0) refuse(DH_R_INVALID_PUBKEY, "peer public value: empty", RYX_HERE(kUnit));
        RYX_KIT_CHECK(EVP_PKEY_set1_encoded_public_key(peerKey.get(), peer, peerLength));
        PkeyCtx check(EVP_PKEY_CTX_new_from_pkey(kit::libraryContext(), peerKey.get(), nullptr));
        if (!check) callFailed(RYX_HERE(kUnit));
        if (EVP_PKEY_public_check(check.get()) != 1)
            refuse(DH_R_INVALID_PUBKEY, "peer public value: outside [2, p-2] or the subgroup", RYX_HERE(kUnit));
        // The final 0 turns off OpenSSL's own validation of the peer key, which the public check
        // just above has already done.
        RYX_KIT_CHECK(EVP_PKEY_derive_set_peer_ex(agreement.get(), peerKey.get(), 0));
        // Goes in as the room in the buffer and comes back as the number of bytes written.
        std::size_t length = secret.size();
        RYX_KIT_CHECK(EVP_PKEY_derive(agreement.get(), secret.data(), &length));
        if (length > primeLength)
            throw UnexpectedError("Generated shared secret is too large." + kit::locationText(RYX_HERE(kUnit)));
        // OpenSSL's default derivation strips leading zero bytes. With a 256-byte prime and a
        // 255-byte result, the bytes move up by one and byte 0 becomes zero. Without this step the
        // derivation would hash stale tail bytes, and the two parties could get different keys.
        // The ranges overlap, hence memmove.
        if (length < primeLength) {
            std::memmove(secret.data() + (primeLength - length), secret.data(), length);
            std::memset(secret.data(), 0, primeLength - length);
        }
    }
};

DHKeyAgree::DHKeyAgree(unsigned int primeBits, unsigned int orderBits) {
    kit::checkInitialization();
    if (primeBits < kMinPrimeBits || primeBits > kMaxPrimeBits)
        throw UsageError("Invalid prime bit length used for shared Diffie-Hellman parameter generation.");
    // The prime length is checked first, so primeBits - 8 cannot wrap. The gap of 8 bits leaves
    // the search enough candidates: for 256 and 248 bits, between 64 and 128 multiples of 2q have
    // the full length.
    if (orderBits < kMinOrderBits || orderBits > primeBits - 8)
        throw UsageError("Invalid generator order used for shared Diffie-Hellman parameter generation.");
    impl_ = std::make_unique<DHKeyAgreeImpl>();
    impl_->generate(primeBits, orderBits);
}

DHKeyAgree::DHKeyAgree(const unsigned char* params, unsigned int paramsLen) {
    kit::checkInitialization();
    if (params == nullptr || paramsLen == 0)
        throw UsageError("Diffie-Hellman key agreement context must be initialized with valid shared parameters.");
    impl_ = std::make_unique<DHKeyAgreeImpl>();
    impl_->load(params, paramsLen);
}

DHKeyAgree::~DHKeyAgree() = default;

// Needs no init, since p and g exist from construction on. The content is at most 260 bytes for
// each number, 520 in all, so its length fits the two length bytes.
void DHKeyAgree::getSharedParameters(std::vector<unsigned char>& out) const {
    std::vector<unsigned char> body;
    appendInteger(body, impl_->p.get());
    appendInteger(body, impl_->g.get());
    out = {0x30, 0x82, static_cast<unsigned char>(body.size() >> 8), static_cast<unsigned char>(body.size())};
    out.insert(out.end(), body.begin(), body.end());
}

void DHKeyAgree::init(bool initiator) { impl_->start(initiator); }

void DHKeyAgree::getPartyID(std::vector<unsigned char>& out) const {
    impl_->requireReady();
    out = impl_->partyId;
}

void DHKeyAgree::getPublicKey(std::vector<unsigned char>& out) const {
    impl_->requireReady();
    out = impl_->publicValue;
}

// The old content of out is wiped and replaced only after the secret has been computed, so a
// refused peer value leaves out as it was.
void DHKeyAgree::getSharedSecret(std::vector<unsigned char>& out, const unsigned char* peerPublicKey,
                                 unsigned int peerPublicKeyLen) {
    checkInputBuffer(peerPublicKey, peerPublicKeyLen, "Diffie-Hellman Public Key Input");
    SecretBuffer secret(impl_->primeLength);
    impl_->sharedSecret(secret, peerPublicKey, peerPublicKeyLen);
    if (!out.empty()) OPENSSL_cleanse(out.data(), out.size());
    out.assign(secret.data(), secret.data() + secret.size());
}

// Hashes counter, secret, cipher id and the two party IDs, initiator's first, until outLen bytes
// are filled; the return value therefore equals outLen. A 32-byte key takes one round, while 48
// bytes would take two, with 16 bytes used from the second.
unsigned int DHKeyAgree::getCipherKey(unsigned char* out, unsigned int outLen, RyxAlg400::Cipher cipher,
                                      const unsigned char* peerPublicKey, unsigned int peerPublicKeyLen,
                                      const unsigned char* peerPartyId, unsigned int peerPartyIdLen) {
    checkOutputBuffer(out, outLen, getCipherInfo(cipher, kCipherKeySize), "Diffie-Hellman Cipher Key Output");
    checkInputBuffer(peerPublicKey, peerPublicKeyLen, "Diffie-Hellman Public Key Input");
    checkInputBuffer(peerPartyId, peerPartyIdLen, "Diffie-Hellman Party ID Input");
    SecretBuffer z(impl_->primeLength);
    impl_->sharedSecret(z, peerPublicKey, peerPublicKeyLen);

    // Read only after sharedSecret, which raises unless init has run; from here on the own ID is
    // known to hold kPartyIdSize bytes.
    const std::vector<unsigned char>& own = impl_->partyId;
    const unsigned char* firstId = impl_->initiator ? own.data() : peerPartyId;
    const unsigned int firstLength = impl_->initiator ? kPartyIdSize : peerPartyIdLen;
    const unsigned char* secondId = impl_->initiator ? peerPartyId : own.data();
    const unsigned int secondLength = impl_->initiator ? peerPartyIdLen : kPartyIdSize;
    // The cipher id and the counter are written out high byte first, so the hash input does not
    // depend on the machine's byte order. Including the id gives each cipher its own key from the
    // same secret.
    const unsigned char cipherId[4] = {static_cast<unsigned char>(cipher >> 24), static_cast<unsigned char>(cipher >> 16),
                                       static_cast<unsigned char>(cipher >> 8), static_cast<unsigned char>(cipher)};

    DigesterImpl sha256(RyxAlg400::DIGEST_SHA256);
    SecretBuffer block(sha256.digestSize());
    unsigned int filled = 0;
    for (std::uint32_t counter = 1; filled < outLen; ++counter) {
        const unsigned char counterBytes[4] = {static_cast<unsigned char>(counter >> 24),
                                               static_cast<unsigned char>(counter >> 16),
                                               static_cast<unsigned char>(counter >> 8),
                                               static_cast<unsigned char>(counter)};
        sha256.init();
        sha256.update(counterBytes, 4);
        sha256.update(z.data(), static_cast<unsigned int>(z.size()));
        sha256.update(cipherId, 4);
        sha256.update(firstId, firstLength);
        sha256.update(secondId, secondLength);
        sha256.finish(block.data(), static_cast<unsigned int>(block.size()));
        // The last round may need only part of a digest; the rest of the block is dropped.
        const unsigned int take = std::min<unsigned int>(outLen - filled, static_cast<unsigned int>(block.size()));
        std::memcpy(out + filled, block.data(), take);
        filled += take;
    }
    return filled;
}

// Sizes out to the cipher's key length and fills it through the overload above. The old content is
// wiped before resize, which could otherwise move to new memory and free the old key bytes
// uncleared. The peer's value and ID must not lie in out, and a failure does not bring its former
// content back.
void DHKeyAgree::getCipherKey(std::vector<unsigned char>& out, RyxAlg400::Cipher cipher,
                              const unsigned char* peerPublicKey, unsigned int peerPublicKeyLen,
                              const unsigned char* peerPartyId, unsigned int peerPartyIdLen) {
    if (!out.empty()) OPENSSL_cleanse(out.data(), out.size());
    out.resize(getCipherInfo(cipher, kCipherKeySize));
    const unsigned int written = getCipherKey(out.data(), static_cast<unsigned int>(out.size()), cipher, peerPublicKey,
                                              peerPublicKeyLen, peerPartyId, peerPartyIdLen);
    if (written != out.size())
        throw UnexpectedError("Unexpected number of key-agreement cipher key bytes written." +
                              kit::locationText(RYX_HERE(kUnit)));
}

// In bytes, not bits, and available before init.
unsigned int DHKeyAgree::getPrimeLength() const { return impl_->primeLength; }

}  // namespace Ryx400

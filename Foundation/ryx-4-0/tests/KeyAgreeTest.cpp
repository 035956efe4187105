// KeyAgreeTest.cpp — Diffie-Hellman key agreement: parameter limits, the shared-parameter
// encoding, two parties agreeing for every cipher, the key derivation reproduced with the
// openssl tool, and hostile parameters and peer values.
#include "RyxTestSupport.h"

#include "TempSystemRoot.h"

#include <ryx/Algorithms.h>
#include <ryx/Exception.h>
#include <ryx/KeyAgree.h>

#include <gtest/gtest.h>

#include <openssl/bn.h>

#include <fstream>
#include <memory>

namespace {

using namespace ryxtest;
using Ryx400::DHKeyAgree;

// Parameters are generated once per run: 1024-bit p with a 160-bit subgroup, and a 512-bit p
// for the tests that need many agreements.
const DHKeyAgree& generated1024() {
    // Made on the first call and kept until the program ends. The tests only read its parameters
    // and prime length and never call init on it; each test sets up parties of its own from the
    // encoded parameters.
    static const auto party = std::make_unique<DHKeyAgree>(1024, 160);
    return *party;
}
// 512 bits is the shortest prime on which init can make a key, which keeps the thousands of
// agreements in one test below affordable.
const DHKeyAgree& generated512() {
    static const auto party = std::make_unique<DHKeyAgree>(512, 160);
    return *party;
}

// Works on a party that has not been through init, because the parameters exist from construction
// on.
Bytes parametersOf(const DHKeyAgree& party) {
    Bytes out;
    party.getSharedParameters(out);
    return out;
}

// The shared-parameter encoding of p and g, written here independently of the module.
Bytes encodeParameters(const Bytes& p, const Bytes& g) {
    // Tag 0x02, then 0x82 for a length held in the next two bytes, high byte first. One zero byte
    // goes in front when the byte count is not a multiple of 4, and only one: {0x02} becomes 02 82
    // 00 02 00 02. A 128-byte value gets none, even with its top bit set.
    auto integer = [](const Bytes& v) {
        Bytes field = v;
        if (v.size() % 4 != 0) field.insert(field.begin(), 0x00);
        Bytes out = {0x02, 0x82, static_cast<unsigned char>(field.size() >> 8), static_cast<unsigned char>(field.size())};
        out.insert(out.end(), field.begin(), field.end());
        return out;
    };
    // The order is fixed: p first, then g.
    Bytes body = integer(p);
    const Bytes gi = integer(g);
    body.insert(body.end(), gi.begin(), gi.end());
    // The outer header counts only the body. With a 128-byte p and g = 2 the body is 132 + 6 = 138
    // bytes, so the encoding starts 30 82 00 8a.
    Bytes out = {0x30, 0x82, static_cast<unsigned char>(body.size() >> 8), static_cast<unsigned char>(body.size())};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// p and g read back from an encoding made by the module (two-byte lengths throughout).
std::pair<Bytes, Bytes> decodeParameters(const Bytes& e) {
    // Offsets 0 to 3 are the outer header, 4 and 5 the tag and length form of p, 6 and 7 its
    // length, and p starts at 8. Nothing is checked against the size of the input, so pass only
    // complete encodings.
    const std::size_t pLen = (std::size_t{e[6]} << 8) | e[7];
    Bytes p(e.begin() + 8, e.begin() + 8 + static_cast<long>(pLen));
    // Start of g's own 4-byte header: with a 128-byte p it is 136, the length of g sits at 138 and
    // 139, and g starts at 140.
    const std::size_t at = 8 + pLen;
    const std::size_t gLen = (std::size_t{e[at + 2]} << 8) | e[at + 3];
    Bytes g(e.begin() + static_cast<long>(at) + 4, e.begin() + static_cast<long>(at + 4 + gLen));
    while (!p.empty() && p[0] == 0) p.erase(p.begin());
    while (!g.empty() && g[0] == 0) g.erase(g.begin());
    // Both come back without leading zeros, the form encodeParameters expects, since it adds the
    // padding byte itself.
    return {p, g};
}

// The result has the minimal length with no leading zeros, so the number zero gives an empty
// vector.
Bytes bnBytes(const BIGNUM* b) {
    Bytes out(static_cast<std::size_t>(BN_num_bytes(b)));
    BN_bn2bin(b, out.data());
    return out;
}

// p + delta, big-endian.
Bytes plus(const Bytes& value, long delta) {
    // With a null third argument OpenSSL allocates the number, so this function owns it and frees
    // it below.
    BIGNUM* b = BN_bin2bn(value.data(), static_cast<int>(value.size()), nullptr);
    // The word functions take an unsigned amount, so the sign of delta picks the function and its
    // magnitude is passed on. The result can change length: {0xff} plus 1 gives {0x01, 0x00}.
    if (delta >= 0)
        BN_add_word(b, static_cast<BN_ULONG>(delta));
    else
        BN_sub_word(b, static_cast<BN_ULONG>(-delta));
    Bytes out = bnBytes(b);
    BN_free(b);
    return out;
}

// One side of an agreement with copies of what it would send. The copies match the key held in
// agree only as long as init is called through start.
struct Party {
    std::unique_ptr<DHKeyAgree> agree;
    Bytes publicValue, partyId;
    // Loads the encoded parameters and starts at once, so a Party is ready for keyWith as soon as
    // it exists.
    explicit Party(const Bytes& params, bool initiator)
        : agree(std::make_unique<DHKeyAgree>(params.data(), static_cast<unsigned int>(params.size()))) {
        start(initiator);
    }
    // init must come first, since both getters refuse a context that is not initialized. Reading
    // them again after each init keeps the peer from computing with values of an earlier key.
    void start(bool initiator) {
        agree->init(initiator);
        agree->getPublicKey(publicValue);
        agree->getPartyID(partyId);
    }
    // Combines this side's private state with the peer's copied bytes. Two parties get the same
    // key only if one was started as initiator and the other was not.
    Bytes keyWith(const Party& peer, RyxAlg400::Cipher cipher) {
        Bytes key;
        agree->getCipherKey(key, cipher, peer.publicValue.data(), static_cast<unsigned int>(peer.publicValue.size()),
                            peer.partyId.data(), static_cast<unsigned int>(peer.partyId.size()));
        return key;
    }
};

// The bad lengths lie one step outside the accepted range: 255 and 2049 for the prime, 159 and 249
// for the order with a 256-bit prime. The last two rows show that a null pointer and a zero length
// are each refused on their own.
TEST(KeyAgreeTest, GenerationLimits) {
    expectUsageErrors({
        {"prime 255", [] { DHKeyAgree(255, 160); },
         "Invalid prime bit length used for shared Diffie-Hellman parameter generation."},
        {"prime 2049", [] { DHKeyAgree(2049, 160); },
         "Invalid prime bit length used for shared Diffie-Hellman parameter generation."},
        {"order 159", [] { DHKeyAgree(256, 159); },
         "Invalid generator order used for shared Diffie-Hellman parameter generation."},
        {"order 249", [] { DHKeyAgree(256, 249); },
         "Invalid generator order used for shared Diffie-Hellman parameter generation."},
        {"no parameters", [] { DHKeyAgree(nullptr, 10); },
         "Diffie-Hellman key agreement context must be initialized with valid shared parameters."},
        {"empty parameters", [] { const unsigned char b = 0; DHKeyAgree(&b, 0); },
         "Diffie-Hellman key agreement context must be initialized with valid shared parameters."},
    });
    // The shortest prime with the largest order it takes: generating and encoding such parameters
    // works, and only init fails.
    DHKeyAgree smallest(256, 248);
    EXPECT_EQ(smallest.getPrimeLength(), 32u);
    const Bytes params = parametersOf(smallest);
    // 256 bits are 32 bytes, or 0x20. That is a multiple of 4, so p carries no leading zero and
    // its header reads 02 82 00 20.
    EXPECT_EQ(toHex(params.data() + 4, 4), "02820020");
    // OpenSSL makes no key on a prime below 512 bits: init is refused as a kit failure.
    try {
        smallest.init(true);
        ADD_FAILURE() << "a key on a 256-bit prime";
    } catch (const Ryx400::UnexpectedError& e) {
        EXPECT_NE(std::string(e.what()).find("modulus too small"), std::string::npos) << e.what();
    }
    EXPECT_EQ(generated1024().getPrimeLength(), 128u);
}

TEST(KeyAgreeTest, SharedParameterEncoding) {
    const Bytes params = parametersOf(generated1024());
    ASSERT_GE(params.size(), 12u);
    EXPECT_EQ(toHex(params.data(), 2), "3082");
    // The outer length covers everything after its own 4-byte header, hence the 4 taken off.
    EXPECT_EQ((std::size_t{params[2]} << 8 | params[3]), params.size() - 4);
    EXPECT_EQ(toHex(params.data() + 4, 4), "02820080");  // 128 bytes: a multiple of 4, no leading zero
    EXPECT_GE(params[8], 0x80);
    const auto [p, g] = decodeParameters(params);
    // Taking the encoding apart and building it again with the test's own encoder must give the
    // same bytes, which checks the padding rule for both numbers.
    EXPECT_EQ(encodeParameters(p, g), params);

    // Another party loads them, reports the same prime length and encodes them the same way.
    DHKeyAgree loaded(params.data(), static_cast<unsigned int>(params.size()));
    EXPECT_EQ(loaded.getPrimeLength(), 128u);
    EXPECT_EQ(parametersOf(loaded), params);
    // A loading party needs init before it has a public value, even though its parameters came
    // from outside.
    loaded.init(false);
    Bytes publicValue;
    loaded.getPublicKey(publicValue);
    EXPECT_EQ(publicValue.size(), 128u);

    // A byte count that is not a multiple of 4 gets a leading zero (here g = 2, one byte).
    const Bytes odd = encodeParameters(p, {0x02});
    DHKeyAgree withSmallG(odd.data(), static_cast<unsigned int>(odd.size()));
    EXPECT_EQ(parametersOf(withSmallG), odd);
    // The last six bytes are the whole of g: header 02 82, length 2, the padding zero and the
    // value 2.
    EXPECT_EQ(toHex(odd.data() + odd.size() - 6, 6), "028200020002");  // one zero byte
}

// One pair of parties serves the whole loop, so a single init has to be good for many keys, each
// computed on both sides.
TEST(KeyAgreeTest, PartiesAgreeOnKeysOfEveryCipher) {
    const Bytes params = parametersOf(generated1024());
    Party a(params, true), b(params, false);
    // Ids 0 to 24 are the valid ciphers; 25 is refused as invalid in a later test.
    for (unsigned int id = 0; id <= 24; ++id) {
        const auto cipher = static_cast<RyxAlg400::Cipher>(id);
        SCOPED_TRACE("cipher " + std::to_string(id));
        const Bytes key = a.keyWith(b, cipher);
        EXPECT_EQ(key.size(), Ryx400::getCipherKeySize(cipher));
        EXPECT_EQ(b.keyWith(a, cipher), key);
    }
    // Both as initiator: the party ids go in different orders, so the keys differ.
    Party c(params, true);
    // Each side puts its own id first here, so the derivation gets different input although the
    // shared secret is the same.
    EXPECT_NE(a.keyWith(c, RyxAlg400::CIPHER_AES_128_CFB), c.keyWith(a, RyxAlg400::CIPHER_AES_128_CFB));
    // A new init draws a new party id and public value.
    const Bytes oldId = a.partyId, oldPublic = a.publicValue;
    // The copies above must be taken before this call, because start overwrites both members.
    a.start(true);
    EXPECT_NE(a.partyId, oldId);
    EXPECT_NE(a.publicValue, oldPublic);
    EXPECT_EQ(a.partyId.size(), 32u);
}

// Rebuilds the derivation by hand from the shared secret, the cipher id and the two party ids, and
// hashes it with the openssl tool, so the module is not checked against itself.
TEST(KeyAgreeTest, DerivationMatchesSha256OfTheDocumentedInput) {
    testsupport::TempSystemRoot root;
    const Bytes params = parametersOf(generated512());
    Party a(params, true), b(params, false);
    Bytes z;
    b.agree->getSharedSecret(z, a.publicValue.data(), static_cast<unsigned int>(a.publicValue.size()));
    ASSERT_EQ(z.size(), 64u);
    // More than the 16 bytes AES-128 needs: the call fills the whole buffer and returns 40. That
    // takes two SHA-256 blocks, 32 bytes from the first and 8 from the second.
    unsigned char key[40];
    EXPECT_EQ(b.agree->getCipherKey(key, sizeof key, RyxAlg400::CIPHER_AES_128_CBC, a.publicValue.data(),
                                    static_cast<unsigned int>(a.publicValue.size()), a.partyId.data(),
                                    static_cast<unsigned int>(a.partyId.size())),
              40u);
    std::string expected;
    // The counter starts at 1 and leads the input as four bytes, high byte first; it is all that
    // differs between the two blocks.
    for (unsigned char counter : {1, 2}) {
        Bytes input = {0, 0, 0, counter};
        input.insert(input.end(), z.begin(), z.end());
        // The cipher id is part of the input, so one shared secret gives a different key for each
        // cipher.
        const Bytes cipherId = {0, 0, 0, 2};
        input.insert(input.end(), cipherId.begin(), cipherId.end());
        input.insert(input.end(), a.partyId.begin(), a.partyId.end());  // the initiator's first
        input.insert(input.end(), b.partyId.begin(), b.partyId.end());
        const auto file = root.path() / ("kdf" + std::to_string(counter));
        // The stream is a temporary that is destroyed at the end of this statement. That flushes
        // and closes the file before the tool below reads it.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(input.data()),
                                                    static_cast<std::streamsize>(input.size()));
        // With -r the digest comes first on the line, so cut keeps its 64 hex digits and drops the
        // file name. Without the newline the two digests join into 128 digits.
        expected += runCommand("openssl dgst -sha256 -r " + file.string() + " | cut -c1-64 | tr -d '\\n'");
    }
    // 80 hex digits are the 40 bytes asked for: all 64 digits of the first block and 16 of the
    // second.
    EXPECT_EQ(toHex(key, sizeof key), expected.substr(0, 80));
    Bytes z2;
    a.agree->getSharedSecret(z2, b.publicValue.data(), static_cast<unsigned int>(b.publicValue.size()));
    EXPECT_EQ(z2, z);
}

// A secret stored as a bare number would lose its leading zero byte and change the derived key, so
// the test searches for such a secret and checks its length.
TEST(KeyAgreeTest, SecretKeepsPrimeLengthWithALeadingZero) {
    const Bytes params = parametersOf(generated512());
    Party a(params, true), b(params, false);
    Bytes z, z2;
    int attempts = 0;
    // About one secret in 256 starts with a zero byte, so 5000 tries all but surely find one. Only
    // a draws a new key each round; b stays as it is.
    do {
        a.start(true);
        a.agree->getSharedSecret(z, b.publicValue.data(), static_cast<unsigned int>(b.publicValue.size()));
        ASSERT_EQ(z.size(), 64u);
    } while (z[0] != 0 && ++attempts < 5000);
    ASSERT_EQ(z[0], 0) << "no secret with a leading zero byte in 5000 agreements";
    // start refreshed a's public value in the last round, so b computes the very secret that ended
    // the loop.
    b.agree->getSharedSecret(z2, a.publicValue.data(), static_cast<unsigned int>(a.publicValue.size()));
    EXPECT_EQ(z2, z);
}

TEST(KeyAgreeTest, CallsBeforeInitAndBufferChecks) {
    // Both temporary vectors live until the constructor returns, so the pointer stays valid during
    // the call. Their sizes agree because the shared party's parameters do not change.
    DHKeyAgree party(parametersOf(generated512()).data(), static_cast<unsigned int>(parametersOf(generated512()).size()));
    Bytes out;
    unsigned char key[16];
    const unsigned char peer[4] = {1, 2, 3, 4};
    // The party is never initialized, yet the rows from the short buffer on report their own
    // fault. Buffers and cipher id are therefore checked before the state.
    expectUsageErrors({
        {"party id", [&] { party.getPartyID(out); }, "Context must be initialized."},
        {"public value", [&] { party.getPublicKey(out); }, "Context must be initialized."},
        {"secret", [&] { party.getSharedSecret(out, peer, 4); }, "Context must be initialized."},
        {"key", [&] { party.getCipherKey(key, 16, RyxAlg400::CIPHER_AES_128_CFB, peer, 4, peer, 4); },
         "Context must be initialized."},
        {"short key buffer",
         [&] { party.getCipherKey(key, 15, RyxAlg400::CIPHER_AES_128_CFB, peer, 4, peer, 4); },
         "Buffer too small. Buffer:Diffie-Hellman Cipher Key Output Required: 16 Actual: 15"},
        {"no peer value", [&] { party.getCipherKey(key, 16, RyxAlg400::CIPHER_AES_128_CFB, nullptr, 4, peer, 4); },
         "Non-null input buffer required for non-zero buffer length: Diffie-Hellman Public Key Input"},
        {"no party id", [&] { party.getCipherKey(key, 16, RyxAlg400::CIPHER_AES_128_CFB, peer, 4, nullptr, 4); },
         "Non-null input buffer required for non-zero buffer length: Diffie-Hellman Party ID Input"},
        {"invalid cipher", [&] { party.getCipherKey(key, 16, static_cast<RyxAlg400::Cipher>(25), peer, 4, peer, 4); },
         "Invalid cipher algorithm."},
    });
}

// Runs the call and expects an UnexpectedError whose text has the fixed prefix, the given reason
// somewhere inside and the module's source tag. An exception of another type is not caught here
// and fails the test.
void expectRefused(const std::function<void()>& call, const char* reason) {
    try {
        call();
        ADD_FAILURE() << "accepted";
    } catch (const Ryx400::UnexpectedError& e) {
        const std::string text = e.what();
        EXPECT_TRUE(text.starts_with("Unexpected RSA error: ")) << text;
        EXPECT_NE(text.find(reason), std::string::npos) << text;
        EXPECT_NE(text.find("(.\\keyagree,"), std::string::npos) << text;
    }
}

TEST(KeyAgreeTest, HostileParametersAreRefused) {
    const Bytes params = parametersOf(generated1024());
    const auto [p, g] = decodeParameters(params);
    // Every truncation and an extra byte: refused without reading past the given length.
    for (std::size_t n = 1; n < params.size(); n += (n < 16 ? 1 : 37)) {
        SCOPED_TRACE("length " + std::to_string(n));
        // Copied into a vector of exactly n bytes, so the bytes that were cut off do not follow
        // the data in memory. Lengths 1 to 16 are tried one by one to hit each header byte, then
        // 53, 90 and so on.
        Bytes cut(params.begin(), params.begin() + static_cast<long>(n));
        expectRefused([&] { DHKeyAgree(cut.data(), static_cast<unsigned int>(cut.size())); }, "decode");
    }
    // The extra byte lies beyond the length in the outer header, so the decoder must also notice
    // data left over at the end.
    Bytes longer = params;
    longer.push_back(0);
    expectRefused([&] { DHKeyAgree(longer.data(), static_cast<unsigned int>(longer.size())); }, "decode");

    // An odd composite of 1024 bits: the product of two 512-bit primes (p + 2 would be prime in
    // about one run out of 350).
    BIGNUM* f1 = BN_new();
    BIGNUM* f2 = BN_new();
    BN_CTX* bn = BN_CTX_new();
    BN_generate_prime_ex(f1, 512, 0, nullptr, nullptr, nullptr);
    BN_generate_prime_ex(f2, 512, 0, nullptr, nullptr, nullptr);
    // The product replaces the first factor, so f1 is the composite from here on; its bytes are
    // copied out before the numbers are freed.
    BN_mul(f1, f1, f2, bn);
    const Bytes composite = bnBytes(f1);
    BN_CTX_free(bn);
    BN_free(f2);
    BN_free(f1);
    BIGNUM* small = BN_new();
    // A real prime, so that its size is the only thing wrong with it.
    BN_generate_prime_ex(small, 128, 0, nullptr, nullptr, nullptr);
    const Bytes smallPrime = bnBytes(small);
    BN_free(small);
    Bytes big(257, 0xFF);  // 2056 bits
    struct Case {
        const char* name;
        Bytes encoding;
        const char* reason;
    };
    // Each row breaks one rule. The p rows use g = 2, which is in range, and the g rows use a
    // genuine p with values next to the limits: 0 and 1 below, p - 1 and p above.
    const Case cases[] = {
        {"composite p", encodeParameters(composite, {0x02}), "p is not prime"},
        {"p of 128 bits", encodeParameters(smallPrime, {0x02}), "prime below 256 bits"},
        {"p above 2048 bits", encodeParameters(big, {0x02}), "prime above 2048 bits"},
        {"g = 1", encodeParameters(p, {0x01}), "g outside [2, p-2]"},
        {"g = 0", encodeParameters(p, {0x00}), "g outside [2, p-2]"},
        {"g = p - 1", encodeParameters(p, plus(p, -1)), "g outside [2, p-2]"},
        {"g = p", encodeParameters(p, p), "g outside [2, p-2]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefused([&] { DHKeyAgree(c.encoding.data(), static_cast<unsigned int>(c.encoding.size())); }, c.reason);
    }
}

TEST(KeyAgreeTest, HostilePeerValuesAreRefused) {
    const Bytes params = parametersOf(generated1024());
    const auto [p, g] = decodeParameters(params);
    // The generating side knows the subgroup order; a loading side checks the range.
    DHKeyAgree generating(1024, 160);
    // Without init the calls below would end in a UsageError about the context and never reach the
    // check of the peer value.
    generating.init(true);
    DHKeyAgree loading(params.data(), static_cast<unsigned int>(params.size()));
    loading.init(false);
    struct Case {
        const char* name;
        Bytes value;
    };
    // The values around both ends of the range 2 to p - 2. With 0, 1 or p - 1 as peer value the
    // secret could take only one or two values, whatever the private key.
    const Case cases[] = {{"0", {0x00}}, {"1", {0x01}}, {"p - 1", plus(p, -1)}, {"p", p}, {"p + 1", plus(p, 1)}};
    Bytes key(16);
    // Any bytes will do as party id, since the call must fail on the public value; 32 is the
    // length of a real one.
    const Bytes id(32, 7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefused([&] {
            loading.getCipherKey(key.data(), 16, RyxAlg400::CIPHER_AES_128_CFB, c.value.data(),
                                 static_cast<unsigned int>(c.value.size()), id.data(), 32);
        }, "public");
    }
    // On the generating side (its own p), values outside the subgroup of order q are refused
    // too: 3 and 5 lie in it only if q divides their order, which a 160-bit q all but never does.
    const Bytes genParams = parametersOf(generating);
    // This party generated its own prime, so p - 1 has to be computed from gp, not from the p used
    // above.
    const auto [gp, gg] = decodeParameters(genParams);
    for (const Bytes& value : {Bytes{0x01}, plus(gp, -1), Bytes{0x05}, Bytes{0x03}}) {
        expectRefused([&] {
            generating.getCipherKey(key.data(), 16, RyxAlg400::CIPHER_AES_128_CFB, value.data(),
                                    static_cast<unsigned int>(value.size()), id.data(), 32);
        }, "public");
    }
    // A genuine peer value is accepted on both sides.
    DHKeyAgree peer(genParams.data(), static_cast<unsigned int>(genParams.size()));
    // The peer loads the generating side's parameters, so its public value lies in the right
    // subgroup and passes the same check that refused 3 and 5.
    peer.init(false);
    Bytes peerPublic;
    peer.getPublicKey(peerPublic);
    Bytes secret;
    generating.getSharedSecret(secret, peerPublic.data(), static_cast<unsigned int>(peerPublic.size()));
    EXPECT_EQ(secret.size(), 128u);
}

}  // namespace

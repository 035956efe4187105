// DigestTest.cpp — digests and HMAC: published vectors, streaming in chunks, states and buffers.
#include "RyxTestSupport.h"

#include <ryx/Digester.h>
#include <ryx/Exception.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ryxtest;
using RyxAlg400::Digest;

// 56 characters, or 448 bits. With a 64-byte block the padding byte and the 8-byte length no
// longer fit beside the message (56 + 1 + 8 = 65), so SHA-1, SHA-224 and SHA-256 must run a second
// block that holds only padding.
const std::string k448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
// The same edge for the 128-byte block of SHA-384 and SHA-512: 112 characters plus a padding byte
// plus a 16-byte length make 129, one more than the block holds.
const std::string k896 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";

// One known answer. The expected text is compared with toHex of the whole result, so it must be
// lowercase hex of the full digest length.
struct DigestCase {
    const char* name;
    Digest id;
    std::string message;
    const char* expected;
};

// The examples of the secure hash standard.
const DigestCase kDigestCases[] = {
    {"sha1 abc", RyxAlg400::DIGEST_SHA1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"sha1 448", RyxAlg400::DIGEST_SHA1, k448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {"sha224 abc", RyxAlg400::DIGEST_SHA224, "abc", "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
    {"sha224 448", RyxAlg400::DIGEST_SHA224, k448, "75388b16512776cc5dba5da1fd890150b0c6455cb4f58b1952522525"},
    {"sha256 abc", RyxAlg400::DIGEST_SHA256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"default abc", RyxAlg400::DIGEST_DEFAULT, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"sha256 448", RyxAlg400::DIGEST_SHA256, k448, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"sha256 empty", RyxAlg400::DIGEST_SHA256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"sha384 abc", RyxAlg400::DIGEST_SHA384, "abc",
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
    {"sha384 896", RyxAlg400::DIGEST_SHA384, k896,
     "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039"},
    {"sha512 abc", RyxAlg400::DIGEST_SHA512, "abc",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    {"sha512 896", RyxAlg400::DIGEST_SHA512, k896,
     "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
};

// The one-shot result is first checked against the published value and then serves as the
// reference for the streamed runs, so a wrong digest and a wrong split show up as different
// failures.
TEST(DigestTest, PublishedVectorsOneShotAndInEverySplit) {
    for (const auto& c : kDigestCases) {
        SCOPED_TRACE(c.name);
        // For the empty message data() may be null. That is accepted because the length passed
        // with it is 0.
        const Bytes message = bytesOf(c.message);
        Bytes out;
        Ryx400::digest(out, message.data(), static_cast<unsigned int>(message.size()), c.id);
        EXPECT_EQ(toHex(out), c.expected);
        EXPECT_EQ(out.size(), Ryx400::getDigestSize(c.id));

        // One digester reused for every split point: streaming equals the one-shot.
        Ryx400::Digester d(c.id);
        // The split moves in steps of 7 and may equal the message length. "abc" and the empty
        // message get only split 0, whose first update has no bytes; the 56-byte message gets 0,
        // 7, ... 56, and at 56 the second update is the empty one.
        for (std::size_t split = 0; split <= message.size(); split += 7) {
            // Needed in each round: after finish the digester refuses updates until init starts a
            // new message.
            d.init();
            d.update(message.data(), static_cast<unsigned int>(split));
            d.update(message.data() + split, static_cast<unsigned int>(message.size() - split));
            // Sized from the one-shot result, so finish gets exactly the room it needs and nothing
            // to spare.
            Bytes streamed(out.size());
            ASSERT_EQ(d.finish(streamed.data(), static_cast<unsigned int>(streamed.size())), out.size());
            EXPECT_EQ(streamed, out) << "split at " << split;
        }
    }
}

// The pointer form runs its OpenSSL calls directly when its buffers pass their checks and
// goes through a digester otherwise: both give the digest, and a call that cannot run reports
// as the digester does.
TEST(DigestTest, OneShotPointerFormWritesExactlyTheDigestAndReportsAsTheDigesterDoes) {
    // Three input bytes shared by the calls below; the length argument, not the vector, tells the
    // call how much to read.
    const Bytes abc = bytesOf("abc");
    // Room for a 20-byte SHA-1 digest plus 4 marker bytes. The markers must still be 0xee
    // afterwards, which shows that nothing is written past the digest.
    Bytes out(24, 0xee);
    EXPECT_EQ(Ryx400::digest(out.data(), 20, abc.data(), 3, RyxAlg400::DIGEST_SHA1), 20u);
    EXPECT_EQ(toHex(out.data(), 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Bytes(out.begin() + 20, out.end()), Bytes(4, 0xee));
    unsigned char empty[32];
    // A null input is allowed as long as its length is 0, and it gives the digest of the empty
    // message.
    EXPECT_EQ(Ryx400::digest(empty, 32, nullptr, 0, RyxAlg400::DIGEST_SHA256), 32u);
    EXPECT_EQ(toHex(empty, 32), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    // Each row has one bad argument and otherwise valid ones, so the message can come only from
    // that argument. The sizes are the declared ones: out really has 24 bytes, but a declared 19
    // is refused because SHA-1 needs 20.
    expectUsageErrors({
        {"short output", [&] { Ryx400::digest(out.data(), 19, abc.data(), 3, RyxAlg400::DIGEST_SHA1); },
         "Buffer too small. Buffer:Digester output Required: 20 Actual: 19"},
        {"no output", [&] { Ryx400::digest(nullptr, 0, abc.data(), 3, RyxAlg400::DIGEST_SHA1); },
         "Non-null buffer required: Digester output"},
        {"null input", [&] { Ryx400::digest(out.data(), 24, nullptr, 3, RyxAlg400::DIGEST_SHA1); },
         "Non-null input buffer required for non-zero buffer length: Digester input"},
        {"invalid id", [&] { Ryx400::digest(out.data(), 24, abc.data(), 3, static_cast<Digest>(6)); },
         "Invalid digest algorithm."},
    });
}

// The constructor already leaves the digester ready, so finish works without init or update. After
// that finish, init alone is enough to make it ready again.
TEST(DigestTest, FinishRightAfterConstructionOrInitIsTheEmptyDigest) {
    Ryx400::Digester d(RyxAlg400::DIGEST_SHA256);
    unsigned char out[32];
    d.finish(out, sizeof out);
    EXPECT_EQ(toHex(out, 32), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    d.init();
    d.finish(out, sizeof out);
    EXPECT_EQ(toHex(out, 32), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// Follows one digester through its states: refused calls in the middle of a message leave it
// usable, while a successful finish closes it, and then both update and finish are refused.
TEST(DigestTest, StateAndBufferErrorsKeepTheState) {
    Ryx400::Digester d(RyxAlg400::DIGEST_SHA1);
    const Bytes abc = bytesOf("abc");
    d.update(nullptr, 0);  // accepted: nothing to read
    d.update(abc.data(), 3);
    unsigned char out[20];
    try {
        // The array does hold 20 bytes; only the declared size is one too small, so the refusal
        // rests on the argument alone.
        d.finish(out, 19);
        FAIL() << "a 19-byte output was accepted";
    } catch (const Ryx400::UsageError& e) {
        EXPECT_STREQ(e.what(), "Buffer too small. Buffer:Digester output Required: 20 Actual: 19");
    }
    // Null with a length of 1 is refused, unlike the null with length 0 at the start of this test.
    EXPECT_THROW(d.update(nullptr, 1), Ryx400::UsageError);
    // The failed calls changed nothing: the digest is still that of "abc".
    ASSERT_EQ(d.finish(out, 20), 20u);
    EXPECT_EQ(toHex(out, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");

    // The successful finish above ended the message and no init follows, so this update must
    // throw. FAIL leaves the test at once if it does not.
    try {
        d.update(abc.data(), 3);
        FAIL() << "update after finish was accepted";
    } catch (const Ryx400::UsageError& e) {
        EXPECT_STREQ(e.what(), "Uninitialized digest context being updated.");
    }
    try {
        d.finish(out, 20);
        FAIL() << "finish after finish was accepted";
    } catch (const Ryx400::UsageError& e) {
        // The comparison covers the whole text, so this string has to match the library's message
        // letter for letter, spelling included.
        EXPECT_STREQ(e.what(), "Uniitialized digest context being finalized.");
    }
    try {
        // The id is checked in the constructor, so a digester with an unknown algorithm never
        // comes into being.
        Ryx400::Digester bad(static_cast<Digest>(6));
        FAIL() << "digest id 6 was accepted";
    } catch (const Ryx400::UsageError& e) {
        EXPECT_STREQ(e.what(), "Invalid digest algorithm.");
    }
}

// Key and data are raw bytes, while the expected value is lowercase hex of the complete,
// untruncated HMAC.
struct HmacCase {
    const char* name;
    Bytes key;
    Bytes data;
    Digest id;
    const char* expected;
};

// The cases are returned by value and hold their own copies of the keys and data, so they stay
// valid after the locals here are gone.
std::vector<HmacCase> hmacCases() {
    // The parentheses mean count and value: 20 bytes of 0x0b, and so on. At 131 bytes kLong
    // exceeds even the 128-byte block of SHA-384 and SHA-512, and the 80 bytes of kLong1 exceed
    // SHA-1's 64, so HMAC must hash these keys first.
    const Bytes k1(20, 0x0b), k3(20, 0xaa), kLong(131, 0xaa), kLong1(80, 0xaa);
    const Bytes d1 = bytesOf("Hi There"), d2 = bytesOf("what do ya want for nothing?"), d3(50, 0xdd), d4(50, 0xcd);
    const Bytes k4 = fromHex("0102030405060708090a0b0c0d0e0f10111213141516171819");
    const Bytes jefe = bytesOf("Jefe");
    const Bytes d6 = bytesOf("Test Using Larger Than Block-Size Key - Hash Key First");
    const Bytes d7 = bytesOf(
        "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
        "hashed before being used by the HMAC algorithm.");
    using namespace RyxAlg400;
    // The first tc6 row names DIGEST_DEFAULT but expects the SHA-256 value, which pins the default
    // algorithm for HMAC too.
    return {
        // HMAC-SHA-2 test cases.
        {"4231 tc1 sha224", k1, d1, DIGEST_SHA224, "896fb1128abbdf196832107cd49df33f47b4b1169912ba4f53684b22"},
        {"4231 tc1 sha256", k1, d1, DIGEST_SHA256, "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"4231 tc1 sha384", k1, d1, DIGEST_SHA384,
         "afd03944d84895626b0825f4ab46907f15f9dadbe4101ec682aa034c7cebc59cfaea9ea9076ede7f4af152e8b2fa9cb6"},
        {"4231 tc1 sha512", k1, d1, DIGEST_SHA512,
         "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f1702e696c203a126854"},
        {"4231 tc2 sha256", jefe, d2, DIGEST_SHA256, "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"4231 tc2 sha512", jefe, d2, DIGEST_SHA512,
         "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737"},
        {"4231 tc3 sha256", k3, d3, DIGEST_SHA256, "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {"4231 tc4 sha224", k4, d4, DIGEST_SHA224, "6c11506874013cac6a2abc1bb382627cec6a90d86efc012de7afec5a"},
        {"4231 tc4 sha256", k4, d4, DIGEST_SHA256, "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {"4231 tc4 sha384", k4, d4, DIGEST_SHA384,
         "3e8a69b7783c25851933ab6290af6ca77a9981480850009cc5577c6e1f573b4e6801dd23c4a7d679ccf8a386c674cffb"},
        {"4231 tc6 sha256", kLong, d6, DIGEST_DEFAULT,
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"4231 tc6 sha384", kLong, d6, DIGEST_SHA384,
         "4ece084485813e9088d2c63a041bc5b44f9ef1012a2b588f3cd11f05033ac4c60c2ef6ab4030fe8296248df163f44952"},
        {"4231 tc7 sha256", kLong, d7, DIGEST_SHA256, "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
        {"4231 tc7 sha512", kLong, d7, DIGEST_SHA512,
         "e37b6a775dc87dbaa4dfa9f96e5e3ffddebd71f8867289865df5a32d20cdc944b6022cac3c4982b10d5eeb55c3e4de15134676fb6de0446065c97440fa8c6a58"},
        // HMAC-SHA-1 test cases.
        {"2202 tc1 sha1", k1, d1, DIGEST_SHA1, "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"2202 tc2 sha1", jefe, d2, DIGEST_SHA1, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {"2202 tc3 sha1", k3, d3, DIGEST_SHA1, "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {"2202 tc6 sha1", kLong1, d6, DIGEST_SHA1, "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        // An empty key is a key too (a pooled context must not keep its previous one).
        {"empty key", {}, {}, DIGEST_SHA256, "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
    };
}

// Checks the one-shot form against the published value, then uses its result as the reference for
// an HMAC object fed in small pieces.
TEST(HmacTest, PublishedVectorsOneShotStreamedAndReused) {
    for (const auto& c : hmacCases()) {
        SCOPED_TRACE(c.name);
        Bytes out;
        Ryx400::hmac(out, c.data.data(), static_cast<unsigned int>(c.data.size()), c.key.data(),
                     static_cast<unsigned int>(c.key.size()), c.id);
        EXPECT_EQ(toHex(out), c.expected);

        // The key is handed over only here; the init calls in the loop take none, so each round
        // relies on the object still having it.
        Ryx400::HMAC h(c.key.data(), static_cast<unsigned int>(c.key.size()), c.id);
        for (int round = 0; round < 2; ++round) {  // reused after finish and init: the same value
            h.init();
            // Feeds 5 bytes at a time and the rest at the end: the 8 bytes of "Hi There" go in as
            // 5 and 3. With empty data the loop does not run and finish follows init directly.
            for (std::size_t i = 0; i < c.data.size(); i += 5)
                h.update(c.data.data() + i, static_cast<unsigned int>(std::min<std::size_t>(5, c.data.size() - i)));
            // A new buffer each round, so the second round cannot pass on bytes left over from the
            // first.
            Bytes streamed(out.size());
            h.finish(streamed.data(), static_cast<unsigned int>(streamed.size()));
            EXPECT_EQ(streamed, out) << "round " << round;
        }
    }
}

// The constructor itself refuses the key. The empty key among the cases above passes because its
// length is 0, whatever its pointer is.
TEST(HmacTest, NullKeyWithLengthIsRefused) {
    EXPECT_THROW(Ryx400::HMAC(nullptr, 4), Ryx400::UsageError);
}

}  // namespace

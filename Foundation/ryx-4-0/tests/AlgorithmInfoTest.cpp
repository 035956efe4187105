// AlgorithmInfoTest.cpp — the id tables, size rules, buffer checks, and the two byte containers.
#include "AlgorithmInfo.h"
#include "ByteQueue.h"
#include "RingBuffer.h"
#include "RyxTestSupport.h"

#include <ryx/Cipher.h>
#include <ryx/Digester.h>
#include <ryx/Exception.h>

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string>

namespace {

using namespace RyxAlg400;

// Pins the algorithm lookups to tables written out by hand, indexed by the numeric id, so
// renumbering or reordering ids shows up as a failure. Further tests fix the exact wording of
// error messages and the exception class behind them, since a change in either breaks the
// comparison. The last two tests drive the ring buffer and the byte queue through wrapping and
// chunk growth and compare what comes out with what went in. Each test builds its own data, so
// they can run in any order.
TEST(AlgorithmInfoTest, CipherSizesOfEveryId) {
    // id: block, key, IV, auto-padded
    const unsigned int rows[25][4] = {
        {1, 16, 16, 0},  {16, 16, 0, 1}, {16, 16, 16, 1}, {1, 16, 16, 0}, {1, 16, 16, 0}, {16, 24, 0, 1}, {16, 24, 16, 1},
        {1, 24, 16, 0},  {1, 24, 16, 0}, {16, 32, 0, 1},  {16, 32, 16, 1}, {1, 32, 16, 0}, {1, 32, 16, 0}, {8, 24, 0, 1},
        {8, 24, 8, 1},   {1, 24, 8, 0},  {1, 24, 8, 0},   {16, 16, 0, 0}, {16, 16, 16, 0}, {16, 24, 0, 0}, {16, 24, 16, 0},
        {16, 32, 0, 0},  {16, 32, 16, 0}, {8, 24, 0, 0},  {8, 24, 8, 0},
    };
    for (unsigned int id = 0; id < 25; ++id) {
        // Adds the id to a failure message, as the row is otherwise not visible from the loop.
        SCOPED_TRACE(id);
        const auto c = static_cast<Cipher>(id);
        EXPECT_EQ(Ryx400::getCipherInfo(id, Ryx400::kCipherValid), 1u);
        EXPECT_EQ(Ryx400::getCipherBlockSize(c), rows[id][0]);
        EXPECT_EQ(Ryx400::getCipherKeySize(c), rows[id][1]);
        EXPECT_EQ(Ryx400::getCipherIVSize(c), rows[id][2]);
        EXPECT_EQ(Ryx400::isCipherAutoPadded(c), rows[id][3] == 1);
    }
    // 25 is the first id past the table. The validity query answers 0 for it, while the size
    // getters raise, as InvalidIdsAndKinds checks.
    EXPECT_EQ(Ryx400::getCipherInfo(25, Ryx400::kCipherValid), 0u);
    EXPECT_EQ(Ryx400::getPBEInfo(4, Ryx400::kPBEValid), 0u);
}

TEST(AlgorithmInfoTest, MaximumEncryptedSizes) {
    struct {
        Cipher cipher;
        unsigned int n, expected;
    } cases[] = {
        {CIPHER_AES_128_CBC, 16, 32},      {CIPHER_AES_128_CBC_NOPAD, 16, 16}, {CIPHER_AES_128_CFB, 16, 16},
        {CIPHER_AES_128_CBC, 17, 32},      {CIPHER_AES_128_CBC_NOPAD, 17, 32}, {CIPHER_AES_128_CFB, 17, 17},
        {CIPHER_3DES_CBC, 0, 8},           {CIPHER_3DES_CBC_NOPAD, 0, 0},      {CIPHER_DEFAULT, 5, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cipher) + "/" + std::to_string(c.n));
        EXPECT_EQ(Ryx400::getMaxEncryptedSize(c.n, Ryx400::CipherOptions(c.cipher, nullptr, 0)), c.expected);
        // Decryption is bounded by the input length itself, whatever the padding may remove.
        EXPECT_EQ(Ryx400::getMaxDecryptedSize(c.n, Ryx400::CipherOptions(c.cipher, nullptr, 0)), c.n);
    }
    // A size that would not fit 32 bits is refused rather than wrapped.
    EXPECT_THROW(Ryx400::getCipherInfo(CIPHER_AES_128_CBC, Ryx400::kCipherMaxEncrypted, 0xFFFFFFFFu), Ryx400::UsageError);
}

TEST(AlgorithmInfoTest, PbeDigestAndSignatureTables) {
    EXPECT_EQ(Ryx400::getPBESaltSize(PBE_DEFAULT), 8u);
    // PBE_NONE has a salt size of 0, but asking for its digest raises, as the next test checks.
    EXPECT_EQ(Ryx400::getPBESaltSize(PBE_NONE), 0u);
    EXPECT_EQ(Ryx400::getPBEInfo(PBE_SHA1, Ryx400::kPBEDigest), static_cast<unsigned int>(DIGEST_SHA1));
    EXPECT_EQ(Ryx400::getPBEInfo(PBE_DEFAULT, Ryx400::kPBEDigest), static_cast<unsigned int>(DIGEST_SHA256));
    // Indexed by digest id. Id 0 has the same sizes as id 3, 32 and 64 bytes.
    const unsigned int digestSizes[] = {32, 20, 28, 32, 48, 64};
    const unsigned int blockSizes[] = {64, 64, 64, 64, 128, 128};
    for (unsigned int id = 0; id < 6; ++id) {
        EXPECT_EQ(Ryx400::getDigestSize(static_cast<Digest>(id)), digestSizes[id]);
        EXPECT_EQ(Ryx400::getDigestInfo(id, Ryx400::kDigestBlockSize), blockSizes[id]);
    }
    const unsigned int signatureBytes[] = {128, 128, 128, 256, 256, 512, 512};
    for (unsigned int id = 0; id < 7; ++id) {
        EXPECT_EQ(Ryx400::getSignatureInfo(id, Ryx400::kSignatureSize), signatureBytes[id]);
        // The key length in bits is eight times the signature length in bytes, so 128 goes with
        // 1024.
        EXPECT_EQ(Ryx400::getSignatureInfo(id, Ryx400::kSignatureKeyBits), signatureBytes[id] * 8);
    }
    // The default getters return a concrete algorithm, not the DEFAULT id.
    EXPECT_EQ(Ryx400::getDefaultCipher(), CIPHER_AES_128_CFB);
    EXPECT_EQ(Ryx400::getDefaultPBE(), PBE_SHA256);
}

TEST(AlgorithmInfoTest, InvalidIdsAndKinds) {
    ryxtest::expectUsageErrors({
        {"cipher 25", [] { Ryx400::getCipherKeySize(static_cast<Cipher>(25)); }, "Invalid cipher algorithm."},
        {"pbe 4", [] { Ryx400::getPBESaltSize(static_cast<PBE>(4)); }, "Invalid PBE algorithm."},
        {"pbe none digest", [] { Ryx400::getPBEInfo(PBE_NONE, Ryx400::kPBEDigest); },
         "Trying to retrieve associated digest algorithm for PBE_NONE."},
        {"digest 6", [] { Ryx400::getDigestSize(static_cast<Digest>(6)); }, "Invalid digest algorithm."},
        {"signature 7", [] { Ryx400::getSignatureInfo(7, Ryx400::kSignatureSize); }, "Invalid signature algorithm."},
    });
    try {
        // The cipher id is valid here and only the info kind is not; that raises UnexpectedError
        // instead of UsageError.
        Ryx400::getCipherInfo(1, 7);
        FAIL();
    } catch (const Ryx400::UnexpectedError& e) {
        // rfind with position 0 tests for a prefix, so the rest of the source location in the
        // message is left open.
        EXPECT_EQ(std::string(e.what()).rfind("Invalid 'info' parameter. (.\\common,", 0), 0u) << e.what();
    }
}

TEST(AlgorithmInfoTest, BufferCheckMessages) {
    unsigned char buffer[16] = {};
    try {
        Ryx400::checkOutputBuffer(buffer, 16, 32, "Encryption output");
        // FAIL returns from the test, so it is reached only if the call did not raise. An
        // exception of another class passes the handler and fails the test as well.
        FAIL();
    } catch (const Ryx400::UsageError& e) {
        EXPECT_STREQ(e.what(), "Buffer too small. Buffer:Encryption output Required: 32 Actual: 16");
    }
    try {
        // The size is too small here as well, but the null pointer is reported first.
        Ryx400::checkOutputBuffer(nullptr, 0, 1, "Decryption output");
        FAIL();
    } catch (const Ryx400::UsageError& e) {
        EXPECT_STREQ(e.what(), "Non-null buffer required: Decryption output");
    }
    try {
        Ryx400::checkInputBuffer(nullptr, 1, "Digester input");
        FAIL();
    } catch (const Ryx400::UsageError& e) {
        EXPECT_STREQ(e.what(), "Non-null input buffer required for non-zero buffer length: Digester input");
    }
    // Null is accepted as long as no bytes are required, and a buffer of exactly the required size
    // is enough.
    EXPECT_NO_THROW(Ryx400::checkOutputBuffer(nullptr, 0, 0, "x"));
    EXPECT_NO_THROW(Ryx400::checkInputBuffer(nullptr, 0, "x"));
    EXPECT_NO_THROW(Ryx400::checkOutputBuffer(buffer, 16, 16, "x"));
}

TEST(RingBufferTest, WrapsAroundAndHandsOutBytesInOrder) {
    Ryx400::RingBuffer ring;
    ring.resize(8);
    unsigned char bytes[8];
    std::iota(bytes, bytes + 8, 1);
    ring.put(bytes, 6);  // 1..6
    // Leaves 5 and 6 in places 4 and 5 of the ring, so the next put has to wrap.
    EXPECT_EQ(ring.take(4)[0], 1);
    ring.put(bytes, 5);  // 1..5: two at the end, three wrapped
    EXPECT_EQ(ring.heldCount(), 7u);
    EXPECT_EQ(ring.freeSpace(), 1u);
    // take hands out a pointer to adjoining bytes, so a read stops at the end of the storage:
    // places 4 to 7 come first, then the three wrapped bytes at the start.
    ASSERT_EQ(ring.firstSegmentLength(), 4u);  // 5 6 1 2
    const unsigned char* first = ring.take(4);
    EXPECT_EQ(std::vector<unsigned char>(first, first + 4), (std::vector<unsigned char>{5, 6, 1, 2}));
    ASSERT_EQ(ring.firstSegmentLength(), 3u);  // the wrapped segment moved up
    const unsigned char* rest = ring.take(3);
    EXPECT_EQ(std::vector<unsigned char>(rest, rest + 3), (std::vector<unsigned char>{3, 4, 5}));
    EXPECT_EQ(ring.heldCount(), 0u);

    // Fills the ring to its full capacity of 8, so a single further byte must be refused, and so
    // must taking 9.
    ring.put(bytes, 8);
    EXPECT_THROW(ring.put(bytes, 1), Ryx400::UnexpectedError);
    EXPECT_THROW(ring.take(9), Ryx400::UnexpectedError);
    EXPECT_EQ(ring.heldCount(), 8u) << "a refused call changes nothing";
}

TEST(ByteQueueTest, GrowsByDoublingChunksAndReadsInOrder) {
    Ryx400::ByteQueue queue;
    queue.reset();
    std::vector<unsigned char> written;
    // The bound of 1000 rounds ends the loop even if writeRoom kept returning 0; normally the
    // break below ends it shortly after 2000 bytes.
    for (int i = 0; i < 1000; ++i) {
        // Write in chunks that never cross a chunk's end.
        const std::size_t n = std::min<std::size_t>(queue.writeRoom(), 37);
        for (std::size_t k = 0; k < n; ++k) {
            // The byte at position p is p modulo 256, so lost, repeated or swapped bytes show up
            // in the final comparison. written must not grow until this loop is done, since its
            // size is the base.
            queue.writePosition()[k] = static_cast<unsigned char>(written.size() + k);
        }
        // The size grows with each push, so this repeats the same values without adding k.
        for (std::size_t k = 0; k < n; ++k) written.push_back(static_cast<unsigned char>(written.size()));
        queue.commitWrite(n);
        if (written.size() > 2000) break;
    }
    EXPECT_EQ(queue.size(), written.size());
    // Ten bytes more than were written, so the second read asks for more than the queue holds and
    // must return only what is there.
    std::vector<unsigned char> read(written.size() + 10);
    // 100 is no multiple of 37, so the first read stops inside a written piece and the second must
    // carry on from there.
    std::size_t got = queue.read(read.data(), 100);
    got += queue.read(read.data() + got, read.size() - got);
    read.resize(got);
    EXPECT_EQ(read, written);
    EXPECT_EQ(queue.size(), 0u);
}

}  // namespace

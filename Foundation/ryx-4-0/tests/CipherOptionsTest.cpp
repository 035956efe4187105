// CipherOptionsTest.cpp — the options value: defaults, IV and salt, extra-data buffers, copies.
#include <ryx/CipherOptions.h>
#include <ryx/Exception.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace RyxAlg400;

// Checks what each constructor leaves set. The objects are const, so the getters used here must
// stay const members.
TEST(CipherOptionsTest, ConstructorsAndTheirDefaults) {
    const Ryx400::CipherOptions byDefault;
    EXPECT_TRUE(byDefault.isUsingPBE());
    EXPECT_EQ(byDefault.getPBEIterationCount(), 1000u);
    EXPECT_EQ(byDefault.getCipherAlgorithm(), CIPHER_DEFAULT);
    EXPECT_EQ(byDefault.getPBEAlgorithm(), PBE_DEFAULT);
    EXPECT_EQ(byDefault.getIVPtr(), nullptr);
    EXPECT_EQ(byDefault.getPBESaltPtr(), nullptr);
    EXPECT_EQ(byDefault.getNumExtraDataBuffers(), 0u);

    const unsigned char iv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Built from a cipher and an IV, the options turn key derivation off: isUsingPBE() is false
    // and the iteration count reads 0, not the default 1000.
    const Ryx400::CipherOptions noPbe(CIPHER_3DES_CBC, iv, 8);
    EXPECT_FALSE(noPbe.isUsingPBE());
    EXPECT_EQ(noPbe.getPBEIterationCount(), 0u);
    ASSERT_EQ(noPbe.getIVSize(), 8u);
    EXPECT_NE(noPbe.getIVPtr(), iv) << "the IV is a copy";
    EXPECT_EQ(noPbe.getIVPtr()[7], 8);

    // The same eight bytes are passed as the salt this time, so the IV stays empty with size 0.
    const Ryx400::CipherOptions withSalt(iv, 8, 5000, PBE_SHA1, CIPHER_AES_256_CBC);
    EXPECT_EQ(withSalt.getPBEIterationCount(), 5000u);
    EXPECT_EQ(withSalt.getPBESaltSize(), 8u);
    EXPECT_EQ(withSalt.getIVSize(), 0u);
}

TEST(CipherOptionsTest, SettersChainAndEmptyBytesClear) {
    const unsigned char bytes[16] = {9};
    Ryx400::CipherOptions options;
    options.setCipherAlgorithm(CIPHER_AES_128_OFB).setPBEAlgorithm(PBE_NONE).setIV(bytes, 16).setPBESalt(bytes, 8);
    EXPECT_EQ(options.getCipherAlgorithm(), CIPHER_AES_128_OFB);
    EXPECT_FALSE(options.isUsingPBE());
    EXPECT_EQ(options.getIVSize(), 16u);
    // Either a zero size or a null pointer clears the IV. The next chain sets 16 bytes again
    // first, so that the null call has something to clear, and the size must then read 0 although
    // 16 was passed.
    options.setIV(bytes, 0);
    EXPECT_EQ(options.getIVPtr(), nullptr);
    options.setIV(bytes, 16).setIV(nullptr, 16);
    EXPECT_EQ(options.getIVPtr(), nullptr);
    EXPECT_EQ(options.getIVSize(), 0u);
}

TEST(CipherOptionsTest, CopiedExtraDataOutlivesTheCallersBytesReferencedDataDoesNot) {
    auto bytes = std::make_unique<unsigned char[]>(3);
    bytes[0] = 'a', bytes[1] = 'b', bytes[2] = 'c';
    Ryx400::CipherOptions options;
    // The last argument chooses ownership: true copies the bytes, false keeps only the caller's
    // pointer.
    options.addExtraData(bytes.get(), 3, 7, true);
    options.addExtraData(bytes.get(), 3, 8, false);
    // The address checks have to come before the reset, after which bytes.get() is null. From then
    // on id 8 refers to freed memory, so only id 7 is read.
    EXPECT_EQ(options.getExtraDataPtr(8), bytes.get());
    EXPECT_NE(options.getExtraDataPtr(7), bytes.get());
    bytes.reset();
    ASSERT_NE(options.getExtraDataPtr(7), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(options.getExtraDataPtr(7)), 3), "abc");
    EXPECT_EQ(options.getExtraDataSize(7), 3u);
}

TEST(CipherOptionsTest, AnIdHoldsOneBufferAndTheLastOneWins) {
    const unsigned char first[2] = {1, 2}, second[4] = {5, 6, 7, 8};
    Ryx400::CipherOptions options;
    // A second buffer under id 7 replaces the first: the count stays 1 while the size goes from 2
    // to 4.
    options.addExtraData(first, 2, 7, false).addExtraData(second, 4, 7, true);
    EXPECT_EQ(options.getNumExtraDataBuffers(), 1u);
    EXPECT_EQ(options.getExtraDataSize(7), 4u);
    EXPECT_EQ(options.getExtraDataPtr(7)[3], 8);
    options.addExtraData(first, 2, 7, true);  // copied over copied: storage reused
    EXPECT_EQ(options.getExtraDataPtr(7)[1], 2);
    options.addExtraData(second, 4, 7, false);  // referenced over copied
    EXPECT_EQ(options.getExtraDataPtr(7), second);
    EXPECT_EQ(options.getNumExtraDataBuffers(), 1u);
}

TEST(CipherOptionsTest, EmptyBuffersCountAndASizeWithoutBytesIsRefused) {
    Ryx400::CipherOptions options;
    // A null pointer with size 0 is a valid entry. By size it looks like the absent id 10, since
    // both give 0, so only the count shows it.
    options.addExtraData(nullptr, 0, 9, true);
    EXPECT_EQ(options.getNumExtraDataBuffers(), 1u);
    EXPECT_EQ(options.getExtraDataPtr(9), nullptr);
    EXPECT_EQ(options.getExtraDataSize(9), 0u);
    EXPECT_EQ(options.getExtraDataSize(10), 0u);
    try {
        // Even a referenced buffer needs bytes when its size is not zero. The refusal leaves no
        // entry behind, so the count is still 1 afterwards.
        options.addExtraData(nullptr, 5, 10, false);
        FAIL() << "a size without bytes was accepted";
    } catch (const Ryx400::UsageError& e) {
        EXPECT_STREQ(e.what(), "Non-null input buffer required for non-zero buffer length: Extra data input");
    }
    EXPECT_EQ(options.getNumExtraDataBuffers(), 1u);
}

TEST(CipherOptionsTest, ExtractIdsEmptiesTheSetFirstAndListsInOrder) {
    const unsigned char b[1] = {1};
    Ryx400::CipherOptions options;
    options.addExtraData(b, 1, 200, true).addExtraData(b, 1, 3, false).addExtraData(nullptr, 0, 50, true);
    // The set starts with ids that the options do not hold; leftovers would show up in the
    // comparison.
    std::set<unsigned char> ids{1, 2, 99};
    options.extractExtraDataIds(ids);
    EXPECT_EQ(ids, (std::set<unsigned char>{3, 50, 200}));
}

TEST(CipherOptionsTest, CopiesOwnTheirBytesAndSelfCopyIsHarmless) {
    const unsigned char b[3] = {4, 5, 6}, iv[16] = {1};
    auto source = std::make_unique<Ryx400::CipherOptions>(CIPHER_AES_128_CBC, iv, 16);
    // One buffer of each kind: copied, referenced and empty.
    source->addExtraData(b, 3, 1, true).addExtraData(b, 3, 2, false).addExtraData(nullptr, 0, 3, true);
    Ryx400::CipherOptions copied(*source);
    Ryx400::CipherOptions assigned;
    assigned = *source;
    // Kept for its address alone; the loop never reads through it once the source is gone.
    const unsigned char* sourceBytes = source->getExtraDataPtr(1);
    source.reset();
    for (auto* o : {&copied, &assigned}) {
        EXPECT_NE(o->getExtraDataPtr(1), sourceBytes);
        EXPECT_EQ(o->getExtraDataPtr(1)[2], 6);
        // A referenced buffer stays shared after a copy, so b must outlive both objects.
        EXPECT_EQ(o->getExtraDataPtr(2), b);
        EXPECT_EQ(o->getNumExtraDataBuffers(), 3u);
        EXPECT_EQ(o->getIVSize(), 16u);
        EXPECT_EQ(o->getCipherAlgorithm(), CIPHER_AES_128_CBC);
    }
    // Copying onto itself must not release the bytes before they are read; the method and the
    // assignment are both tried.
    copied.copy(copied);
    auto& self = copied;
    copied = self;
    EXPECT_EQ(copied.getExtraDataPtr(1)[0], 4);
    EXPECT_EQ(copied.getIVSize(), 16u);
}

}  // namespace

// OptionReaderTest.cpp — reading a package's options from its header alone: every version,
// byte by byte and whole, and the reader's errors.
#include "PkgTestSupport.h"

#include <ryx/OptionReader.h>

#include <gtest/gtest.h>

namespace {

using namespace ryxtest;
using namespace RyxAlg400;
using Ryx400::CipherOptions;

// 32 bytes, the key length of AES-256, which is the longest among the ciphers used here.
const Bytes kKey = counting(32, 0x11);
const Bytes kSalt = fromHex("0102030405060708090a");

// One package layout: the options to write, the version to write them in, and the number of bytes
// after which the reader must be done.
struct VersionCase {
    const char* name;
    CipherOptions options;
    unsigned int version;
    std::size_t headerSize;
};

// The sizes follow from the options. Versions 1, 3 and 4 have 12 fixed bytes, to which version 1
// adds a 16-byte IV (28), version 3 a 10-byte salt (22) and version 4 nothing, as ECB has no IV.
// Version 2 counts the 10 salt bytes and the 3 bytes of "abc", while the second extra item holds
// no data.
std::vector<VersionCase> versionCases() {
    const Bytes iv = counting(16, 3);
    std::vector<VersionCase> all;
    all.push_back({"v1", CipherOptions(CIPHER_AES_192_CBC, iv.data(), 16), 1, 28});
    CipherOptions extra(kSalt.data(), 10, 2000, PBE_SHA1, CIPHER_3DES_CBC);
    extra.addExtraData(bytesOf("abc").data(), 3, 7, true).addExtraData(nullptr, 0, 2, true);
    all.push_back({"v2", extra, 2, 16 + 10 + 6 + 3});
    // 65535 is the largest iteration count that fits in 16 bits.
    all.push_back({"v3", CipherOptions(kSalt.data(), 10, 65535, PBE_SHA256, CIPHER_AES_128_OFB), 3, 22});
    all.push_back({"v4", CipherOptions(CIPHER_AES_256_ECB, nullptr, 0), 4, 12});
    return all;
}

// Pointers are compared by the bytes they lead to, since the two objects need not share storage.
void expectSameOptions(const CipherOptions& read, const CipherOptions& written) {
    EXPECT_EQ(read.getCipherAlgorithm(), written.getCipherAlgorithm());
    EXPECT_EQ(read.getPBEAlgorithm(), written.getPBEAlgorithm());
    EXPECT_EQ(read.getPBEIterationCount(), written.getPBEIterationCount());
    EXPECT_EQ(toHex(read.getIVPtr(), read.getIVSize()), toHex(written.getIVPtr(), written.getIVSize()));
    EXPECT_EQ(toHex(read.getPBESaltPtr(), read.getPBESaltSize()),
              toHex(written.getPBESaltPtr(), written.getPBESaltSize()));
    // Sets make the comparison independent of the order in which the extra data was added or read.
    std::set<unsigned char> readIds, writtenIds;
    read.extractExtraDataIds(readIds);
    written.extractExtraDataIds(writtenIds);
    EXPECT_EQ(readIds, writtenIds);
    for (unsigned char id : writtenIds) {
        // The sizes must match before the contents are read. A failed ASSERT leaves this helper
        // only, and the calling test goes on.
        ASSERT_EQ(read.getExtraDataSize(id), written.getExtraDataSize(id));
        EXPECT_EQ(toHex(read.getExtraDataPtr(id), read.getExtraDataSize(id)),
                  toHex(written.getExtraDataPtr(id), written.getExtraDataSize(id)));
    }
}

TEST(OptionReaderTest, ReadsEveryVersionsHeaderByteByByteAndBecomesReadyOnItsLastByte) {
    for (const auto& c : versionCases()) {
        SCOPED_TRACE(c.name);
        const Bytes package = packageOf(counting(30), kKey, c.options, c.version);
        // The first byte of a package is its version number.
        ASSERT_EQ(package[0], c.version);
        Ryx400::OptionReader reader;
        for (std::size_t i = 0; i < c.headerSize; ++i) {
            // Checked before each byte, so becoming ready even one byte early fails, and the index
            // printed tells where.
            EXPECT_FALSE(reader.isOptionsReady()) << i;
            EXPECT_EQ(reader.update(package.data() + i, 1), 1u);
        }
        ASSERT_TRUE(reader.isOptionsReady());
        // Once the header is complete, further bytes are not consumed, so the caller still has
        // them for decryption.
        EXPECT_EQ(reader.update(package.data() + c.headerSize, 5), 0u);
        expectSameOptions(reader.getCipherOptions(), c.options);

        // The whole package at once: only the header is consumed, and the options are the same
        // as from the header alone.
        reader.init();
        EXPECT_FALSE(reader.isOptionsReady());
        // The return value is the number of bytes used, which is also where the encrypted body
        // begins.
        EXPECT_EQ(reader.update(package.data(), size32(package)), c.headerSize);
        CipherOptions fromWhole, fromHeader;
        Ryx400::getPackagedOptions(fromWhole, package.data(), size32(package));
        Ryx400::getPackagedOptions(fromHeader, package.data(), static_cast<unsigned int>(c.headerSize));
        expectSameOptions(fromWhole, c.options);
        expectSameOptions(fromHeader, c.options);
    }
}

TEST(OptionReaderTest, ExtraDataReadFromAHeaderOutlivesTheInput) {
    CipherOptions options(CIPHER_AES_128_CBC, nullptr, 0);
    options.addExtraData(bytesOf("kept").data(), 4, 9, true);
    CipherOptions read;
    {
        Bytes package = packageOf(Bytes{}, kKey, options);
        Ryx400::getPackagedOptions(read, package.data(), size32(package));
        // Overwriting the package before it is freed makes the check reliable: a pointer kept into
        // it would show zeros, not old bytes that happen to survive.
        std::fill(package.begin(), package.end(), 0);
    }
    ASSERT_EQ(read.getExtraDataSize(9), 4u);
    EXPECT_EQ(toHex(read.getExtraDataPtr(9), 4), toHex(bytesOf("kept")));
}

TEST(OptionReaderTest, ErrorsOfTheReader) {
    const Bytes package = packageOf(counting(5), kKey, CipherOptions(CIPHER_AES_128_CBC, nullptr, 0));
    Ryx400::OptionReader reader;
    expectUsageErrors({
        {"options before the header", [&] { (void)reader.getCipherOptions(); },
         "Attempting to retrieve cipher options from OptionReader before options have been extracted."},
        {"null input with a length", [&] { reader.update(nullptr, 3); },
         "Non-null input buffer required for non-zero buffer length: Option reader input"},
    });
    // Returns the text of the exception, or a fixed phrase if there was none, so that one
    // comparison covers both. It works on the shared reader, whose state carries over between
    // calls.
    auto internalError = [&](const Bytes& input) {
        try {
            reader.update(input.data(), size32(input));
            return std::string("no exception");
        } catch (const Ryx400::UnexpectedError& e) {
            return std::string(e.what());
        }
    };
    // Only the start of the message is compared. An update with no bytes at all counts as an
    // internal error here.
    EXPECT_TRUE(internalError(Bytes{}).starts_with("Internal error encountered processing header (.\\options,"));
    Bytes broken = package;
    // Byte 0 keeps its valid version, so the failure comes from the byte after it.
    broken[1] = 1;
    EXPECT_EQ(dataErrorOf([&] { reader.update(broken.data(), size32(broken)); }), "Invalid header in packaged data.");
    EXPECT_FALSE(reader.isOptionsReady());
    // After a data error the reader stays unusable: even the intact package is refused until
    // init() is called.
    EXPECT_TRUE(internalError(package).starts_with("Internal error encountered processing header (.\\options,"));
    reader.init();
    // 28 is 12 fixed bytes and a 16-byte IV, although the options passed to packageOf had no IV.
    EXPECT_EQ(reader.update(package.data(), size32(package)), 28u);
}

}  // namespace

// CipherTest.cpp — encryption and decryption: published AES vectors for every mode and key size,
// Triple DES against the openssl tool, streaming in chunks, size queries, states and errors.
#include "RyxTestSupport.h"

#include <ryx/Cipher.h>
#include <ryx/Exception.h>
#include <ryx/Random.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <tuple>
#include <fstream>
#include <unistd.h>

namespace {

using namespace ryxtest;
using namespace RyxAlg400;

const Bytes kKey128 = fromHex("2b7e151628aed2a6abf7158809cf4f3c");
const Bytes kKey192 = fromHex("8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b");
const Bytes kKey256 = fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const Bytes kIV = fromHex("000102030405060708090a0b0c0d0e0f");
// Four AES blocks, 64 bytes. Other tests take prefixes of it, so no length they ask for may exceed
// 64.
const Bytes kPlain = fromHex(
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");

// The key is a pointer to one of the constants above, which have to be defined before the table.
// The cipher text is compared as a string with toHex output, so its digits must be written in the
// form toHex produces.
struct VectorCase {
    const char* name;
    Cipher cipher;
    const Bytes* key;
    const char* cipherText;
};

// The block cipher modes recommendation's examples; ECB and CBC through their unpadded ids (the
// examples are whole blocks without padding), CFB is CFB-128.
const VectorCase kModeVectors[] = {
    {"ECB-AES128", CIPHER_AES_128_ECB_NOPAD, &kKey128,
     "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
    {"ECB-AES192", CIPHER_AES_192_ECB_NOPAD, &kKey192,
     "bd334f1d6e45f25ff712a214571fa5cc974104846d0ad3ad7734ecb3ecee4eefef7afd2270e2e60adce0ba2face6444e9a4b41ba738d6c72fb16691603c18e0e"},
    {"ECB-AES256", CIPHER_AES_256_ECB_NOPAD, &kKey256,
     "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7"},
    {"CBC-AES128", CIPHER_AES_128_CBC_NOPAD, &kKey128,
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b273bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
    {"CBC-AES192", CIPHER_AES_192_CBC_NOPAD, &kKey192,
     "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
    {"CBC-AES256", CIPHER_AES_256_CBC_NOPAD, &kKey256,
     "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
    {"CFB128-AES128", CIPHER_AES_128_CFB, &kKey128,
     "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6"},
    {"CFB128-AES128 default id", CIPHER_DEFAULT, &kKey128,
     "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6"},
    {"CFB128-AES192", CIPHER_AES_192_CFB, &kKey192,
     "cdc80d6fddf18cab34c25909c99a417467ce7f7f81173621961a2b70171d3d7a2e1e8a1dd59b88b1c8e60fed1efac4c9c05f9f9ca9834fa042ae8fba584b09ff"},
    {"CFB128-AES256", CIPHER_AES_256_CFB, &kKey256,
     "dc7e84bfda79164b7ecd8486985d386039ffed143b28b1c832113c6331e5407bdf10132415e54b92a13ed0a8267ae2f975a385741ab9cef82031623d55b1e471"},
    {"OFB-AES128", CIPHER_AES_128_OFB, &kKey128,
     "3b3fd92eb72dad20333449f8e83cfb4a7789508d16918f03f53c52dac54ed8259740051e9c5fecf64344f7a82260edcc304c6528f659c77866a510d9c1d6ae5e"},
    {"OFB-AES192", CIPHER_AES_192_OFB, &kKey192,
     "cdc80d6fddf18cab34c25909c99a4174fcc28b8d4c63837c09e81700c11004018d9a9aeac0f6596f559c6d4daf59a5f26d9f200857ca6c3e9cac524bd9acc92a"},
    {"OFB-AES256", CIPHER_AES_256_OFB, &kKey256,
     "dc7e84bfda79164b7ecd8486985d38604febdc6740d20b3ac88f6ad82a4fb08d71ab47a086e86eedf39d1c5bba97c4080126141d67f37be8538f5a8be740e484"},
};

// An empty IV is passed as an explicit null, because data() of an empty vector need not be null.
// This constructor also turns key derivation off, so the key bytes are used directly.
Ryx400::CipherOptions optionsFor(Cipher cipher, const Bytes& iv) {
    return Ryx400::CipherOptions(cipher, iv.empty() ? nullptr : iv.data(), static_cast<unsigned int>(iv.size()));
}

Bytes ivFor(Cipher cipher) {
    // Takes the leading bytes of kIV, as many as the cipher wants, and an empty vector when it
    // wants none. A cipher with an IV longer than 16 bytes would read past the end.
    return Bytes(kIV.begin(), kIV.begin() + Ryx400::getCipherIVSize(cipher));
}

// The vector form of encrypt sizes the output itself, so no size query is needed here. The tests
// use this result as the reference for the pointer form and for streaming.
Bytes encryptAll(const Bytes& plain, const Bytes& key, const Ryx400::CipherOptions& options) {
    Bytes out;
    Ryx400::encrypt(out, plain.data(), static_cast<unsigned int>(plain.size()), key.data(),
                    static_cast<unsigned int>(key.size()), options);
    return out;
}

// Exceptions pass straight through to the caller; the corrupt data test relies on that.
Bytes decryptAll(const Bytes& cipherText, const Bytes& key, const Ryx400::CipherOptions& options) {
    Bytes out;
    Ryx400::decrypt(out, cipherText.data(), static_cast<unsigned int>(cipherText.size()), key.data(),
                    static_cast<unsigned int>(key.size()), options);
    return out;
}

// Streams `input` through `cipher` in chunks of `chunk` bytes, sizing each output by the
// cipher's own queries.
Bytes streamThrough(Ryx400::Cipher& cipher, const Bytes& input, std::size_t chunk) {
    Bytes out;
    // Empty input skips the loop, so finish alone makes the output. The step uses the parameter
    // chunk, since the vector of the same name exists only inside the body.
    for (std::size_t at = 0; at < input.size(); at += chunk) {
        // The last piece may be shorter: 64 bytes in chunks of 40 go in as 40 and then 24.
        const auto n = static_cast<unsigned int>(std::min(chunk, input.size() - at));
        // The extra 16 bytes keep the vector non-empty, and its data() non-null, even when the
        // query answers 0. The size n is worked out above because this declaration hides the chunk
        // size.
        Bytes chunk(cipher.getNextUpdateOutputSize(n) + 16);
        // update runs before the resize and returns the bytes it really wrote, so the slack is cut
        // off and never reaches the result.
        chunk.resize(cipher.update(chunk.data(), static_cast<unsigned int>(chunk.size()), input.data() + at, n));
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    // The final size is asked after the last update, when the cipher knows what it still holds.
    // The cipher is finished on return, and a caller has to call init before streaming through it
    // again.
    Bytes last(cipher.getFinalOutputSize() + 16);
    last.resize(cipher.finish(last.data(), static_cast<unsigned int>(last.size())));
    out.insert(out.end(), last.begin(), last.end());
    return out;
}

// Each vector goes through the one-shot calls and then through one encrypter and one decrypter
// that are reused for all chunk sizes.
TEST(CipherTest, ModeVectorsEncryptDecryptAndStreamInEverySplit) {
    for (const auto& c : kModeVectors) {
        SCOPED_TRACE(c.name);
        const auto options = optionsFor(c.cipher, ivFor(c.cipher));
        const Bytes expected = fromHex(c.cipherText);
        // Compared as hex text, so that a mismatch prints in the same form as the table.
        EXPECT_EQ(toHex(encryptAll(kPlain, *c.key, options)), c.cipherText);
        EXPECT_EQ(decryptAll(expected, *c.key, options), kPlain);

        // Streaming: any chunk size gives the one-shot result, in both directions, and init
        // restarts with the same key and IV.
        Ryx400::Encrypter encrypter(c.key->data(), static_cast<unsigned int>(c.key->size()), options);
        Ryx400::Decrypter decrypter(c.key->data(), static_cast<unsigned int>(c.key->size()), options);
        // The sizes lie around the 16-byte block: single bytes, one less than a block, exactly
        // one, one more, 40 which ends inside a block, and 64 which takes everything in one call.
        for (std::size_t chunk : {1u, 3u, 15u, 16u, 17u, 40u, 64u}) {
            SCOPED_TRACE(chunk);
            // Needed on each round because streamThrough ends with finish, and an update after
            // finish is refused. On the first round it also shows that init is allowed on a
            // freshly constructed object.
            encrypter.init();
            EXPECT_EQ(streamThrough(encrypter, kPlain, chunk), expected);
            decrypter.init();
            EXPECT_EQ(streamThrough(decrypter, expected, chunk), kPlain);
        }
    }
}

TEST(CipherTest, AesSingleBlockExamplesForEachKeySize) {
    // One whole block, so the unpadded ids return exactly 16 bytes.
    const Bytes plain = fromHex("00112233445566778899aabbccddeeff");
    struct {
        Cipher cipher;
        const char* key;
        const char* expected;
    } cases[] = {
        {CIPHER_AES_128_ECB_NOPAD, "000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {CIPHER_AES_192_ECB_NOPAD, "000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {CIPHER_AES_256_ECB_NOPAD, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // ECB takes no IV; the empty list reaches the options as a null pointer.
        const auto options = optionsFor(c.cipher, {});
        EXPECT_EQ(toHex(encryptAll(plain, fromHex(c.key), options)), c.expected);
        EXPECT_EQ(decryptAll(fromHex(c.expected), fromHex(c.key), options), plain);
    }
}

// The openssl tool's encryption of `plain` (written to a file first) with the given cipher.
Bytes opensslEnc(const std::string& cipherName, const Bytes& key, const Bytes& iv, const Bytes& plain, bool padded) {
    // The process id keeps test processes running side by side apart. Within a process the name
    // repeats, so each call has to remove its file before the next one writes.
    const auto file = std::filesystem::temp_directory_path() / ("ryx-enc-" + std::to_string(::getpid()));
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before the tool opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(plain.data()),
                                                 static_cast<std::streamsize>(plain.size()));
    // -K gives the raw key in hex, so the tool derives nothing from a password, and -nopad turns
    // its block padding off.
    std::string command = "openssl enc -e -" + cipherName + " -K " + toHex(key) + (padded ? "" : " -nopad");
    if (!iv.empty()) command += " -iv " + toHex(iv);
    // od turns the binary output into text that runCommand can return: -An drops the offsets, -tx1
    // prints single bytes, and -v stops repeated rows from being folded into an asterisk. The
    // output has spaces and line breaks, which fromHex has to accept.
    command += " -in '" + file.string() + "' | od -An -v -tx1";
    const Bytes out = fromHex(runCommand(command));
    std::filesystem::remove(file);
    return out;
}

// The lengths cover the padding cases with 8-byte blocks: 20 bytes pad to 24, 16 also grow to 24
// because a full block of padding is added, and 0 give 8. The stream modes keep 21 bytes as 21,
// and the unpadded ids need whole blocks, hence 24.
TEST(CipherTest, TripleDesAgreesWithTheOpensslTool) {
    const Bytes key = fromHex("0123456789abcdeff1e0d3c2b5a49786fedcba9876543210");
    const Bytes iv = fromHex("1032547698badcfe");
    struct {
        Cipher cipher;
        const char* tool;
        bool padded;
        std::size_t length;
    } cases[] = {
        {CIPHER_3DES_ECB, "des-ede3", true, 20},         {CIPHER_3DES_CBC, "des-ede3-cbc", true, 20},
        {CIPHER_3DES_CBC, "des-ede3-cbc", true, 0},      {CIPHER_3DES_CBC, "des-ede3-cbc", true, 16},
        {CIPHER_3DES_CFB, "des-ede3-cfb", false, 21},    {CIPHER_3DES_OFB, "des-ede3-ofb", false, 21},
        {CIPHER_3DES_ECB_NOPAD, "des-ede3", false, 24},  {CIPHER_3DES_CBC_NOPAD, "des-ede3-cbc", false, 24},
    };
    // As long as the longest case; each case takes a prefix. The largest value is 23 * 7 + 1 =
    // 162, so none wraps in a byte.
    Bytes plain(24);
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<unsigned char>(i * 7 + 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + std::to_string(c.length));
        const Bytes input(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(c.length));
        // iv is the 8-byte value shared with the tool. A cipher without an IV gets an empty one,
        // which also leaves -iv off the command line.
        const Bytes cipherIV = ivFor(c.cipher).empty() ? Bytes{} : iv;
        const auto options = optionsFor(c.cipher, cipherIV);
        const Bytes expected = opensslEnc(c.tool, key, cipherIV, input, c.padded);
        // Gives a clear message when the tool is absent or fails. The zero-length case gets past
        // this check, but its result is 8 bytes of padding, so the comparison below would still
        // fail on empty output.
        ASSERT_FALSE(expected.empty() && !input.empty()) << "the openssl tool gave no output";
        // This pointer form needs a buffer made in advance: the largest possible size is
        // allocated, then cut to the returned count.
        Bytes out(Ryx400::getMaxEncryptedSize(static_cast<unsigned int>(input.size()), options));
        out.resize(Ryx400::encrypt(out.data(), static_cast<unsigned int>(out.size()), input.data(),
                                   static_cast<unsigned int>(input.size()), key.data(), 24, options));
        EXPECT_EQ(toHex(out), toHex(expected));
        EXPECT_EQ(decryptAll(out, key, options), input);
    }
}

TEST(CipherTest, TripleDesCbcStreamsWholeBlocksAndPadsAtFinish) {
    const Bytes key = fromHex("0123456789abcdeff1e0d3c2b5a49786fedcba9876543210");
    const Bytes iv = fromHex("1032547698badcfe");
    const auto options = optionsFor(CIPHER_3DES_CBC, iv);
    Bytes plain(20);
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<unsigned char>(i);

    Ryx400::Encrypter encrypter(key.data(), 24, options);
    // Exactly 20 bytes padded to 24. Each update is told only the room that is left, so asking for
    // more than it writes would fail here.
    Bytes out(24);
    unsigned int written = 0;
    std::vector<unsigned int> counts;
    for (std::size_t at = 0; at < 20; at += 3) {
        const auto n = static_cast<unsigned int>(std::min<std::size_t>(3, 20 - at));
        counts.push_back(encrypter.update(out.data() + written, 24 - written, plain.data() + at, n));
        written += counts.back();
    }
    // An encrypter gives out a block as soon as it is full. The totals after each call are 3, 6,
    // 9, 12, 15, 18 and 20, so 8 bytes come out at 9 and again at 18. Four bytes stay behind, and
    // finish pads them to the last 8.
    EXPECT_EQ(counts, (std::vector<unsigned int>{0, 0, 8, 0, 0, 8, 0}));
    EXPECT_EQ(encrypter.finish(out.data() + written, 24 - written), 8u);
    EXPECT_EQ(out, encryptAll(plain, key, options));

    // Zero bytes: exactly one padding block through both forms.
    unsigned char block[8];
    // A null input is accepted here because its length is 0.
    EXPECT_EQ(Ryx400::encrypt(block, 8, nullptr, 0, key.data(), 24, options), 8u);
    EXPECT_EQ(encryptAll({}, key, options), Bytes(block, block + 8));
}

TEST(CipherTest, DecrypterSizeQueriesAndShortFinishBuffer) {
    const Bytes key = fromHex("0123456789abcdeff1e0d3c2b5a49786fedcba9876543210");
    const Bytes iv = fromHex("1032547698badcfe");
    const auto options = optionsFor(CIPHER_3DES_CBC, iv);
    Ryx400::Decrypter decrypter(key.data(), 24, options);
    // A padded decrypter holds back the latest full block, since it may be the last one and carry
    // the padding. Eight bytes therefore release nothing. For 9 bytes the query rounds up to two
    // blocks, 16, although only one full block has arrived: it is a bound, not the exact count.
    EXPECT_EQ(decrypter.getNextUpdateOutputSize(8), 0u);
    EXPECT_EQ(decrypter.getNextUpdateOutputSize(9), 16u);
    // The last block has at least one byte of padding, so at most 8 - 1 = 7 bytes of plaintext
    // remain.
    EXPECT_EQ(decrypter.getFinalOutputSize(), 7u);

    // "abc" encrypts to one block; its plaintext (3 bytes) fits a 3-byte finish buffer although
    // the final size query says 7: the scratch buffer takes the block first.
    const Bytes cipherText = encryptAll(bytesOf("abc"), key, options);
    ASSERT_EQ(cipherText.size(), 8u);
    unsigned char none[1];
    // Capacity 0 is enough because the block is held back. The pointer is still a real one.
    EXPECT_EQ(decrypter.update(none, 0, cipherText.data(), 8), 0u);
    // With one block held, the next 8 bytes would release it and be held in its place, so the
    // answer is now 8 where it was 0 before.
    EXPECT_EQ(decrypter.getNextUpdateOutputSize(8), 8u);
    unsigned char plain[3];
    ASSERT_EQ(decrypter.finish(plain, 3), 3u);
    EXPECT_EQ(Bytes(plain, plain + 3), bytesOf("abc"));

    // Five plaintext bytes do not fit three: the buffer error names the real count.
    const Bytes five = encryptAll(bytesOf("abcde"), key, options);
    // The decrypter is finished after the previous step; init starts it again with the same key
    // and IV.
    decrypter.init();
    decrypter.update(none, 0, five.data(), 8);
    try {
        // The block has to be decrypted before the count is known, so the error says 5, which is
        // the plaintext length, and not the bound of 7.
        decrypter.finish(plain, 3);
        FAIL() << "5 bytes were written into 3";
    } catch (const Ryx400::UsageError& e) {
        EXPECT_STREQ(e.what(), "Buffer too small. Buffer:Decryption output Required: 5 Actual: 3");
    }
}

TEST(CipherTest, WrongKeyOrCorruptDataOnAPaddedCipherIsUnexpectedData) {
    const auto options = optionsFor(CIPHER_AES_128_CBC, kIV);
    Bytes cipherText = encryptAll(kPlain, kKey128, options);
    Bytes wrongKey = kKey128;
    wrongKey[0] ^= 1;
    // Changing a ciphertext byte scrambles the whole block it belongs to on decryption. Here that
    // is the fifth block, the one with the padding: 64 bytes of whole blocks encrypt to 80.
    cipherText.back() ^= 0x55;  // the last block decrypts to bad padding
    // The tuples must all have one type for the list to deduce, which holds as the keys decay to
    // plain Bytes. The second text is made with the first 16 bytes of kKey192, which have nothing
    // in common with wrongKey.
    for (const auto& [name, key, data] : {std::tuple{"corrupt", kKey128, cipherText},
                                          std::tuple{"wrong key", wrongKey, encryptAll(kPlain, kKey192, optionsFor(CIPHER_AES_128_CBC, kIV))}}) {
        SCOPED_TRACE(name);
        try {
            // The result is dropped; what counts is whether it throws. Both causes must give the
            // same message, as the padding alone cannot tell them apart.
            decryptAll(data, key, options);
            // A wrong key yields valid padding now and then; the corrupt case never does.
            if (std::string(name) == "corrupt") ADD_FAILURE() << "corrupt data decrypted";
        } catch (const Ryx400::UnexpectedData& e) {
            EXPECT_STREQ(e.what(), "Could not decrypt data. Data is corrupt or key is invalid.");
        }
    }
}

TEST(CipherTest, AKeyLongerThanTheKeySizeIsUsedByItsFirstBytesInBothDirections) {
    const auto options = optionsFor(CIPHER_AES_128_CBC, kIV);
    Bytes longKey = kKey128;
    longKey.insert(longKey.end(), kKey256.begin(), kKey256.end());  // 48 bytes
    // The full 48 bytes are passed with their real size. Only the first 16, which are kKey128, may
    // affect the result; the same must hold on decryption or the round trip would break.
    const Bytes viaLong = encryptAll(kPlain, longKey, options);
    EXPECT_EQ(viaLong, encryptAll(kPlain, kKey128, options));
    EXPECT_EQ(decryptAll(viaLong, longKey, options), kPlain);
}

TEST(CipherTest, UnpaddedInputThatIsNoWholeNumberOfBlocksFailsAtFinish) {
    const auto options = optionsFor(CIPHER_AES_128_CBC_NOPAD, kIV);
    Ryx400::Encrypter encrypter(kKey128.data(), 16, options);
    Bytes out(64);
    // Of 20 bytes one block comes out and 4 stay behind. Updates accept any length, so only finish
    // can find that the input does not end on a block boundary.
    EXPECT_EQ(encrypter.update(out.data(), 64, kPlain.data(), 20), 16u);
    // The query gives the room to provide, a whole block, even though finish is going to fail.
    EXPECT_EQ(encrypter.getFinalOutputSize(), 16u);
    try {
        encrypter.finish(out.data() + 16, 48);
        FAIL() << "a partial block was accepted";
    } catch (const Ryx400::UnexpectedError& e) {
        // rfind with position 0 tests for a prefix; what follows the separator is left unchecked.
        EXPECT_EQ(std::string(e.what()).rfind("Unexpected RSA error: 10001 ||", 0), 0u) << e.what();
    }
}

TEST(CipherTest, StateAndArgumentErrors) {
    const auto options = optionsFor(CIPHER_AES_128_CBC, kIV);
    Ryx400::Encrypter encrypter(kKey128.data(), 16, options);
    Bytes out(64);
    // finish without any update is valid. It leaves the encrypter in the finished state that the
    // first three cases below need.
    encrypter.finish(out.data(), 64);
    // Each entry has a label, an action and the exact message expected. The texts name the
    // direction and the buffer, so the encrypting and decrypting classes must each use their own
    // wording. Size messages give the required count first.
    expectUsageErrors({
        {"update after finish", [&] { encrypter.update(out.data(), 64, kPlain.data(), 16); },
         "Uninitialized cipher context being updated."},
        {"size after finish", [&] { encrypter.getNextUpdateOutputSize(16); }, "Uninitialized cipher context being updated."},
        {"finish after finish", [&] { encrypter.finish(out.data(), 64); },
         "Cipher context being finalized without being initialized."},
        {"short key", [&] { Ryx400::Encrypter(kKey128.data(), 15, options); },
         "Buffer too small. Buffer:Encryption key input Required: 16 Actual: 15"},
        {"short IV", [&] { Ryx400::Decrypter(kKey128.data(), 16, optionsFor(CIPHER_AES_128_CBC, Bytes(8, 1))); },
         "Buffer too small. Buffer:Decryption initialization vector input Required: 16 Actual: 8"},
        {"no IV", [&] { Ryx400::Encrypter(kKey128.data(), 16, optionsFor(CIPHER_AES_128_OFB, {})); },
         "Non-null buffer required: Encryption initialization vector input"},
        {"invalid cipher", [&] { Ryx400::Encrypter(kKey128.data(), 16, optionsFor(static_cast<Cipher>(25), kIV)); },
         "Invalid cipher algorithm."},
        {"null input", [&] {
             // A new encrypter is needed, as the outer one is finished and would report its state
             // before looking at the input.
             Ryx400::Encrypter e(kKey128.data(), 16, options);
             e.update(out.data(), 64, nullptr, 3);
         },
         "Non-null input buffer required for non-zero buffer length: Encryption cleartext input"},
        {"short output", [&] {
             Ryx400::Encrypter e(kKey128.data(), 16, options);
             // 32 bytes complete two blocks, both due at once, so 16 bytes of room are refused by
             // update itself.
             e.update(out.data(), 16, kPlain.data(), 32);
         },
         "Buffer too small. Buffer:Encryption output Required: 32 Actual: 16"},
        {"salt too short", [&] {
             // Seven characters, one short of the 8-byte minimum for the salt. The check is made
             // when the encrypter is constructed, not when the options are.
             Ryx400::CipherOptions pbe(reinterpret_cast<const unsigned char*>("1234567"), 7, 1000, PBE_SHA256,
                                       CIPHER_AES_128_CBC);
             Ryx400::Encrypter(reinterpret_cast<const unsigned char*>("pw"), 2, pbe);
         },
         "Buffer too small. Buffer:Encryption PBE salt input Required: 8 Actual: 7"},
    });
    // The failed calls left the encrypter as it was: init makes it usable again.
    encrypter.init();
    // Accepted with a full block of output, which also shows that the held state was cleared.
    EXPECT_EQ(encrypter.update(out.data(), 64, kPlain.data(), 16), 16u);
}

// The one-shot encrypts in one pass when everything it is given passes the checks and the
// output has room for the largest result; otherwise it runs the encrypter's staged path. Both
// must give the streaming result, and a one-shot that cannot run reports as the encrypter does.
TEST(CipherTest, OneShotEncryptionMatchesStreamingAndReportsAsTheEncrypterDoes) {
    struct Case {
        const char* name;
        Cipher cipher;
        const Bytes* key;
        unsigned int length;
    };
    // The lengths give padded and unpadded ends: 64 grows to 80, 37 to 48, 0 to 16, and 20 to 24
    // with 8-byte blocks, while CFB keeps 33 and the unpadded case keeps 48. The 24-byte kKey192
    // also serves as the Triple DES key.
    const Case cases[] = {{"CBC padded, whole blocks", CIPHER_AES_256_CBC, &kKey256, 64},
                          {"CBC padded, cut block", CIPHER_AES_128_CBC, &kKey128, 37},
                          {"ECB padded, nothing", CIPHER_AES_128_ECB, &kKey128, 0},
                          {"CFB, odd length", CIPHER_AES_192_CFB, &kKey192, 33},
                          {"Triple DES CBC", CIPHER_3DES_CBC, &kKey192, 20},
                          {"CBC unpadded", CIPHER_AES_128_CBC_NOPAD, &kKey128, 48}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto options = optionsFor(c.cipher, ivFor(c.cipher));
        const Bytes plain(kPlain.begin(), kPlain.begin() + c.length);
        Ryx400::Encrypter encrypter(c.key->data(), static_cast<unsigned int>(c.key->size()), options);
        // Chunks of 7 never line up with 8 or 16-byte blocks, so the reference goes through the
        // buffering of partial blocks.
        const Bytes expected = streamThrough(encrypter, plain, 7);
        const unsigned int most = Ryx400::getMaxEncryptedSize(c.length, options);
        // The largest size is also the real one in these cases, so the buffer of that size below
        // has no slack. An ASSERT, since the slices further down would be wrong otherwise.
        ASSERT_EQ(expected.size(), most);
        // Exactly the room needed, and a roomy buffer whose tail stays untouched.
        Bytes exact(most), roomy(most + 40, 0xee);
        EXPECT_EQ(Ryx400::encrypt(exact.data(), most, plain.data(), c.length, c.key->data(),
                                  static_cast<unsigned int>(c.key->size()), options),
                  most);
        EXPECT_EQ(exact, expected);
        EXPECT_EQ(Ryx400::encrypt(roomy.data(), most + 40, plain.data(), c.length, c.key->data(),
                                  static_cast<unsigned int>(c.key->size()), options),
                  most);
        EXPECT_EQ(Bytes(roomy.begin(), roomy.begin() + most), expected);
        // The 40 bytes after the result still have the fill value, so nothing is written past the
        // count returned, even when there is room.
        EXPECT_EQ(Bytes(roomy.begin() + most, roomy.end()), Bytes(40, 0xee));
    }

    // Key derivation takes the staged path; the one-shot equals an encrypter of the same options.
    const Ryx400::CipherOptions pbe(kIV.data(), 8, 10, PBE_SHA256, CIPHER_AES_128_CBC);
    // The salt is the first 8 bytes of kIV, with 10 iterations. These options have no IV set; with
    // key derivation that is accepted, while a directly keyed cipher refuses it.
    Ryx400::Encrypter derived(reinterpret_cast<const unsigned char*>("pw"), 2, pbe);
    EXPECT_EQ(encryptAll(kPlain, Bytes{'p', 'w'}, pbe), streamThrough(derived, kPlain, 64));

    const auto cbc = optionsFor(CIPHER_AES_128_CBC, kIV);
    Bytes out(96);
    // The first two cases fail at different stages. With 16 bytes of room the data does not fit,
    // so 32 are required. With 32 the data fits exactly, and the padding block then asks for 16
    // where 0 are left.
    expectUsageErrors({
        {"short output", [&] { Ryx400::encrypt(out.data(), 16, kPlain.data(), 32, kKey128.data(), 16, cbc); },
         "Buffer too small. Buffer:Encryption output Required: 32 Actual: 16"},
        {"no room for the padding", [&] { Ryx400::encrypt(out.data(), 32, kPlain.data(), 32, kKey128.data(), 16, cbc); },
         "Buffer too small. Buffer:Encryption output Required: 16 Actual: 0"},
        {"no output", [&] { Ryx400::encrypt(nullptr, 0, kPlain.data(), 32, kKey128.data(), 16, cbc); },
         "Non-null buffer required: Encryption output"},
        {"null input", [&] { Ryx400::encrypt(out.data(), 96, nullptr, 3, kKey128.data(), 16, cbc); },
         "Non-null input buffer required for non-zero buffer length: Encryption cleartext input"},
        {"short key", [&] { Ryx400::encrypt(out.data(), 96, kPlain.data(), 16, kKey128.data(), 15, cbc); },
         "Buffer too small. Buffer:Encryption key input Required: 16 Actual: 15"},
        {"no key", [&] { Ryx400::encrypt(out.data(), 96, kPlain.data(), 16, nullptr, 0, cbc); },
         "Non-null buffer required: Encryption key input"},
        {"short IV", [&] {
             Ryx400::encrypt(out.data(), 96, kPlain.data(), 16, kKey128.data(), 16,
                             optionsFor(CIPHER_AES_128_CBC, Bytes(8, 1)));
         },
         "Buffer too small. Buffer:Encryption initialization vector input Required: 16 Actual: 8"},
        {"invalid cipher", [&] {
             Ryx400::encrypt(out.data(), 96, kPlain.data(), 16, kKey128.data(), 16,
                             optionsFor(static_cast<Cipher>(25), kIV));
         },
         "Invalid cipher algorithm."},
    });
    // A cut block for a cipher that does not pad fails in the kit, as at an encrypter's finish.
    try {
        // 96 bytes of room rule out a buffer error, so the cut block of 4 bytes is what fails.
        Ryx400::encrypt(out.data(), 96, kPlain.data(), 20, kKey128.data(), 16, optionsFor(CIPHER_AES_128_CBC_NOPAD, kIV));
        FAIL() << "a partial block was accepted";
    } catch (const Ryx400::UnexpectedError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Unexpected RSA error: 10001 ||", 0), 0u) << e.what();
    }
}

TEST(CipherTest, ZeroBytesThroughAStreamModeMakeAnEmptyVector) {
    // Starts with old content, which the call has to replace. OFB adds no padding, so nothing
    // comes out for nothing, unlike the padded ciphers.
    Bytes out{1, 2, 3};
    Ryx400::encrypt(out, nullptr, 0, kKey128.data(), 16, optionsFor(CIPHER_AES_128_OFB, kIV));
    EXPECT_TRUE(out.empty());
}

TEST(CipherTest, RandomKeysAndLengthsRoundTripInEveryCipher) {
    // Ids 0 to 24 are the valid ciphers, and the error tests use 25 as the invalid one. A new
    // cipher id means changing both places.
    for (unsigned int id = 0; id <= 24; ++id) {
        const auto cipher = static_cast<Cipher>(id);
        SCOPED_TRACE(id);
        Bytes key, iv;
        Ryx400::random(key, Ryx400::getCipherKeySize(cipher));
        // For a cipher without an IV the size is 0, the vector stays empty and optionsFor passes
        // null.
        Ryx400::random(iv, Ryx400::getCipherIVSize(cipher));
        const auto options = optionsFor(cipher, iv);
        // Padded ciphers take any length, so the step is 1. The others are cut to whole blocks:
        // with 16-byte blocks 100 becomes 96, 17 becomes 16, and 1 and 15 become 0, which tests
        // empty input again.
        const unsigned int block = Ryx400::isCipherAutoPadded(cipher) ? 1 : Ryx400::getCipherBlockSize(cipher);
        for (unsigned int length : {0u, 1u, 15u, 16u, 17u, 100u, 1000u}) {
            const unsigned int n = length - length % block;
            Bytes plain;
            Ryx400::random(plain, n);
            const Bytes sealed = encryptAll(plain, key, options);
            // Each result must fill the predicted size exactly, so getMaxEncryptedSize may not
            // overestimate for these lengths.
            EXPECT_EQ(sealed.size(), Ryx400::getMaxEncryptedSize(n, options));
            EXPECT_EQ(decryptAll(sealed, key, options), plain) << "length " << n;
        }
    }
}

}  // namespace

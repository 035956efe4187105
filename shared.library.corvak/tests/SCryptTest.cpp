// SCryptTest.cpp — encrypted strings: keys from phrases, the version 1 and 0 cipher texts
// checked against an independent triple DES and SHA-1 (Python's cryptography package and
// fixed texts it made), refusals of damaged input, and the six-bit text form.
#include "CorvakTestSupport.h"

#include <corvak/SCrypt.h>

#include "RunProgram.h"
#include "TempSystemRoot.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace corvaktest;
namespace fs = std::filesystem;

namespace {

// Takes two digits at a time; a single digit left at the end is dropped.
std::vector<unsigned char> fromHex(const std::string& hex) {
    std::vector<unsigned char> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Writes lower case, as the expected constants do, so the strings can be compared directly.
std::string toHex(const unsigned char* bytes, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}
std::string toHex(const SSimpleBuffer& b) { return toHex(b, b.getNBytes()); }

SSimpleBuffer buffer(const std::vector<unsigned char>& bytes) {
    return SSimpleBuffer(bytes.data(), static_cast<unsigned>(bytes.size()));
}

// The copy takes 24 bytes whatever the string holds, so hex must have at least 48 digits.
SCrypt::Key keyOf(const std::string& hex) {
    SCrypt::Key key;
    const auto bytes = fromHex(hex);
    std::memcpy(key.bytes, bytes.data(), 24);
    return key;
}

// The key of the phrase "abc" and a version 1 and version 0 cipher text of "Hello" (with its
// zero byte) under it with the salt 01..08, made by Python's cryptography package.
const char* const kKeyAbc = "a9993e367ddf379edb9f0e141f6dadefec28f0602b2a76a8";
// 40 bytes: 4 of version, the 8 of the salt, 20 of digest and one cipher block. "Hello" with its
// zero byte is 6 bytes and is padded to 8.
const char* const kHelloV1 =
    "000000010102030405060708239d699142861dcca50c82f4a237e0ed355d9c176ff18f610601cad7";
// The same salt, digest and block without the 4 version bytes in front, so 36 bytes.
const char* const kHelloV0 = "0102030405060708239d699142861dcca50c82f4a237e0ed355d9c176ff18f610601cad7";
// Version 0 whose salt begins 00 00 00 01: first taken for version 1, then read as version 0.
const char* const kOldTextV0 =
    "00000001aabbccddd2a3eea9b53460ad93369e937563f49294ea7ad9cad714b3399cd10b521e89b7a4e4d197";

// Every test gets a new SCrypt and the key of "abc", which the fixed cipher texts above were made
// with.
class SCryptTest : public ::testing::Test {
protected:
    SCrypt crypt;
    SCrypt::Key key = keyOf(kKeyAbc);
};

} // namespace

// SHA-1 gives 20 bytes but a key needs 24, so a key is more than a plain digest of the phrase. The
// fixed keys pin down the whole derivation.
TEST_F(SCryptTest, KeyFromPhraseMatchesTheIndependentDerivation) {
    struct Case {
        const SLibUnit* phrase;
        const char* keyHex;
    } const cases[] = {
        {LT("abc"), kKeyAbc},
        // UTF-8 of the phrase in both builds (the 8-bit suites run in C.UTF-8).
#if defined(CORVAK_WIDE_UNITS)
        {u"h\u00e9llo w\u00f6rld", "24e9f5c0c52cb3158409ca84c52af85e63b0a946ee13b431"},
#else
        {"h\xc3\xa9llo w\xc3\xb6rld", "24e9f5c0c52cb3158409ca84c52af85e63b0a946ee13b431"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyHex);
        SCrypt::Key made;
        ASSERT_EQ(crypt.makeKey(c.phrase, made), SCrypt::Ok);
        EXPECT_EQ(toHex(made.bytes, 24), c.keyHex);
    }
    // The empty phrase digests zero bytes; its key is not blank.
    SCrypt::Key empty;
    ASSERT_EQ(crypt.makeKey(LT(""), empty), SCrypt::Ok);
    unsigned char h1[20];
    SHA1(nullptr, 0, h1);
    // Only the first 4 bytes are compared, because the key follows the plain digest just at its
    // start.
    EXPECT_EQ(toHex(empty.bytes, 4), toHex(h1, 4));
    EXPECT_FALSE(empty.isBlank());
}

TEST_F(SCryptTest, FixedCipherTextsOfBothVersionsDecrypt) {
    struct Case {
        const char* cipherHex;
        unsigned long version;
        const char* text;
    } const cases[] = {{kHelloV1, 1, "Hello"}, {kHelloV0, 0, "Hello"}, {kOldTextV0, 0, "old text"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cipherHex);
        SSimpleBuffer clear;
        // Begins as neither valid version, so a correct value afterwards proves that decrypt has
        // set it.
        unsigned long version = 7;
        // The last case has 44 bytes and starts like version 1. Read that way, 44 - 32 leaves 12
        // bytes of data, which are no whole blocks. As version 0, 44 - 28 leaves 16, enough for
        // the 9 bytes of "old text" and its zero.
        ASSERT_EQ(crypt.decrypt(buffer(fromHex(c.cipherHex)), key, clear, version), SCrypt::Ok);
        EXPECT_EQ(version, c.version);
        // The buffer form hands out the zero byte as part of the data; the text form below ends
        // before it.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(static_cast<const unsigned char*>(clear)),
                              clear.getNBytes()),
                  std::string(c.text) + '\0');
        SLibString text;
        ASSERT_EQ(crypt.decrypt(buffer(fromHex(c.cipherHex)), key, text), SCrypt::Ok);
        EXPECT_EQ(narrow(text), c.text);
    }
}

TEST_F(SCryptTest, OurCipherTextsDecryptWithAnIndependentImplementation) {
    // Layout and sizes: 32 + n - n % 8 + 8 bytes; version 00 00 00 01; SHA-1(salt, clear) at 12.
    for (unsigned n : {0u, 1u, 7u, 8u, 9u, 100u}) {
        SCOPED_TRACE(n);
        std::vector<unsigned char> clear(n);
        for (unsigned i = 0; i < n; ++i)
            clear[i] = static_cast<unsigned char>(i * 37 + 1);
        SSimpleBuffer cipher;
        ASSERT_EQ(crypt.encrypt(buffer(clear), key, cipher), SCrypt::Ok);
        ASSERT_EQ(cipher.getNBytes(), 32 + n - n % 8 + 8);
        const unsigned char* c = cipher;
        EXPECT_EQ(toHex(c, 4), "00000001");
        // The digest covers the 8 salt bytes followed by the clear bytes, without the padding, so
        // it must be rebuilt in that order.
        std::vector<unsigned char> salted(c + 4, c + 12);
        salted.insert(salted.end(), clear.begin(), clear.end());
        unsigned char digest[20];
        SHA1(salted.data(), salted.size(), digest);
        EXPECT_EQ(toHex(c + 12, 20), toHex(digest, 20));
    }

    // A text through Python's triple DES: the clear bytes are the UTF-8 bytes and a zero byte.
    testsupport::TempSystemRoot root;
    const fs::path script = root.path() / "decrypt.py";
    // The script reads the same layout from outside: bytes 4 to 11 serve both as salt and as the
    // starting vector of the CBC chain. Wrong padding or a wrong digest ends it with an error,
    // which shows in the exit code.
    testsupport::writeFile(script,
                           "import sys, hashlib, warnings\n"
                           "warnings.filterwarnings('ignore')\n"
                           "from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes\n"
                           "from cryptography.hazmat.primitives import padding\n"
                           "key = bytes.fromhex(sys.argv[1]); c = bytes.fromhex(sys.argv[2])\n"
                           "salt, digest, data = c[4:12], c[12:32], c[32:]\n"
                           "d = Cipher(algorithms.TripleDES(key), modes.CBC(salt)).decryptor()\n"
                           "u = padding.PKCS7(64).unpadder()\n"
                           "clear = u.update(d.update(data) + d.finalize()) + u.finalize()\n"
                           "assert hashlib.sha1(salt + clear).digest() == digest\n"
                           "print(clear.hex())\n");
#if defined(CORVAK_WIDE_UNITS)
    const SLibString text(u"caf\u00e9 \u20ac 1");
#else
    const SLibString text("caf\xc3\xa9 \xe2\x82\xac 1");
#endif
    SSimpleBuffer cipher;
    ASSERT_EQ(crypt.encrypt(text, key, cipher), SCrypt::Ok);
    const auto run = testprograms::runProgram("/usr/bin/python3", {script.string(), kKeyAbc, toHex(cipher)},
                                              root.path() / "out.txt", true);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The UTF-8 bytes of the text: c3a9 is the accented letter, e282ac the euro sign, and 00 the
    // closing zero byte that belongs to the encrypted data. The line break comes from print.
    EXPECT_EQ(run.output, "636166c3a920e282ac203100\n");
}

TEST_F(SCryptTest, RoundTripsOfBuffersArraysAndTextsWithAFreshSaltEachTime) {
    SIArray<unsigned char> clear;
    for (unsigned i = 0; i < 50; ++i)
        clear.Add(static_cast<unsigned char>(255 - i));
    SIArray<unsigned char> first, second, back;
    ASSERT_EQ(crypt.encrypt(clear, key, first), SCrypt::Ok);
    ASSERT_EQ(crypt.encrypt(clear, key, second), SCrypt::Ok);
    // Same data and same key, yet different output, since each call draws a new salt. Cipher texts
    // therefore cannot be compared to find out whether their contents are equal.
    EXPECT_NE(toHex(first.Begin(), first.GetSize()), toHex(second.Begin(), second.GetSize()));
    unsigned long version = 0;
    ASSERT_EQ(crypt.decrypt(second, key, back, version), SCrypt::Ok);
    EXPECT_EQ(version, 1u);
    EXPECT_EQ(toHex(back.Begin(), back.GetSize()), toHex(clear.Begin(), clear.GetSize()));

    // Text to six-bit text and back; the empty text is one zero byte: 40 bytes, 60 characters.
    for (const SLibUnit* t : {LT(""), LT("a"), LT("a longer text = with signs [x]")}) {
        SCOPED_TRACE(narrow(t));
        SLibString cipherText, restored;
        ASSERT_EQ(crypt.encrypt(SLibString(t), key, cipherText), SCrypt::Ok);
        if (*t == 0) {
            EXPECT_EQ(narrow(cipherText).size(), 60u);
        }
        ASSERT_EQ(crypt.decrypt(cipherText, key, restored), SCrypt::Ok);
        EXPECT_TRUE(restored == SLibString(t));
        SIArray<unsigned char> bytes;
        ASSERT_EQ(crypt.encrypt(SLibString(t), key, bytes), SCrypt::Ok);
        ASSERT_EQ(crypt.decrypt(bytes, key, restored), SCrypt::Ok);
        EXPECT_TRUE(restored == SLibString(t));
    }

    // Clear bytes without a zero byte read as text up to their end.
    SSimpleBuffer cipher;
    const unsigned char bare[] = {'a', 'b', 'c'};
    ASSERT_EQ(crypt.encrypt(SSimpleBuffer(bare, 3), key, cipher), SCrypt::Ok);
    SLibString text;
    ASSERT_EQ(crypt.decrypt(cipher, key, text), SCrypt::Ok);
    EXPECT_EQ(narrow(text), "abc");
}

TEST_F(SCryptTest, BlankKeyIsRefusedBeforeTheInputIsLookedAt) {
    // A key is blank until it is filled.
    const SCrypt::Key blank;
    SSimpleBuffer out(reinterpret_cast<const unsigned char*>("keep"), 4);
    SLibString text(LT("keep"));
    SIArray<unsigned char> array;
    EXPECT_EQ(crypt.encrypt(SSimpleBuffer(), blank, out), SCrypt::BlankKey);
    EXPECT_EQ(crypt.decrypt(SSimpleBuffer(), blank, out), SCrypt::BlankKey);
    EXPECT_EQ(crypt.encrypt(SLibString(LT("x")), blank, text), SCrypt::BlankKey);
    // This input is no valid six-bit text and would otherwise be a BadBuffer. Getting BlankKey
    // shows that the key is checked first.
    EXPECT_EQ(crypt.decrypt(SLibString(LT("not six-bit")), blank, text), SCrypt::BlankKey);
    EXPECT_EQ(crypt.encrypt(array, blank, array), SCrypt::BlankKey);
    EXPECT_EQ(crypt.decrypt(buffer(fromHex(kHelloV1)), blank, text), SCrypt::BlankKey);
    // A refusal for a blank key leaves the caller's output as it was.
    EXPECT_EQ(out.getNBytes(), 4u);
    EXPECT_EQ(narrow(text), "keep");
}

TEST_F(SCryptTest, DamagedInputAndWrongKeysNeverGiveClearText) {
    const std::vector<unsigned char> good = fromHex(kHelloV1);
    // Which check catches the damage depends on where it is, so both refusals are accepted. An
    // output buffer may come back with a size, but then with zero bytes only; a text must be empty
    // or unchanged.
    auto expectRefused = [&](const std::vector<unsigned char>& input, const SCrypt::Key& k) {
        SSimpleBuffer out;
        unsigned long version = 1;
        const SCrypt::Status status = crypt.decrypt(buffer(input), k, out, version);
        EXPECT_TRUE(status == SCrypt::BadBuffer || status == SCrypt::DigestMismatch) << status;
        for (unsigned i = 0; i < out.getNBytes(); ++i)
            ASSERT_EQ(static_cast<const unsigned char*>(out)[i], 0) << "clear bytes handed out";
        SLibString text(LT("before"));
        EXPECT_NE(crypt.decrypt(buffer(input), k, text), SCrypt::Ok);
        EXPECT_TRUE(text.isEmpty() || narrow(text) == "before");
    };
    // Every single changed byte: header, salt, digest and data.
    for (std::size_t i = 0; i < good.size(); ++i) {
        SCOPED_TRACE(i);
        std::vector<unsigned char> changed = good;
        // Flipping one bit always changes the byte. In the version bytes it makes the input read
        // as version 0, where 40 - 28 leaves 12 bytes, no whole blocks.
        changed[i] ^= 0x40;
        expectRefused(changed, key);
    }
    // Cut short at every length (28 to 31 bytes read as version 0; below 28 refused at once).
    for (std::size_t n = 0; n < good.size(); ++n) {
        SCOPED_TRACE(n);
        expectRefused(std::vector<unsigned char>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)), key);
    }
    SSimpleBuffer untouched(reinterpret_cast<const unsigned char*>("keep"), 4);
    // 28 bytes are the 8 of the salt and the 20 of the digest, the least that version 0 needs.
    // Anything shorter is turned down before the output is touched.
    EXPECT_EQ(crypt.decrypt(buffer(std::vector<unsigned char>(27, 1)), key, untouched), SCrypt::BadBuffer);
    EXPECT_EQ(untouched.getNBytes(), 4u);
    // Wrong keys (triple DES ignores the lowest bit of each key byte, so these change another).
    for (const char* wrong :
         {"a9993e367ddf379edb9f0e141f6dadefec28f0602b2a76aa", "0000000000000000000000000000000000000000000000fe"}) {
        SCOPED_TRACE(wrong);
        expectRefused(good, keyOf(wrong));
    }
    // Bytes added after the last block: a clear text of whole blocks ends in a block of padding
    // only, so the blocks before it still match the digest; the damaged input is refused all the same.
    SSimpleBuffer whole;
    // 16 bytes fill two blocks and get a third of padding, so the cipher text has 32 + 24 = 56
    // bytes.
    ASSERT_EQ(crypt.encrypt(buffer(std::vector<unsigned char>(16, 'w')), key, whole), SCrypt::Ok);
    const auto* wholeBytes = static_cast<const unsigned char*>(whole);
    // Stops at 7, since 8 more bytes would form a whole block again and no longer test a broken
    // block.
    for (std::size_t extra = 1; extra < 8; ++extra) {
        SCOPED_TRACE("extra " + std::to_string(extra));
        std::vector<unsigned char> longer(wholeBytes, wholeBytes + whole.getNBytes());
        longer.insert(longer.end(), extra, 0x5A);
        expectRefused(longer, key);
    }
}

// Each character is '0' plus a value from 0 to 63, so the range ends at 'o'. The first four hold
// the byte count. FF gives "o`": its low six bits are 63, 'o', and its top two go into the next
// character as 48, '`'. The unused rest of a group is filled with '0'.
TEST_F(SCryptTest, SixBitFormKnownAnswersAndRefusals) {
    struct Case {
        std::vector<unsigned char> bytes;
        const char* text;
    } const cases[] = {
        {{}, "0000"},
        {{0x01, 0x02, 0x03}, "00031203"},
        {{0xFF}, "0001o`00"},
        {{0x00, 0xFF, 0x80, 0x7F}, "00040?_0o@00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SIArray<unsigned char> data;
        for (unsigned char b : c.bytes)
            data.Add(b);
        EXPECT_EQ(narrow(SCrypt::toText(data)), c.text);
        SIArray<unsigned char> back;
        ASSERT_TRUE(SCrypt::toBinary(lib(c.text), back));
        EXPECT_EQ(toHex(back.Begin(), back.GetSize()), toHex(c.bytes.data(), c.bytes.size()));
        // The size counts the characters without a closing zero, as strlen does.
        EXPECT_EQ(SCrypt::getToTextSize(static_cast<unsigned>(c.bytes.size())), std::strlen(c.text));
    }
    // Every length round-trips.
    for (unsigned n = 0; n < 70; ++n) {
        SIArray<unsigned char> data, back;
        for (unsigned i = 0; i < n; ++i)
            data.Add(static_cast<unsigned char>(i * 73 + n));
        ASSERT_TRUE(SCrypt::toBinary(SCrypt::toText(data), back)) << n;
        ASSERT_EQ(toHex(back.Begin(), back.GetSize()), toHex(data.Begin(), data.GetSize())) << n;
    }
    // Refused are a count that is missing or cut, data shorter or longer than the count calls for,
    // and characters just outside the range: '/' comes right before '0' and 'p' right after 'o'. A
    // trailing blank is not skipped.
    for (const char* bad : {"", "000", "0001", "0001o`0", "0001o`000", "0001o`0p", "0001o`0/", "p000", "00031203 "}) {
        SCOPED_TRACE(bad);
        SIArray<unsigned char> data;
        EXPECT_FALSE(SCrypt::toBinary(lib(bad), data));
    }
    SLibString text;
    // Text that cannot be decoded gets the same status as a malformed cipher buffer.
    EXPECT_EQ(crypt.decrypt(lib("0001o`0p"), key, text), SCrypt::BadBuffer);
}

TEST_F(SCryptTest, KeysInSixBitForm) {
    const SLibString text = SCrypt::toText(key);
    // 24 bytes make 8 groups of four characters, plus 4 for the count.
    EXPECT_EQ(narrow(text).size(), 36u);
    SCrypt::Key back;
    ASSERT_TRUE(SCrypt::toBinary(text, back));
    EXPECT_EQ(toHex(back.bytes, 24), kKeyAbc);

    // Fewer than 24 bytes leave the rest zero; bytes beyond 24 are ignored.
    SIArray<unsigned char> shortData, longData;
    for (unsigned i = 0; i < 5; ++i)
        shortData.Add(static_cast<unsigned char>(i + 1));
    for (unsigned i = 0; i < 30; ++i)
        longData.Add(static_cast<unsigned char>(i + 1));
    ASSERT_TRUE(SCrypt::toBinary(SCrypt::toText(shortData), back));
    // back held a full key before, so the 38 zero digits show that nothing of it is left behind
    // the 5 new bytes.
    EXPECT_EQ(toHex(back.bytes, 24), "0102030405" + std::string(38, '0'));
    ASSERT_TRUE(SCrypt::toBinary(SCrypt::toText(longData), back));
    EXPECT_EQ(toHex(back.bytes, 24), toHex(longData.Begin(), 24));
    EXPECT_FALSE(SCrypt::toBinary(lib("bad"), back));
    // A failed conversion clears the key, so the one read before cannot be used by mistake.
    EXPECT_TRUE(back.isBlank());

    SCrypt::Key random1, random2;
    ASSERT_EQ(crypt.randomKey(random1), SCrypt::Ok);
    ASSERT_EQ(crypt.randomKey(random2), SCrypt::Ok);
    EXPECT_NE(toHex(random1.bytes, 24), toHex(random2.bytes, 24));
}

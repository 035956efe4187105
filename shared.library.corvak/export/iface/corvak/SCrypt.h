// SCrypt.h — the library's encrypted strings: a 24-byte triple-DES key made from a key phrase,
// byte buffers and texts encrypted and decrypted through the cryptographic module ryx-4-0, and
// the printable six-bit form of binary data.
//
// Error contract: every operation returns a Status and nothing is thrown out of SCrypt (the
// standard allocation exception aside). Outputs are meaningful only after Ok; a refused input
// (shorter than its header, a text not in the six-bit form) leaves the output unchanged, any
// later failure leaves it cut to the clear length the decryption reached, in zero bytes.
//
// Cipher text (header version 1, the only form written; all integers big-endian):
//   offset 0  4 bytes   version, 00 00 00 01
//          4  8 bytes   salt: random, and also the cipher's initialisation vector
//         12 20 bytes   SHA-1 of the salt followed by the clear text
//         32  c bytes   the clear text in triple DES CBC with PKCS #5 padding, c = n - n % 8 + 8
// Header version 0 (read, never written) has no version field: salt at 0, digest at 8, data
// from 28. The digest lies outside the encryption and the key is an unsalted SHA-1 of the
// phrase: stored texts and other programs depend on both, so they stay as they are.
//
// The clear bytes of a text are its UTF-8 bytes and one zero byte, in both builds, so both
// builds write and read the same cipher texts. No key, phrase or clear text is ever traced.
#pragma once

#include <corvak/SIArray.h>
#include <corvak/SSimpleBuffer.h>
#include <corvak/SStringClasses.h>

#include <cstdint>

namespace CORVAK_NAMESPACE {

class CORVAK_API SCrypt {
public:
    enum Status : int {
        Ok = 0,
        LibraryFailure = 1,    // the cryptographic module could not set up a digest or a cipher
        KeySpaceTooSmall = 2,  // kept for StrongEncryptionException; no operation returns it
        BlankKey = 3,          // the key is all zero bytes
        BadBuffer = 4,         // input too short or unreadable, random source or module failure
        DigestMismatch = 5,    // the clear text's digest differs from the stored one
    };

    static constexpr unsigned kKeyBytes = 24;
    static constexpr unsigned kSaltBytes = 8;
    static constexpr unsigned kDigestBytes = 20;

    // 24 raw key bytes; all zero is the blank key, which every operation refuses.
    struct Key {
        unsigned char bytes[kKeyBytes] = {};
        bool isBlank() const noexcept;
    };

    // A non-owning view of bytes.
    struct ByteStr {
        unsigned char* data = nullptr;
        uint32_t length = 0;
    };

    SCrypt() noexcept = default;
    // The flag is ignored: nothing needs setting up.
    explicit SCrypt(bool) noexcept {}

    // Ok: nothing needs setting up.
    [[nodiscard]] Status Init() noexcept { return Ok; }
    // count random bytes from the module's generator; Ok or BadBuffer.
    [[nodiscard]] Status random(unsigned char* out, int count) noexcept;
    // 24 random bytes; on failure the key is zero and the failure returned.
    [[nodiscard]] Status randomKey(Key& key) noexcept;
    // The key of a phrase: SHA-1 of its UTF-8 bytes (H1), then SHA-1 of H1 and the bytes (H2);
    // the key is H1's first 4 bytes and all of H2. Ok, LibraryFailure or BadBuffer.
    [[nodiscard]] Status makeKey(const SLibUnit* phrase, Key& key) noexcept;
    // SHA-1 of the salt followed by the data.
    [[nodiscard]] Status makeDigest(const SIArray<unsigned char>& data, const unsigned char (&salt)[kSaltBytes],
                                    unsigned char (&digest)[kDigestBytes]) noexcept;
    [[nodiscard]] Status makeDigest(const SSimpleBuffer& data, const unsigned char (&salt)[kSaltBytes],
                                    unsigned char (&digest)[kDigestBytes]) noexcept;

    // Bytes to and from a binary cipher text; version receives the header version that
    // decrypted (0 or 1).
    [[nodiscard]] Status encrypt(const SSimpleBuffer& clear, const Key& key, SSimpleBuffer& out) noexcept;
    [[nodiscard]] Status decrypt(const SSimpleBuffer& cipher, const Key& key, SSimpleBuffer& out,
                                 unsigned long& version) noexcept;
    [[nodiscard]] Status decrypt(const SSimpleBuffer& cipher, const Key& key, SSimpleBuffer& out) noexcept;
    [[nodiscard]] Status encrypt(const SIArray<unsigned char>& clear, const Key& key, SIArray<unsigned char>& out);
    [[nodiscard]] Status decrypt(const SIArray<unsigned char>& cipher, const Key& key, SIArray<unsigned char>& out,
                                 unsigned long& version);
    [[nodiscard]] Status decrypt(const SIArray<unsigned char>& cipher, const Key& key, SIArray<unsigned char>& out);

    // A text to and from a binary cipher text.
    [[nodiscard]] Status encrypt(const SLibString& text, const Key& key, SSimpleBuffer& out) noexcept;
    [[nodiscard]] Status decrypt(const SSimpleBuffer& cipher, const Key& key, SLibString& text) noexcept;
    [[nodiscard]] Status encrypt(const SLibString& text, const Key& key, SIArray<unsigned char>& out);
    [[nodiscard]] Status decrypt(const SIArray<unsigned char>& cipher, const Key& key, SLibString& text);
    // A text to and from the six-bit form of its cipher text.
    [[nodiscard]] Status encrypt(const SLibString& text, const Key& key, SLibString& out);
    [[nodiscard]] Status decrypt(const SLibString& cipherText, const Key& key, SLibString& text);

    // The 36-character six-bit form of a key, and of any bytes.
    static SLibString toText(const Key& key);
    static SLibString toText(const SIArray<unsigned char>& data);
    // Decodes a six-bit form; false when it is not well formed.
    static bool toBinary(const SLibString& text, SIArray<unsigned char>& data);
    // The key is zeroed, then takes the first decoded bytes (at most 24).
    static bool toBinary(const SLibString& text, Key& key);
    // (n + 2) / 3 * 4 + 4: the characters of the six-bit form of n bytes.
    static unsigned getToTextSize(unsigned n) noexcept;

private:
    Status encrypt(const ByteStr& clear, const Key& key, ByteStr& out, unsigned long& version) noexcept;
    Status decrypt(const ByteStr& cipher, const Key& key, ByteStr& out, unsigned long& version,
                   unsigned& clearLength) noexcept;
    Status makeDigest(const unsigned char* data, unsigned length, const unsigned char (&salt)[kSaltBytes],
                      unsigned char (&digest)[kDigestBytes]) noexcept;
    static Status getCrypttextNumBytes(unsigned clearLength, unsigned& size, unsigned long version) noexcept;
    static Status getCleartextNumBytes(unsigned cipherLength, unsigned& size, unsigned long version) noexcept;
    // Decrypts cipher bytes into a fresh area: the version is read from the input, clear holds
    // the clear bytes on Ok (and the cut output otherwise).
    Status decryptBytes(const unsigned char* cipher, unsigned length, const Key& key, SSimpleBuffer& clear,
                        unsigned long& version, bool& touched) noexcept;

    static SSimpleBuffer toSSimpleBuffer(const SLibString& text);
    static SLibString fromSSimpleBuffer(const unsigned char* bytes, unsigned length);
};

} // namespace CORVAK_NAMESPACE

// SCrypt.cpp — keys from phrases, the version 0 and 1 cipher texts over the cryptographic
// module's triple DES (cipher 14) and SHA-1 (digest 1), and the six-bit text conversions.
//
// Invariants:
//  1. Nothing leaves SCrypt as an exception: the module's exceptions are caught where they
//     arise and become LibraryFailure (setting up a digest or a cipher) or BadBuffer (while
//     processing data), as the error contract in the header says.
//  2. Work areas that held clear text or key bytes are wiped before they are freed, and a
//     failed decryption hands out zero bytes only.
//  3. Traces carry versions and the module's messages, never key, phrase or clear bytes.
#include <corvak/CodeSets.h>
#include <corvak/SCrypt.h>
#include <corvak/SScrambler.h>
#include <corvak/STrace.h>

#include "LibAssert.h"

#include <ryx/Cipher.h>
#include <ryx/CipherOptions.h>
#include <ryx/Digester.h>
#include <ryx/Exception.h>
#include <ryx/Random.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace CORVAK_NAMESPACE {
namespace {

// Encrypts and decrypts byte buffers, arrays and text with 24-byte keys, makes such keys from
// phrases or random bytes, and turns binary data into text and back. A cipher text carries a
// header with a random salt and a digest of salt and clear text, followed by the encrypted blocks;
// version 1 puts a version number in front. The ByteStr forms of encrypt and decrypt do the work
// on memory supplied by the caller. The overloads for encryption size that memory with
// getCrypttextNumBytes, while those for decryption pass through decryptBytes, which guesses the
// version and keeps failed output from reaching the caller as clear bytes.
constexpr const char* kSource = "crypto";
// 4 bytes of version, 8 of salt and 20 of digest, so encrypted data begin at offset 32. Version 0
// lacks the first four bytes, which gives 28 below.
constexpr unsigned kHeaderV1 = 32;  // version, salt, digest
constexpr unsigned kHeaderV0 = 28;  // salt, digest
// Block size of triple DES in bytes; encrypted data are a multiple of it.
constexpr unsigned kBlock = 8;
constexpr unsigned char kVersion1[4] = {0, 0, 0, 1};

void trace(int level, int line, const char* format, const STraceParameter& p = STraceParameter()) {
    if (CORVAK_TRACE_ON(level, kSource, line))
        STraceObj(level, kSource, line, 0)(format, p);
}

void report(const char* expression, const std::string& message) {
    CORVAK_REPORT_MSG(expression, message.c_str());
}

// Overwrites bytes so that the compiler cannot drop the stores.
void wipe(void* bytes, std::size_t n) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(bytes);
    while (n-- > 0)
        *p++ = 0;
}

// A hint, not a proof: a version 0 salt may begin with the same four bytes, which is why decrypt
// can fall back to version 0. The length is tested first so that memcmp stays inside the data.
bool isVersion1(const unsigned char* cipher, unsigned length) {
    return length >= kHeaderV1 && std::memcmp(cipher, kVersion1, 4) == 0;
}

} // namespace

// encrypt and decrypt refuse such a key. randomKey and toBinary leave one behind when they fail,
// so a caller that overlooks their result is stopped at the next use.
bool SCrypt::Key::isBlank() const noexcept {
    return std::all_of(std::begin(bytes), std::end(bytes), [](unsigned char b) { return b == 0; });
}

// A null pointer is accepted when count is 0. A negative count is refused before the cast would
// make it a huge unsigned one.
SCrypt::Status SCrypt::random(unsigned char* out, int count) noexcept {
    if (count < 0 || (out == nullptr && count > 0))
        return BadBuffer;
    try {
        Ryx400::random(out, static_cast<unsigned>(count));
    } catch (const Ryx400::Exception& e) {
        trace(0, __LINE__, "cannot generate random: %1", STraceParameter(e.what()));
        return BadBuffer;
    }
    return Ok;
}

SCrypt::Status SCrypt::randomKey(Key& key) noexcept {
    const Status status = random(key.bytes, kKeyBytes);
    // Clears whatever a failed call may have written, so no partly random key remains.
    if (status != Ok)
        std::memset(key.bytes, 0, kKeyBytes);
    return status;
}

// Derives the key from the UTF-8 bytes of the phrase P. With 20-byte SHA-1 digests H1 = SHA1(P)
// and H2 = SHA1(H1, P), key bytes 0 to 3 are the start of H1 and bytes 4 to 23 are all of H2. Any
// change to the encoding, the order or the offsets yields other keys, and existing cipher texts
// could no longer be read.
SCrypt::Status SCrypt::makeKey(const SLibUnit* phrase, Key& key) noexcept {
    try {
        const SSimpleBuffer utf8 =
            MBCSCodesetConverter::TToExplicitCodeset(SLibString(phrase), MBCSCodesetConverter::UTF8);
        const unsigned char* p = utf8;
        // Counts up to the first zero byte, so a terminator in the converted buffer does not enter
        // the digest.
        const unsigned n = p == nullptr ? 0 : static_cast<unsigned>(strnlen(reinterpret_cast<const char*>(p),
                                                                            utf8.getNBytes()));
        std::unique_ptr<Ryx400::Digester> digester;
        try {
            digester = std::make_unique<Ryx400::Digester>(RyxAlg400::DIGEST_SHA1);
            digester->init();
        } catch (const Ryx400::Exception& e) {
            report("false", std::string("makekey exception: ") + e.what());
            return LibraryFailure;
        }
        unsigned char digest[64];
        try {
            digester->update(p, n);
            const unsigned length = digester->finish(digest, sizeof digest);
            if (length == 0)
                CORVAK_REPORT("sha1_digest_lens > 0");
            // H1 is copied in full first, 20 of the 24 bytes; the second copy below then
            // overwrites all but the first four of them.
            const unsigned first = std::min(length, kKeyBytes);
            std::memcpy(key.bytes, digest, first);
            if (first < kKeyBytes) {
                const unsigned extra = kKeyBytes - first;
                // One more digest has to cover the rest of the key, so a digest shorter than half
                // the key cannot be used.
                if (extra > length) {
                    CORVAK_REPORT("nExtraBytes <= sha1_digest_lens");
                    wipe(digest, sizeof digest);
                    return BadBuffer;
                }
                // The second digest, of H1 and the phrase, fills the key from its end: the key
                // keeps H1's first 24 - length bytes.
                digester->init();
                digester->update(digest, length);
                digester->update(p, n);
                unsigned char second[64];
                const unsigned length2 = digester->finish(second, sizeof second);
                if (length2 < extra) {
                    CORVAK_REPORT("nExtraBytes <= sha1_digest_lens");
                    wipe(second, sizeof second);
                    wipe(digest, sizeof digest);
                    return BadBuffer;
                }
                const unsigned take = std::min(length2, kKeyBytes);
                // take is 20 for SHA-1, so the copy starts at offset 4 and ends exactly at the
                // key's last byte.
                std::memcpy(key.bytes + (kKeyBytes - take), second, take);
                wipe(second, sizeof second);
            }
            wipe(digest, sizeof digest);
        } catch (const Ryx400::Exception& e) {
            // The digest may already hold key bytes when the exception arrives, so this path wipes
            // it as well.
            wipe(digest, sizeof digest);
            report("false", std::string("makekey exception: ") + e.what());
            return BadBuffer;
        }
        return Ok;
    } catch (const std::bad_alloc&) {
        return LibraryFailure;
    }
}

// Hashes the salt first and then the data. encrypt stores the result and decrypt compares against
// it, so both depend on this order.
SCrypt::Status SCrypt::makeDigest(const unsigned char* data, unsigned length, const unsigned char (&salt)[kSaltBytes],
                                  unsigned char (&digest)[kDigestBytes]) noexcept {
    std::unique_ptr<Ryx400::Digester> digester;
    try {
        digester = std::make_unique<Ryx400::Digester>(RyxAlg400::DIGEST_SHA1);
        digester->init();
    } catch (const Ryx400::Exception& e) {
        report("FALSE", std::string("digest exception: ") + e.what());
        return LibraryFailure;
    } catch (const std::bad_alloc&) {
        return LibraryFailure;
    }
    try {
        digester->update(salt, kSaltBytes);
        digester->update(data, length);
        unsigned char out[64];
        const unsigned n = digester->finish(out, sizeof out);
        if (n != kDigestBytes)
            report("digestdatalen == SHA_DIGEST_LENGTH", "unexpected digest length " + std::to_string(n));
        // Cleared first so that a digest shorter than expected, which is reported but not refused,
        // leaves zeros and not old bytes at the end.
        std::memset(digest, 0, kDigestBytes);
        std::memcpy(digest, out, std::min(n, kDigestBytes));
    } catch (const Ryx400::Exception& e) {
        report("FALSE", std::string("digest error: ") + e.what());
        return BadBuffer;
    }
    return Ok;
}

SCrypt::Status SCrypt::makeDigest(const SIArray<unsigned char>& data, const unsigned char (&salt)[kSaltBytes],
                                  unsigned char (&digest)[kDigestBytes]) noexcept {
    return makeDigest(data.Begin(), data.GetSize(), salt, digest);
}

SCrypt::Status SCrypt::makeDigest(const SSimpleBuffer& data, const unsigned char (&salt)[kSaltBytes],
                                  unsigned char (&digest)[kDigestBytes]) noexcept {
    return makeDigest(static_cast<const unsigned char*>(data), data.getNBytes(), salt, digest);
}

// Gives the exact size that encrypt needs. Padding adds 1 to 8 bytes, a whole block when the data
// already end on a block: in version 1, 10 clear bytes need 32 + 10 - 2 + 8 = 48 and 16 need 32 +
// 16 + 8 = 56. size stays untouched on failure.
SCrypt::Status SCrypt::getCrypttextNumBytes(unsigned clearLength, unsigned& size, unsigned long version) noexcept {
    const unsigned header = version == 1 ? kHeaderV1 : version == 0 ? kHeaderV0 : 0;
    // The limit keeps header, data and a full block of padding within 32 bits, so the sum below
    // cannot wrap.
    if (header == 0 || clearLength > 0xFFFFFFFFu - header - kBlock)
        return BadBuffer;
    size = header + clearLength - clearLength % kBlock + kBlock;
    return Ok;
}

// An upper bound, as the padding is still counted: 48 bytes of version 1 give 16 although the
// clear text may have 10. The true length is known after decrypt, from clearLength.
SCrypt::Status SCrypt::getCleartextNumBytes(unsigned cipherLength, unsigned& size, unsigned long version) noexcept {
    const unsigned header = version == 1 ? kHeaderV1 : version == 0 ? kHeaderV0 : 0;
    if (header == 0 || cipherLength < header)
        return BadBuffer;
    size = cipherLength - header;
    return Ok;
}

// Writes a version 1 cipher text: version at offset 0, salt at 4, digest at 12, encrypted data
// from 32. out.length should be the size from getCrypttextNumBytes for this clear text. On failure
// out may hold part of a header, so its contents count only with Ok.
SCrypt::Status SCrypt::encrypt(const ByteStr& clear, const Key& key, ByteStr& out, unsigned long& version) noexcept {
    if (key.isBlank())
        return BlankKey;
    if (out.length < kHeaderV1 || out.data == nullptr)
        return BadBuffer;
    version = 1;
    std::memcpy(out.data, kVersion1, 4);
    unsigned char salt[kSaltBytes];
    // Fresh for every call, so the same text under the same key gives a different cipher text each
    // time.
    Status status = random(salt, kSaltBytes);
    if (status != Ok)
        return status;
    std::memcpy(out.data + 4, salt, kSaltBytes);
    unsigned char digest[kDigestBytes];
    status = makeDigest(clear.data, clear.length, salt, digest);
    if (status != Ok)
        return status;
    std::memcpy(out.data + 12, digest, kDigestBytes);

    std::unique_ptr<Ryx400::Encrypter> encrypter;
    try {
        // The salt also goes into the cipher options; decrypt has to read it from the header
        // before it can set up its own cipher.
        const Ryx400::CipherOptions options(RyxAlg400::CIPHER_3DES_CBC, salt, kSaltBytes);
        encrypter = std::make_unique<Ryx400::Encrypter>(key.bytes, kKeyBytes, options);
    } catch (const Ryx400::Exception& e) {
        trace(0, __LINE__, "encrypt init error: %1", STraceParameter(e.what()));
        return LibraryFailure;
    } catch (const std::bad_alloc&) {
        return LibraryFailure;
    }
    try {
        const unsigned room = out.length - kHeaderV1;
        // update writes the blocks it can complete and finish adds the padded rest right behind
        // them. For 10 clear bytes room is 16, which both counts together must fill; a difference
        // is reported without changing the status.
        const unsigned updated = encrypter->update(out.data + kHeaderV1, room, clear.data, clear.length);
        const unsigned final = encrypter->finish(out.data + kHeaderV1 + updated, room - updated);
        if (updated + final != room)
            CORVAK_REPORT("encDataLenUpdate + encDataLenFinal == int_cast<Int32u>(crypttext_noheader_size)");
    } catch (const Ryx400::Exception& e) {
        trace(0, __LINE__, "encrypt error: %1", STraceParameter(e.what()));
        return BadBuffer;
    } catch (const std::bad_alloc&) {
        return BadBuffer;
    }
    return Ok;
}

// Tries the version given on entry and, when version 1 does not fit, the same bytes once more as
// version 0. A failure under version 0 returns, so the loop runs twice at most. On return version
// tells which layout was tried last. out needs room for the data of version 0, four bytes more
// than version 1 has.
SCrypt::Status SCrypt::decrypt(const ByteStr& cipher, const Key& key, ByteStr& out, unsigned long& version,
                               unsigned& clearLength) noexcept {
    clearLength = 0;
    if (key.isBlank())
        return BlankKey;
    for (;;) {
        unsigned saltAt = 0, digestAt = 0, dataAt = 0;
        if (version == 1) {
            saltAt = 4, digestAt = 12, dataAt = kHeaderV1;
        } else if (version == 0) {
            saltAt = 0, digestAt = 8, dataAt = kHeaderV0;
        } else {
            return BadBuffer;
        }
        // Ensures that salt and digest lie inside the data and that the subtractions below cannot
        // wrap.
        if (cipher.data == nullptr || cipher.length < dataAt)
            return BadBuffer;
        // The data of a cipher text are whole blocks. Other lengths are damaged, even when the
        // whole blocks among them give the digest (bytes added after a block of padding only).
        if ((cipher.length - dataAt) % kBlock != 0) {
            if (version == 0) {
                // An earlier pass as version 1 may have left decrypted bytes here.
                wipe(out.data, out.length);
                return BadBuffer;
            }
            version = 0;  // a version 0 cipher text whose salt begins with 00 00 00 01
            continue;
        }
        trace(SLogger::TraceSevDebug, __LINE__, "Decoding as header version %1", STraceParameter(version));
        unsigned char salt[kSaltBytes];
        std::memcpy(salt, cipher.data + saltAt, kSaltBytes);

        std::unique_ptr<Ryx400::Decrypter> decrypter;
        try {
            const Ryx400::CipherOptions options(RyxAlg400::CIPHER_3DES_CBC, salt, kSaltBytes);
            decrypter = std::make_unique<Ryx400::Decrypter>(key.bytes, kKeyBytes, options);
        } catch (const Ryx400::Exception& e) {
            trace(0, __LINE__, "Ryx error: %1", STraceParameter(e.what()));
            return LibraryFailure;
        } catch (const std::bad_alloc&) {
            return LibraryFailure;
        }
        unsigned updated = 0, final = 0;
        try {
            updated = decrypter->update(out.data, out.length, cipher.data + dataAt, cipher.length - dataAt);
            // Asked for before finish, as the bound that the check below compares the final count
            // with.
            const unsigned finalOutputSize = decrypter->getFinalOutputSize();
            // An inner block of its own, so that this one kind of exception lets the work go on to
            // the digest; other exceptions of the module pass to the outer handlers, which wipe
            // the output.
            try {
                final = decrypter->finish(out.data + updated, out.length - updated);
            } catch (const Ryx400::UnexpectedError& e) {
                // The kit refused the last block for another reason than its padding (a cut
                // cipher text is refused before it gets here, and is bad data to the kit): the
                // clear text is what the update gave; the digest below decides whether it is
                // right.
                trace(0, __LINE__, "B_DecryptFinal failed with error %1 - use workaround", STraceParameter(e.what()));
                final = 0;
            }
            if (final > finalOutputSize)
                report("decDataLenFinal <= finalOutputSize", "Final decrypted output size " + std::to_string(final) +
                                                                 " exceeded expected maximum size " +
                                                                 std::to_string(finalOutputSize));
        } catch (const Ryx400::Exception& e) {
            trace(0, __LINE__, "Ryx error: %1", STraceParameter(e.what()));
            wipe(out.data, out.length);
            return BadBuffer;
        } catch (const std::bad_alloc&) {
            wipe(out.data, out.length);
            return BadBuffer;
        }
        // The clear length without padding; the digest must cover exactly these bytes to match the
        // one that encrypt stored.
        clearLength = updated + final;
        unsigned char digest[kDigestBytes];
        const Status status = makeDigest(out.data, clearLength, salt, digest);
        if (status != Ok) {
            wipe(out.data, out.length);
            return status;
        }
        if (std::memcmp(digest, cipher.data + digestAt, kDigestBytes) == 0)
            return Ok;
        trace(0, __LINE__, "Digest comparsion failed! Probably a wrong key.");
        if (version == 0) {
            wipe(out.data, out.length);
            return DigestMismatch;
        }
        // A version 0 cipher text whose salt begins with 00 00 00 01 looks like version 1.
        version = 0;
        // Reset so that a second pass that ends early does not return the length of the first.
        clearLength = 0;
    }
}

// Common path of the decrypt overloads for buffers, arrays and text. touched tells them whether
// decryption was attempted: if not, they keep their output as it was; if so, they replace it, on
// failure with zero bytes or empty text. The incoming value of version is ignored, as it is set
// from the data.
SCrypt::Status SCrypt::decryptBytes(const unsigned char* cipher, unsigned length, const Key& key,
                                    SSimpleBuffer& clear, unsigned long& version, bool& touched) noexcept {
    touched = false;
    if (key.isBlank())
        return BlankKey;
    if (cipher == nullptr || length < kHeaderV0)
        return BadBuffer;
    version = isVersion1(cipher, length) ? 1 : 0;
    // Room for the longer data of version 0, so that the second reading of a version 1 cipher
    // text as version 0 has room for all its clear bytes. The clear bytes go straight into the
    // caller's new buffer; a failure wipes them before the buffer is handed out.
    unsigned room = 0;
    // Asks for version 0 whatever was detected: 48 bytes give room for 20, while version 1 would
    // need 16.
    if (getCleartextNumBytes(length, room, 0) != Ok)
        return BadBuffer;
    SSimpleBuffer area(room + 1);
    unsigned char* bytes = area.getBuffer(room);
    if (bytes == nullptr)
        return BadBuffer;
    ByteStr in{const_cast<unsigned char*>(cipher), length};
    ByteStr out{bytes, room};
    unsigned clearLength = 0;
    // in casts away const just to fit ByteStr; decrypt reads the cipher bytes and does not write
    // them.
    const Status status = decrypt(in, key, out, version, clearLength);
    touched = true;
    if (status != Ok)
        wipe(bytes, room);  // failed: zero bytes of the attempted length
    // Shortens the buffer to the clear length. This must come after the wipe, which covers all of
    // room and not just the length kept.
    area.releaseBuffer(clearLength);
    clear = area;
    return status;
}

// Encrypts into a separate area and assigns out on success only, so a failure leaves the caller's
// buffer unchanged.
SCrypt::Status SCrypt::encrypt(const SSimpleBuffer& clear, const Key& key, SSimpleBuffer& out) noexcept {
    if (key.isBlank())
        return BlankKey;
    unsigned size = 0;
    if (getCrypttextNumBytes(clear.getNBytes(), size, 1) != Ok)
        return BadBuffer;
    try {
        std::vector<unsigned char> area(size);
        ByteStr in{const_cast<unsigned char*>(static_cast<const unsigned char*>(clear)), clear.getNBytes()};
        ByteStr cipher{area.data(), size};
        unsigned long version = 1;
        const Status status = encrypt(in, key, cipher, version);
        if (status == Ok)
            out = SSimpleBuffer(area.data(), size);
        return status;
    } catch (const std::bad_alloc&) {
        return BadBuffer;
    }
}

SCrypt::Status SCrypt::decrypt(const SSimpleBuffer& cipher, const Key& key, SSimpleBuffer& out,
                               unsigned long& version) noexcept {
    SSimpleBuffer clear;
    bool touched = false;
    const Status status = decryptBytes(cipher, cipher.getNBytes(), key, clear, version, touched);
    // Assigned even when status is not Ok; callers must look at the status before they use out.
    if (touched)
        out = clear;
    return status;
}

SCrypt::Status SCrypt::decrypt(const SSimpleBuffer& cipher, const Key& key, SSimpleBuffer& out) noexcept {
    // A placeholder for callers that do not ask for the version; decryptBytes sets it.
    unsigned long version = 1;
    return decrypt(cipher, key, out, version);
}

SCrypt::Status SCrypt::encrypt(const SIArray<unsigned char>& clear, const Key& key, SIArray<unsigned char>& out) {
    SSimpleBuffer cipher;
    const Status status = encrypt(SSimpleBuffer(clear.Begin(), clear.GetSize()), key, cipher);
    if (status == Ok) {
        out.SetSize(cipher.getNBytes());
        std::memcpy(out.Begin(), static_cast<const unsigned char*>(cipher), cipher.getNBytes());
    }
    return status;
}

SCrypt::Status SCrypt::decrypt(const SIArray<unsigned char>& cipher, const Key& key, SIArray<unsigned char>& out,
                               unsigned long& version) {
    SSimpleBuffer clear;
    bool touched = false;
    const Status status = decryptBytes(cipher.Begin(), cipher.GetSize(), key, clear, version, touched);
    if (touched) {
        out.SetSize(clear.getNBytes());
        // The clear text can be empty, and memcpy requires valid pointers even for a length of 0.
        if (clear.getNBytes() > 0)
            std::memcpy(out.Begin(), static_cast<const unsigned char*>(clear), clear.getNBytes());
    }
    return status;
}

SCrypt::Status SCrypt::decrypt(const SIArray<unsigned char>& cipher, const Key& key, SIArray<unsigned char>& out) {
    unsigned long version = 1;
    return decrypt(cipher, key, out, version);
}

SSimpleBuffer SCrypt::toSSimpleBuffer(const SLibString& text) {
    return MBCSCodesetConverter::TToExplicitCodeset(text, MBCSCodesetConverter::UTF8);
}

// The text ends at the first zero byte or at length, whichever comes first. The copy into a
// std::string supplies the terminator that the converter needs, since the bytes may come without
// one.
SLibString SCrypt::fromSSimpleBuffer(const unsigned char* bytes, unsigned length) {
    if (bytes == nullptr || length == 0)
        return SLibString();
    const std::string text(reinterpret_cast<const char*>(bytes),
                           strnlen(reinterpret_cast<const char*>(bytes), length));
    return MBCSCodesetConverter::ExplicitCodesetToT(text.c_str(), MBCSCodesetConverter::UTF8);
}

SCrypt::Status SCrypt::encrypt(const SLibString& text, const Key& key, SSimpleBuffer& out) noexcept {
    if (key.isBlank())
        return BlankKey;
    try {
        return encrypt(toSSimpleBuffer(text), key, out);
    } catch (const std::bad_alloc&) {
        return BadBuffer;
    }
}

// Text is set from the clear bytes on Ok and emptied after a failed attempt. When the key or the
// input is refused beforehand, it keeps its value.
SCrypt::Status SCrypt::decrypt(const SSimpleBuffer& cipher, const Key& key, SLibString& text) noexcept {
    try {
        SSimpleBuffer clear;
        bool touched = false;
        unsigned long version = 1;
        const Status status = decryptBytes(cipher, cipher.getNBytes(), key, clear, version, touched);
        if (status == Ok)
            text = fromSSimpleBuffer(clear, clear.getNBytes());
        else if (touched)
            text.empty();
        return status;
    } catch (const std::bad_alloc&) {
        return BadBuffer;
    }
}

SCrypt::Status SCrypt::encrypt(const SLibString& text, const Key& key, SIArray<unsigned char>& out) {
    SSimpleBuffer cipher;
    const Status status = encrypt(text, key, cipher);
    if (status == Ok) {
        out.SetSize(cipher.getNBytes());
        std::memcpy(out.Begin(), static_cast<const unsigned char*>(cipher), cipher.getNBytes());
    }
    return status;
}

SCrypt::Status SCrypt::decrypt(const SIArray<unsigned char>& cipher, const Key& key, SLibString& text) {
    return decrypt(SSimpleBuffer(cipher.Begin(), cipher.GetSize()), key, text);
}

// Goes from text to UTF-8, to cipher bytes, to six-bit text; the overload of decrypt for two
// strings goes the same way back. out is assigned on success only.
SCrypt::Status SCrypt::encrypt(const SLibString& text, const Key& key, SLibString& out) {
    SSimpleBuffer cipher;
    const Status status = encrypt(text, key, cipher);
    if (status != Ok)
        return status;
    SIArray<unsigned char> bytes;
    bytes.SetSize(cipher.getNBytes());
    std::memcpy(bytes.Begin(), static_cast<const unsigned char*>(cipher), cipher.getNBytes());
    // 0x1000000 is 2 to the 24th, so an accepted size fits in 24 bits, as much as four six-bit
    // characters hold.
    if (cipher.getNBytes() >= 0x1000000u)
        return BadBuffer;  // beyond what the six-bit form can carry
    out = toText(bytes);
    return Ok;
}

SCrypt::Status SCrypt::decrypt(const SLibString& cipherText, const Key& key, SLibString& text) {
    if (key.isBlank())
        return BlankKey;
    SIArray<unsigned char> cipher;
    // Text that is not in the six-bit form ends here as BadBuffer, before any decryption is tried.
    if (!toBinary(cipherText, cipher))
        return BadBuffer;
    return decrypt(cipher, key, text);
}

// Four characters for every three bytes begun, plus four more: 24 bytes give 26 / 3 = 8 groups and
// 36 characters, 10 bytes give 4 groups and 20. A terminating zero is not counted.
unsigned SCrypt::getToTextSize(unsigned n) noexcept { return (n + 2) / 3 * 4 + 4; }

// Calls BinToAscii twice, first without a target to learn the length and then to fill a string of
// that length. Empty text is returned when there is nothing to convert and when the conversion
// fails.
SLibString SCrypt::toText(const SIArray<unsigned char>& data) {
    unsigned length = 0;
    (void)SScrambler::BinToAscii(data.Begin(), data.GetSize(), static_cast<SLibUnit*>(nullptr), &length);
    if (length == 0)
        return SLibString();
    std::basic_string<SLibUnit> units(length, SLibUnit(0));
    if (!SScrambler::BinToAscii(data.Begin(), data.GetSize(), units.data(), &length)) {
        CORVAK_REPORT("pText");
        return SLibString();
    }
    return SLibString(units.c_str());
}

SLibString SCrypt::toText(const Key& key) {
    // 36 characters for a 24-byte key, as getToTextSize computes, and one place for the zero. The
    // array starts zeroed and length leaves that last place out, so the text stays terminated.
    constexpr unsigned kMaxChars = 37;
    SLibUnit text[kMaxChars] = {};
    unsigned length = kMaxChars - 1;
    if (!SScrambler::BinToAscii(key.bytes, kKeyBytes, text, &length) || length > kMaxChars - 1) {
        CORVAK_REPORT("cCharText <= cCharTextMax");
        return SLibString();
    }
    return SLibString(text);
}

// Probes with a one-byte target and no room. A refusal that leaves room at 0 is taken as malformed
// text; otherwise room is the size for the second call, which may lower it to the bytes really
// produced. After false, data must not be used.
bool SCrypt::toBinary(const SLibString& text, SIArray<unsigned char>& data) {
    const SLibUnit* units = text;
    const unsigned length = static_cast<unsigned>(std::char_traits<SLibUnit>::length(units));
    unsigned room = 0;
    unsigned char probe = 0;
    if (SScrambler::AsciiToBin(units, length, &probe, &room)) {
        data.SetSize(0);  // well formed and empty
        return true;
    }
    if (room == 0)
        return false;
    data.SetSize(room);
    if (!SScrambler::AsciiToBin(units, length, data.Begin(), &room))
        return false;
    data.SetSize(room);
    return true;
}

// Clears the key first, so malformed text leaves a blank key. Fewer than 24 bytes leave zeros at
// the end and further bytes are dropped; both count as success, so a caller that needs a full key
// must check the length itself.
bool SCrypt::toBinary(const SLibString& text, Key& key) {
    std::memset(key.bytes, 0, kKeyBytes);
    SIArray<unsigned char> data;
    if (!toBinary(text, data))
        return false;
    std::memcpy(key.bytes, data.Begin(), std::min(data.GetSize(), kKeyBytes));
    // The array held a copy of the key, so it is overwritten before its memory is released.
    wipe(data.Begin(), data.GetSize());
    return true;
}

} // namespace CORVAK_NAMESPACE

// Cipher.cpp — the exported cipher classes, the one-shot functions and key derivation.
#include <ryx/Cipher.h>

#include "AlgorithmInfo.h"
#include "CipherImpl.h"
#include "ContextPool.h"
#include "Kit.h"
#include "PkgHeaderWriter.h"
#include "SecretBuffer.h"

#include <ryx/Digester.h>
#include <ryx/Exception.h>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <climits>
#include <cstring>
#include <optional>

namespace Ryx400 {
namespace {

constexpr const char* kUnit = ".\\cipher";

}  // namespace

// ---- Cipher ------------------------------------------------------------------------------

Cipher::Cipher(std::unique_ptr<CipherImpl> impl) : impl_(std::move(impl)) {}
Cipher::~Cipher() = default;

void Cipher::init() { impl_->init(); }
unsigned int Cipher::update(unsigned char* out, unsigned int outLen, const unsigned char* in, unsigned int inLen) {
    return impl_->update(out, outLen, in, inLen);
}
unsigned int Cipher::finish(unsigned char* out, unsigned int outLen) { return impl_->finish(out, outLen); }
unsigned int Cipher::getNextUpdateOutputSize(unsigned int inLen) { return impl_->getNextUpdateOutputSize(inLen); }
unsigned int Cipher::getFinalOutputSize() { return impl_->getFinalOutputSize(); }

BlockStream::~BlockStream() = default;

Encrypter::Encrypter(const unsigned char* key, unsigned int keyLength, const CipherOptions& options)
    : Cipher(std::make_unique<EncryptCtxImpl>(key, keyLength, options)) {}

Decrypter::Decrypter(const unsigned char* key, unsigned int keyLength, const CipherOptions& options)
    : Cipher(std::make_unique<DecryptCtxImpl>(key, keyLength, options)) {}

// ---- One-shot functions ------------------------------------------------------------------

// The one-shots run the implementation objects of Encrypter and Decrypter on the stack: the same
// work without the allocation of the exported wrapper.
namespace {

// Encryption of a whole message in one pass, straight into the caller's output: OpenSSL reads
// the key and IV from the caller's buffers (the first key-size bytes of the key, the cipher's
// IV size of the IV, as the staged path hands them on), so no copy of them is made or left to
// wipe, and the input goes to one update. It runs only where the staged path could not fail a
// check of its own: a known cipher without key derivation, key, IV and input that pass their
// checks, whole blocks for a block cipher that does not pad, and room for the largest output.
// Anything else returns nothing, and the staged path runs and reports as it always does. The
// bytes written equal the staged path's; `most` receives the cipher's maximum encrypted size.
std::optional<unsigned int> encryptInOnePass(unsigned char* output, unsigned int outputCapacity,
                                             const unsigned char* input, unsigned int inputLength,
                                             const unsigned char* key, unsigned int keyLength,
                                             const CipherOptions& options, unsigned int& most) {
    const CipherFacts* cipher = findCipher(options.getCipherAlgorithm());
    if (cipher == nullptr || options.isUsingPBE() || key == nullptr || keyLength < cipher->key) return std::nullopt;
    const unsigned char* iv = options.getIVPtr();
    if (cipher->iv > 0 && (iv == nullptr || options.getIVSize() < cipher->iv)) return std::nullopt;
    if (input == nullptr && inputLength != 0) return std::nullopt;
    const unsigned int cut = inputLength % cipher->block;
    if (!cipher->autoPadded && cut != 0) return std::nullopt;
    const std::uint64_t largest = std::uint64_t{inputLength} - cut + (cipher->autoPadded ? cipher->block : 0);
    if (output == nullptr || largest > outputCapacity || largest > INT_MAX) return std::nullopt;
    most = static_cast<unsigned int>(largest);

    // The padding setting comes with the context from its pool and survives the restart.
    BorrowedKitObject<EVP_CIPHER_CTX> ctx(
        cipher->autoPadded ? acquirePaddedCipher(cipher->kit) : acquireUnpaddedCipher(cipher->kit),
        cipher->autoPadded ? paddedCipherPool() : unpaddedCipherPool(), kKitCipher);
    kit::checkKitCall(EVP_CipherInit_ex2(ctx.get(), nullptr, key, cipher->iv > 0 ? iv : nullptr, 1, nullptr),
                      RYX_HERE(kUnit));
    int written = 0;
    if (inputLength > 0)
        kit::checkKitCall(EVP_CipherUpdate(ctx.get(), output, &written, input, static_cast<int>(inputLength)),
                          RYX_HERE(kUnit));
    int last = 0;
    kit::checkKitCall(EVP_CipherFinal_ex(ctx.get(), output + written, &last), RYX_HERE(kUnit));
    return static_cast<unsigned int>(written + last);
}

unsigned int runWhole(CipherImpl& cipher, unsigned char* output, unsigned int outputCapacity,
                      const unsigned char* input, unsigned int inputLength) {
    unsigned int written = cipher.update(output, outputCapacity, input, inputLength);
    written += cipher.finish(output == nullptr ? nullptr : output + written, outputCapacity - written);
    return written;
}
}  // namespace

unsigned int encrypt(unsigned char* output, unsigned int outputCapacity, const unsigned char* input,
                     unsigned int inputLength, const unsigned char* key, unsigned int keyLength,
                     const CipherOptions& options) {
    kit::checkInitialization();
    unsigned int most = 0;
    std::optional<unsigned int> onePass =
        encryptInOnePass(output, outputCapacity, input, inputLength, key, keyLength, options, most);
    unsigned int written = 0;
    if (onePass) {
        written = *onePass;
    } else {
        EncryptCtxImpl encrypter(key, keyLength, options);
        written = runWhole(encrypter, output, outputCapacity, input, inputLength);
        most = getCipherInfo(options.getCipherAlgorithm(), kCipherMaxEncrypted, inputLength);
    }
    if (written != most)
        throw UnexpectedError("The number of bytes encrypted was less than expected." +
                              kit::locationText(RYX_HERE(kUnit)));
    return written;
}

unsigned int decrypt(unsigned char* output, unsigned int outputCapacity, const unsigned char* input,
                     unsigned int inputLength, const unsigned char* key, unsigned int keyLength,
                     const CipherOptions& options) {
    DecryptCtxImpl decrypter(key, keyLength, options);
    return runWhole(decrypter, output, outputCapacity, input, inputLength);
}

// The vector forms: size the vector to the most the pointer form can write (plus a block of
// room), run it, and cut the vector to the bytes written. No input means no cipher at all.
namespace {
using PointerForm = unsigned int (*)(unsigned char*, unsigned int, const unsigned char*, unsigned int,
                                     const unsigned char*, unsigned int, const CipherOptions&);

void runIntoVector(PointerForm run, int maxSizeKind, std::vector<unsigned char>& output, const unsigned char* input,
                   unsigned int inputLength, const unsigned char* key, unsigned int keyLength,
                   const CipherOptions& options) {
    const RyxAlg400::Cipher cipher = options.getCipherAlgorithm();
    const unsigned int most = getCipherInfo(cipher, maxSizeKind, inputLength);
    if (most == 0) {
        output.clear();
        return;
    }
    output.resize(std::size_t{most} + getCipherInfo(cipher, kCipherBlockSize));
    const unsigned int room = static_cast<unsigned int>(std::min<std::size_t>(output.size(), 0xFFFFFFFFu));
    output.resize(run(output.data(), room, input, inputLength, key, keyLength, options));
}
}  // namespace

void encrypt(std::vector<unsigned char>& output, const unsigned char* input, unsigned int inputLength,
             const unsigned char* key, unsigned int keyLength, const CipherOptions& options) {
    PointerForm form = encrypt;
    runIntoVector(form, kCipherMaxEncrypted, output, input, inputLength, key, keyLength, options);
}

void decrypt(std::vector<unsigned char>& output, const unsigned char* input, unsigned int inputLength,
             const unsigned char* key, unsigned int keyLength, const CipherOptions& options) {
    PointerForm form = decrypt;
    runIntoVector(form, kCipherMaxDecrypted, output, input, inputLength, key, keyLength, options);
}

// ---- Key derivation ----------------------------------------------------------------------

void generatePBEKeyAndIV(unsigned char* keyOutput, unsigned int keyOutputLength, CipherOptions& options,
                         const unsigned char* passphrase, unsigned int passphraseLength) {
    kit::checkInitialization();
    checkInputBuffer(passphrase, passphraseLength, "Key-derivation passphrase input");
    const RyxAlg400::Cipher cipher = options.getCipherAlgorithm();
    const RyxAlg400::PBE pbe = options.getPBEAlgorithm();
    checkOutputBuffer(options.getPBESaltPtr(), options.getPBESaltSize(), getPBEInfo(pbe, kPBESaltSize),
                      "Key-derivation salt input");
    checkOutputBuffer(keyOutput, keyOutputLength, getCipherInfo(cipher, kCipherKeySize), "Key-derivation key output");
    // No iterations would hand out the bare HMAC of the salt under the passphrase.
    if (pbe != RyxAlg400::PBE_NONE && options.getPBEIterationCount() == 0)
        throw UsageError("Invalid PBE iteration count: 0.");

    const std::uint64_t total = std::uint64_t{keyOutputLength} + getCipherInfo(cipher, kCipherIVSize);
    if (total == 0) return;
    BorrowedKitObject<EVP_KDF_CTX> derivation(acquireDerivation(toKitDerivation(pbe)), derivationPool(), kKitDerivation);

    // The prepared password: a passphrase longer than the digest's block is replaced by its
    // digest, a shorter one is zero-filled to the block (HMAC keys the same way, so the result
    // is PBKDF2-HMAC of the passphrase itself).
    const RyxAlg400::Digest digestId = static_cast<RyxAlg400::Digest>(getPBEInfo(pbe, kPBEDigest));
    const unsigned int blockSize = getDigestInfo(digestId, kDigestBlockSize);
    const bool hashed = passphraseLength > blockSize;
    SecretBuffer password(hashed ? getDigestInfo(digestId, kDigestSize) : blockSize);
    if (hashed) {
        digest(password.data(), static_cast<unsigned int>(password.size()), passphrase, passphraseLength, digestId);
    } else if (passphraseLength > 0) {
        std::memcpy(password.data(), passphrase, passphraseLength);
    }

    unsigned int iterations = options.getPBEIterationCount();
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST,
                                         const_cast<char*>(digestId == RyxAlg400::DIGEST_SHA1 ? "SHA1" : "SHA256"), 0),
        OSSL_PARAM_construct_uint(OSSL_KDF_PARAM_ITER, &iterations),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<unsigned char*>(options.getPBESaltPtr()),
                                          options.getPBESaltSize()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, password.data(), password.size()),
        OSSL_PARAM_construct_end()};
    SecretBuffer derived(total);
    kit::checkKitResult(kit::kitResult(EVP_KDF_derive(derivation.get(), derived.data(), derived.size(), params)),
                        nullptr, RYX_HERE(kUnit));
    if (total > keyOutputLength)
        options.setIV(derived.data() + keyOutputLength, static_cast<unsigned int>(total - keyOutputLength));
    std::memcpy(keyOutput, derived.data(), keyOutputLength);
}

void generatePBEKeyAndIV(std::vector<unsigned char>& keyOutput, CipherOptions& options,
                         const unsigned char* passphrase, unsigned int passphraseLength) {
    if (!keyOutput.empty()) OPENSSL_cleanse(keyOutput.data(), keyOutput.size());
    keyOutput.resize(getCipherInfo(options.getCipherAlgorithm(), kCipherKeySize));
    generatePBEKeyAndIV(keyOutput.data(), static_cast<unsigned int>(keyOutput.size()), options, passphrase,
                        passphraseLength);
}

unsigned int getMaxEncryptedSize(unsigned int inputLength, const CipherOptions& options, bool packaged) {
    const unsigned int body = getCipherInfo(options.getCipherAlgorithm(), kCipherMaxEncrypted, inputLength);
    if (!packaged) return body;
    const std::uint64_t total = std::uint64_t{body} + packageOverhead(options);
    if (total > 0xFFFFFFFFu) throw UsageError("Input too large: its output size exceeds 4 GiB.");
    return static_cast<unsigned int>(total);
}

unsigned int getMaxDecryptedSize(unsigned int inputLength, const CipherOptions& options, bool) {
    getCipherInfo(options.getCipherAlgorithm(), kCipherValid);
    return inputLength;
}

}  // namespace Ryx400

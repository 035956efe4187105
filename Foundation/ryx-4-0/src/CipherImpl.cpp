// CipherImpl.cpp — encryption and decryption over pooled OpenSSL cipher contexts.
#include "CipherImpl.h"

#include "AlgorithmInfo.h"
#include "ContextPool.h"
#include "Kit.h"

#include <ryx/Cipher.h>
#include <ryx/Exception.h>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

namespace Ryx400 {
namespace {

constexpr const char* kUnit = ".\\cipher";

void wipe(std::vector<unsigned char>& bytes) {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}

void wipeAndAssign(std::vector<unsigned char>& target, const unsigned char* data, std::size_t size) {
    wipe(target);
    target.assign(data, data + size);
}

unsigned int toCount(std::uint64_t size) {
    if (size > 0xFFFFFFFFu) throw UsageError("Input too large: its output size exceeds 4 GiB.");
    return static_cast<unsigned int>(size);
}

// The key of a cipher: derived from the passphrase when the options ask for it (the derived IV
// goes into `options`), else the given bytes after their size checks.
std::vector<unsigned char> cipherKey(const unsigned char* key, unsigned int keyLength, CipherOptions& options,
                                     bool encrypt) {
    const RyxAlg400::Cipher cipher = options.getCipherAlgorithm();
    std::vector<unsigned char> bytes;
    if (options.isUsingPBE()) {
        checkOutputBuffer(options.getPBESaltPtr(), options.getPBESaltSize(),
                          getPBEInfo(options.getPBEAlgorithm(), kPBESaltSize),
                          encrypt ? "Encryption PBE salt input" : "Decryption PBE salt input");
        generatePBEKeyAndIV(bytes, options, key, keyLength);
        if (bytes.empty())
            throw UnexpectedError("Could not generate PBE key during decryption." + kit::locationText(RYX_HERE(kUnit)));
        return bytes;
    }
    const unsigned int keySize = getCipherInfo(cipher, kCipherKeySize);
    checkOutputBuffer(key, keyLength, keySize, encrypt ? "Encryption key input" : "Decryption key input");
    checkOutputBuffer(options.getIVPtr(), options.getIVSize(), getCipherInfo(cipher, kCipherIVSize),
                      encrypt ? "Encryption initialization vector input" : "Decryption initialization vector input");
    // Both directions use the first key-size bytes of a longer key.
    bytes.assign(key, key + keySize);
    return bytes;
}

}  // namespace

// ---- CipherContext ----------------------------------------------------------------------

CipherContext::~CipherContext() {
    giveBackContext();
    wipeBuffers();
}

void CipherContext::wipeBuffers() {
    wipe(key_);
    wipe(pending_);
    wipe(scratch_);
}

void CipherContext::setAlgorithm(RyxAlg400::Cipher cipher) {
    block_ = getCipherInfo(cipher, kCipherBlockSize);
    autoPadded_ = getCipherInfo(cipher, kCipherAutoPadded) == 1;
    kitCipher_ = toKitCipher(cipher);
    pending_.reserve(block_);
    if (scratch_.size() < 2 * block_) scratch_.resize(2 * block_);
}

void CipherContext::setKey(const unsigned char* key, unsigned int keySize) { wipeAndAssign(key_, key, keySize); }

void CipherContext::takeContext() {
    ContextPool& pool = autoPadded_ ? paddedCipherPool() : unpaddedCipherPool();
    ctx_ = static_cast<EVP_CIPHER_CTX*>(pool.acquire(kKitCipher, kitCipher_));
    contextPadded_ = autoPadded_;
    contextKitCipher_ = kitCipher_;
}

void CipherContext::giveBackContext() {
    if (ctx_ == nullptr) return;
    scrubKitObject(kKitCipher, ctx_);
    ContextPool& pool = contextPadded_ ? paddedCipherPool() : unpaddedCipherPool();
    try {
        pool.release(ctx_);
    } catch (const Exception&) {
        // The context came from this pool; a refusal would mean the pool lost it, and keeping
        // it out of use is all that is left to do.
    }
    ctx_ = nullptr;
}

void CipherContext::startKit(bool encrypt, const unsigned char* iv) {
    kit::checkKitResult(kit::kitResult(EVP_CipherInit_ex2(ctx_, nullptr, key_.data(), iv, encrypt ? 1 : 0, nullptr)),
                        nullptr, RYX_HERE(kUnit));
    kit::checkKitResult(kit::kitResult(EVP_CIPHER_CTX_set_padding(ctx_, autoPadded_ ? 1 : 0)), nullptr,
                        RYX_HERE(kUnit));
}

unsigned int CipherContext::kitUpdate(unsigned char* out, const unsigned char* in, unsigned int length) {
    int written = 0;
    kit::checkKitResult(kit::kitResult(EVP_CipherUpdate(ctx_, out, &written, in, static_cast<int>(length))), nullptr,
                        RYX_HERE(kUnit));
    return static_cast<unsigned int>(written);
}

std::pair<int, unsigned int> CipherContext::kitFinal(unsigned char* out) {
    int written = 0;
    int code = kit::kitResult(EVP_CipherFinal_ex(ctx_, out, &written));
    return {code, static_cast<unsigned int>(written)};
}

unsigned int CipherContext::runBlocks(unsigned char* out, unsigned int room, const unsigned char* in,
                                      unsigned int length, const char* outputName) {
    if (length == 0) return 0;
    // OpenSSL may write one block more than it is given (a padded decryption hands out the
    // block it held back), so the blocks go straight into the caller's output only while a
    // block of room is left; the rest is run through the scratch buffer and checked.
    unsigned int direct = room >= block_ ? std::min(length, (room - block_) / block_ * block_) : 0;
    unsigned int written = direct > 0 ? kitUpdate(out, in, direct) : 0;
    const unsigned int rest = length - direct;
    if (rest > 0) {
        if (scratch_.size() < std::size_t{rest} + block_) {
            wipe(scratch_);
            scratch_.resize(std::size_t{rest} + block_);
        }
        const unsigned int produced = kitUpdate(scratch_.data(), in + direct, rest);
        checkOutputBuffer(out, room - written, produced, outputName);
        if (produced > 0) std::memcpy(out + written, scratch_.data(), produced);
        written += produced;
    }
    return written;
}

unsigned int CipherContext::stagedUpdate(unsigned char* out, unsigned int room, const unsigned char* in,
                                         unsigned int length, const char* outputName) {
    unsigned int written = 0;
    if (!pending_.empty()) {
        const unsigned int fill = std::min<unsigned int>(length, block_ - static_cast<unsigned int>(pending_.size()));
        pending_.insert(pending_.end(), in, in + fill);
        in += fill;
        length -= fill;
        if (pending_.size() < block_) return 0;
        written = runBlocks(out, room, pending_.data(), block_, outputName);
        wipe(pending_);
        pending_.clear();
    }
    const unsigned int whole = length - length % block_;
    written += runBlocks(out == nullptr ? nullptr : out + written, room - written, in, whole, outputName);
    if (whole < length) pending_.insert(pending_.end(), in + whole, in + length);
    return written;
}

// ---- EncryptCtxImpl ----------------------------------------------------------------------

EncryptCtxImpl::EncryptCtxImpl(const unsigned char* key, unsigned int keyLength, const CipherOptions& options)
    : options_(options) {
    kit::checkInitialization();
    setAlgorithm(options_.getCipherAlgorithm());
    std::vector<unsigned char> bytes = cipherKey(key, keyLength, options_, true);
    setKey(bytes.data(), getCipherInfo(options_.getCipherAlgorithm(), kCipherKeySize));
    wipe(bytes);
    takeContext();
    init();
}

void EncryptCtxImpl::init() {
    state_ = 0;
    wipe(pending_);
    pending_.clear();
    startKit(true, getCipherInfo(options_.getCipherAlgorithm(), kCipherIVSize) > 0 ? options_.getIVPtr() : nullptr);
    state_ = 1;
}

unsigned int EncryptCtxImpl::getNextUpdateOutputSize(unsigned int inLen) {
    if (state_ != 1 && state_ != 3) throw UsageError("Uninitialized cipher context being updated.");
    const std::uint64_t total = std::uint64_t{inLen} + pending_.size();
    return toCount(total - total % block_);
}

unsigned int EncryptCtxImpl::getFinalOutputSize() {
    if (state_ == 0) throw UsageError("Cipher context being finalized without being initialized.");
    return autoPadded_ || !pending_.empty() ? block_ : 0;
}

unsigned int EncryptCtxImpl::update(unsigned char* out, unsigned int outLen, const unsigned char* in,
                                    unsigned int inLen) {
    if (state_ != 1 && state_ != 3) throw UsageError("Uninitialized cipher context being updated.");
    checkInputBuffer(in, inLen, "Encryption cleartext input");
    checkOutputBuffer(out, outLen, getNextUpdateOutputSize(inLen), "Encryption output");
    const unsigned int written = stagedUpdate(out, outLen, in, inLen, "Encryption output");
    state_ = 3;
    return written;
}

unsigned int EncryptCtxImpl::finish(unsigned char* out, unsigned int outLen) {
    if (state_ == 0) throw UsageError("Cipher context being finalized without being initialized.");
    checkOutputBuffer(out, outLen, getFinalOutputSize(), "Encryption output");
    if (out == nullptr) {
        state_ = 0;
        return 0;
    }
    unsigned int written = 0;
    if (!pending_.empty()) {
        written = kitUpdate(out, pending_.data(), static_cast<unsigned int>(pending_.size()));
        wipe(pending_);
        pending_.clear();
    }
    auto [code, last] = kitFinal(out + written);
    kit::checkKitResult(code, nullptr, RYX_HERE(kUnit));
    state_ = 0;
    return written + last;
}

// ---- DecryptCtxImpl ----------------------------------------------------------------------

DecryptCtxImpl::DecryptCtxImpl(const unsigned char* key, unsigned int keyLength, const CipherOptions& options) {
    kit::checkInitialization();
    setup(options, key, keyLength);
    init();
}

void DecryptCtxImpl::setup(const CipherOptions& options, const unsigned char* key, unsigned int keyLength) {
    CipherOptions copy(options);
    const RyxAlg400::Cipher cipher = copy.getCipherAlgorithm();
    std::vector<unsigned char> bytes = cipherKey(key, keyLength, copy, false);
    const unsigned int keySize = getCipherInfo(cipher, kCipherKeySize);
    setAlgorithm(cipher);

    if (ctx_ != nullptr && (contextPadded_ != autoPadded_ || contextKitCipher_ != kitCipher_)) giveBackContext();
    const bool sameKey = key_.size() == keySize && CRYPTO_memcmp(key_.data(), bytes.data(), keySize) == 0;
    if (!sameKey) setKey(bytes.data(), keySize);
    wipe(bytes);
    if (ctx_ == nullptr) takeContext();
    if (copy.getIVPtr() != nullptr) iv_.assign(copy.getIVPtr(), copy.getIVPtr() + copy.getIVSize());
    else iv_.clear();
}

void DecryptCtxImpl::init() {
    state_ = 0;
    wipe(pending_);
    pending_.clear();
    startKit(false, iv_.empty() ? nullptr : iv_.data());
    state_ = 1;
}

unsigned int DecryptCtxImpl::getNextUpdateOutputSize(unsigned int inLen) {
    if (state_ == 0) throw UsageError("Uninitialized cipher context being updated.");
    const std::uint64_t total = std::uint64_t{inLen} + pending_.size();
    if (!autoPadded_) return toCount(total - total % block_);
    if (total == 0 || (total <= block_ && state_ != 4)) return 0;
    return toCount(total % block_ == 0 ? total : total - total % block_ + block_);
}

unsigned int DecryptCtxImpl::getFinalOutputSize() { return autoPadded_ && block_ > 1 ? block_ - 1 : 0; }

unsigned int DecryptCtxImpl::update(unsigned char* out, unsigned int outLen, const unsigned char* in,
                                    unsigned int inLen) {
    if (state_ == 0) throw UsageError("Uninitialized cipher context being updated.");
    checkInputBuffer(in, inLen, "Decryption ciphertext input");
    if (!autoPadded_) checkOutputBuffer(out, outLen, getNextUpdateOutputSize(inLen), "Decryption output");
    if (state_ == 1) state_ = 3;
    const unsigned int written = stagedUpdate(out, outLen, in, inLen, "Decryption output");
    if (state_ == 3 && inLen > 0) state_ = 4;
    return written;
}

unsigned int DecryptCtxImpl::finish(unsigned char* out, unsigned int outLen) {
    if (state_ == 0) throw UsageError("Cipher context being finalized without being initialized.");
    if (!autoPadded_ || block_ == 1) checkOutputBuffer(out, outLen, getFinalOutputSize(), "Decryption output");
    if (out == nullptr) return 0;
    // Room below one block less one byte: the plaintext goes through the scratch buffer first,
    // and only a real overflow of the caller's buffer is an error.
    const bool viaScratch = outLen < block_ - 1;
    unsigned char* target = viaScratch ? scratch_.data() : out;
    unsigned int written = 0;
    if (!pending_.empty()) {
        written = kitUpdate(target, pending_.data(), static_cast<unsigned int>(pending_.size()));
        wipe(pending_);
        pending_.clear();
    }
    auto [code, last] = kitFinal(target + written);
    if (code == kit::kBadDecrypt && autoPadded_) {
        ERR_clear_error();
        throw UnexpectedData("Could not decrypt data. Data is corrupt or key is invalid.");
    }
    kit::checkKitResult(code, nullptr, RYX_HERE(kUnit));
    written += last;
    state_ = 0;
    if (viaScratch) {
        checkOutputBuffer(out, outLen, written, "Decryption output");
        if (written > 0) std::memcpy(out, scratch_.data(), written);
        OPENSSL_cleanse(scratch_.data(), written);
    }
    return written;
}

}  // namespace Ryx400

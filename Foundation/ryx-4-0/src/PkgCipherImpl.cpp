// PkgCipherImpl.cpp — packaged encryption and decryption around the plain cipher objects.
#include "PkgCipherImpl.h"

#include "AlgorithmInfo.h"
#include "Kit.h"

#include <ryx/Exception.h>
#include <ryx/Random.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <array>

namespace Ryx400 {
namespace {

constexpr const char* kInvalidHeader = "Invalid header in packaged data.";
constexpr const char* kCorruptData = "Could not decrypt data. Data is corrupt or key is invalid.";
constexpr unsigned int kLargestIV = 16;

unsigned int toCount(std::uint64_t size) {
    if (size > 0xFFFFFFFFu) throw UsageError("Input too large: its output size exceeds 4 GiB.");
    return static_cast<unsigned int>(size);
}

unsigned char* advance(unsigned char* out, unsigned int by) { return out == nullptr ? nullptr : out + by; }

}  // namespace

// ---- PkgEncryptCtxImpl ---------------------------------------------------------------------

PkgEncryptCtxImpl::PkgEncryptCtxImpl(const unsigned char* key, unsigned int keyLength, const CipherOptions& options,
                                     unsigned int version)
    : options_(options), version_(version) {
    kit::checkInitialization();
    // The format is chosen before any key is derived, so options that no version can carry
    // fail at once.
    PkgHeaderWriter().init(options_, nullptr, version_);
    ivSize_ = getCipherInfo(options_.getCipherAlgorithm(), kCipherIVSize);
    if (options_.isUsingPBE()) {
        // One random salt per encrypter; the key derived from it serves every message.
        const unsigned int saltSize = getPBEInfo(options_.getPBEAlgorithm(), kPBESaltSize);
        if (options_.getPBESaltPtr() == nullptr && saltSize > 0) {
            std::vector<unsigned char> salt;
            random(salt, saltSize);
            options_.setPBESalt(salt.data(), saltSize);
        }
    } else if (options_.getIVPtr() == nullptr && ivSize_ > 0) {
        // Neither derivation nor IV: init draws a fresh IV for every message.
        const std::array<unsigned char, kLargestIV> zeros{};
        options_.setIV(zeros.data(), ivSize_);
        freshIV_ = true;
    }
    inner_ = std::make_unique<EncryptCtxImpl>(key, keyLength, options_);
    init();
}

void PkgEncryptCtxImpl::init() {
    state_ = 0;
    if (freshIV_ && ivSize_ > 0) {
        std::array<unsigned char, kLargestIV> iv{};
        random(iv.data(), ivSize_);
        options_.setIV(iv.data(), ivSize_);
        inner_->replaceIV(iv.data(), ivSize_);
    }
    inner_->init();
    writer_.init(options_, inner_.get(), version_);
    state_ = 1;
}

unsigned int PkgEncryptCtxImpl::getNextUpdateOutputSize(unsigned int inLen) {
    if (state_ != 1 && state_ != 3) throw UsageError("Uninitialized cipher context being updated.");
    return toCount(std::uint64_t{inner_->getNextUpdateOutputSize(inLen)} + (state_ == 1 ? writer_.getHeaderSize() : 0));
}

unsigned int PkgEncryptCtxImpl::getFinalOutputSize() {
    if (state_ == 0) throw UsageError("Cipher context being finalized without being initialized.");
    return toCount(std::uint64_t{inner_->getFinalOutputSize()} + writer_.getFooterSize() +
                   (state_ == 1 ? writer_.getHeaderSize() : 0));
}

unsigned int PkgEncryptCtxImpl::update(unsigned char* out, unsigned int outLen, const unsigned char* in,
                                       unsigned int inLen) {
    if (state_ != 1 && state_ != 3) throw UsageError("Uninitialized cipher context being updated.");
    checkInputBuffer(in, inLen, "Encryption cleartext input");
    checkOutputBuffer(out, outLen, getNextUpdateOutputSize(inLen), "Encryption output");
    unsigned int written = 0;
    if (state_ == 1) written = writer_.writeHeader(out, outLen);
    writer_.addPlaintext(in, inLen);
    written += inner_->update(advance(out, written), outLen - written, in, inLen);
    state_ = 3;
    return written;
}

unsigned int PkgEncryptCtxImpl::finish(unsigned char* out, unsigned int outLen) {
    if (state_ == 0) throw UsageError("Cipher context being finalized without being initialized.");
    checkOutputBuffer(out, outLen, getFinalOutputSize(), "Encryption output");
    unsigned int written = 0;
    // An empty message still gets its header.
    if (state_ == 1) written = update(out, outLen, nullptr, 0);
    written += inner_->finish(advance(out, written), outLen - written);
    written += writer_.writeFooter(advance(out, written), outLen - written);
    state_ = 0;
    return written;
}

// ---- PkgDecryptCtxImpl ---------------------------------------------------------------------

PkgDecryptCtxImpl::PkgDecryptCtxImpl(const unsigned char* key, unsigned int keyLength,
                                     const PkgAcceptance& acceptance)
    : reader_(acceptance) {
    kit::checkInitialization();
    checkInputBuffer(key, keyLength, "Decryption key input");
    if (keyLength > 0) key_.assign(key, key + keyLength);
    reader_.reset();
    state_ = 1;
}

PkgDecryptCtxImpl::~PkgDecryptCtxImpl() {
    if (!key_.empty()) OPENSSL_cleanse(key_.data(), key_.size());
}

void PkgDecryptCtxImpl::init() {
    state_ = 0;
    reader_.reset();
    finished_ = false;
    state_ = 1;
}

void PkgDecryptCtxImpl::startMessage() {
    const CipherOptions& options = reader_.getOptions();
    // The salt or IV comes from the header: one shorter than the algorithm needs is a bad
    // header, not a caller's mistake.
    const unsigned int required = options.isUsingPBE() ? getPBEInfo(options.getPBEAlgorithm(), kPBESaltSize)
                                                       : getCipherInfo(options.getCipherAlgorithm(), kCipherIVSize);
    const unsigned int present = options.isUsingPBE() ? options.getPBESaltSize() : options.getIVSize();
    if (present < required) throw UnexpectedData(kInvalidHeader);

    if (inner_) {
        inner_->setup(options, key_.data(), static_cast<unsigned int>(key_.size()));
        inner_->init();
    } else {
        inner_ = std::make_unique<DecryptCtxImpl>(key_.data(), static_cast<unsigned int>(key_.size()), options);
    }
    block_ = getCipherInfo(options.getCipherAlgorithm(), kCipherBlockSize);
    autoPadded_ = getCipherInfo(options.getCipherAlgorithm(), kCipherAutoPadded) == 1;
    reader_.attachCipher(inner_.get());
    heldBack_.resize(reader_.getFooterSize());
    ciphertextPassed_ = 0;
    state_ = 3;
}

void PkgDecryptCtxImpl::decryptPiece(unsigned char* out, unsigned int outLen, unsigned int& written,
                                     const unsigned char* in, unsigned int length) {
    if (length == 0) return;
    unsigned char* target = advance(out, written);
    const unsigned int produced = inner_->update(target, outLen - written, in, length);
    reader_.addPlaintext(target, produced);
    written += produced;
    ciphertextPassed_ += length;
    state_ = 4;
}

unsigned int PkgDecryptCtxImpl::update(unsigned char* out, unsigned int outLen, const unsigned char* in,
                                       unsigned int inLen) {
    if (state_ == 0 || finished_) throw UsageError("Uninitialized cipher context being updated.");
    checkInputBuffer(in, inLen, "Decryption ciphertext input");
    if (state_ >= 3 && !autoPadded_) checkOutputBuffer(out, outLen, getNextUpdateOutputSize(inLen), "Decryption output");
    if (state_ == 1 || state_ == 2) {
        // A header that failed stays failed: the rest of the package cannot be read.
        if (reader_.isFailed()) throw UnexpectedData(kInvalidHeader);
        state_ = 2;
        const unsigned int used = reader_.updateAndProcessHeader(in, inLen);
        if (!reader_.isComplete()) return 0;
        startMessage();
        in += used;
        inLen -= used;
    }

    // Only bytes that cannot belong to the footer are decrypted; the last footer-size bytes
    // seen stay in the ring.
    unsigned int written = 0;
    const std::size_t footer = heldBack_.capacity();
    const std::size_t held = heldBack_.heldCount();
    if (held > 0 && held + inLen > footer) {
        const std::size_t release = std::min(held + inLen - footer, held);
        const std::size_t fromFirst = std::min(release, heldBack_.firstSegmentLength());
        decryptPiece(out, outLen, written, heldBack_.take(fromFirst), static_cast<unsigned int>(fromFirst));
        const std::size_t rest = release - fromFirst;
        if (rest > 0) decryptPiece(out, outLen, written, heldBack_.take(rest), static_cast<unsigned int>(rest));
    }
    if (inLen <= heldBack_.freeSpace()) {
        heldBack_.put(in, inLen);
    } else {
        decryptPiece(out, outLen, written, in, static_cast<unsigned int>(inLen - footer));
        heldBack_.put(in + (inLen - footer), footer);
    }
    return written;
}

unsigned int PkgDecryptCtxImpl::finish(unsigned char* out, unsigned int outLen) {
    if (state_ == 0 || finished_) throw UsageError("Cipher context being finalized without being initialized.");
    if (state_ == 1 || state_ == 2) throw UnexpectedData(kInvalidHeader);
    if (!autoPadded_ || block_ == 1) checkOutputBuffer(out, outLen, getFinalOutputSize(), "Decryption output");
    // Checked first: a package shorter than its footer is reported as such, not as whatever
    // the cipher makes of the bytes it got.
    if (heldBack_.heldCount() != heldBack_.capacity()) throw UnexpectedData("Invalid footer in packaged data.");
    // A block cipher's ciphertext is whole blocks, and a padded one at least one block;
    // anything else is a cut or padded-out package, which is bad data and not a failure of the
    // kit.
    if (block_ > 1 && (ciphertextPassed_ % block_ != 0 || (autoPadded_ && ciphertextPassed_ == 0)))
        throw UnexpectedData(kCorruptData);
    const unsigned int written = inner_->finish(out, outLen);
    finished_ = true;
    reader_.addPlaintext(out, written);
    std::vector<unsigned char> footer(heldBack_.capacity());
    std::size_t at = 0;
    while (heldBack_.heldCount() > 0) {
        const std::size_t n = heldBack_.firstSegmentLength();
        const unsigned char* bytes = heldBack_.take(n);
        std::copy(bytes, bytes + n, footer.begin() + static_cast<std::ptrdiff_t>(at));
        at += n;
    }
    reader_.verifyFooter(footer.data(), static_cast<unsigned int>(footer.size()));
    return written;
}

unsigned int PkgDecryptCtxImpl::getNextUpdateOutputSize(unsigned int inLen) {
    if (state_ == 0 || finished_) throw UsageError("Uninitialized cipher context being updated.");
    if (state_ == 1 || state_ == 2 || !inner_) return inLen;
    const std::size_t room = heldBack_.freeSpace();
    const unsigned int decrypted = inLen > room ? static_cast<unsigned int>(inLen - room) : 0;
    if (decrypted == 0) return 0;
    // The inner decrypter's answer already holds back a padded cipher's last block before any
    // ciphertext was passed; an unpadded cipher writes every whole block at once.
    return inner_->getNextUpdateOutputSize(decrypted);
}

unsigned int PkgDecryptCtxImpl::getFinalOutputSize() { return inner_ ? inner_->getFinalOutputSize() : 0; }

}  // namespace Ryx400

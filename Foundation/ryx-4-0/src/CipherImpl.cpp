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
#include <optional>

namespace Ryx400 {
namespace {

constexpr const char* kUnit = ".\\cipher";

// OPENSSL_cleanse is used because a plain memset before the memory is released may be optimised
// away. The size of the vector stays as it was.
void wipe(std::vector<unsigned char>& bytes) {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}

template <std::size_t N>
void wipe(std::array<unsigned char, N>& bytes) {
    OPENSSL_cleanse(bytes.data(), N);
}

// Callers add in 64 bits and narrow here, so a sum past 32 bits is reported instead of wrapping.
// With 16-byte blocks, 15 pending bytes and 0xFFFFFFFF new ones round down to 0x100000000, which
// throws.
unsigned int toCount(std::uint64_t size) {
    if (size > 0xFFFFFFFFu) throw UsageError("Input too large: its output size exceeds 4 GiB.");
    return static_cast<unsigned int>(size);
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
    wipe(smallScratch_);
    wipe(largeScratch_);
}

// Under PBE, `key` is a passphrase and both key and IV are derived from it; otherwise they are the
// caller's bytes. The checks and the derivation run before the first member changes, so an
// exception leaves the previous key and IV in place.
void CipherContext::takeKeyAndIV(const unsigned char* key, unsigned int keyLength, const CipherOptions& options,
                                 bool encrypt) {
    const RyxAlg400::Cipher cipher = options.getCipherAlgorithm();
    const unsigned int keySize = getCipherInfo(cipher, kCipherKeySize);
    std::array<unsigned char, 32> newKey{};
    const CipherOptions* source = &options;
    std::optional<CipherOptions> derived;
    if (options.isUsingPBE()) {
        checkOutputBuffer(options.getPBESaltPtr(), options.getPBESaltSize(),
                          getPBEInfo(options.getPBEAlgorithm(), kPBESaltSize),
                          encrypt ? "Encryption PBE salt input" : "Decryption PBE salt input");
        // The derivation stores its IV in the options it is given, so it works on a copy and the
        // caller's options stay unchanged.
        derived.emplace(options);
        generatePBEKeyAndIV(newKey.data(), keySize, *derived, key, keyLength);
        source = &*derived;
    } else {
        // checkOutputBuffer serves here as a minimum-length check on inputs: a key or IV shorter
        // than the cipher needs is refused, and a null IV passes when the cipher's IV size is 0.
        checkOutputBuffer(key, keyLength, keySize, encrypt ? "Encryption key input" : "Decryption key input");
        checkOutputBuffer(options.getIVPtr(), options.getIVSize(), getCipherInfo(cipher, kCipherIVSize),
                          encrypt ? "Encryption initialization vector input" : "Decryption initialization vector input");
        // Both directions use the first key-size bytes of a longer key.
        std::memcpy(newKey.data(), key, keySize);
    }
    // Secret bytes are compared in constant time; an unchanged key is kept as it is.
    if (keyLength_ != keySize || CRYPTO_memcmp(key_.data(), newKey.data(), keySize) != 0) {
        wipe(key_);
        std::memcpy(key_.data(), newKey.data(), keySize);
        keyLength_ = keySize;
    }
    wipe(newKey);
    // Clearing first leaves zeros behind an IV shorter than the array; a longer one is cut to the
    // array. `source` is the derived copy under PBE, so the derived IV is the one taken.
    wipe(iv_);
    hasIV_ = source->getIVPtr() != nullptr;
    if (hasIV_) std::memcpy(iv_.data(), source->getIVPtr(), std::min<std::size_t>(source->getIVSize(), iv_.size()));
}

void CipherContext::dropPending() {
    if (pendingCount_ > 0) OPENSSL_cleanse(pending_.data(), pendingCount_);
    pendingCount_ = 0;
}

// Returns at least `size` bytes with unspecified content. A later call may reallocate the large
// buffer, so a pointer from here must not be used after the next request.
unsigned char* CipherContext::scratch(std::size_t size) {
    if (size <= smallScratch_.size()) return smallScratch_.data();
    if (largeScratch_.size() < size) {
        // Growing may move the vector and free its old memory, so the old bytes have to be wiped
        // before the resize.
        wipe(largeScratch_);
        largeScratch_.resize(size);
    }
    return largeScratch_.data();
}

// Has to run before takeContext(), which picks the pool and the kit cipher from the fields set
// here.
void CipherContext::setAlgorithm(RyxAlg400::Cipher cipher) {
    block_ = getCipherInfo(cipher, kCipherBlockSize);
    autoPadded_ = getCipherInfo(cipher, kCipherAutoPadded) == 1;
    kitCipher_ = toKitCipher(cipher);
}

void CipherContext::takeContext() {
    ctx_ = static_cast<EVP_CIPHER_CTX*>(autoPadded_ ? acquirePaddedCipher(kitCipher_) : acquireUnpaddedCipher(kitCipher_));
    // The context's own padding and cipher are remembered apart from autoPadded_ and kitCipher_,
    // because setAlgorithm() can change those while the context is still held. giveBackContext()
    // then still finds the pool it came from.
    contextPadded_ = autoPadded_;
    contextKitCipher_ = kitCipher_;
}

// Does nothing without a context and clears ctx_ at the end, so repeated calls are harmless. The
// destructor relies on it not to let a pool's Exception escape.
void CipherContext::giveBackContext() {
    if (ctx_ == nullptr) return;
    ContextPool& pool = contextPadded_ ? paddedCipherPool() : unpaddedCipherPool();
    try {
        pool.giveBack(ctx_, kKitCipher);
    } catch (const Exception&) {
        // The context came from this pool; a refusal would mean the pool lost it, and keeping
        // it out of use is all that is left to do.
    }
    ctx_ = nullptr;
}

// The null cipher argument makes OpenSSL keep the cipher already set in the context; key, IV and
// direction are set anew.
void CipherContext::startKit(bool encrypt, const unsigned char* iv) {
    // The padding setting came with the context from its pool and survives restarts.
    kit::checkKitResult(kit::kitResult(EVP_CipherInit_ex2(ctx_, nullptr, key_.data(), iv, encrypt ? 1 : 0, nullptr)),
                        nullptr, RYX_HERE(kUnit));
}

unsigned int CipherContext::kitUpdate(unsigned char* out, const unsigned char* in, unsigned int length) {
    int written = 0;
    kit::checkKitResult(kit::kitResult(EVP_CipherUpdate(ctx_, out, &written, in, static_cast<int>(length))), nullptr,
                        RYX_HERE(kUnit));
    return static_cast<unsigned int>(written);
}

// Hands the result code back instead of throwing, so that DecryptCtxImpl::finish() can tell bad
// padding from other kit failures.
std::pair<int, unsigned int> CipherContext::kitFinal(unsigned char* out) {
    int written = 0;
    int code = kit::kitResult(EVP_CipherFinal_ex(ctx_, out, &written));
    return {code, static_cast<unsigned int>(written)};
}

// Returns the bytes really produced, which for a padded decryption can differ from `length`. Take
// blocks of 16, a room of 40 and 48 bytes of input at the start of such a decryption: (40 - 16) /
// 16 * 16 = 16 bytes go direct and produce nothing, as that block is held back. The other 32 go
// through scratch and produce 32, which fit the 40. With less than one block of room everything is
// staged.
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
        unsigned char* staging = scratch(std::size_t{rest} + block_);
        const unsigned int produced = kitUpdate(staging, in + direct, rest);
        checkOutputBuffer(out, room - written, produced, outputName);
        if (produced > 0) std::memcpy(out + written, staging, produced);
        written += produced;
    }
    return written;
}

// Passes only whole blocks to the kit and keeps the remainder, less than a block, in pending_ for
// the next call. With blocks of 16, 10 bytes pending and 25 new ones, 6 complete the pending
// block, 16 run straight from the input and 3 become pending.
unsigned int CipherContext::stagedUpdate(unsigned char* out, unsigned int room, const unsigned char* in,
                                         unsigned int length, const char* outputName) {
    unsigned int written = 0;
    if (pendingCount_ > 0) {
        const unsigned int fill = std::min(length, block_ - pendingCount_);
        std::memcpy(pending_.data() + pendingCount_, in, fill);
        pendingCount_ += fill;
        in += fill;
        length -= fill;
        // The input was too short to complete the block; it is now all in pending_ and nothing can
        // be written yet.
        if (pendingCount_ < block_) return 0;
        written = runBlocks(out, room, pending_.data(), block_, outputName);
        dropPending();
    }
    const unsigned int whole = length - length % block_;
    written += runBlocks(out == nullptr ? nullptr : out + written, room - written, in, whole, outputName);
    if (whole < length) {
        std::memcpy(pending_.data(), in + whole, length - whole);
        pendingCount_ = length - whole;
    }
    return written;
}

// ---- EncryptCtxImpl ----------------------------------------------------------------------

EncryptCtxImpl::EncryptCtxImpl(const unsigned char* key, unsigned int keyLength, const CipherOptions& options) {
    // The order matters: the algorithm decides which context is taken, and init() needs both the
    // context and the key. If a later step throws, the CipherContext base is already built, so its
    // destructor returns the context and wipes the buffers.
    kit::checkInitialization();
    setAlgorithm(options.getCipherAlgorithm());
    ivSize_ = getCipherInfo(options.getCipherAlgorithm(), kCipherIVSize);
    takeKeyAndIV(key, keyLength, options, true);
    takeContext();
    init();
}

// Only stores the IV; the kit sees it at the next init(). Bytes beyond the array are cut off, and
// a shorter IV is followed by zeros.
void EncryptCtxImpl::replaceIV(const unsigned char* iv, unsigned int length) {
    wipe(iv_);
    std::memcpy(iv_.data(), iv, std::min<std::size_t>(length, iv_.size()));
    hasIV_ = true;
}

void EncryptCtxImpl::init() {
    // State 0 holds until the kit has restarted, so if startKit() throws, update() and finish()
    // refuse to run. Bytes left over from an unfinished message are dropped. State 1 means ready,
    // and update() moves it to 3.
    state_ = 0;
    dropPending();
    startKit(true, ivSize_ > 0 && hasIV_ ? iv_.data() : nullptr);
    state_ = 1;
}

unsigned int EncryptCtxImpl::getNextUpdateOutputSize(unsigned int inLen) {
    if (state_ != 1 && state_ != 3) throw UsageError("Uninitialized cipher context being updated.");
    // Counts the whole blocks that will be complete: 5 pending and 30 new bytes make 35, so 32
    // come out with blocks of 16.
    const std::uint64_t total = std::uint64_t{inLen} + pendingCount();
    return toCount(total - total % block_);
}

unsigned int EncryptCtxImpl::getFinalOutputSize() {
    if (state_ == 0) throw UsageError("Cipher context being finalized without being initialized.");
    // Padding adds between one byte and a full block, so a padding cipher always ends with one
    // more block, even when the message was already whole blocks.
    return autoPadded_ || pendingCount() > 0 ? block_ : 0;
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
    // Null gets past the check above only when no final output is due, that is, without padding
    // and with nothing pending. The message then ends without a call to the kit.
    if (out == nullptr) {
        state_ = 0;
        return 0;
    }
    unsigned int written = 0;
    if (pendingCount() > 0) {
        // Less than a block is pending, so the kit only takes it in here and the padded block
        // comes from kitFinal(). For 35 bytes with blocks of 16, update() wrote 32 and the last 3
        // become a final 16.
        written = kitUpdate(out, pending(), pendingCount());
        dropPending();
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

// The key is taken first, so a refused key or option throws before the algorithm fields change. A
// context already held is kept if its cipher and padding still match; otherwise it goes back to
// its pool before another is taken. The state is not touched, so init() has to follow.
void DecryptCtxImpl::setup(const CipherOptions& options, const unsigned char* key, unsigned int keyLength) {
    takeKeyAndIV(key, keyLength, options, false);
    setAlgorithm(options.getCipherAlgorithm());
    if (ctx_ != nullptr && (contextPadded_ != autoPadded_ || contextKitCipher_ != kitCipher_)) giveBackContext();
    if (ctx_ == nullptr) takeContext();
}

void DecryptCtxImpl::init() {
    state_ = 0;
    dropPending();
    startKit(false, hasIV_ ? iv_.data() : nullptr);
    state_ = 1;
}

unsigned int DecryptCtxImpl::getNextUpdateOutputSize(unsigned int inLen) {
    if (state_ == 0) throw UsageError("Uninitialized cipher context being updated.");
    const std::uint64_t total = std::uint64_t{inLen} + pendingCount();
    // Without padding the count is exact. With padding it is an upper bound, because OpenSSL holds
    // back the latest whole block until more data or the end arrives. A first block therefore
    // gives 0, while in state 4, after earlier input, another 16 bytes can release the 16 held. A
    // total of 35 is rounded up to 48.
    if (!autoPadded_) return toCount(total - total % block_);
    if (total == 0 || (total <= block_ && state_ != 4)) return 0;
    return toCount(total % block_ == 0 ? total : total - total % block_ + block_);
}

// Padding takes at least one byte of the last block, so at most 15 of 16 bytes are plaintext.
unsigned int DecryptCtxImpl::getFinalOutputSize() { return autoPadded_ && block_ > 1 ? block_ - 1 : 0; }

unsigned int DecryptCtxImpl::update(unsigned char* out, unsigned int outLen, const unsigned char* in,
                                    unsigned int inLen) {
    if (state_ == 0) throw UsageError("Uninitialized cipher context being updated.");
    checkInputBuffer(in, inLen, "Decryption ciphertext input");
    // With padding the predicted size may be more than is produced, so it is not demanded up
    // front; runBlocks() checks the real count instead. A first update of 48 bytes is predicted as
    // 48 but yields 32, so a buffer of 40 is accepted.
    if (!autoPadded_) checkOutputBuffer(out, outLen, getNextUpdateOutputSize(inLen), "Decryption output");
    if (state_ == 1) state_ = 3;
    const unsigned int written = stagedUpdate(out, outLen, in, inLen, "Decryption output");
    // State 4 records that input has been given, which getNextUpdateOutputSize() needs to allow
    // for a held-back block.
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
    unsigned char* staging = scratch(2 * std::size_t{block_});
    unsigned char* target = viaScratch ? staging : out;
    // A block cipher's ciphertext is whole blocks; a cut one is bad data, as the package reader
    // reports it, not a failure of the kit.
    if (block_ > 1 && pendingCount() > 0) {
        dropPending();
        throw UnexpectedData("Could not decrypt data. Data is corrupt or key is invalid.");
    }
    unsigned int written = 0;
    if (pendingCount() > 0) {
        written = kitUpdate(target, pending(), pendingCount());
        dropPending();
    }
    auto [code, last] = kitFinal(target + written);
    // Corrupt data and a wrong key both show up as bad padding and cannot be told apart, hence the
    // one message. The OpenSSL error queue is cleared so that this expected failure does not
    // surface in a later call on the same thread.
    if (code == kit::kBadDecrypt && autoPadded_) {
        ERR_clear_error();
        throw UnexpectedData("Could not decrypt data. Data is corrupt or key is invalid.");
    }
    kit::checkKitResult(code, nullptr, RYX_HERE(kUnit));
    written += last;
    // Set before the room check below: the kit has already finished the message, so after a
    // too-small buffer the decryption has to start again with init().
    state_ = 0;
    if (viaScratch) {
        // Only the real length counts: a last block holding 5 plaintext bytes fits a buffer of 5,
        // although getFinalOutputSize() names 15. The staged plaintext is wiped once copied.
        checkOutputBuffer(out, outLen, written, "Decryption output");
        if (written > 0) std::memcpy(out, staging, written);
        OPENSSL_cleanse(staging, written);
    }
    return written;
}

}  // namespace Ryx400

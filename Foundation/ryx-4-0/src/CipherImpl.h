// CipherImpl.h — the implementation side of Ryx400::Cipher: the abstract base of the cipher
// implementation objects, and the part that encryption and decryption share (a pooled OpenSSL
// cipher context, the key, and the staging of input into whole blocks).
//
// Invariants of CipherContext: pending_ holds fewer bytes than one block; only whole blocks
// reach OpenSSL's update before finish; the context comes from the padded pool exactly when
// contextPadded_ is set and goes back there as it was left when the object goes (the next user
// restarts it with its own key); key_, pending_ and scratch_ are wiped before they are freed.
#pragma once

#include <ryx/BlockStream.h>
#include <ryx/CipherOptions.h>

#include <openssl/types.h>

#include <array>
#include <utility>
#include <vector>

namespace Ryx400 {

class CipherImpl : public BlockStream {};

class CipherContext : public CipherImpl {
public:
    ~CipherContext() override;

protected:
    CipherContext() = default;

    /// Block size, auto-padding and kit cipher of the id; reserves the buffers.
    void setAlgorithm(RyxAlg400::Cipher cipher);
    /// Takes a context of the kit cipher from the pool that matches the padding.
    void takeContext();
    /// Gives the context back to its pool.
    void giveBackContext();
    /// Starts the OpenSSL cipher with the key and, when given, the IV.
    void startKit(bool encrypt, const unsigned char* iv);
    /// Stages input into whole blocks and runs them; output beyond the caller's room raises
    /// "Buffer too small" for `outputName`. Returns the bytes written.
    unsigned int stagedUpdate(unsigned char* out, unsigned int room, const unsigned char* in, unsigned int length,
                              const char* outputName);
    /// OpenSSL's update on whole bytes; returns the bytes it wrote.
    unsigned int kitUpdate(unsigned char* out, const unsigned char* in, unsigned int length);
    /// OpenSSL's final; the kit result and the bytes written (the caller checks the result).
    std::pair<int, unsigned int> kitFinal(unsigned char* out);
    void wipeBuffers();
    /// Bytes of an incomplete block held back for the next call.
    const unsigned char* pending() const { return pending_.data(); }
    unsigned int pendingCount() const { return pendingCount_; }
    void dropPending();
    /// Staging room of at least `size` bytes: two blocks inline, more from the heap.
    unsigned char* scratch(std::size_t size);

    EVP_CIPHER_CTX* ctx_ = nullptr;
    bool contextPadded_ = false;
    int contextKitCipher_ = -1;
    int kitCipher_ = -1;
    unsigned int block_ = 1;
    bool autoPadded_ = false;
    // Fixed-size buffers: the largest key is 32 bytes, the largest block 16, so a cipher object
    // allocates nothing for them (a one-shot of a few bytes is dominated by allocations).
    std::array<unsigned char, 32> key_{};
    unsigned int keyLength_ = 0;
    // The IV for each init (given, or derived with the key): OpenSSL reads the cipher's IV
    // size, at most 16 bytes, of it.
    std::array<unsigned char, 16> iv_{};
    bool hasIV_ = false;

    /// Checks key and IV (or salt) against the options and sets key_ and iv_: the first
    /// key-size bytes of the key, or the key and IV derived from the passphrase.
    void takeKeyAndIV(const unsigned char* key, unsigned int keyLength, const CipherOptions& options, bool encrypt);

private:
    std::array<unsigned char, 16> pending_{};
    unsigned int pendingCount_ = 0;
    std::array<unsigned char, 32> smallScratch_{};
    std::vector<unsigned char> largeScratch_;

    unsigned int runBlocks(unsigned char* out, unsigned int room, const unsigned char* in, unsigned int length,
                           const char* outputName);
};

/// Encryption. States: 0 uninitialised, 1 initialised, 3 updated. It keeps of its options what
/// a restart needs (cipher, key, IV); the packaged encrypter keeps the whole options.
class EncryptCtxImpl : public CipherContext {
public:
    EncryptCtxImpl(const unsigned char* key, unsigned int keyLength, const CipherOptions& options);

    /// Replaces the IV that the next init starts with (packaged encryption draws one per
    /// message).
    void replaceIV(const unsigned char* iv, unsigned int length);

    void init() override;
    unsigned int update(unsigned char* out, unsigned int outLen, const unsigned char* in, unsigned int inLen) override;
    unsigned int finish(unsigned char* out, unsigned int outLen) override;
    unsigned int getNextUpdateOutputSize(unsigned int inLen) override;
    unsigned int getFinalOutputSize() override;

private:
    unsigned int ivSize_ = 0;
    int state_ = 0;
};

/// Decryption. States: 0 uninitialised, 1 initialised, 3 updated without data so far,
/// 4 updated with data.
class DecryptCtxImpl : public CipherContext {
public:
    DecryptCtxImpl(const unsigned char* key, unsigned int keyLength, const CipherOptions& options);

    /// Switches the object to new options and key; keeps its context when cipher and padding
    /// are unchanged and its key when the key bytes are (compared in constant time).
    void setup(const CipherOptions& options, const unsigned char* key, unsigned int keyLength);

    void init() override;
    unsigned int update(unsigned char* out, unsigned int outLen, const unsigned char* in, unsigned int inLen) override;
    unsigned int finish(unsigned char* out, unsigned int outLen) override;
    unsigned int getNextUpdateOutputSize(unsigned int inLen) override;
    unsigned int getFinalOutputSize() override;

private:
    int state_ = 0;
};

}  // namespace Ryx400

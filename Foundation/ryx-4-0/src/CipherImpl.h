// CipherImpl.h — the implementation side of Ryx400::Cipher: the abstract base of the cipher
// implementation objects, and the part that encryption and decryption share (a pooled OpenSSL
// cipher context, the key, and the staging of input into whole blocks).
//
// Invariants of CipherContext: pending_ holds fewer bytes than one block; only whole blocks
// reach OpenSSL's update before finish; the context comes from the padded pool exactly when
// padded_ is set and goes back there, scrubbed, when the object goes; key_, pending_ and
// scratch_ are wiped before they are freed.
#pragma once

#include <ryx/BlockStream.h>
#include <ryx/CipherOptions.h>

#include <openssl/types.h>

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
    /// The first key-size bytes of `key` become the key.
    void setKey(const unsigned char* key, unsigned int keySize);
    /// Takes a context of the kit cipher from the pool that matches the padding.
    void takeContext();
    /// Gives the context back to its pool (scrubbed).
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

    EVP_CIPHER_CTX* ctx_ = nullptr;
    bool contextPadded_ = false;
    int contextKitCipher_ = -1;
    int kitCipher_ = -1;
    unsigned int block_ = 1;
    bool autoPadded_ = false;
    std::vector<unsigned char> key_;
    std::vector<unsigned char> pending_;
    std::vector<unsigned char> scratch_;

private:
    unsigned int runBlocks(unsigned char* out, unsigned int room, const unsigned char* in, unsigned int length,
                           const char* outputName);
};

/// Encryption. States: 0 uninitialised, 1 initialised, 3 updated.
class EncryptCtxImpl : public CipherContext {
public:
    EncryptCtxImpl(const unsigned char* key, unsigned int keyLength, const CipherOptions& options);

    void init() override;
    unsigned int update(unsigned char* out, unsigned int outLen, const unsigned char* in, unsigned int inLen) override;
    unsigned int finish(unsigned char* out, unsigned int outLen) override;
    unsigned int getNextUpdateOutputSize(unsigned int inLen) override;
    unsigned int getFinalOutputSize() override;

private:
    CipherOptions options_;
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
    std::vector<unsigned char> iv_;
    int state_ = 0;
};

}  // namespace Ryx400

// PkgCipherImpl.h — the implementation objects of the packaged cipher streams.
//
// PkgEncryptCtxImpl states: 0 uninitialised (after finish), 1 initialised (header not yet
// written), 3 header written. The header goes out in front of the first output; finish appends
// the footer.
//
// PkgDecryptCtxImpl states: 0 uninitialised, 1 initialised, 2 reading the header, 3 header read
// (no ciphertext passed yet), 4 ciphertext passed. The last footer-size bytes seen are always
// held back in the ring and never decrypted as message; finish checks them. After finish (or
// after a header error) the object refuses further input until init.
#pragma once

#include "CipherImpl.h"
#include "PkgHeaderReader.h"
#include "PkgHeaderWriter.h"
#include "RingBuffer.h"

#include <ryx/CipherOptions.h>
#include <ryx/PkgAcceptance.h>

#include <memory>
#include <vector>

namespace Ryx400 {

class PkgEncryptCtxImpl : public CipherImpl {
public:
    /// `version` 0 chooses the format from the options; another value forces that version.
    PkgEncryptCtxImpl(const unsigned char* key, unsigned int keyLength, const CipherOptions& options,
                      unsigned int version = 0);

    void init() override;
    unsigned int update(unsigned char* out, unsigned int outLen, const unsigned char* in, unsigned int inLen) override;
    unsigned int finish(unsigned char* out, unsigned int outLen) override;
    unsigned int getNextUpdateOutputSize(unsigned int inLen) override;
    unsigned int getFinalOutputSize() override;

    /// The options the current package's header carries (salt or IV filled in).
    const CipherOptions& options() const { return options_; }

private:
    CipherOptions options_;
    std::unique_ptr<EncryptCtxImpl> inner_;
    PkgHeaderWriter writer_;
    unsigned int version_;
    unsigned int ivSize_ = 0;
    bool freshIV_ = false;
    int state_ = 0;
};

class PkgDecryptCtxImpl : public CipherImpl {
public:
    PkgDecryptCtxImpl(const unsigned char* key, unsigned int keyLength, const PkgAcceptance& acceptance = {});
    ~PkgDecryptCtxImpl() override;

    void init() override;
    unsigned int update(unsigned char* out, unsigned int outLen, const unsigned char* in, unsigned int inLen) override;
    unsigned int finish(unsigned char* out, unsigned int outLen) override;
    unsigned int getNextUpdateOutputSize(unsigned int inLen) override;
    unsigned int getFinalOutputSize() override;

    /// The header read (valid once it is complete).
    const PkgHeaderReader& reader() const { return reader_; }

private:
    /// Sets the inner decrypter up for the header just read.
    void startMessage();
    /// Decrypts ciphertext into out + written; hands the plaintext to the footer check.
    void decryptPiece(unsigned char* out, unsigned int outLen, unsigned int& written, const unsigned char* in,
                      unsigned int length);

    std::vector<unsigned char> key_;  // wiped when the object goes
    PkgHeaderReader reader_;
    std::unique_ptr<DecryptCtxImpl> inner_;
    RingBuffer heldBack_;
    unsigned int block_ = 1;
    bool autoPadded_ = false;
    std::uint64_t ciphertextPassed_ = 0;  // of the current message
    bool finished_ = false;
    int state_ = 0;
};

}  // namespace Ryx400

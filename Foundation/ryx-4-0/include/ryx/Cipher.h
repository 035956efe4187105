// Cipher.h — symmetric encryption and decryption, streaming and one-shot, with keys given or
// derived from a password (PBKDF2-HMAC with the digest of the options' PBE id).
//
// A Cipher is ready after construction: update may follow at once; finish ends a message and
// init starts the next with the same key and IV. With key derivation in the options, the key
// bytes are the passphrase. A key longer than the cipher's key size is used by its first
// key-size bytes in both directions. Errors: see <ryx/Exception.h>; a wrong key or corrupt
// data on a padded cipher raises UnexpectedData at finish.
#pragma once

#include <ryx/Algorithms.h>
#include <ryx/BlockStream.h>
#include <ryx/CipherOptions.h>
#include <ryx/RyxExport.h>

#include <memory>
#include <vector>

namespace Ryx400 {

class CipherImpl;

/// A cipher stream; forwards each operation to its implementation object.
class RYX_API Cipher : public BlockStream {
public:
    ~Cipher() override;
    Cipher(const Cipher&) = delete;
    Cipher& operator=(const Cipher&) = delete;

    void init() override;
    unsigned int update(unsigned char* out, unsigned int outLen, const unsigned char* in,
                        unsigned int inLen) override;
    unsigned int finish(unsigned char* out, unsigned int outLen) override;
    unsigned int getNextUpdateOutputSize(unsigned int inLen) override;
    unsigned int getFinalOutputSize() override;

protected:
    explicit Cipher(std::unique_ptr<CipherImpl> impl);

private:
    std::unique_ptr<CipherImpl> impl_;
};

class RYX_API Encrypter : public Cipher {
public:
    Encrypter(const unsigned char* key, unsigned int keyLength, const CipherOptions& options);
};

class RYX_API Decrypter : public Cipher {
public:
    Decrypter(const unsigned char* key, unsigned int keyLength, const CipherOptions& options);
};

/// Encrypts the whole input; returns the bytes written (always the maximum encrypted size).
RYX_API unsigned int encrypt(unsigned char* output, unsigned int outputCapacity, const unsigned char* input,
                             unsigned int inputLength, const unsigned char* key, unsigned int keyLength,
                             const CipherOptions& options);
/// Decrypts the whole input; returns the bytes written.
RYX_API unsigned int decrypt(unsigned char* output, unsigned int outputCapacity, const unsigned char* input,
                             unsigned int inputLength, const unsigned char* key, unsigned int keyLength,
                             const CipherOptions& options);
/// The same into a vector, which is sized to the bytes written.
RYX_API void encrypt(std::vector<unsigned char>& output, const unsigned char* input, unsigned int inputLength,
                     const unsigned char* key, unsigned int keyLength, const CipherOptions& options);
RYX_API void decrypt(std::vector<unsigned char>& output, const unsigned char* input, unsigned int inputLength,
                     const unsigned char* key, unsigned int keyLength, const CipherOptions& options);

/// Derives a key of keyOutputLength bytes (at least the cipher's key size) and the cipher's IV
/// from a passphrase with the options' PBE, salt and iteration count; the IV is stored into
/// `options`. The salt must hold the PBE's salt size; an iteration count of 0 is refused.
RYX_API void generatePBEKeyAndIV(unsigned char* keyOutput, unsigned int keyOutputLength, CipherOptions& options,
                                 const unsigned char* passphrase, unsigned int passphraseLength);
/// The same with the key sized to the cipher's key size.
RYX_API void generatePBEKeyAndIV(std::vector<unsigned char>& keyOutput, CipherOptions& options,
                                 const unsigned char* passphrase, unsigned int passphraseLength);

/// The most bytes that encrypting inputLength bytes with these options writes; with
/// `packaged`, as a package (header and footer included, see <ryx/PkgCipher.h>).
RYX_API unsigned int getMaxEncryptedSize(unsigned int inputLength, const CipherOptions& options,
                                         bool packaged = false);
/// The most bytes that decrypting inputLength bytes writes: inputLength, packaged or not.
RYX_API unsigned int getMaxDecryptedSize(unsigned int inputLength, const CipherOptions& options,
                                         bool packaged = false);

}  // namespace Ryx400

// PkgCipher.h — packaged encryption: self-describing encrypted messages that a reader decrypts
// with nothing but the key or the password.
//
// A package is a header (format version, cipher id, key-derivation id, iteration count, salt or
// IV, and the options' extra-data buffers), the ciphertext, and a footer that lets the reader
// check key and data. The encrypter chooses the format by itself:
// - options with extra-data buffers: version 2, whose footer is the SHA-1 digest of the
//   plaintext, stored in clear (do not package low-entropy secrets with extra data: the digest
//   confirms a guess of the plaintext offline);
// - block ciphers (ECB, CBC): version 4, whose footer is a 32-byte check block encrypted under
//   the message's key;
// - stream modes (CFB, OFB, and so the default cipher): version 3, without footer; neither a
//   wrong key nor changed data is detected by the package layer.
// Versions 1 to 4 are all read. The decrypter takes every setting from the header; a
// PkgAcceptance narrows what it accepts.
//
// Without key derivation and without an IV in the options, the encrypter draws a new random IV
// at every init; with key derivation and no salt, each encrypter draws a random salt once.
// Errors: see <ryx/Exception.h>. Header and footer faults raise UnexpectedData ("Invalid header
// in packaged data.", "Invalid footer in packaged data.", "Invalid message digest for data.").
#pragma once

#include <ryx/Cipher.h>
#include <ryx/CipherOptions.h>
#include <ryx/PkgAcceptance.h>
#include <ryx/RyxExport.h>

#include <vector>

namespace Ryx400 {

class RYX_API PkgEncrypter : public Cipher {
public:
    /// Ready for the first message; with key derivation in the options the key is the password.
    PkgEncrypter(const unsigned char* key, unsigned int keyLength, const CipherOptions& options);
};

class RYX_API PkgDecrypter : public Cipher {
public:
    /// Ready for the first message; the key (or password, when a header names key derivation)
    /// is copied and wiped when the object goes. One object reads any number of packages, each
    /// started with init.
    PkgDecrypter(const unsigned char* key, unsigned int keyLength);
    /// The same, reading only headers that `acceptance` allows.
    PkgDecrypter(const unsigned char* key, unsigned int keyLength, const PkgAcceptance& acceptance);
};

/// Packages the whole input; returns the bytes written (getMaxEncryptedSize(inputLength,
/// options, true)).
RYX_API unsigned int encryptPkg(unsigned char* output, unsigned int outputCapacity, const unsigned char* input,
                                unsigned int inputLength, const unsigned char* key, unsigned int keyLength,
                                const CipherOptions& options);
/// The same into a vector sized to the bytes written.
RYX_API void encryptPkg(std::vector<unsigned char>& output, const unsigned char* input, unsigned int inputLength,
                        const unsigned char* key, unsigned int keyLength, const CipherOptions& options);

/// Reads a whole package and checks its footer; returns the plaintext bytes written.
RYX_API unsigned int decryptPkg(unsigned char* output, unsigned int outputCapacity, const unsigned char* input,
                                unsigned int inputLength, const unsigned char* key, unsigned int keyLength);
RYX_API unsigned int decryptPkg(unsigned char* output, unsigned int outputCapacity, const unsigned char* input,
                                unsigned int inputLength, const unsigned char* key, unsigned int keyLength,
                                const PkgAcceptance& acceptance);
/// The same into a vector sized to the plaintext.
RYX_API void decryptPkg(std::vector<unsigned char>& output, const unsigned char* input, unsigned int inputLength,
                        const unsigned char* key, unsigned int keyLength);
RYX_API void decryptPkg(std::vector<unsigned char>& output, const unsigned char* input, unsigned int inputLength,
                        const unsigned char* key, unsigned int keyLength, const PkgAcceptance& acceptance);

}  // namespace Ryx400

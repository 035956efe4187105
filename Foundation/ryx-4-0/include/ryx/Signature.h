// Signature.h — RSA signatures (PKCS #1 v1.5 with the SHA-256 or SHA-512 digest of the
// signature id): key pairs, streaming signer and verifier, one-shot forms.
//
// Key encodings: the private key is PKCS #8 DER (PrivateKeyInfo), the public key PKCS #1 DER
// (RSAPublicKey); the portable public key is an X.509 SubjectPublicKeyInfo, which Java's
// X509EncodedKeySpec and OpenSSL's readers both take. The verifier loads either public form.
// Signature id 0 (the default) is a 1024-bit key and keeps that meaning, as ids are stored: use a
// 2048-bit id (3 or 4) for new keys. Errors: see <ryx/Exception.h>; a key the kit cannot load
// is an UnexpectedError, a signature that does not match is `false`, not an exception.
#pragma once

#include <ryx/Algorithms.h>
#include <ryx/RyxExport.h>

#include <memory>
#include <vector>

namespace Ryx400 {

class SigKeyPairImpl;
class SignatureImpl;

/// Signature size in bytes of the id: 128, 256 or 512.
RYX_API unsigned int getSignatureSize(RyxAlg400::Signature sig);

/// A new RSA key pair (public exponent 65537, two primes) of the id's modulus size. Immutable.
class RYX_API SigKeyPair {
public:
    explicit SigKeyPair(RyxAlg400::Signature sig = RyxAlg400::SIGNATURE_DEFAULT);
    ~SigKeyPair();
    SigKeyPair(const SigKeyPair&) = delete;
    SigKeyPair& operator=(const SigKeyPair&) = delete;

    unsigned int getPublicKeyDataSize() const;
    unsigned int getPrivateKeyDataSize() const;
    /// Writes the public-key encoding (len at least getPublicKeyDataSize); returns its size.
    unsigned int getPublicKey(unsigned char* buf, unsigned int len) const;
    /// Writes the private-key encoding (len at least getPrivateKeyDataSize); returns its size.
    unsigned int getPrivateKey(unsigned char* buf, unsigned int len) const;
    /// Replace out with the encoding.
    void getPublicKey(std::vector<unsigned char>& out) const;
    void getPrivateKey(std::vector<unsigned char>& out) const;
    /// Appends the portable public key to out; leaves out unchanged if it cannot be made.
    void getPublicKeyJavaAndCPPSafe(std::vector<unsigned char>& out) const;

private:
    std::unique_ptr<SigKeyPairImpl> impl_;
};

/// Signs a message streamed in pieces. States: started after construction or init; update adds
/// data; finish writes the signature and ends the message (init starts the next).
class RYX_API SigSigner {
public:
    SigSigner(const unsigned char* privateKey, unsigned int keyLen,
              RyxAlg400::Signature sig = RyxAlg400::SIGNATURE_DEFAULT);
    ~SigSigner();
    SigSigner(const SigSigner&) = delete;
    SigSigner& operator=(const SigSigner&) = delete;

    void init();
    void update(const unsigned char* data, unsigned int len);
    /// Writes exactly getSignatureSize bytes (sigLen at least that) and returns the count.
    unsigned int finish(unsigned char* sig, unsigned int sigLen);

private:
    std::unique_ptr<SignatureImpl> impl_;
};

/// Verifies a signature over a message streamed in pieces; states as SigSigner.
class RYX_API SigVerifier {
public:
    SigVerifier(const unsigned char* publicKey, unsigned int keyLen,
                RyxAlg400::Signature sig = RyxAlg400::SIGNATURE_DEFAULT);
    ~SigVerifier();
    SigVerifier(const SigVerifier&) = delete;
    SigVerifier& operator=(const SigVerifier&) = delete;

    void init();
    void update(const unsigned char* data, unsigned int len);
    /// True when the signature (exactly getSignatureSize bytes) matches the data.
    bool finish(const unsigned char* sig, unsigned int sigLen);

private:
    std::unique_ptr<SignatureImpl> impl_;
};

/// One-shot signing; returns the signature size.
RYX_API unsigned int sign(unsigned char* out, unsigned int outLen, const unsigned char* data, unsigned int dataLen,
                          const unsigned char* privateKey, unsigned int keyLen,
                          RyxAlg400::Signature sig = RyxAlg400::SIGNATURE_DEFAULT);
/// The same into a vector sized to the signature size.
RYX_API void sign(std::vector<unsigned char>& out, const unsigned char* data, unsigned int dataLen,
                  const unsigned char* privateKey, unsigned int keyLen,
                  RyxAlg400::Signature sig = RyxAlg400::SIGNATURE_DEFAULT);
/// One-shot verification.
RYX_API bool verifySignature(const unsigned char* data, unsigned int dataLen, const unsigned char* signature,
                             unsigned int signatureLen, const unsigned char* publicKey, unsigned int keyLen,
                             RyxAlg400::Signature sig = RyxAlg400::SIGNATURE_DEFAULT);

}  // namespace Ryx400

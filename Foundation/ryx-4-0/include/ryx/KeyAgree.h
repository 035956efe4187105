// KeyAgree.h — Diffie-Hellman key agreement (X9.42 domain parameters) and the derivation of a
// cipher key from the agreed secret.
//
// One party generates domain parameters and passes getSharedParameters to the other; each side
// calls init (exactly one of them with initiator true), publishes getPublicKey and getPartyID,
// and derives the same cipher key from the other side's public value and party id:
//   key = SHA-256(counter ‖ Z ‖ cipher id ‖ initiator's party id ‖ responder's party id) for
//   counter = 1, 2, ... (4-byte big-endian counter and cipher id), blocks concatenated,
// where Z is the shared secret, left-padded with zero bytes to the prime's length.
//
// Parameters are checked when loaded: p must be a prime of 256 to 2048 bits and g lie in
// [2, p-2] (OpenSSL's own check applies too, which asks for at least 512 bits before any key is
// made). A peer's public value must lie in [2, p-2], and, where the subgroup order is known (the
// generating side), in the subgroup. Refusals are UnexpectedError (kit failures). The private
// value comes from OpenSSL's generator; secrets are wiped after use.
#pragma once

#include <ryx/Algorithms.h>
#include <ryx/RyxExport.h>

#include <memory>
#include <vector>

namespace Ryx400 {

class DHKeyAgreeImpl;

class RYX_API DHKeyAgree {
public:
    /// Generates new parameters: a prime of primeBits (256 to 2048) bits and a generator of a
    /// subgroup whose prime order has orderBits (160 to primeBits - 8) bits. Slow for large
    /// primes: generate once and share the encoding.
    DHKeyAgree(unsigned int primeBits, unsigned int orderBits);
    /// Loads parameters from the shared-parameter encoding.
    DHKeyAgree(const unsigned char* params, unsigned int paramsLen);
    ~DHKeyAgree();
    DHKeyAgree(const DHKeyAgree&) = delete;
    DHKeyAgree& operator=(const DHKeyAgree&) = delete;

    /// Replaces out with the shared-parameter encoding: SEQUENCE { INTEGER p, INTEGER g }, every
    /// length field two bytes (0x82 hi lo), a leading 0x00 on an integer whose byte count is not
    /// a multiple of 4.
    void getSharedParameters(std::vector<unsigned char>& out) const;
    /// (Re)starts the agreement: a new party id (32 random bytes), private and public value.
    void init(bool initiator);
    void getPartyID(std::vector<unsigned char>& out) const;
    /// The own public value, exactly prime-length bytes, big-endian.
    void getPublicKey(std::vector<unsigned char>& out) const;
    /// Replaces out with the shared secret (prime-length bytes).
    void getSharedSecret(std::vector<unsigned char>& out, const unsigned char* peerPublicKey,
                         unsigned int peerPublicKeyLen);
    /// Derives outLen bytes (at least the cipher's key size) into out; returns outLen.
    unsigned int getCipherKey(unsigned char* out, unsigned int outLen, RyxAlg400::Cipher cipher,
                              const unsigned char* peerPublicKey, unsigned int peerPublicKeyLen,
                              const unsigned char* peerPartyId, unsigned int peerPartyIdLen);
    /// Replaces out with exactly the cipher's key size of derived bytes.
    void getCipherKey(std::vector<unsigned char>& out, RyxAlg400::Cipher cipher, const unsigned char* peerPublicKey,
                      unsigned int peerPublicKeyLen, const unsigned char* peerPartyId, unsigned int peerPartyIdLen);

    /// Byte length of the prime.
    unsigned int getPrimeLength() const;

private:
    std::unique_ptr<DHKeyAgreeImpl> impl_;
};

}  // namespace Ryx400

// AlgorithmInfo.h — sizes, validity and kit algorithm of every algorithm id, and the two
// buffer checks every operation applies to a caller's buffers.
//
// Message texts are fixed: "Invalid cipher algorithm.", "Invalid PBE algorithm.", "Invalid
// digest algorithm.", "Invalid signature algorithm.", "Trying to retrieve associated digest
// algorithm for PBE_NONE." (UsageError, plain) and "Invalid 'info' parameter." (located).
#pragma once

#include <ryx/Algorithms.h>

#include <cstdint>

namespace Ryx400 {

enum CipherInfo : int {
    kCipherValid = 0,
    kCipherBlockSize = 1,
    kCipherKeySize = 2,
    kCipherIVSize = 3,
    kCipherMaxEncrypted = 4,
    kCipherMaxDecrypted = 5,
    kCipherAutoPadded = 6,
};
enum PBEInfo : int { kPBEValid = 0, kPBESaltSize = 1, kPBEDigest = 2 };
enum DigestInfo : int { kDigestSize = 0, kDigestBlockSize = 1 };
enum SignatureInfo : int { kSignatureSize = 0, kSignatureKeyBits = 1, kSignatureReserved = 2 };

/// What the module knows of a cipher id: block, key and IV sizes in bytes, whether it pads by
/// itself, and its kit cipher.
struct CipherFacts {
    unsigned int block, key, iv;
    bool autoPadded;
    int kit;
};
/// The facts of a cipher id in one look-up, or null for an invalid id (id 0 answers as id 3).
const CipherFacts* findCipher(unsigned int cipher);

/// `n` is the input size for the two maximum-size kinds. Id 0 answers as id 3.
unsigned int getCipherInfo(unsigned int cipher, int kind, unsigned int n = 0);
unsigned int getPBEInfo(unsigned int pbe, int kind);
unsigned int getDigestInfo(unsigned int digest, int kind);
unsigned int getSignatureInfo(unsigned int signature, int kind);

RyxAlg400::Cipher getDefaultCipher();
RyxAlg400::PBE getDefaultPBE();

/// The kit algorithm of an id, or -1 (a cipher's kit id, a PBE's derivation id, a digest's
/// kit digest and HMAC ids; signatures have theirs in the signature operations).
int toKitCipher(unsigned int cipher);
int toKitDerivation(unsigned int pbe);
int toKitDigest(unsigned int digest);
int toKitHmac(unsigned int digest);

/// Null with a non-zero length: UsageError "Non-null input buffer required for non-zero buffer
/// length: <name>".
void checkInputBuffer(const void* buffer, std::uint64_t length, const char* name);
/// With a buffer, capacity below required: "Buffer too small. Buffer:<name> Required: <r>
/// Actual: <c>"; without one, a required count above 0: "Non-null buffer required: <name>".
void checkOutputBuffer(const void* buffer, std::uint64_t capacity, std::uint64_t required, const char* name);

}  // namespace Ryx400

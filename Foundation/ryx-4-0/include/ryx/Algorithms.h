// Algorithms.h — the algorithm ids of the module and the size queries over them.
//
// The ids are stored as single bytes in packaged data, so their values never change. Id 0 of
// each family is its default and answers every query as the id it stands for (cipher 3, PBE 3,
// digest 3, signature 1). Queries on an invalid id raise Ryx400::UsageError ("Invalid cipher
// algorithm.", "Invalid PBE algorithm.").
#pragma once

#include <ryx/RyxExport.h>

namespace RyxAlg400 {

/// Symmetric cipher and mode. CFB is full-block CFB (128-bit for AES, 64-bit for Triple DES).
enum Cipher : unsigned int {
    CIPHER_DEFAULT = 0,  ///< AES-128 CFB
    CIPHER_AES_128_ECB = 1,
    CIPHER_AES_128_CBC = 2,
    CIPHER_AES_128_CFB = 3,
    CIPHER_AES_128_OFB = 4,
    CIPHER_AES_192_ECB = 5,
    CIPHER_AES_192_CBC = 6,
    CIPHER_AES_192_CFB = 7,
    CIPHER_AES_192_OFB = 8,
    CIPHER_AES_256_ECB = 9,
    CIPHER_AES_256_CBC = 10,
    CIPHER_AES_256_CFB = 11,
    CIPHER_AES_256_OFB = 12,
    CIPHER_3DES_ECB = 13,
    CIPHER_3DES_CBC = 14,
    CIPHER_3DES_CFB = 15,
    CIPHER_3DES_OFB = 16,
    CIPHER_AES_128_ECB_NOPAD = 17,
    CIPHER_AES_128_CBC_NOPAD = 18,
    CIPHER_AES_192_ECB_NOPAD = 19,
    CIPHER_AES_192_CBC_NOPAD = 20,
    CIPHER_AES_256_ECB_NOPAD = 21,
    CIPHER_AES_256_CBC_NOPAD = 22,
    CIPHER_3DES_ECB_NOPAD = 23,
    CIPHER_3DES_CBC_NOPAD = 24,
};

/// Password-based key derivation (PBKDF2 with HMAC over the named digest).
enum PBE : unsigned int {
    PBE_DEFAULT = 0,  ///< PBKDF2 with HMAC-SHA-256
    PBE_NONE = 1,     ///< no derivation: the key is used as given
    PBE_SHA1 = 2,
    PBE_SHA256 = 3,
};

enum Digest : unsigned int {
    DIGEST_DEFAULT = 0,  ///< SHA-256
    DIGEST_SHA1 = 1,
    DIGEST_SHA224 = 2,
    DIGEST_SHA256 = 3,
    DIGEST_SHA384 = 4,
    DIGEST_SHA512 = 5,
};

enum Signature : unsigned int {
    SIGNATURE_DEFAULT = 0,  ///< RSA 1024-bit with SHA-256
    SIGNATURE_RSA_1024_SHA256 = 1,
    SIGNATURE_RSA_1024_SHA512 = 2,
    SIGNATURE_RSA_2048_SHA256 = 3,
    SIGNATURE_RSA_2048_SHA512 = 4,
    SIGNATURE_RSA_4096_SHA256 = 5,
    SIGNATURE_RSA_4096_SHA512 = 6,
};

}  // namespace RyxAlg400

namespace Ryx400 {

/// Block size in bytes; 1 for the stream modes (CFB, OFB).
RYX_API unsigned int getCipherBlockSize(RyxAlg400::Cipher cipher);
/// Key size in bytes.
RYX_API unsigned int getCipherKeySize(RyxAlg400::Cipher cipher);
/// IV size in bytes; 0 for ECB.
RYX_API unsigned int getCipherIVSize(RyxAlg400::Cipher cipher);
/// Whether the cipher runs with PKCS #5 block padding.
RYX_API bool isCipherAutoPadded(RyxAlg400::Cipher cipher);
/// Minimum salt size in bytes of a key derivation; 0 for PBE_NONE.
RYX_API unsigned int getPBESaltSize(RyxAlg400::PBE pbe);

}  // namespace Ryx400

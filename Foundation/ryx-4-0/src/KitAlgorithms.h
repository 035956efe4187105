// KitAlgorithms.h — the OpenSSL algorithms behind the module's kit algorithm ids, fetched from
// the module's library context once per id and kept until shutdown.
#pragma once

#include <openssl/types.h>

namespace Ryx400::kit {

// Kit cipher ids (the numbering the module's tables use).
constexpr int kAes128Ecb = 141, kAes128Cbc = 142, kAes128Ofb = 143, kAes128Cfb = 144;
constexpr int kAes192Ecb = 145, kAes192Cbc = 146, kAes192Ofb = 147, kAes192Cfb = 148;
constexpr int kAes256Ecb = 149, kAes256Cbc = 150, kAes256Ofb = 151, kAes256Cfb = 152;
constexpr int kDes3Ecb = 33, kDes3Cbc = 44, kDes3Cfb = 61, kDes3Ofb = 63;
// Kit digest ids, HMAC ids and derivation ids.
constexpr int kSha1 = 64, kSha256 = 162, kSha384 = 163, kSha512 = 164, kSha224 = 165;
constexpr int kHmacSha1 = 4098, kHmacSha224 = 4130, kHmacSha256 = 4131, kHmacSha384 = 4132, kHmacSha512 = 4133;
constexpr int kPbkdf2Sha1 = 4140, kPbkdf2Sha256 = 4142;

/// The fetched algorithm of a kit id; raises UnexpectedError (code 10010) when the provider
/// does not offer it, UsageError-free: the ids come from the module's own tables.
const EVP_CIPHER* cipherAlgorithm(int kitCipher);
const EVP_MD* digestAlgorithm(int kitDigest);
EVP_MAC* hmacAlgorithm();
EVP_KDF* pbkdf2Algorithm();
/// OpenSSL's name of the digest behind a kit digest, HMAC or derivation id.
const char* digestNameOf(int kitId);

/// Frees every fetched algorithm (shutdown).
void releaseAlgorithms();

}  // namespace Ryx400::kit

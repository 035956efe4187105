// BenchSupport.h — pieces the module's benchmarks share: the byte-pattern inputs and the raw
// OpenSSL PBKDF2 reference in the module's own library context.
#pragma once

#include "Kit.h"

#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <cstddef>
#include <vector>

namespace ryxbench {

using Bytes = std::vector<unsigned char>;

// `n` bytes of a fixed pattern that differs with `seed`.
inline Bytes pattern(std::size_t n, unsigned char seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(seed + i * 31);
    return b;
}

// PBKDF2 with HMAC-SHA-256 through EVP_KDF, parameters built once; `salt` and `password` must
// outlive it.
class RawPbkdf2Sha256 {
public:
    RawPbkdf2Sha256(const Bytes& salt, const Bytes& password, unsigned int iterations)
        : kdf_(EVP_KDF_fetch(Ryx400::kit::libraryContext(), "PBKDF2", nullptr)),
          ctx_(EVP_KDF_CTX_new(kdf_)),
          iterations_(iterations),
          params_{OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>("SHA256"), 0),
                  OSSL_PARAM_construct_uint(OSSL_KDF_PARAM_ITER, &iterations_),
                  OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<unsigned char*>(salt.data()),
                                                    salt.size()),
                  OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD,
                                                    const_cast<unsigned char*>(password.data()), password.size()),
                  OSSL_PARAM_construct_end()} {}
    ~RawPbkdf2Sha256() {
        EVP_KDF_CTX_free(ctx_);
        EVP_KDF_free(kdf_);
    }
    RawPbkdf2Sha256(const RawPbkdf2Sha256&) = delete;
    RawPbkdf2Sha256& operator=(const RawPbkdf2Sha256&) = delete;

    void derive(unsigned char* out, std::size_t n) { EVP_KDF_derive(ctx_, out, n, params_); }

private:
    EVP_KDF* kdf_;
    EVP_KDF_CTX* ctx_;
    unsigned int iterations_;
    OSSL_PARAM params_[5];
};

}  // namespace ryxbench

// SecretBuffer.h — a heap buffer of secret bytes (shared secrets, private-key encodings) that
// is wiped before it is freed, also on the way out of an exception.
#pragma once

#include <openssl/crypto.h>

#include <cstddef>
#include <vector>

namespace Ryx400 {

class SecretBuffer {
public:
    explicit SecretBuffer(std::size_t size = 0) : bytes_(size, 0) {}
    ~SecretBuffer() { wipe(); }
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;

    unsigned char* data() { return bytes_.data(); }
    const unsigned char* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    void wipe() {
        if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
    }

private:
    std::vector<unsigned char> bytes_;
};

}  // namespace Ryx400

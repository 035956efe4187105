// Digester.h — message digests (SHA-1, SHA-2) and HMAC over them, streaming and one-shot.
//
// A Digester is started at construction; update adds data, finish writes the digest and ends
// the message, init starts the next. finish right after construction or init gives the digest
// of empty input. Errors: see <ryx/Exception.h>.
#pragma once

#include <ryx/Algorithms.h>
#include <ryx/RyxExport.h>

#include <memory>
#include <vector>

namespace Ryx400 {

class DigesterImpl;

class RYX_API Digester {
public:
    /// A started digest of the id (SHA-256 by default).
    explicit Digester(RyxAlg400::Digest digest = RyxAlg400::DIGEST_DEFAULT);
    virtual ~Digester();
    Digester(const Digester&) = delete;
    Digester& operator=(const Digester&) = delete;

    /// Restarts the digest; data added so far is dropped.
    void init();
    /// Adds length bytes; null data is accepted with length 0.
    void update(const unsigned char* data, unsigned int length);
    /// Writes the digest (capacity at least the digest size) and returns its size.
    unsigned int finish(unsigned char* output, unsigned int capacity);

protected:
    explicit Digester(std::unique_ptr<DigesterImpl> impl);

private:
    std::unique_ptr<DigesterImpl> impl_;
};

/// HMAC over a digest, keyed at construction; the key is kept (wiped when the object goes).
class RYX_API HMAC : public Digester {
public:
    HMAC(const unsigned char* key, unsigned int keyLength, RyxAlg400::Digest digest = RyxAlg400::DIGEST_DEFAULT);
};

RYX_API unsigned int digest(unsigned char* output, unsigned int outputCapacity, const unsigned char* input,
                            unsigned int inputLength, RyxAlg400::Digest digest = RyxAlg400::DIGEST_DEFAULT);
RYX_API unsigned int hmac(unsigned char* output, unsigned int outputCapacity, const unsigned char* input,
                          unsigned int inputLength, const unsigned char* key, unsigned int keyLength,
                          RyxAlg400::Digest digest = RyxAlg400::DIGEST_DEFAULT);
/// The same into a vector sized to the digest.
RYX_API void digest(std::vector<unsigned char>& output, const unsigned char* input, unsigned int inputLength,
                    RyxAlg400::Digest digest = RyxAlg400::DIGEST_DEFAULT);
RYX_API void hmac(std::vector<unsigned char>& output, const unsigned char* input, unsigned int inputLength,
                  const unsigned char* key, unsigned int keyLength,
                  RyxAlg400::Digest digest = RyxAlg400::DIGEST_DEFAULT);

/// Digest size in bytes; "Invalid digest algorithm." for an id above 5.
RYX_API unsigned int getDigestSize(RyxAlg400::Digest digest);

}  // namespace Ryx400

// Digester.cpp — the exported digest and HMAC classes and their one-shot functions.
#include <ryx/Digester.h>

#include "AlgorithmInfo.h"
#include "DigesterImpl.h"

namespace Ryx400 {

Digester::Digester(RyxAlg400::Digest digest) : impl_(std::make_unique<DigesterImpl>(digest)) {}
Digester::Digester(std::unique_ptr<DigesterImpl> impl) : impl_(std::move(impl)) {}
Digester::~Digester() = default;

void Digester::init() { impl_->init(); }
void Digester::update(const unsigned char* data, unsigned int length) { impl_->update(data, length); }
unsigned int Digester::finish(unsigned char* output, unsigned int capacity) { return impl_->finish(output, capacity); }

HMAC::HMAC(const unsigned char* key, unsigned int keyLength, RyxAlg400::Digest digest)
    : Digester(std::make_unique<HMACImpl>(key, keyLength, digest)) {}

// The one-shots run the implementation objects on the stack: the same work without the
// allocation of the exported wrapper.
unsigned int digest(unsigned char* output, unsigned int outputCapacity, const unsigned char* input,
                    unsigned int inputLength, RyxAlg400::Digest digest) {
    DigesterImpl d(digest);
    d.update(input, inputLength);
    return d.finish(output, outputCapacity);
}

unsigned int hmac(unsigned char* output, unsigned int outputCapacity, const unsigned char* input,
                  unsigned int inputLength, const unsigned char* key, unsigned int keyLength, RyxAlg400::Digest digest) {
    HMACImpl h(key, keyLength, digest);
    h.update(input, inputLength);
    return h.finish(output, outputCapacity);
}

void digest(std::vector<unsigned char>& output, const unsigned char* input, unsigned int inputLength,
            RyxAlg400::Digest digest) {
    output.resize(getDigestInfo(digest, kDigestSize));
    Ryx400::digest(output.data(), static_cast<unsigned int>(output.size()), input, inputLength, digest);
}

void hmac(std::vector<unsigned char>& output, const unsigned char* input, unsigned int inputLength,
          const unsigned char* key, unsigned int keyLength, RyxAlg400::Digest digest) {
    output.resize(getDigestInfo(digest, kDigestSize));
    Ryx400::hmac(output.data(), static_cast<unsigned int>(output.size()), input, inputLength, key, keyLength, digest);
}

unsigned int getDigestSize(RyxAlg400::Digest digest) { return getDigestInfo(digest, kDigestSize); }

}  // namespace Ryx400

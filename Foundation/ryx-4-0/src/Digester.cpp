// Digester.cpp — the exported digest and HMAC classes and their one-shot functions.
#include <ryx/Digester.h>

#include "AlgorithmInfo.h"
#include "ContextPool.h"
#include "DigesterImpl.h"
#include "Kit.h"

#include <ryx/Exception.h>

#include <openssl/evp.h>

namespace Ryx400 {

Digester::Digester(RyxAlg400::Digest digest) : impl_(std::make_unique<DigesterImpl>(digest)) {}
Digester::Digester(std::unique_ptr<DigesterImpl> impl) : impl_(std::move(impl)) {}
Digester::~Digester() = default;

void Digester::init() { impl_->init(); }
void Digester::update(const unsigned char* data, unsigned int length) { impl_->update(data, length); }
unsigned int Digester::finish(unsigned char* output, unsigned int capacity) { return impl_->finish(output, capacity); }

HMAC::HMAC(const unsigned char* key, unsigned int keyLength, RyxAlg400::Digest digest)
    : Digester(std::make_unique<HMACImpl>(key, keyLength, digest)) {}

namespace {

constexpr const char* kUnit = ".\\digest";

}  // namespace

// The one-shots run the implementation objects on the stack: the same work without the
// allocation of the exported wrapper. A digest whose buffers pass their checks runs its three
// OpenSSL calls on a pooled context directly, without the streaming object's states; anything
// else goes through the object, which reports as it always does.
unsigned int digest(unsigned char* output, unsigned int outputCapacity, const unsigned char* input,
                    unsigned int inputLength, RyxAlg400::Digest digest) {
    kit::checkInitialization();
    const unsigned int size = getDigestInfo(digest, kDigestSize);
    if ((input != nullptr || inputLength == 0) && output != nullptr && outputCapacity >= size) {
        BorrowedKitObject<EVP_MD_CTX> ctx(acquireDigest(kKitDigest, toKitDigest(digest)), digestPool(), kKitDigest);
        kit::checkKitCall(EVP_DigestInit_ex2(ctx.get(), nullptr, nullptr), RYX_HERE(kUnit));
        if (inputLength > 0) kit::checkKitCall(EVP_DigestUpdate(ctx.get(), input, inputLength), RYX_HERE(kUnit));
        unsigned int written = 0;
        kit::checkKitCall(EVP_DigestFinal_ex(ctx.get(), output, &written), RYX_HERE(kUnit));
        if (written != size)
            throw UnexpectedError("Generated digest output was not the expected size." +
                                  kit::locationText(RYX_HERE(kUnit)));
        return written;
    }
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

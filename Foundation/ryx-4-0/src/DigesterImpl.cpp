// DigesterImpl.cpp — digests and HMACs over pooled OpenSSL contexts.
#include "DigesterImpl.h"

#include "AlgorithmInfo.h"
#include "ContextPool.h"
#include "Kit.h"

#include <ryx/Exception.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace Ryx400 {
namespace {
constexpr const char* kUnit = ".\\digest";
}

DigesterImpl::DigesterImpl(unsigned int digest, int kitType, int kitAlgorithm)
    : kitType_(kitType), size_((kit::checkInitialization(), getDigestInfo(digest, kDigestSize))) {
    context_ = acquireDigest(kitType, kitAlgorithm);
}

DigesterImpl::DigesterImpl(unsigned int digest) : DigesterImpl(digest, kKitDigest, toKitDigest(digest)) {
    // The context goes back to its pool if starting fails (the destructor of the delegated
    // constructor's object runs).
    init();
}

DigesterImpl::~DigesterImpl() {
    if (context_ == nullptr) return;
    try {
        digestPool().giveBack(context_, kitType_);
    } catch (const Exception&) {
        // Only a context this object acquired can reach here; a refusal would mean the pool
        // lost track of it, and nothing better than keeping it out of use can be done.
    }
}

void DigesterImpl::init() {
    start();
    state_ = 1;
}

void DigesterImpl::update(const unsigned char* data, unsigned int length) {
    if (state_ == 0) throw UsageError("Uninitialized digest context being updated.");
    checkInputBuffer(data, length, "Digester input");
    if (length > 0) addData(data, length);
    state_ = 2;
}

unsigned int DigesterImpl::finish(unsigned char* output, unsigned int capacity) {
    if (state_ == 0) throw UsageError("Uniitialized digest context being finalized.");
    checkOutputBuffer(output, capacity, size_, "Digester output");
    unsigned int written = produceOutput(output, capacity);
    state_ = 0;
    if (written != size_)
        throw UnexpectedError("Generated digest output was not the expected size." + kit::locationText(RYX_HERE(kUnit)));
    return written;
}

void DigesterImpl::start() {
    auto* ctx = static_cast<EVP_MD_CTX*>(context_);
    kit::checkKitResult(kit::kitResult(EVP_DigestInit_ex2(ctx, nullptr, nullptr)), nullptr, RYX_HERE(kUnit));
}

void DigesterImpl::addData(const unsigned char* data, unsigned int length) {
    auto* ctx = static_cast<EVP_MD_CTX*>(context_);
    kit::checkKitResult(kit::kitResult(EVP_DigestUpdate(ctx, data, length)), nullptr, RYX_HERE(kUnit));
}

unsigned int DigesterImpl::produceOutput(unsigned char* output, unsigned int) {
    auto* ctx = static_cast<EVP_MD_CTX*>(context_);
    unsigned int written = 0;
    kit::checkKitResult(kit::kitResult(EVP_DigestFinal_ex(ctx, output, &written)), nullptr, RYX_HERE(kUnit));
    return written;
}

HMACImpl::HMACImpl(const unsigned char* key, unsigned int keyLength, unsigned int digest)
    : DigesterImpl(digest, kKitHmac, toKitHmac(digest)) {
    checkInputBuffer(key, keyLength, "HMAC key input");
    if (keyLength > 0) key_.assign(key, key + keyLength);
    init();
}

HMACImpl::~HMACImpl() {
    if (!key_.empty()) OPENSSL_cleanse(key_.data(), key_.size());
}

void HMACImpl::start() {
    // An empty key is still a key: a non-null pointer with length 0, as a null key would make
    // OpenSSL keep whatever key the pooled context held before.
    static const unsigned char kEmpty = 0;
    auto* ctx = static_cast<EVP_MAC_CTX*>(context_);
    const unsigned char* key = key_.empty() ? &kEmpty : key_.data();
    kit::checkKitResult(kit::kitResult(EVP_MAC_init(ctx, key, key_.size(), nullptr)), nullptr, RYX_HERE(kUnit));
}

void HMACImpl::addData(const unsigned char* data, unsigned int length) {
    auto* ctx = static_cast<EVP_MAC_CTX*>(context_);
    kit::checkKitResult(kit::kitResult(EVP_MAC_update(ctx, data, length)), nullptr, RYX_HERE(kUnit));
}

unsigned int HMACImpl::produceOutput(unsigned char* output, unsigned int capacity) {
    auto* ctx = static_cast<EVP_MAC_CTX*>(context_);
    std::size_t written = 0;
    kit::checkKitResult(kit::kitResult(EVP_MAC_final(ctx, output, &written, capacity)), nullptr, RYX_HERE(kUnit));
    return static_cast<unsigned int>(written);
}

}  // namespace Ryx400

// ContextPool.cpp — the four context pools and the OpenSSL objects they hold.
#include "ContextPool.h"

#include "Kit.h"
#include "KitAlgorithms.h"

#include <ryx/Exception.h>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <algorithm>
#include <functional>
#include <new>

namespace Ryx400 {
namespace {

constexpr const char* kUnit = ".\\ryx";

// A pool that is never destroyed: the unload hook empties the pools after the library's static
// destructors may already have run (exit runs those first), so their storage must outlive them.
template <class T>
union NeverDestroyed {
    NeverDestroyed() { new (&value) T(); }
    ~NeverDestroyed() {}
    T value;
};

}  // namespace

ContextPool::Record::iterator ContextPool::findHandedOut(void* object) {
    auto at = std::lower_bound(handedOut_.begin(), handedOut_.end(), object,
                               [](const HandedOut& entry, void* o) { return std::less<void*>()(entry.object, o); });
    return at != handedOut_.end() && at->object == object ? at : handedOut_.end();
}

void ContextPool::recordHandedOut(void* object, const Key& key, Stack* stack) {
    auto at = std::lower_bound(handedOut_.begin(), handedOut_.end(), object,
                               [](const HandedOut& entry, void* o) { return std::less<void*>()(entry.object, o); });
    handedOut_.insert(at, HandedOut{object, key, stack});
}

void* ContextPool::acquire(int type, int algorithm, int flags) {
    const Key key{type, algorithm};
    {
        std::lock_guard lock(mutex_);
        // The key's stack is made at its first acquire, so a release never has to look it up.
        Stack& stack = idle_.try_emplace(key).first->second;
        if (!stack.empty()) {
            void* object = stack.back();
            recordHandedOut(object, key, &stack);  // may throw; the object is still idle then
            stack.pop_back();
            return object;
        }
    }
    void* created = createKitObject(type, algorithm, flags);
    try {
        std::lock_guard lock(mutex_);
        // The key's stack keeps room for every context of the key, idle or out, so giving one
        // back never allocates: a release that failed for memory would leave its context in
        // neither map, and it runs in destructors.
        Stack& stack = idle_.try_emplace(key).first->second;
        const auto out = std::count_if(handedOut_.begin(), handedOut_.end(),
                                       [&](const HandedOut& entry) { return entry.stack == &stack; });
        stack.reserve(stack.size() + static_cast<std::size_t>(out) + 1);
        recordHandedOut(created, key, &stack);
    } catch (...) {
        freeKitObject(type, created);
        throw;
    }
    return created;
}

void ContextPool::release(void* object) {
    std::lock_guard lock(mutex_);
    auto found = findHandedOut(object);
    if (found == handedOut_.end())
        throw UnexpectedError("Attempting to free an unmanaged cryptographic context." +
                              kit::locationText(RYX_HERE(kUnit)));
    found->stack->push_back(object);  // within the room reserved when the object was made
    handedOut_.erase(found);
}

void ContextPool::discard(void* object) {
    int type = 0;
    {
        std::lock_guard lock(mutex_);
        auto found = findHandedOut(object);
        if (found == handedOut_.end())
            throw UnexpectedError("Attempting to free an unmanaged cryptographic context." +
                                  kit::locationText(RYX_HERE(kUnit)));
        type = found->key.first;
        handedOut_.erase(found);
    }
    freeKitObject(type, object);
}

void ContextPool::giveBack(void* object, int type) {
    if (scrubKitObject(type, object)) release(object);
    else discard(object);
}

void ContextPool::clear() {
    for (auto& [key, stack] : idle_)
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) freeKitObject(key.first, *it);
    for (const HandedOut& entry : handedOut_) freeKitObject(entry.key.first, entry.object);
    idle_.clear();
    handedOut_.clear();
}

std::size_t ContextPool::idleCount() const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const auto& [key, stack] : idle_) count += stack.size();
    return count;
}

std::size_t ContextPool::handedOutCount() const {
    std::lock_guard lock(mutex_);
    return handedOut_.size();
}

ContextPool& paddedCipherPool() {
    static NeverDestroyed<ContextPool> pool;
    return pool.value;
}
ContextPool& unpaddedCipherPool() {
    static NeverDestroyed<ContextPool> pool;
    return pool.value;
}
ContextPool& digestPool() {
    static NeverDestroyed<ContextPool> pool;
    return pool.value;
}
ContextPool& derivationPool() {
    static NeverDestroyed<ContextPool> pool;
    return pool.value;
}

void* acquirePaddedCipher(int kitCipher) { return paddedCipherPool().acquire(kKitCipher, kitCipher, kPaddingOn); }
void* acquireUnpaddedCipher(int kitCipher) { return unpaddedCipherPool().acquire(kKitCipher, kitCipher, 0); }
void* acquireDigest(int type, int algorithm) { return digestPool().acquire(type, algorithm, 0); }
void* acquireDerivation(int kitDerivation) { return derivationPool().acquire(kKitDerivation, kitDerivation, 0); }

void* createKitObject(int type, int algorithm, int flags) {
    switch (type) {
    case kKitCipher: {
        const EVP_CIPHER* cipher = kit::cipherAlgorithm(algorithm);
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        if (ctx == nullptr) throw std::bad_alloc();
        // Bound to its cipher and padding setting once; each use restarts it with a key and IV
        // only, which keeps both. The pools keep padded and unpadded contexts apart.
        int code = kit::kitResult(EVP_CipherInit_ex2(ctx, cipher, nullptr, nullptr, 1, nullptr));
        if (code == kit::kSuccess)
            code = kit::kitResult(EVP_CIPHER_CTX_set_padding(ctx, (flags & kPaddingOn) != 0 ? 1 : 0));
        if (code != kit::kSuccess) {
            EVP_CIPHER_CTX_free(ctx);
            kit::checkKitResult(code, nullptr, RYX_HERE(kUnit));
        }
        return ctx;
    }
    case kKitDigest: {
        const EVP_MD* md = kit::digestAlgorithm(algorithm);
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        if (ctx == nullptr) throw std::bad_alloc();
        if (int code = kit::kitResult(EVP_DigestInit_ex2(ctx, md, nullptr))) {
            EVP_MD_CTX_free(ctx);
            kit::checkKitResult(code, nullptr, RYX_HERE(kUnit));
        }
        return ctx;
    }
    case kKitHmac: {
        EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(kit::hmacAlgorithm());
        if (ctx == nullptr) kit::checkKitResult(kit::kitResult(0), nullptr, RYX_HERE(kUnit));
        OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(kit::digestNameOf(algorithm)), 0),
            OSSL_PARAM_construct_end()};
        if (int code = kit::kitResult(EVP_MAC_CTX_set_params(ctx, params))) {
            EVP_MAC_CTX_free(ctx);
            kit::checkKitResult(code, nullptr, RYX_HERE(kUnit));
        }
        return ctx;
    }
    case kKitDerivation: {
        kit::digestNameOf(algorithm);  // an unknown derivation id fails here, before anything is made
        EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kit::pbkdf2Algorithm());
        if (ctx == nullptr) kit::checkKitResult(kit::kitResult(0), nullptr, RYX_HERE(kUnit));
        return ctx;
    }
    default:
        throw UnexpectedError("Invalid 'info' parameter." + kit::locationText(RYX_HERE(kUnit)));
    }
}

void freeKitObject(int type, void* object) {
    switch (type) {
    case kKitCipher: EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(object)); break;
    case kKitDigest: EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(object)); break;
    case kKitHmac: EVP_MAC_CTX_free(static_cast<EVP_MAC_CTX*>(object)); break;
    case kKitDerivation: EVP_KDF_CTX_free(static_cast<EVP_KDF_CTX*>(object)); break;
    default: break;
    }
}

bool scrubKitObject(int type, void* object) {
    // A zero key replaces the kept key copy and keyed states of an HMAC; a derivation context's
    // reset frees its password and salt with cleansing. A cipher context goes back as it was
    // left: its next user restarts it with a key and IV of its own, which replaces the key
    // schedule, the IV and any buffered block, and OpenSSL frees it with cleansing at shutdown.
    // Dropping its provider state here would cost a new provider state per use and gain
    // nothing: any caller's reused EVP context holds the same between messages.
    static const unsigned char kZeroKey[EVP_MAX_KEY_LENGTH] = {};
    bool scrubbed = true;
    switch (type) {
    case kKitHmac: scrubbed = EVP_MAC_init(static_cast<EVP_MAC_CTX*>(object), kZeroKey, 1, nullptr) == 1; break;
    case kKitDerivation: EVP_KDF_CTX_reset(static_cast<EVP_KDF_CTX*>(object)); break;
    default: break;
    }
    // A failed scrub leaves its entries on the queue; they belong to no caller's failure.
    if (!scrubbed) ERR_clear_error();
    return scrubbed;
}

}  // namespace Ryx400

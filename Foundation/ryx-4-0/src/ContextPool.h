// ContextPool.h — pools of OpenSSL contexts, so repeated operations reuse them.
//
// Four pools live for the life of the library: padded ciphers, unpadded ciphers, digests with
// HMACs, and key derivations. A pool owns every context it created until shutdown; users
// borrow one with acquire and give it back with release. A pool knows what it handed out and
// refuses anything else ("Attempting to free an unmanaged cryptographic context.").
// Invariants: an object is either idle (in exactly one stack) or handed out (in the handed-out
// record), never both; the handed-out record is ordered by object, and each of its entries
// points at the idle stack of its key (map nodes never move, so the pointer stays valid); the
// mutex is held only while the maps are touched, never while OpenSSL creates a context; a
// key's stack has room for every context of the key, so release never allocates or fails for
// a handed-out context; the record and the stacks keep their room, so a steady
// acquire/release cycle allocates nothing.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace Ryx400 {

/// Kit object types (the pool key's first half in the digest pool).
enum KitObjectType : int { kKitCipher = 2, kKitDigest = 3, kKitHmac = 7, kKitDerivation = 10 };
/// Creation flag of cipher contexts: padding on (the padded pool) or off (the unpadded pool).
constexpr int kPaddingOn = 1;

class ContextPool {
public:
    using Key = std::pair<int, int>;  // (kit object type, kit algorithm id)

    ContextPool() = default;
    ContextPool(const ContextPool&) = delete;
    ContextPool& operator=(const ContextPool&) = delete;

    /// An idle context of (type, algorithm), the one released last, or a new one made with the
    /// creation flags (a pool hands out contexts of one flag setting only).
    [[nodiscard]] void* acquire(int type, int algorithm, int flags);
    /// Gives a handed-out context back; raises UnexpectedError for any other pointer.
    void release(void* object);
    /// Takes a handed-out context back and frees it (one whose secrets could not be scrubbed);
    /// raises like release for any other pointer.
    void discard(void* object);
    /// Scrubs a handed-out context of the given type and gives it back, or discards it when the
    /// scrub fails.
    void giveBack(void* object, int type);
    /// Frees every context, idle or handed out. Shutdown only: takes no lock.
    void clear();

    /// Counts, for tests.
    std::size_t idleCount() const;
    std::size_t handedOutCount() const;

private:
    using Stack = std::vector<void*>;
    /// A handed-out object, the key it was made for and the idle stack it goes back to.
    struct HandedOut {
        void* object;
        Key key;
        Stack* stack;
    };
    using Record = std::vector<HandedOut>;

    /// The entry of `object` in the handed-out record, or its end. Mutex held.
    Record::iterator findHandedOut(void* object);
    /// Records `object` as handed out for `key`, whose idle stack is `stack`. Mutex held.
    void recordHandedOut(void* object, const Key& key, Stack* stack);

    mutable std::mutex mutex_;
    std::map<Key, Stack> idle_;
    // Ordered by object: a sorted array is the cheapest ordered map for the few contexts that
    // are out at once (a binary search, and a short move on insert and erase).
    Record handedOut_;
};

/// The four pools of the module.
ContextPool& paddedCipherPool();
ContextPool& unpaddedCipherPool();
ContextPool& digestPool();
ContextPool& derivationPool();

/// A cipher context of the kit cipher with padding on, from the padded pool; with padding off,
/// from the unpadded pool. Each pool only ever holds contexts of its own setting.
[[nodiscard]] void* acquirePaddedCipher(int kitCipher);
[[nodiscard]] void* acquireUnpaddedCipher(int kitCipher);
/// A digest (kKitDigest) or HMAC (kKitHmac) context from the digest pool.
[[nodiscard]] void* acquireDigest(int type, int algorithm);
/// A PBKDF2 context from the key-derivation pool.
[[nodiscard]] void* acquireDerivation(int kitDerivation);

/// A pooled kit object borrowed for one operation and given back to its pool (giveBack) when
/// the holder goes. A give-back that fails can only concern an object this holder acquired;
/// keeping it out of use is all that is left to do, so nothing leaves the destructor.
template <typename KitType>
class BorrowedKitObject {
public:
    BorrowedKitObject(void* object, ContextPool& pool, int type)
        : object_(static_cast<KitType*>(object)), pool_(&pool), type_(type) {}
    ~BorrowedKitObject() {
        try {
            pool_->giveBack(object_, type_);
        } catch (...) {
            // Out of use it stays.
        }
    }
    BorrowedKitObject(const BorrowedKitObject&) = delete;
    BorrowedKitObject& operator=(const BorrowedKitObject&) = delete;
    KitType* get() const { return object_; }

private:
    KitType* object_;
    ContextPool* pool_;
    int type_;
};

/// Creates and frees the OpenSSL object behind a kit object type (a cipher context bound to its
/// cipher, a digest context, an HMAC context bound to its digest, a PBKDF2 context).
[[nodiscard]] void* createKitObject(int type, int algorithm, int flags);
void freeKitObject(int type, void* object);
/// Overwrites the secret state of an HMAC or derivation context (HMAC key, derivation password)
/// before it goes back to a pool; false when OpenSSL refused (the context is then freed rather
/// than pooled by its user). Cipher and digest contexts go back as they were left: every user
/// restarts a cipher context with its own key and IV.
bool scrubKitObject(int type, void* object);

}  // namespace Ryx400

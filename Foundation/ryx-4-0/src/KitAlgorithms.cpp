// KitAlgorithms.cpp — fetches each OpenSSL algorithm once per kit id from the module's library
// context and keeps it until shutdown.
//
// A fetch is done outside any lock; when two threads fetch the same id at once, one result is
// kept and the other freed, so readers never wait.
#include "KitAlgorithms.h"

#include "Kit.h"

#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <array>
#include <atomic>
#include <iterator>

namespace Ryx400::kit {
namespace {

// Turns the kit's numeric ids into fetched OpenSSL objects by searching a small table and using
// the row's index to pick an atomic slot. The lookups that return objects share fetchOnce(), which
// fills a slot on first use and raises on failure, so callers need no null check. The slots own
// the objects; callers borrow them until releaseAlgorithms() empties the slots. The library
// context must exist before the first lookup.
constexpr const char* kUnit = ".\\ryx";

struct CipherName {
    int id;
    const char* name;
};
constexpr CipherName kCiphers[] = {
    {kAes128Ecb, "AES-128-ECB"},   {kAes128Cbc, "AES-128-CBC"},   {kAes128Ofb, "AES-128-OFB"},
    {kAes128Cfb, "AES-128-CFB"},   {kAes192Ecb, "AES-192-ECB"},   {kAes192Cbc, "AES-192-CBC"},
    {kAes192Ofb, "AES-192-OFB"},   {kAes192Cfb, "AES-192-CFB"},   {kAes256Ecb, "AES-256-ECB"},
    {kAes256Cbc, "AES-256-CBC"},   {kAes256Ofb, "AES-256-OFB"},   {kAes256Cfb, "AES-256-CFB"},
    {kDes3Ecb, "DES-EDE3-ECB"},    {kDes3Cbc, "DES-EDE3-CBC"},    {kDes3Cfb, "DES-EDE3-CFB"},
    {kDes3Ofb, "DES-EDE3-OFB"},
};

struct DigestName {
    int digest, hmac, derivation;
    const char* name;
};
constexpr DigestName kDigests[] = {
    {kSha1, kHmacSha1, kPbkdf2Sha1, "SHA1"},       {kSha224, kHmacSha224, -1, "SHA224"},
    {kSha256, kHmacSha256, kPbkdf2Sha256, "SHA256"}, {kSha384, kHmacSha384, -1, "SHA384"},
    {kSha512, kHmacSha512, -1, "SHA512"},
};

// Slot i belongs to row i of its table and the sizes follow the tables, so adding a row needs no
// change here.
std::array<std::atomic<EVP_CIPHER*>, std::size(kCiphers)> gCiphers{};
std::array<std::atomic<EVP_MD*>, std::size(kDigests)> gDigests{};
std::atomic<EVP_MAC*> gHmac{};
std::atomic<EVP_KDF*> gPbkdf2{};

template <class T, class Fetch, class Free>
T* fetchOnce(std::atomic<T*>& slot, Fetch fetch, Free release) {
    if (T* known = slot.load(std::memory_order_acquire)) return known;
    T* fetched = fetch();
    if (fetched == nullptr) {
        int code = kitResult(0);
        // The error queue may hold a more exact cause: 10005 is passed on and becomes
        // std::bad_alloc, while the general 10001 is reported as 10010.
        checkKitResult(code == kCallFailed ? kAlgorithmUnavailable : code, nullptr, RYX_HERE(kUnit));
    }
    // Another thread may have filled the slot during the fetch. The exchange then fails and puts
    // that thread's pointer into expected, which is returned once our own object is freed.
    T* expected = nullptr;
    if (!slot.compare_exchange_strong(expected, fetched, std::memory_order_acq_rel)) {
        release(fetched);
        return expected;
    }
    return fetched;
}

template <class T, class Free>
void releaseSlot(std::atomic<T*>& slot, Free release) {
    // Swapping in null first means a second release finds nothing to free.
    if (T* held = slot.exchange(nullptr)) release(held);
}

}  // namespace

const EVP_CIPHER* cipherAlgorithm(int kitCipher) {
    for (std::size_t i = 0; i < std::size(kCiphers); ++i)
        if (kCiphers[i].id == kitCipher)
            return fetchOnce(
                gCiphers[i], [&] { return EVP_CIPHER_fetch(libraryContext(), kCiphers[i].name, nullptr); },
                EVP_CIPHER_free);
    checkKitResult(kAlgorithmUnavailable, nullptr, RYX_HERE(kUnit));
    // Not reached, as checkKitResult() raises for a failure code; it only satisfies the return
    // type.
    return nullptr;
}

const EVP_MD* digestAlgorithm(int kitDigest) {
    for (std::size_t i = 0; i < std::size(kDigests); ++i)
        if (kDigests[i].digest == kitDigest)
            return fetchOnce(
                gDigests[i], [&] { return EVP_MD_fetch(libraryContext(), kDigests[i].name, nullptr); }, EVP_MD_free);
    checkKitResult(kAlgorithmUnavailable, nullptr, RYX_HERE(kUnit));
    return nullptr;
}

EVP_MAC* hmacAlgorithm() {
    return fetchOnce(gHmac, [] { return EVP_MAC_fetch(libraryContext(), "HMAC", nullptr); }, EVP_MAC_free);
}

EVP_KDF* pbkdf2Algorithm() {
    return fetchOnce(gPbkdf2, [] { return EVP_KDF_fetch(libraryContext(), "PBKDF2", nullptr); }, EVP_KDF_free);
}

// Takes three kinds of id: 162 (digest), 4131 (HMAC) and 4142 (derivation) match the same row and
// give "SHA256".
const char* digestNameOf(int kitId) {
    // -1 marks "no such algorithm" in the tables, never a name.
    for (const auto& d : kDigests)
        if (kitId >= 0 && (d.digest == kitId || d.hmac == kitId || d.derivation == kitId)) return d.name;
    checkKitResult(kAlgorithmUnavailable, nullptr, RYX_HERE(kUnit));
    return nullptr;
}

void releaseAlgorithms() {
    for (auto& slot : gCiphers) releaseSlot(slot, EVP_CIPHER_free);
    for (auto& slot : gDigests) releaseSlot(slot, EVP_MD_free);
    releaseSlot(gHmac, EVP_MAC_free);
    releaseSlot(gPbkdf2, EVP_KDF_free);
}

}  // namespace Ryx400::kit

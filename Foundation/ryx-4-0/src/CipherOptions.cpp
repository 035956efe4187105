// CipherOptions.cpp — the options value of every cipher.
#include <ryx/CipherOptions.h>

#include "AlgorithmInfo.h"
#include "ExtraDataStore.h"

#include <openssl/crypto.h>

namespace Ryx400 {
namespace {

// Holds the settings of one cipher operation as a plain value: algorithm, passphrase scheme,
// iteration count, IV, salt and optional extra data. IV and salt bytes are copied in through one
// helper that wipes the old bytes first, and the destructor wipes them again. Setters store what
// they get without checking it against the cipher and return the object, so calls can be chained.
// Extra data lives in a separate store that is created on first use, so its getters must cope with
// a missing store.
constexpr std::uint32_t kDefaultIterationCount = 1000;

// Replaces the bytes of target; null data or a zero length empties it. The old content is wiped
// first because assign reuses the memory: an 8-byte IV over a 16-byte one would leave 8 old bytes
// behind the new end. For the same reason data must not point into target.
void assignBytes(std::vector<unsigned char>& target, const unsigned char* data, unsigned int len) {
    if (!target.empty()) OPENSSL_cleanse(target.data(), target.size());
    if (data == nullptr || len == 0) target.clear();
    else target.assign(data, data + len);
}

}  // namespace

CipherOptions::CipherOptions()
    : pbe_(RyxAlg400::PBE_DEFAULT), cipher_(RyxAlg400::CIPHER_DEFAULT), iterations_(kDefaultIterationCount) {}

// With an explicit IV no passphrase scheme is set, so the default iteration count stored here
// reads as 0 until setPBEAlgorithm selects one.
CipherOptions::CipherOptions(RyxAlg400::Cipher cipher, const unsigned char* iv, unsigned int ivLen)
    : pbe_(RyxAlg400::PBE_NONE), cipher_(cipher), iterations_(kDefaultIterationCount) {
    assignBytes(iv_, iv, ivLen);
}

CipherOptions::CipherOptions(const unsigned char* salt, unsigned int saltLen, std::uint32_t iterations,
                             RyxAlg400::PBE pbe, RyxAlg400::Cipher cipher)
    : pbe_(pbe), cipher_(cipher), iterations_(iterations) {
    assignBytes(salt_, salt, saltLen);
}

CipherOptions::CipherOptions(const CipherOptions& other)
    : pbe_(other.pbe_),
      cipher_(other.cipher_),
      extraData_(other.extraData_ ? std::make_unique<ExtraDataStore>(*other.extraData_) : nullptr),
      iv_(other.iv_),
      salt_(other.salt_),
      iterations_(other.iterations_) {}

CipherOptions& CipherOptions::operator=(const CipherOptions& other) { return copy(other); }

// A vector frees its memory without clearing it, so both are wiped here.
CipherOptions::~CipherOptions() {
    if (!iv_.empty()) OPENSSL_cleanse(iv_.data(), iv_.size());
    if (!salt_.empty()) OPENSSL_cleanse(salt_.data(), salt_.size());
}

CipherOptions& CipherOptions::copy(const CipherOptions& other) {
    // Without this test a self-copy would wipe the IV and salt and then read them back from the
    // wiped memory.
    if (&other == this) return *this;
    // The new store is built before the old one goes, so a failed copy leaves these intact.
    auto store = other.extraData_ ? std::make_unique<ExtraDataStore>(*other.extraData_) : nullptr;
    assignBytes(iv_, other.iv_.data(), static_cast<unsigned int>(other.iv_.size()));
    assignBytes(salt_, other.salt_.data(), static_cast<unsigned int>(other.salt_.size()));
    pbe_ = other.pbe_;
    cipher_ = other.cipher_;
    iterations_ = other.iterations_;
    extraData_ = std::move(store);
    return *this;
}

CipherOptions& CipherOptions::setCipherAlgorithm(RyxAlg400::Cipher cipher) {
    cipher_ = cipher;
    return *this;
}
CipherOptions& CipherOptions::setPBEAlgorithm(RyxAlg400::PBE pbe) {
    pbe_ = pbe;
    return *this;
}
CipherOptions& CipherOptions::setPBEIterationCount(std::uint32_t count) {
    iterations_ = count;
    return *this;
}
CipherOptions& CipherOptions::setIV(const unsigned char* data, unsigned int len) {
    assignBytes(iv_, data, len);
    return *this;
}
CipherOptions& CipherOptions::setPBESalt(const unsigned char* data, unsigned int len) {
    assignBytes(salt_, data, len);
    return *this;
}

CipherOptions& CipherOptions::addExtraData(const unsigned char* data, std::uint16_t size, unsigned char id, bool copy) {
    // A size without bytes would make the package writer declare bytes it never writes.
    checkInputBuffer(data, size, "Extra data input");
    if (!extraData_) extraData_ = std::make_unique<ExtraDataStore>();
    extraData_->add(data, size, id, copy);
    return *this;
}

RyxAlg400::Cipher CipherOptions::getCipherAlgorithm() const { return cipher_; }
RyxAlg400::PBE CipherOptions::getPBEAlgorithm() const { return pbe_; }
// The stored count survives while no scheme is set: after setPBEIterationCount(5000) with PBE_NONE
// this returns 0, and 5000 once a scheme is chosen.
std::uint32_t CipherOptions::getPBEIterationCount() const { return pbe_ == RyxAlg400::PBE_NONE ? 0 : iterations_; }
bool CipherOptions::isUsingPBE() const { return pbe_ != RyxAlg400::PBE_NONE; }
unsigned int CipherOptions::getIVSize() const { return static_cast<unsigned int>(iv_.size()); }
unsigned int CipherOptions::getPBESaltSize() const { return static_cast<unsigned int>(salt_.size()); }
// An empty vector may return a non-null data pointer, so absence is reported as null explicitly.
const unsigned char* CipherOptions::getIVPtr() const { return iv_.empty() ? nullptr : iv_.data(); }
const unsigned char* CipherOptions::getPBESaltPtr() const { return salt_.empty() ? nullptr : salt_.data(); }

std::uint16_t CipherOptions::getNumExtraDataBuffers() const { return extraData_ ? extraData_->count() : 0; }

// Null means that no entry has this id; a found pointer is the one the store's entry holds.
const unsigned char* CipherOptions::getExtraDataPtr(unsigned char id) const {
    if (!extraData_) return nullptr;
    const auto* entry = extraData_->find(id);
    return entry != nullptr ? entry->data : nullptr;
}

std::uint16_t CipherOptions::getExtraDataSize(unsigned char id) const {
    if (!extraData_) return 0;
    const auto* entry = extraData_->find(id);
    return entry != nullptr ? entry->size : 0;
}

// Ids already in the caller's set are dropped, also when there is no extra data.
void CipherOptions::extractExtraDataIds(std::set<unsigned char>& ids) const {
    ids.clear();
    if (extraData_) extraData_->forEachId([&](unsigned char id) { ids.insert(id); });
}

}  // namespace Ryx400

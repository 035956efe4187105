// PkgHeaderReader.cpp — the incremental header reader of packaged decryption and of the
// option reader.
#include "PkgHeaderReader.h"

#include "Kit.h"

#include <ryx/Exception.h>

namespace Ryx400 {
namespace {
// Turns header bytes arriving in pieces into CipherOptions. The version byte picks the format
// object, which then parses the fixed and the variable data; updateAndProcessHeader drives this
// through stage_ and keeps an unfinished part in pending_. A refused or malformed header goes
// through fail and stays failed until reset. Once the header is complete, the footer calls reach
// the same format object through completeImpl.
constexpr const char* kUnit = ".\\pkg";
constexpr const char* kInvalidHeader = "Invalid header in packaged data.";
constexpr const char* kNotSupported = "The requested cipher features are not supported by the requested header version.";
}  // namespace

PkgHeaderReader::PkgHeaderReader() = default;
PkgHeaderReader::PkgHeaderReader(const PkgAcceptance& acceptance) : acceptance_(acceptance) {}
PkgHeaderReader::~PkgHeaderReader() = default;

void PkgHeaderReader::reset(CipherOptions* options) {
    impl_.reset();
    target_ = options != nullptr ? options : &own_;
    // The format object fills these same options, so values from an earlier header must not
    // survive.
    target_->copy(CipherOptions());
    pending_.clear();
    stage_ = kVersion;
}

void PkgHeaderReader::fail(const char* message) {
    stage_ = kFailed;
    pending_.clear();
    throw UnexpectedData(message);
}

// Runs as soon as the fixed data is parsed, so a refused cipher or a too low iteration count ends
// the header before its variable data is collected.
void PkgHeaderReader::checkAccepted() {
    const CipherOptions& options = *target_;
    unsigned int cipher = options.getCipherAlgorithm();
    // The default id is judged as AES-128 CFB, so an acceptance without that cipher refuses it
    // too.
    if (cipher == RyxAlg400::CIPHER_DEFAULT) cipher = RyxAlg400::CIPHER_AES_128_CFB;
    if ((acceptance_.ciphers & PkgAcceptance::bit(cipher)) == 0) fail(kNotSupported);
    if (options.isUsingPBE() && options.getPBEIterationCount() < acceptance_.minIterations) fail(kNotSupported);
}

unsigned int PkgHeaderReader::updateAndProcessHeader(const unsigned char* data, unsigned int len) {
    if (stage_ == kComplete || stage_ == kFailed) return 0;
    unsigned int count = 0;
    if (stage_ == kVersion) {
        // Nothing is read from an empty input.
        if (len == 0) return 0;
        const PkgFactory* factory = PkgFactory::forVersion(data[0]);
        if (factory == nullptr || (acceptance_.versions & PkgAcceptance::bit(data[0])) == 0) fail(kNotSupported);
        impl_ = factory->createImpl();
        count = 1;
        stage_ = kReserved;
    }
    if (stage_ == kReserved) {
        if (count == len) return count;
        if (data[count] != 0) fail(kInvalidHeader);
        ++count;
        stage_ = kFixedData;
    }
    // A version 1 header with a 16-byte salt takes 2 + 10 + 16 = 28 bytes. If the first call
    // brings 5, two are the version and reserved bytes and three go to pending_; the next call is
    // then missing 10 - 3 = 7 for the fixed data.
    while (stage_ == kFixedData || stage_ == kVarData) {
        const std::uint32_t needed =
            stage_ == kFixedData ? impl_->getFixedDataSize() : impl_->getVarDataSize(*target_);
        if (stage_ == kVarData && needed == 0) {
            stage_ = kComplete;
            return count;
        }
        // A finished part is cleared at once, so pending_ stays shorter than the part being
        // collected; the subtraction below relies on this.
        if (pending_.size() >= needed)
            throw UnexpectedError("Unexpected amount of unprocessed data buffered in package reader." +
                                  kit::locationText(RYX_HERE(kUnit)));
        const std::uint32_t missing = needed - static_cast<std::uint32_t>(pending_.size());
        if (len - count < missing) {
            pending_.insert(pending_.end(), data + count, data + len);
            return len;
        }
        const unsigned char* part = data + count;
        if (!pending_.empty()) {
            pending_.insert(pending_.end(), part, part + missing);
            // Taken only after the insert, which may move the vector's storage.
            part = pending_.data();
        }
        count += missing;
        if (stage_ == kFixedData) {
            if (!impl_->process_FixedData(*target_, part, needed)) fail(kInvalidHeader);
            pending_.clear();
            checkAccepted();
            stage_ = kVarData;
        } else {
            if (!impl_->process_VarData(*target_, part, needed)) fail(kInvalidHeader);
            pending_.clear();
            stage_ = kComplete;
            // The caller's bytes from this count on belong to the ciphertext.
            return count;
        }
    }
    throw UnexpectedError("Invalid stage in updateAndProcessHeader" + kit::locationText(RYX_HERE(kUnit)));
}

unsigned int PkgHeaderReader::version() const { return impl_ ? impl_->getVersion() : 0; }

PkgImpl& PkgHeaderReader::completeImpl() {
    if (stage_ != kComplete) throw UnexpectedError(kInvalidHeader + kit::locationText(RYX_HERE(kUnit)));
    return *impl_;
}

void PkgHeaderReader::attachCipher(CipherImpl* cipher) { completeImpl().attachCipher(*target_, cipher); }
void PkgHeaderReader::addPlaintext(const unsigned char* data, unsigned int len) {
    completeImpl().addPlaintext(data, len);
}
void PkgHeaderReader::verifyFooter(const unsigned char* footer, unsigned int len) {
    completeImpl().verifyFooter(footer, len, *target_);
}
unsigned int PkgHeaderReader::getFooterSize() { return completeImpl().getFooterSize(*target_); }

}  // namespace Ryx400

// PkgFormat.cpp — the header layouts, version choice and footers of the packaged-data format.
//
// Headers are outside input. Every length read from one is checked against the bytes that
// carry it before anything is copied, and every comparison of a footer runs in constant time.
#include "PkgFormat.h"

#include "AlgorithmInfo.h"
#include "CipherImpl.h"
#include "Kit.h"

#include <ryx/Exception.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace Ryx400 {
namespace {

constexpr const char* kUnit = ".\\pkg";
constexpr std::uint32_t kMaxField16 = 0xFFFF;
constexpr unsigned int kMaxBuffers = 255;

std::uint32_t read16(const unsigned char* p) { return std::uint32_t{p[0]} << 8 | p[1]; }
std::uint32_t read24(const unsigned char* p) { return std::uint32_t{p[0]} << 16 | read16(p + 1); }
std::uint32_t read32(const unsigned char* p) { return std::uint32_t{p[0]} << 24 | read24(p + 1); }

void write16(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}
void write24(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 16);
    write16(p + 1, v);
}
void write32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    write24(p + 1, v);
}

[[noreturn]] void digestMismatch() { throw UnexpectedData("Invalid message digest for data."); }

// Ids stored as 0 (the defaults) are written as the ids they stand for.
unsigned int storedCipher(const CipherOptions& options) {
    return options.getCipherAlgorithm() == RyxAlg400::CIPHER_DEFAULT ? RyxAlg400::CIPHER_AES_128_CFB
                                                                     : options.getCipherAlgorithm();
}
unsigned int storedPBE(const CipherOptions& options) {
    return options.getPBEAlgorithm() == RyxAlg400::PBE_DEFAULT ? RyxAlg400::PBE_SHA256 : options.getPBEAlgorithm();
}

// The salt (with key derivation) or the IV (without) that the options hold.
unsigned int presentSaltOrIVSize(const CipherOptions& options) {
    return options.isUsingPBE() ? options.getPBESaltSize() : options.getIVSize();
}
const unsigned char* presentSaltOrIV(const CipherOptions& options) {
    return options.isUsingPBE() ? options.getPBESaltPtr() : options.getIVPtr();
}

// Extra data of version 2: the sum of the buffer sizes.
std::uint32_t extraDataTotal(const CipherOptions& options) {
    std::set<unsigned char> ids;
    options.extractExtraDataIds(ids);
    std::uint32_t total = 0;
    for (unsigned char id : ids) total += options.getExtraDataSize(id);
    return total;
}

const PkgV1 kV1;
const PkgV2 kV2;
const PkgV3 kV3;
const PkgV4 kV4;
// Indexed by version; searches walk it from 4 down to 1.
const PkgFactory* const kFactories[] = {nullptr, &kV1, &kV2, &kV3, &kV4};

}  // namespace

PkgImpl::~PkgImpl() = default;
PkgFactory::~PkgFactory() = default;

const PkgFactory* PkgFactory::forVersion(unsigned int version) {
    for (unsigned int v = 4; v >= 1; --v)
        if (kFactories[v]->getVersion() == version) return kFactories[v];
    return nullptr;
}

const PkgFactory* PkgFactory::forOptions(const CipherOptions& options) {
    for (unsigned int v = 4; v >= 1; --v)
        if (kFactories[v]->canHandle(options)) return kFactories[v];
    return nullptr;
}

// ---- Version choice ------------------------------------------------------------------------

namespace {
// What every version's fixed fields can hold: one-byte ids, 16-bit lengths and counts.
bool fitsFixedFields(const CipherOptions& options) {
    if (options.getCipherAlgorithm() > 255) return false;
    if (options.isUsingPBE())
        return options.getPBEAlgorithm() <= 255 && options.getPBEIterationCount() <= kMaxField16 &&
               options.getPBESaltSize() <= kMaxField16;
    return options.getIVSize() <= kMaxField16;
}
}  // namespace

// Version 1 has no place for extra data: options with extra-data buffers are not written as
// version 1 (their buffers would be dropped without a word).
bool PkgV1::canHandle(const CipherOptions& options) const {
    return fitsFixedFields(options) && options.getNumExtraDataBuffers() == 0;
}

bool PkgV2::canHandle(const CipherOptions& options) const {
    const unsigned int buffers = options.getNumExtraDataBuffers();
    return fitsFixedFields(options) && buffers >= 1 && buffers <= kMaxBuffers;
}

bool PkgV3::canHandle(const CipherOptions& options) const {
    return fitsFixedFields(options) && options.getNumExtraDataBuffers() == 0;
}

// Under a cipher of block size 1 (CFB, OFB) the check block would be encrypted again with the
// message's key stream, so footer XOR ciphertext would give the plaintext's first bytes away:
// such options are written as version 3.
bool PkgV4::canHandle(const CipherOptions& options) const {
    return kV3.canHandle(options) && getCipherInfo(options.getCipherAlgorithm(), kCipherBlockSize) > 1;
}

std::unique_ptr<PkgImpl> PkgV1::createImpl() const { return std::make_unique<DigesterPkgImpl>(); }
std::unique_ptr<PkgImpl> PkgV2::createImpl() const { return std::make_unique<PkgV2Impl>(); }
std::unique_ptr<PkgImpl> PkgV3::createImpl() const { return std::make_unique<PkgV3Impl>(); }
std::unique_ptr<PkgImpl> PkgV4::createImpl() const { return std::make_unique<PkgV4Impl>(); }

// ---- Versions 1, 3 and 4: fixed and variable data -----------------------------------------

bool PkgV1::SimplePkgImpl::readCommonFields(CipherOptions& options, const unsigned char* data) {
    headerLength_ = read32(data);
    const unsigned int cipher = data[4];
    const unsigned int pbe = data[5];
    saltOrIVLength_ = static_cast<std::uint16_t>(read16(data + 6));
    const std::uint32_t iterations = read16(data + 8);
    if (getCipherInfo(cipher, kCipherValid) == 0 || getPBEInfo(pbe, kPBEValid) == 0) return false;
    // A header may not switch key derivation off by naming no iterations.
    if (pbe != RyxAlg400::PBE_NONE && iterations == 0) return false;
    options.setCipherAlgorithm(static_cast<RyxAlg400::Cipher>(cipher));
    options.setPBEAlgorithm(static_cast<RyxAlg400::PBE>(pbe));
    if (pbe != RyxAlg400::PBE_NONE) options.setPBEIterationCount(iterations);
    return true;
}

bool PkgV1::SimplePkgImpl::process_FixedData(CipherOptions& options, const unsigned char* data, unsigned int len) {
    if (len < getFixedDataSize())
        throw UnexpectedError("Insufficient input for package process_FixedData" + kit::locationText(RYX_HERE(kUnit)));
    if (!readCommonFields(options, data)) return false;
    return std::uint64_t{headerLength_} == std::uint64_t{getVarDataSize(options)} + getFixedDataSize();
}

std::uint32_t PkgV1::SimplePkgImpl::getVarDataSize(const CipherOptions&) const { return saltOrIVLength_; }

void PkgV1::SimplePkgImpl::takeSaltOrIV(CipherOptions& options, const unsigned char* data) const {
    if (options.isUsingPBE()) options.setPBESalt(data, saltOrIVLength_);
    else options.setIV(data, saltOrIVLength_);
}

bool PkgV1::SimplePkgImpl::process_VarData(CipherOptions& options, const unsigned char* data, std::uint32_t len) {
    if (len < getVarDataSize(options))
        throw UnexpectedError("Insufficient input for package process_VarData" + kit::locationText(RYX_HERE(kUnit)));
    takeSaltOrIV(options, data);
    return true;
}

std::uint32_t PkgV1::SimplePkgImpl::getHeaderVarDataSize(const CipherOptions& options) const {
    const unsigned int required = options.isUsingPBE() ? getPBEInfo(options.getPBEAlgorithm(), kPBESaltSize)
                                                       : getCipherInfo(options.getCipherAlgorithm(), kCipherIVSize);
    return std::max(presentSaltOrIVSize(options), required);
}

std::uint16_t PkgV1::SimplePkgImpl::writeCommonFields(unsigned char* out, std::uint32_t headerLength,
                                                      const CipherOptions& options) {
    const auto length = static_cast<std::uint16_t>(presentSaltOrIVSize(options));
    write32(out, headerLength);
    out[4] = static_cast<unsigned char>(storedCipher(options));
    out[5] = static_cast<unsigned char>(storedPBE(options));
    write16(out + 6, length);
    // canHandle bounded the count to 16 bits; without key derivation it reads as 0.
    write16(out + 8, options.getPBEIterationCount());
    return length;
}

unsigned int PkgV1::SimplePkgImpl::writeHeader(unsigned char* out, unsigned int, const CipherOptions& options) {
    // The length field counts what is written here; it equals the size announced by
    // getHeaderVarDataSize once the encrypter has filled in the salt or IV.
    const std::uint32_t length = presentSaltOrIVSize(options);
    writeCommonFields(out, getFixedDataSize() + length, options);
    if (length > 0) std::memcpy(out + getFixedDataSize(), presentSaltOrIV(options), length);
    return getFixedDataSize() + length;
}

// ---- Version 1: digest footer ----------------------------------------------------------------

PkgV1::DigesterPkgImpl::DigesterPkgImpl() : digest_(RyxAlg400::DIGEST_SHA1) {}

void PkgV1::DigesterPkgImpl::addPlaintext(const unsigned char* data, unsigned int len) { digest_.update(data, len); }

unsigned int PkgV1::DigesterPkgImpl::writeFooter(unsigned char* out, unsigned int outLen, const CipherOptions&) {
    checkOutputBuffer(out, outLen, kDigestSize, "Package encrypter");
    return digest_.finish(out, outLen);
}

void PkgV1::DigesterPkgImpl::verifyFooter(const unsigned char* footer, unsigned int len, const CipherOptions&) {
    std::array<unsigned char, kDigestSize> computed{};
    digest_.finish(computed.data(), kDigestSize);
    if (footer == nullptr || len < kDigestSize || CRYPTO_memcmp(computed.data(), footer, kDigestSize) != 0)
        digestMismatch();
}

// ---- Version 2: extra-data records -----------------------------------------------------------

void PkgV2::PkgV2Impl::prepareWrite(const CipherOptions& options, CipherImpl* cipher) {
    DigesterPkgImpl::prepareWrite(options, cipher);
    bufferCount_ = static_cast<std::uint8_t>(options.getNumExtraDataBuffers());
    extraTotal_ = extraDataTotal(options);
}

bool PkgV2::PkgV2Impl::process_FixedData(CipherOptions& options, const unsigned char* data, unsigned int len) {
    if (len < getFixedDataSize())
        throw UnexpectedError("Insufficient input for package process_FixedData" + kit::locationText(RYX_HERE(kUnit)));
    if (!readCommonFields(options, data)) return false;
    bufferCount_ = data[10];
    extraTotal_ = read24(data + 11);
    return std::uint64_t{headerLength_} == std::uint64_t{getVarDataSize(options)} + getFixedDataSize();
}

std::uint32_t PkgV2::PkgV2Impl::getVarDataSize(const CipherOptions&) const {
    return std::uint32_t{saltOrIVLength_} + 3 * std::uint32_t{bufferCount_} + extraTotal_;
}

bool PkgV2::PkgV2Impl::process_VarData(CipherOptions& options, const unsigned char* data, std::uint32_t len) {
    const std::uint32_t size = getVarDataSize(options);
    if (len < size)
        throw UnexpectedError("Insufficient input for package process_VarData" + kit::locationText(RYX_HERE(kUnit)));
    takeSaltOrIV(options, data);
    // Each record must lie inside the declared variable part, and together they must fill it.
    std::uint32_t at = saltOrIVLength_;
    std::uint32_t sum = 0;
    for (unsigned int i = 0; i < bufferCount_; ++i) {
        if (size - at < 3) return false;
        const auto recordSize = static_cast<std::uint16_t>(read16(data + at));
        const unsigned char id = data[at + 2];
        at += 3;
        if (size - at < recordSize) return false;
        options.addExtraData(recordSize > 0 ? data + at : nullptr, recordSize, id, true);
        at += recordSize;
        sum += recordSize;
    }
    return at == size && sum == extraTotal_;
}

std::uint32_t PkgV2::PkgV2Impl::getHeaderVarDataSize(const CipherOptions& options) const {
    return SimplePkgImpl::getHeaderVarDataSize(options) + 3 * std::uint32_t{options.getNumExtraDataBuffers()} +
           extraDataTotal(options);
}

unsigned int PkgV2::PkgV2Impl::writeHeader(unsigned char* out, unsigned int, const CipherOptions& options) {
    const std::uint32_t length = presentSaltOrIVSize(options);
    writeCommonFields(out, getFixedDataSize() + length + 3 * std::uint32_t{bufferCount_} + extraTotal_, options);
    out[10] = bufferCount_;
    write24(out + 11, extraTotal_);
    unsigned char* at = out + getFixedDataSize();
    if (length > 0) std::memcpy(at, presentSaltOrIV(options), length);
    at += length;
    std::set<unsigned char> ids;  // ascending
    options.extractExtraDataIds(ids);
    for (unsigned char id : ids) {
        const std::uint16_t size = options.getExtraDataSize(id);
        write16(at, size);
        at[2] = id;
        at += 3;
        if (size > 0) std::memcpy(at, options.getExtraDataPtr(id), size);
        at += size;
    }
    return static_cast<unsigned int>(at - out);
}

// ---- Version 4: check-block footer -----------------------------------------------------------

PkgV4::PkgV4Impl::~PkgV4Impl() { OPENSSL_cleanse(checkBlock_.data(), checkBlock_.size()); }

void PkgV4::PkgV4Impl::attachCipher(const CipherOptions& options, CipherImpl* cipher) {
    cipher_ = cipher;
    const RyxAlg400::Cipher id = options.getCipherAlgorithm();
    // Under block size 1 the 4 zero bytes and a 28-byte prefix fill the 32 bytes that every
    // other cipher needs for 4 + 24 bytes.
    prefixSize_ = getCipherInfo(id, kCipherBlockSize) == 1 ? 28 : 24;
    footerSize_ = getCipherInfo(id, kCipherMaxEncrypted, kZeroBlock + prefixSize_);
}

unsigned int PkgV4::PkgV4Impl::getFooterSize(const CipherOptions& options) {
    if (footerSize_ == 0) attachCipher(options, cipher_);
    return footerSize_;
}

void PkgV4::PkgV4Impl::addPlaintext(const unsigned char* data, unsigned int len) {
    const unsigned int take = std::min(len, prefixSize_ - prefixFilled_);
    if (take == 0) return;
    std::memcpy(checkBlock_.data() + kZeroBlock + prefixFilled_, data, take);
    prefixFilled_ += take;
}

unsigned int PkgV4::PkgV4Impl::writeFooter(unsigned char* out, unsigned int outLen, const CipherOptions& options) {
    const unsigned int footer = getFooterSize(options);
    checkOutputBuffer(out, outLen, footer, "Package encrypter");
    if (cipher_ == nullptr)
        throw UnexpectedError("The header writer was not successfully initialized." + kit::locationText(RYX_HERE(kUnit)));
    const RyxAlg400::Cipher id = options.getCipherAlgorithm();
    unsigned int blockLength = kZeroBlock + prefixSize_;
    // Unpadded ECB and CBC take whole blocks only: the check block is zero-extended to them.
    if (getCipherInfo(id, kCipherAutoPadded) == 0 && getCipherInfo(id, kCipherBlockSize) != 1) blockLength = footer;
    cipher_->init();
    unsigned int written = cipher_->update(out, outLen, checkBlock_.data(), blockLength);
    written += cipher_->finish(out + written, outLen - written);
    return written;
}

void PkgV4::PkgV4Impl::verifyFooter(const unsigned char* footer, unsigned int len, const CipherOptions& options) {
    if (cipher_ == nullptr || footer == nullptr || len != getFooterSize(options)) digestMismatch();
    std::array<unsigned char, 2 * kCheckBlockRoom> plain{};
    unsigned int produced = 0;
    cipher_->init();
    try {
        produced = cipher_->update(plain.data(), static_cast<unsigned int>(plain.size()), footer, len);
        produced += cipher_->finish(plain.data() + produced, static_cast<unsigned int>(plain.size()) - produced);
    } catch (const UnexpectedData&) {
        // A padding that does not check out is a footer that does not match.
        OPENSSL_cleanse(plain.data(), plain.size());
        digestMismatch();
    }
    const unsigned int compared = kZeroBlock + prefixSize_;
    const bool matches = produced >= compared && CRYPTO_memcmp(plain.data(), checkBlock_.data(), compared) == 0;
    OPENSSL_cleanse(plain.data(), plain.size());
    if (!matches) digestMismatch();
}

}  // namespace Ryx400

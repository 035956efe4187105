// CipherOptions.h — what a cipher is to do: cipher and mode, key derivation, salt, iteration
// count, IV and the caller's extra-data buffers that travel in a package header.
//
// Ids are stored as set; nothing is checked here (the ciphers refuse invalid ids). The IV and
// salt are copies; extra-data buffers are either copied or referenced (the caller keeps
// referenced bytes alive while these options, or any copy of them, are in use).
#pragma once

#include <ryx/Algorithms.h>
#include <ryx/RyxExport.h>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace Ryx400 {

class ExtraDataStore;

class RYX_API CipherOptions {
public:
    /// PBE id 0 (derivation in use), cipher id 0, no IV, no salt, 1000 iterations.
    CipherOptions();
    /// No key derivation (PBE id 1); the IV copied when both iv and ivLen are given.
    CipherOptions(RyxAlg400::Cipher cipher, const unsigned char* iv, unsigned int ivLen);
    /// Key derivation `pbe` with the salt copied (when both salt and saltLen are given).
    CipherOptions(const unsigned char* salt, unsigned int saltLen, std::uint32_t iterations, RyxAlg400::PBE pbe,
                  RyxAlg400::Cipher cipher);
    /// Deep copy: copied extra data gets its own bytes, referenced extra data keeps pointing
    /// at the caller's bytes.
    CipherOptions(const CipherOptions& other);
    CipherOptions& operator=(const CipherOptions& other);
    /// The IV and salt are wiped before they are freed.
    ~CipherOptions();

    /// Same as operator=; copying onto itself leaves the options intact.
    CipherOptions& copy(const CipherOptions& other);

    CipherOptions& setCipherAlgorithm(RyxAlg400::Cipher cipher);
    CipherOptions& setPBEAlgorithm(RyxAlg400::PBE pbe);
    CipherOptions& setPBEIterationCount(std::uint32_t count);
    /// Replaces the IV with len bytes at data; len 0 or no data empties it.
    CipherOptions& setIV(const unsigned char* data, unsigned int len);
    /// Replaces the salt with len bytes at data; len 0 or no data empties it.
    CipherOptions& setPBESalt(const unsigned char* data, unsigned int len);
    /// Adds (or replaces) extra-data buffer `id`: a copy of the bytes when `copy`, else a
    /// reference to them. A size without data raises UsageError; size 0 adds an empty buffer.
    CipherOptions& addExtraData(const unsigned char* data, std::uint16_t size, unsigned char id, bool copy);

    RyxAlg400::Cipher getCipherAlgorithm() const;
    RyxAlg400::PBE getPBEAlgorithm() const;
    /// 0 when no key derivation is used (PBE id 1), else the stored count.
    std::uint32_t getPBEIterationCount() const;
    /// True unless the PBE id is 1; the default id 0 counts as derivation in use.
    bool isUsingPBE() const;
    unsigned int getIVSize() const;
    unsigned int getPBESaltSize() const;
    /// The IV bytes, or null when there is no IV.
    const unsigned char* getIVPtr() const;
    /// The salt bytes, or null when there is no salt.
    const unsigned char* getPBESaltPtr() const;

    std::uint16_t getNumExtraDataBuffers() const;
    /// The bytes of buffer `id`, or null when it is absent or has no bytes.
    const unsigned char* getExtraDataPtr(unsigned char id) const;
    /// The size of buffer `id`, 0 when absent.
    std::uint16_t getExtraDataSize(unsigned char id) const;
    /// Empties `ids` and fills it with every id held.
    void extractExtraDataIds(std::set<unsigned char>& ids) const;

private:
    RyxAlg400::PBE pbe_;
    RyxAlg400::Cipher cipher_;
    std::unique_ptr<ExtraDataStore> extraData_;
    std::vector<unsigned char> iv_;
    std::vector<unsigned char> salt_;
    std::uint32_t iterations_;
};

}  // namespace Ryx400

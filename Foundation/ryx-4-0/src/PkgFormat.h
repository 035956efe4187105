// PkgFormat.h — the four versions of the packaged-data format: one factory per version and
// the format object that one package writer or reader owns for one message.
//
// Layout (all integers big-endian, no magic; the first byte is the version, the second 0):
//   versions 1, 3, 4: header length (4) = 10 + L, cipher id (1), PBE id (1), L (2),
//                     iteration count (2), salt or IV (L)
//   version 2:        header length (4) = 14 + L + 3n + T, cipher id, PBE id, L, iteration
//                     count, n (1), T (3), salt or IV (L), n records: size (2), id (1), bytes
//   then the ciphertext, then the footer: SHA-1 of the plaintext (versions 1, 2: 20 bytes),
//   none (version 3), or the encrypted check block (version 4: 32 bytes).
// The "fixed data" is the part from the header length up to the salt or IV; the "variable
// data" is what follows it inside the header.
#pragma once

#include "DigesterImpl.h"

#include <ryx/CipherOptions.h>

#include <array>
#include <cstdint>
#include <memory>

namespace Ryx400 {

class CipherImpl;

/// The format object of one message. Reading: process_FixedData, getVarDataSize,
/// process_VarData, then attachCipher, addPlaintext (every plaintext byte produced) and
/// verifyFooter. Writing: prepareWrite, writeHeader, addPlaintext (every plaintext byte given),
/// writeFooter.
class PkgImpl {
public:
    virtual ~PkgImpl();
    virtual unsigned int getVersion() const = 0;
    /// Keeps the message's cipher when the footer needs it (borrowed; the stream outlives this).
    virtual void attachCipher(const CipherOptions& options, CipherImpl* cipher) = 0;
    virtual void prepareWrite(const CipherOptions& options, CipherImpl* cipher) = 0;
    virtual unsigned int getFixedDataSize() const = 0;
    /// Parses the fixed data into `options`; false when the header is invalid.
    virtual bool process_FixedData(CipherOptions& options, const unsigned char* data, unsigned int len) = 0;
    /// The size of the variable data that the parsed fixed data declares.
    virtual std::uint32_t getVarDataSize(const CipherOptions& options) const = 0;
    /// Parses the variable data into `options`; false when it does not match the fixed data.
    virtual bool process_VarData(CipherOptions& options, const unsigned char* data, std::uint32_t len) = 0;
    virtual unsigned int getFooterSize(const CipherOptions& options) = 0;
    /// Raises UnexpectedData "Invalid message digest for data." when the footer does not match.
    virtual void verifyFooter(const unsigned char* footer, unsigned int len, const CipherOptions& options) = 0;
    /// Variable data size that writing these options takes (salt or IV at least the size the
    /// algorithm requires, so it can be asked before the salt or IV is drawn).
    virtual std::uint32_t getHeaderVarDataSize(const CipherOptions& options) const = 0;
    /// Writes the header from the header length on; returns the bytes written.
    virtual unsigned int writeHeader(unsigned char* out, unsigned int outLen, const CipherOptions& options) = 0;
    virtual void addPlaintext(const unsigned char* data, unsigned int len) = 0;
    virtual unsigned int getWriteFooterSize(const CipherOptions& options) = 0;
    virtual unsigned int writeFooter(unsigned char* out, unsigned int outLen, const CipherOptions& options) = 0;
};

/// One format version. The four factories are static and immutable.
class PkgFactory {
public:
    virtual ~PkgFactory();
    virtual unsigned int getVersion() const = 0;
    /// Whether this version can carry the options.
    virtual bool canHandle(const CipherOptions& options) const = 0;
    virtual std::unique_ptr<PkgImpl> createImpl() const = 0;

    /// The factory of a version, or null; the search walks from version 4 down to 1.
    static const PkgFactory* forVersion(unsigned int version);
    /// The first factory, from version 4 down to 1, that can carry the options, or null.
    static const PkgFactory* forOptions(const CipherOptions& options);
};

class PkgV1 : public PkgFactory {
public:
    unsigned int getVersion() const override { return 1; }
    bool canHandle(const CipherOptions& options) const override;
    std::unique_ptr<PkgImpl> createImpl() const override;

    /// Fixed and variable data of versions 1, 3 and 4; the footer is the subclass's.
    class SimplePkgImpl : public PkgImpl {
    public:
        unsigned int getVersion() const override { return 1; }
        void attachCipher(const CipherOptions&, CipherImpl*) override {}
        void prepareWrite(const CipherOptions& options, CipherImpl* cipher) override { attachCipher(options, cipher); }
        unsigned int getFixedDataSize() const override { return 10; }
        bool process_FixedData(CipherOptions& options, const unsigned char* data, unsigned int len) override;
        std::uint32_t getVarDataSize(const CipherOptions& options) const override;
        bool process_VarData(CipherOptions& options, const unsigned char* data, std::uint32_t len) override;
        std::uint32_t getHeaderVarDataSize(const CipherOptions& options) const override;
        unsigned int writeHeader(unsigned char* out, unsigned int outLen, const CipherOptions& options) override;

    protected:
        /// Reads the fields common to every version; false for an unknown id or a count of 0
        /// with key derivation.
        bool readCommonFields(CipherOptions& options, const unsigned char* data);
        /// Writes the fields common to every version; returns the salt or IV length written.
        std::uint16_t writeCommonFields(unsigned char* out, std::uint32_t headerLength, const CipherOptions& options);
        /// Stores the salt or IV of the variable data.
        void takeSaltOrIV(CipherOptions& options, const unsigned char* data) const;

        std::uint32_t headerLength_ = 0;
        std::uint16_t saltOrIVLength_ = 0;
    };

    /// Version 1's footer: the SHA-1 digest of the plaintext.
    class DigesterPkgImpl : public SimplePkgImpl {
    public:
        DigesterPkgImpl();
        unsigned int getFooterSize(const CipherOptions&) override { return kDigestSize; }
        void verifyFooter(const unsigned char* footer, unsigned int len, const CipherOptions& options) override;
        void addPlaintext(const unsigned char* data, unsigned int len) override;
        unsigned int getWriteFooterSize(const CipherOptions&) override { return kDigestSize; }
        unsigned int writeFooter(unsigned char* out, unsigned int outLen, const CipherOptions& options) override;

    private:
        static constexpr unsigned int kDigestSize = 20;
        DigesterImpl digest_;
    };
};

class PkgV2 : public PkgV1 {
public:
    unsigned int getVersion() const override { return 2; }
    bool canHandle(const CipherOptions& options) const override;
    std::unique_ptr<PkgImpl> createImpl() const override;

    /// Version 1 with the options' extra-data buffers in the header.
    class PkgV2Impl : public DigesterPkgImpl {
    public:
        unsigned int getVersion() const override { return 2; }
        void prepareWrite(const CipherOptions& options, CipherImpl* cipher) override;
        unsigned int getFixedDataSize() const override { return 14; }
        bool process_FixedData(CipherOptions& options, const unsigned char* data, unsigned int len) override;
        std::uint32_t getVarDataSize(const CipherOptions& options) const override;
        bool process_VarData(CipherOptions& options, const unsigned char* data, std::uint32_t len) override;
        std::uint32_t getHeaderVarDataSize(const CipherOptions& options) const override;
        unsigned int writeHeader(unsigned char* out, unsigned int outLen, const CipherOptions& options) override;

    private:
        std::uint8_t bufferCount_ = 0;
        std::uint32_t extraTotal_ = 0;
    };
};

class PkgV3 : public PkgV1 {
public:
    unsigned int getVersion() const override { return 3; }
    bool canHandle(const CipherOptions& options) const override;
    std::unique_ptr<PkgImpl> createImpl() const override;

    /// No footer.
    class PkgV3Impl : public SimplePkgImpl {
    public:
        unsigned int getVersion() const override { return 3; }
        unsigned int getFooterSize(const CipherOptions&) override { return 0; }
        void verifyFooter(const unsigned char*, unsigned int, const CipherOptions&) override {}
        void addPlaintext(const unsigned char*, unsigned int) override {}
        unsigned int getWriteFooterSize(const CipherOptions&) override { return 0; }
        unsigned int writeFooter(unsigned char*, unsigned int, const CipherOptions&) override { return 0; }
    };
};

class PkgV4 : public PkgV1 {
public:
    unsigned int getVersion() const override { return 4; }
    bool canHandle(const CipherOptions& options) const override;
    std::unique_ptr<PkgImpl> createImpl() const override;

    /// The check block: 4 zero bytes and the first plaintext bytes (24, or 28 under a cipher of
    /// block size 1), encrypted again from the message's key and IV.
    class PkgV4Impl : public SimplePkgImpl {
    public:
        ~PkgV4Impl() override;
        unsigned int getVersion() const override { return 4; }
        void attachCipher(const CipherOptions& options, CipherImpl* cipher) override;
        unsigned int getFooterSize(const CipherOptions& options) override;
        void verifyFooter(const unsigned char* footer, unsigned int len, const CipherOptions& options) override;
        void addPlaintext(const unsigned char* data, unsigned int len) override;
        unsigned int getWriteFooterSize(const CipherOptions& options) override { return getFooterSize(options); }
        unsigned int writeFooter(unsigned char* out, unsigned int outLen, const CipherOptions& options) override;

    private:
        static constexpr unsigned int kZeroBlock = 4;
        static constexpr unsigned int kCheckBlockRoom = 64;
        CipherImpl* cipher_ = nullptr;
        // The zero block and the plaintext prefix, in one buffer as they are encrypted.
        std::array<unsigned char, kCheckBlockRoom> checkBlock_{};
        unsigned int prefixSize_ = 24;
        unsigned int prefixFilled_ = 0;
        unsigned int footerSize_ = 0;
    };
};

}  // namespace Ryx400

// PkgHeaderWriter.h — writes the header and footer of one package at a time.
//
// init chooses the format version (0: the newest version that can carry the options) and
// creates its format object; every other operation needs a successful init and raises
// UnexpectedError "The header writer was not successfully initialized." otherwise. The
// options are borrowed and must outlive the writer's use of them.
#pragma once

#include "PkgFormat.h"

#include <memory>

namespace Ryx400 {

class PkgHeaderWriter {
public:
    /// `cipher` is the message's encryption, or null for a size query only.
    void init(const CipherOptions& options, CipherImpl* cipher, unsigned int version);
    unsigned int getHeaderSize() const;
    unsigned int getFooterSize() const;
    /// Writes the whole header; the caller has checked that `out` holds getHeaderSize bytes.
    unsigned int writeHeader(unsigned char* out, unsigned int outLen);
    void addPlaintext(const unsigned char* data, unsigned int len);
    unsigned int writeFooter(unsigned char* out, unsigned int outLen);
    /// The format version written (after init).
    unsigned int version() const;

private:
    PkgImpl& impl() const;

    std::unique_ptr<PkgImpl> impl_;
    const CipherOptions* options_ = nullptr;
};

/// Header plus footer size of a package of these options (version chosen as the encrypter
/// does); raises as init when no version can carry them.
unsigned int packageOverhead(const CipherOptions& options);

}  // namespace Ryx400

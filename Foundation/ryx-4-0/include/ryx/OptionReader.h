// OptionReader.h — the options of a package, read from its header without decrypting it.
//
// An OptionReader takes the package in pieces of any size and consumes exactly the header's
// bytes; the options are ready on the call that completes the header and stay so until init.
// Errors: header faults raise UnexpectedData as the package decrypter does; an update that
// consumes nothing while the header is incomplete (empty input, or any input after a header
// error) raises UnexpectedError "Internal error encountered processing header".
#pragma once

#include <ryx/CipherOptions.h>
#include <ryx/PkgAcceptance.h>
#include <ryx/RyxExport.h>

#include <memory>

namespace Ryx400 {

class PkgHeaderReader;

class RYX_API OptionReader {
public:
    OptionReader();
    /// Reads only headers that `acceptance` allows.
    explicit OptionReader(const PkgAcceptance& acceptance);
    ~OptionReader();
    OptionReader(const OptionReader&) = delete;
    OptionReader& operator=(const OptionReader&) = delete;

    /// Forgets the header read so far; the options return to their defaults.
    void init();
    /// Consumes header bytes: all of them while the header is incomplete, its remaining bytes
    /// on the call that completes it, none afterwards. Returns the bytes consumed.
    unsigned int update(const unsigned char* data, unsigned int len);
    /// True once the header is complete.
    bool isOptionsReady() const;
    /// The options of the header; UsageError before they are ready. They belong to the reader.
    const CipherOptions& getCipherOptions() const;

private:
    std::unique_ptr<PkgHeaderReader> reader_;
};

/// Copies the options of the package header at the start of `data` into `options` (left
/// unchanged on failure); bytes after the header are ignored.
RYX_API void getPackagedOptions(CipherOptions& options, const unsigned char* data, unsigned int len);
RYX_API void getPackagedOptions(CipherOptions& options, const unsigned char* data, unsigned int len,
                                const PkgAcceptance& acceptance);

}  // namespace Ryx400

// PkgHeaderReader.h — reads a package header arriving in pieces of any size.
//
// Stages (the only transitions):
//   0 expecting the version byte   --version known-->     1
//   1 expecting the reserved byte  --0-->                 2
//   2 collecting the fixed data    --valid-->             3
//   3 collecting the variable data --valid, or empty-->   4 complete: the options are filled
//   any stage                      --invalid header-->    5 failed
// Stages 4 and 5 consume nothing more; reset leads back to 0. A part that arrives whole is
// processed in the caller's input; only a part split across calls is collected in the pending
// buffer, which never holds more than one part.
#pragma once

#include "PkgFormat.h"

#include <ryx/CipherOptions.h>
#include <ryx/PkgAcceptance.h>

#include <memory>
#include <vector>

namespace Ryx400 {

class PkgHeaderReader {
public:
    PkgHeaderReader();
    explicit PkgHeaderReader(const PkgAcceptance& acceptance);
    ~PkgHeaderReader();
    PkgHeaderReader(const PkgHeaderReader&) = delete;
    PkgHeaderReader& operator=(const PkgHeaderReader&) = delete;

    /// Starts a new header, filling `options` (the reader's own when null), which is first reset
    /// to default options.
    void reset(CipherOptions* options = nullptr);
    /// Consumes header bytes and returns how many; raises UnexpectedData for an invalid header.
    unsigned int updateAndProcessHeader(const unsigned char* data, unsigned int len);
    bool isComplete() const { return stage_ == kComplete; }
    bool isFailed() const { return stage_ == kFailed; }
    CipherOptions& getOptions() { return *target_; }
    const CipherOptions& getOptions() const { return *target_; }
    /// The format version of the header (once the version byte was read).
    unsigned int version() const;

    // The format object's footer side; each raises UnexpectedError "Invalid header in
    // packaged data." unless the header is complete.
    void attachCipher(CipherImpl* cipher);
    void addPlaintext(const unsigned char* data, unsigned int len);
    void verifyFooter(const unsigned char* footer, unsigned int len);
    unsigned int getFooterSize();

private:
    enum Stage { kVersion = 0, kReserved = 1, kFixedData = 2, kVarData = 3, kComplete = 4, kFailed = 5 };

    [[noreturn]] void fail(const char* message);
    PkgImpl& completeImpl();
    /// Checks the fixed data's choices against the acceptance.
    void checkAccepted();

    PkgAcceptance acceptance_;
    std::unique_ptr<PkgImpl> impl_;
    CipherOptions own_;
    CipherOptions* target_ = &own_;
    std::vector<unsigned char> pending_;
    Stage stage_ = kVersion;
};

}  // namespace Ryx400

// OptionReader.cpp — the options of a package from its header alone.
#include <ryx/OptionReader.h>

#include "AlgorithmInfo.h"
#include "Kit.h"
#include "PkgHeaderReader.h"

#include <ryx/Exception.h>

namespace Ryx400 {
namespace {
// Feeds packaged data to a PkgHeaderReader until the header is complete and then hands out the
// cipher options found there. OptionReader does this piece by piece: update() until
// isOptionsReady(), then getCipherOptions(), with init() to start on another package.
// getPackagedOptions() runs the same steps over a single buffer.
constexpr const char* kUnit = ".\\options";
}

OptionReader::OptionReader() : OptionReader(PkgAcceptance()) {}

OptionReader::OptionReader(const PkgAcceptance& acceptance)
    : reader_(std::make_unique<PkgHeaderReader>(acceptance)) {
    reader_->reset();
}

OptionReader::~OptionReader() = default;

void OptionReader::init() { reader_->reset(); }

unsigned int OptionReader::update(const unsigned char* data, unsigned int len) {
    checkInputBuffer(data, len, "Option reader input");
    const unsigned int consumed = reader_->updateAndProcessHeader(data, len);
    // Nothing consumed while incomplete: empty input, or a header that already failed.
    if (consumed == 0 && !reader_->isComplete())
        throw UnexpectedError("Internal error encountered processing header" + kit::locationText(RYX_HERE(kUnit)));
    // Can be less than len, so the caller can tell how many of its bytes the header reader took.
    return consumed;
}

bool OptionReader::isOptionsReady() const { return reader_->isComplete(); }

const CipherOptions& OptionReader::getCipherOptions() const {
    if (!reader_->isComplete())
        throw UsageError("Attempting to retrieve cipher options from OptionReader before options have been extracted.");
    return reader_->getOptions();
}

void getPackagedOptions(CipherOptions& options, const unsigned char* data, unsigned int len,
                        const PkgAcceptance& acceptance) {
    checkInputBuffer(data, len, "Option reader input");
    // No bytes at all: the data ends before its header.
    if (len == 0) throw UnexpectedData("Invalid header in packaged data.");
    OptionReader reader(acceptance);
    reader.update(data, len);
    // A buffer that ends inside the header raises no error in update(), so it is caught here.
    if (!reader.isOptionsReady()) throw UnexpectedData("Invalid header in packaged data.");
    // Copied because the reader and its options end with this function. As the last step, it
    // leaves the caller's options untouched when an earlier one raises.
    options.copy(reader.getCipherOptions());
}

void getPackagedOptions(CipherOptions& options, const unsigned char* data, unsigned int len) {
    getPackagedOptions(options, data, len, PkgAcceptance());
}

}  // namespace Ryx400

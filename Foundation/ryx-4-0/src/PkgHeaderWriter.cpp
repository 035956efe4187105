// PkgHeaderWriter.cpp — the header writer of packaged encryption.
#include "PkgHeaderWriter.h"

#include "Kit.h"

#include <ryx/Exception.h>

namespace Ryx400 {
namespace {
// Produces the framing of one package: init picks a format object, and the size, header, plaintext
// and footer calls then go to it with the borrowed options. This class itself adds just the two
// leading bytes, version and zero, that every header starts with. The order is init, writeHeader,
// addPlaintext for the plaintext, writeFooter.
constexpr const char* kUnit = ".\\pkg";
constexpr unsigned int kPrefixSize = 2;  // version byte and reserved byte
}  // namespace

void PkgHeaderWriter::init(const CipherOptions& options, CipherImpl* cipher, unsigned int version) {
    // Dropped first and set again only after prepareWrite returns, so a failed init leaves the
    // writer uninitialized instead of tied to the previous message.
    impl_.reset();
    options_ = &options;
    const PkgFactory* factory = version == 0 ? PkgFactory::forOptions(options) : PkgFactory::forVersion(version);
    if (factory == nullptr)
        throw UnexpectedError("The requested cipher features are not supported by the requested header version." +
                              kit::locationText(RYX_HERE(kUnit)));
    auto impl = factory->createImpl();
    impl->prepareWrite(options, cipher);
    impl_ = std::move(impl);
}

PkgImpl& PkgHeaderWriter::impl() const {
    if (!impl_)
        throw UnexpectedError("The header writer was not successfully initialized." +
                              kit::locationText(RYX_HERE(kUnit)));
    return *impl_;
}

unsigned int PkgHeaderWriter::getHeaderSize() const {
    PkgImpl& format = impl();
    // Version 1 with a 16-byte salt gives 16 + 10 + 2 = 28.
    return format.getHeaderVarDataSize(*options_) + format.getFixedDataSize() + kPrefixSize;
}

unsigned int PkgHeaderWriter::getFooterSize() const { return impl().getWriteFooterSize(*options_); }

unsigned int PkgHeaderWriter::writeHeader(unsigned char* out, unsigned int outLen) {
    PkgImpl& format = impl();
    if (format.getVersion() > 255)
        throw UnexpectedError("Unsupported ability to handle package header with version greater than 255" +
                              kit::locationText(RYX_HERE(kUnit)));
    out[0] = static_cast<unsigned char>(format.getVersion());
    out[1] = 0;
    // outLen must be at least kPrefixSize, or the unsigned subtraction wraps.
    return format.writeHeader(out + kPrefixSize, outLen - kPrefixSize, *options_) + kPrefixSize;
}

void PkgHeaderWriter::addPlaintext(const unsigned char* data, unsigned int len) { impl().addPlaintext(data, len); }

unsigned int PkgHeaderWriter::writeFooter(unsigned char* out, unsigned int outLen) {
    return impl().writeFooter(out, outLen, *options_);
}

unsigned int PkgHeaderWriter::version() const { return impl().getVersion(); }

// Asks a temporary writer without a cipher; version 1 with a 16-byte salt gives 28 + 20 = 48.
unsigned int packageOverhead(const CipherOptions& options) {
    PkgHeaderWriter writer;
    writer.init(options, nullptr, 0);
    return writer.getHeaderSize() + writer.getFooterSize();
}

}  // namespace Ryx400

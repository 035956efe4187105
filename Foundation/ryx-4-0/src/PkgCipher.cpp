// PkgCipher.cpp — the exported packaged cipher classes and their one-shot functions.
#include <ryx/PkgCipher.h>

#include "AlgorithmInfo.h"
#include "Kit.h"
#include "PkgCipherImpl.h"

#include <ryx/Exception.h>

#include <algorithm>

namespace Ryx400 {
namespace {

// Turns whole buffers into packages of header, ciphertext and footer and back, and gives the
// streaming classes their implementation objects. The one-shot calls build such an object on the
// stack and pass it to runWhole for one update and one finish. The vector overloads size the
// output, call the pointer overloads and trim to the count returned. Failures surface as
// exceptions, so a count returned from decryption means the footer matched.
constexpr const char* kUnit = ".\\pkg";

// The one-shots run the implementation objects on the stack, as the plain ones do.
unsigned int runWhole(CipherImpl& cipher, unsigned char* output, unsigned int outputCapacity,
                      const unsigned char* input, unsigned int inputLength) {
    unsigned int written = cipher.update(output, outputCapacity, input, inputLength);
    // finish writes directly behind update's bytes. A null output stays null instead of being
    // offset, and the subtraction relies on written never exceeding outputCapacity, or it would
    // wrap.
    written += cipher.finish(output == nullptr ? nullptr : output + written, outputCapacity - written);
    return written;
}

unsigned int vectorRoom(const std::vector<unsigned char>& output) {
    // Clamped because a plain cast would wrap: a vector of 0x100000000 bytes would report a room
    // of 0.
    return static_cast<unsigned int>(std::min<std::size_t>(output.size(), 0xFFFFFFFFu));
}

}  // namespace

// With key derivation, a missing salt is drawn once here and kept for later messages; without it,
// a missing IV is drawn anew at each init.
PkgEncrypter::PkgEncrypter(const unsigned char* key, unsigned int keyLength, const CipherOptions& options)
    : Cipher(std::make_unique<PkgEncryptCtxImpl>(key, keyLength, options)) {}

// No cipher options are taken: algorithm, salt and IV come from the header, so the key is copied
// and kept until that has been read.
PkgDecrypter::PkgDecrypter(const unsigned char* key, unsigned int keyLength)
    : Cipher(std::make_unique<PkgDecryptCtxImpl>(key, keyLength)) {}

PkgDecrypter::PkgDecrypter(const unsigned char* key, unsigned int keyLength, const PkgAcceptance& acceptance)
    : Cipher(std::make_unique<PkgDecryptCtxImpl>(key, keyLength, acceptance)) {}

unsigned int encryptPkg(unsigned char* output, unsigned int outputCapacity, const unsigned char* input,
                        unsigned int inputLength, const unsigned char* key, unsigned int keyLength,
                        const CipherOptions& options) {
    PkgEncryptCtxImpl encrypter(key, keyLength, options);
    const unsigned int written = runWhole(encrypter, output, outputCapacity, input, inputLength);
    // The size is exact, not an upper bound: a larger count throws too.
    if (written != getMaxEncryptedSize(inputLength, options, true))
        throw UnexpectedError("The number of bytes encrypted was less than expected." +
                              kit::locationText(RYX_HERE(kUnit)));
    return written;
}

void encryptPkg(std::vector<unsigned char>& output, const unsigned char* input, unsigned int inputLength,
                const unsigned char* key, unsigned int keyLength, const CipherOptions& options) {
    const unsigned int most = getMaxEncryptedSize(inputLength, options, true);
    if (most == 0) {
        output.clear();
        return;
    }
    // Widened before adding, so a size near 4 GiB does not wrap in 32 bits. input must not point
    // into output, as resizing may move the storage.
    output.resize(std::size_t{most} + getCipherInfo(options.getCipherAlgorithm(), kCipherBlockSize));
    output.resize(encryptPkg(output.data(), vectorRoom(output), input, inputLength, key, keyLength, options));
}

unsigned int decryptPkg(unsigned char* output, unsigned int outputCapacity, const unsigned char* input,
                        unsigned int inputLength, const unsigned char* key, unsigned int keyLength,
                        const PkgAcceptance& acceptance) {
    PkgDecryptCtxImpl decrypter(key, keyLength, acceptance);
    return runWhole(decrypter, output, outputCapacity, input, inputLength);
}

unsigned int decryptPkg(unsigned char* output, unsigned int outputCapacity, const unsigned char* input,
                        unsigned int inputLength, const unsigned char* key, unsigned int keyLength) {
    return decryptPkg(output, outputCapacity, input, inputLength, key, keyLength, PkgAcceptance());
}

void decryptPkg(std::vector<unsigned char>& output, const unsigned char* input, unsigned int inputLength,
                const unsigned char* key, unsigned int keyLength, const PkgAcceptance& acceptance) {
    checkInputBuffer(input, inputLength, "Packaged decryption ciphertext input");
    // The plaintext is shorter than its package, so inputLength bytes are enough; the surplus is
    // cut off below.
    output.resize(inputLength);
    const unsigned int written =
        decryptPkg(output.data(), vectorRoom(output), input, inputLength, key, keyLength, acceptance);
    if (written < output.size()) output.resize(written);
}

void decryptPkg(std::vector<unsigned char>& output, const unsigned char* input, unsigned int inputLength,
                const unsigned char* key, unsigned int keyLength) {
    decryptPkg(output, input, inputLength, key, keyLength, PkgAcceptance());
}

}  // namespace Ryx400

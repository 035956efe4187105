// Signature.cpp — RSA key pairs, signer and verifier over OpenSSL's EVP_PKEY in the module's
// library context: PKCS #1 v1.5 padding with the id's digest.
//
// Signer and verifier states: 0 not started or finished, 1 started, 2 data added. Construction
// and init start the operation (1); update moves it to 2; finish returns it to 0.
#include <ryx/Signature.h>

#include "AlgorithmInfo.h"
#include "Kit.h"

#include <ryx/Exception.h>

#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/encoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstring>

namespace Ryx400 {
namespace {

// Generates RSA key pairs, writes their DER encodings, and signs or verifies messages. SigSigner,
// SigVerifier and the one-shot functions all run on SignatureImpl, which loads the key once, feeds
// data to an OpenSSL digest context and guards the call order with state_. Encoding and loadKey
// are the two directions between key objects and DER bytes. OpenSSL failures are turned into
// exceptions by checkKitResult, with two exceptions: a signature that does not match, and a
// missing portable public key.
constexpr const char* kUnit = ".\\signature";

// Only a return of exactly 1 counts as success, because OpenSSL's EVP calls report failure as 0 or
// as a negative number.
#define RYX_KIT_CHECK(call) kit::checkKitResult(kit::kitResult((call) == 1 ? 1 : 0), nullptr, RYX_HERE(kUnit))

// Raises the failure of the OpenSSL call that just failed; its reason is on the error queue.
[[noreturn]] void callFailed(kit::Location where) {
    kit::checkKitResult(kit::kitResult(0), nullptr, where);
    throw UnexpectedError("Unexpected RSA error" + kit::locationText(where));  // not reached: the code is never 0
}

struct PkeyDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

const char* digestNameOf(RyxAlg400::Signature sig) {
    switch (sig) {
    case RyxAlg400::SIGNATURE_RSA_1024_SHA512:
    case RyxAlg400::SIGNATURE_RSA_2048_SHA512:
    case RyxAlg400::SIGNATURE_RSA_4096_SHA512: return "SHA512";
    // Every id not listed above gets SHA-256, so an id with another digest needs its own case
    // here.
    default: return "SHA256";
    }
}

// An encoding made by OpenSSL; wiped (it may be a private key) and freed when it goes.
class Encoding {
public:
    // OpenSSL allocates the buffer because data_ is null on entry. A context can be created even
    // when no encoder fits the structure, hence the count check. The outcome is kept in result_
    // instead of thrown, so each caller decides whether a failure matters.
    Encoding(const EVP_PKEY* key, int selection, const char* structure) {
        OSSL_ENCODER_CTX* ctx = OSSL_ENCODER_CTX_new_for_pkey(key, selection, "DER", structure, nullptr);
        const int ok = ctx != nullptr && OSSL_ENCODER_CTX_get_num_encoders(ctx) > 0 &&
                       OSSL_ENCODER_to_data(ctx, &data_, &size_) == 1;
        OSSL_ENCODER_CTX_free(ctx);
        result_ = kit::kitResult(ok ? 1 : 0);
    }
    // Does nothing for a null pointer, which is what a failed encoding leaves.
    ~Encoding() { OPENSSL_clear_free(data_, size_); }
    Encoding(const Encoding&) = delete;
    Encoding& operator=(const Encoding&) = delete;
    int result() const { return result_; }
    const unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    int result_ = kit::kSuccess;
};

// These names fix the bytes that callers store: PKCS #8 for the private key, the bare PKCS #1 form
// for the public key, and the X.509 form for the portable public key. Changing one changes the
// format of exported keys.
constexpr const char* kPrivateStructure = "PrivateKeyInfo";
constexpr const char* kPublicStructure = "type-specific";
constexpr const char* kPortableStructure = "SubjectPublicKeyInfo";

// Loads a DER key; `structure` null accepts any structure OpenSSL knows for the selection.
Pkey loadKey(const unsigned char* bytes, unsigned int length, int selection, const char* structure) {
    EVP_PKEY* key = nullptr;
    OSSL_DECODER_CTX* ctx =
        OSSL_DECODER_CTX_new_for_pkey(&key, "DER", structure, "RSA", selection, kit::libraryContext(), nullptr);
    // The decoder advances the pointer and lowers the count as it reads, so it works on local
    // copies.
    const unsigned char* at = bytes;
    std::size_t left = length;
    const int ok = ctx != nullptr && length > 0 && OSSL_DECODER_from_data(ctx, &at, &left) == 1 && key != nullptr;
    // Contexts and keys are raw pointers here, so they are released before callFailed throws.
    OSSL_DECODER_CTX_free(ctx);
    if (!ok) {
        EVP_PKEY_free(key);
        // An empty input never reaches the decoder and leaves no error behind; this entry gives
        // callFailed a reason to report.
        if (ERR_peek_error() == 0) ERR_raise_data(ERR_LIB_RSA, ERR_R_PASSED_INVALID_ARGUMENT, "key encoding not readable");
        callFailed(RYX_HERE(kUnit));
    }
    return Pkey(key);
}

}  // namespace

unsigned int getSignatureSize(RyxAlg400::Signature sig) { return getSignatureInfo(sig, kSignatureSize); }

// ---- Key pair ----------------------------------------------------------------------------

class SigKeyPairImpl {
public:
    Pkey key;
    // Encoded lengths of this very key, measured by the constructor. DER integers drop leading
    // zero bytes, so private keys of equal bit length can differ in size.
    unsigned int publicSize = 0;
    unsigned int privateSize = 0;
};

SigKeyPair::SigKeyPair(RyxAlg400::Signature sig) : impl_(std::make_unique<SigKeyPairImpl>()) {
    kit::checkInitialization();
    unsigned int bits = getSignatureInfo(sig, kSignatureKeyBits);
    // The parameter array stores pointers to bits, primes and exponent, so these must stay alive
    // until EVP_PKEY_CTX_set_params has read them.
    unsigned int primes = 2;
    unsigned int exponent = 65537;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(kit::libraryContext(), "RSA", nullptr);
    OSSL_PARAM params[] = {OSSL_PARAM_construct_uint(OSSL_PKEY_PARAM_RSA_BITS, &bits),
                           OSSL_PARAM_construct_uint(OSSL_PKEY_PARAM_RSA_PRIMES, &primes),
                           OSSL_PARAM_construct_uint(OSSL_PKEY_PARAM_RSA_E, &exponent), OSSL_PARAM_construct_end()};
    EVP_PKEY* made = nullptr;
    const int ok = ctx != nullptr && EVP_PKEY_keygen_init(ctx) == 1 && EVP_PKEY_CTX_set_params(ctx, params) == 1 &&
                   EVP_PKEY_keygen(ctx, &made) == 1;
    EVP_PKEY_CTX_free(ctx);
    // Ownership passes to the key pair before the check, so a key is freed even if the constructor
    // throws.
    impl_->key.reset(made);
    if (!ok) callFailed(RYX_HERE(kUnit));
    // The encoding sizes, asked once.
    Encoding publicKey(made, EVP_PKEY_PUBLIC_KEY, kPublicStructure);
    kit::checkKitResult(publicKey.result(), nullptr, RYX_HERE(kUnit));
    Encoding privateKey(made, EVP_PKEY_KEYPAIR, kPrivateStructure);
    kit::checkKitResult(privateKey.result(), nullptr, RYX_HERE(kUnit));
    impl_->publicSize = static_cast<unsigned int>(publicKey.size());
    impl_->privateSize = static_cast<unsigned int>(privateKey.size());
}

SigKeyPair::~SigKeyPair() = default;

unsigned int SigKeyPair::getPublicKeyDataSize() const { return impl_->publicSize; }
unsigned int SigKeyPair::getPrivateKeyDataSize() const { return impl_->privateSize; }

namespace {
// Returns the bytes written. The buffer is checked twice: against the remembered size before the
// encoding work, and against the real size before the copy. The temporary encoding is wiped on
// return and on an exception.
unsigned int writeEncoding(const EVP_PKEY* key, int selection, const char* structure, unsigned char* buf,
                           unsigned int len, unsigned int size, const char* name) {
    checkOutputBuffer(buf, len, size, name);
    Encoding encoding(key, selection, structure);
    kit::checkKitResult(encoding.result(), nullptr, RYX_HERE(kUnit));
    checkOutputBuffer(buf, len, encoding.size(), name);
    if (encoding.size() > 0) std::memcpy(buf, encoding.data(), encoding.size());
    return static_cast<unsigned int>(encoding.size());
}
}  // namespace

unsigned int SigKeyPair::getPublicKey(unsigned char* buf, unsigned int len) const {
    return writeEncoding(impl_->key.get(), EVP_PKEY_PUBLIC_KEY, kPublicStructure, buf, len, impl_->publicSize,
                         "getPublicKey output");
}

unsigned int SigKeyPair::getPrivateKey(unsigned char* buf, unsigned int len) const {
    return writeEncoding(impl_->key.get(), EVP_PKEY_KEYPAIR, kPrivateStructure, buf, len, impl_->privateSize,
                         "getPrivateKey output");
}

void SigKeyPair::getPublicKey(std::vector<unsigned char>& out) const {
    out.resize(impl_->publicSize);
    // The inner call returns the length really written, and the vector is cut to it.
    out.resize(getPublicKey(out.data(), static_cast<unsigned int>(out.size())));
}

void SigKeyPair::getPrivateKey(std::vector<unsigned char>& out) const {
    // Wiped before the resize, which may move to new storage and free the old key bytes as they
    // are.
    if (!out.empty()) OPENSSL_cleanse(out.data(), out.size());
    out.resize(impl_->privateSize);
    out.resize(getPrivateKey(out.data(), static_cast<unsigned int>(out.size())));
}

// Appends to the vector, unlike getPublicKey, which replaces its content; when the encoding cannot
// be made, the vector stays as it was.
void SigKeyPair::getPublicKeyJavaAndCPPSafe(std::vector<unsigned char>& out) const {
    Encoding encoding(impl_->key.get(), EVP_PKEY_PUBLIC_KEY, kPortableStructure);
    if (encoding.result() != kit::kSuccess) {
        ERR_clear_error();  // the portable form is optional: nothing is reported
        return;
    }
    out.insert(out.end(), encoding.data(), encoding.data() + encoding.size());
}

// ---- Signer and verifier -----------------------------------------------------------------

class SignatureImpl {
public:
    SignatureImpl(bool signing, const unsigned char* keyBytes, unsigned int keyLength, RyxAlg400::Signature sig)
        : signing_(signing), digestName_(digestNameOf(sig)), size_(getSignatureInfo(sig, kSignatureSize)) {
        kit::checkInitialization();
        checkInputBuffer(keyBytes, keyLength, signing ? "Signature signer private key" : "Signature verifier public key");
        // A signer's key must be in the PrivateKeyInfo form that getPrivateKey writes. A verifier
        // names no structure, so it loads both the getPublicKey form and the portable one.
        key_ = signing ? loadKey(keyBytes, keyLength, EVP_PKEY_KEYPAIR, kPrivateStructure)
                       : loadKey(keyBytes, keyLength, EVP_PKEY_PUBLIC_KEY, nullptr);
        ctx_ = EVP_MD_CTX_new();
        if (ctx_ == nullptr) callFailed(RYX_HERE(kUnit));
        init();
    }
    ~SignatureImpl() { EVP_MD_CTX_free(ctx_); }
    SignatureImpl(const SignatureImpl&) = delete;
    SignatureImpl& operator=(const SignatureImpl&) = delete;

    // Begins the operation afresh; whatever was pending is dropped with the old state.
    void init() {
        // Set before the OpenSSL call, so that after a failed start update, sign and verify refuse
        // to run. The key and digest are kept, which lets one object handle many messages. No
        // padding is set because PKCS #1 v1.5 is OpenSSL's default for RSA keys.
        state_ = 0;
        if (signing_)
            RYX_KIT_CHECK(EVP_DigestSignInit_ex(ctx_, nullptr, digestName_, kit::libraryContext(), nullptr, key_.get(),
                                                nullptr));
        else
            RYX_KIT_CHECK(EVP_DigestVerifyInit_ex(ctx_, nullptr, digestName_, kit::libraryContext(), nullptr,
                                                  key_.get(), nullptr));
        state_ = 1;
    }

    void update(const unsigned char* data, unsigned int length) {
        if (state_ == 0)
            throw UsageError(signing_ ? "Uninitialized signature signer context being updated."
                                      : "Uninitialized signature verifier context being updated.");
        checkInputBuffer(data, length, signing_ ? "Signature signer input" : "Signature verifier input");
        // Empty input skips OpenSSL but still counts as an update. The later checks only compare
        // state_ with 0, so finishing without an update covers the empty message.
        if (length > 0)
            RYX_KIT_CHECK(signing_ ? EVP_DigestSignUpdate(ctx_, data, length) : EVP_DigestVerifyUpdate(ctx_, data, length));
        state_ = 2;
    }

    unsigned int sign(unsigned char* out, unsigned int outLen) {
        if (state_ == 0) throw UsageError("Signature signer context being finalized while uninitialized.");
        // Checked while the operation is still open: after a too small buffer is refused, the
        // caller can call again with a larger one. From the next line on, even a failed signing
        // needs a new init.
        checkOutputBuffer(out, outLen, size_, "Signature signer output");
        state_ = 0;
        // Goes in as the room in the buffer and comes back as the signature's length.
        std::size_t length = outLen;
        RYX_KIT_CHECK(EVP_DigestSignFinal(ctx_, out, &length));
        // Big-endian, left-padded to the signature size.
        if (length < size_) {
            std::memmove(out + (size_ - length), out, length);
            std::memset(out, 0, size_ - length);
        }
        return size_;
    }

    bool verify(const unsigned char* signature, unsigned int length) {
        if (state_ == 0) throw UsageError("Signature verifier context being finalized while uninitialized.");
        // A wrong length is a usage error, not a false result, and leaves the operation open.
        if (signature == nullptr || length != size_)
            throw UsageError("Signature passed to signature verifier has an unexpected size.");
        state_ = 0;
        // The verdict is 1 for a match, 0 for a mismatch and possibly negative for other errors;
        // all but 1 become false. Clearing the queue keeps old entries out of later reports and
        // out of the empty-queue test in loadKey.
        const int verdict = EVP_DigestVerifyFinal(ctx_, signature, length);
        if (verdict != 1) ERR_clear_error();  // a signature that does not match is an answer, not a failure
        return verdict == 1;
    }

private:
    const bool signing_;
    const char* const digestName_;
    const unsigned int size_;
    Pkey key_;
    EVP_MD_CTX* ctx_ = nullptr;
    int state_ = 0;
};

SigSigner::SigSigner(const unsigned char* privateKey, unsigned int keyLen, RyxAlg400::Signature sig)
    : impl_(std::make_unique<SignatureImpl>(true, privateKey, keyLen, sig)) {}
SigSigner::~SigSigner() = default;
// Starts the next message under the key already loaded, without decoding it again.
void SigSigner::init() { impl_->init(); }
void SigSigner::update(const unsigned char* data, unsigned int len) { impl_->update(data, len); }
unsigned int SigSigner::finish(unsigned char* sig, unsigned int sigLen) { return impl_->sign(sig, sigLen); }

SigVerifier::SigVerifier(const unsigned char* publicKey, unsigned int keyLen, RyxAlg400::Signature sig)
    : impl_(std::make_unique<SignatureImpl>(false, publicKey, keyLen, sig)) {}
SigVerifier::~SigVerifier() = default;
void SigVerifier::init() { impl_->init(); }
void SigVerifier::update(const unsigned char* data, unsigned int len) { impl_->update(data, len); }
// False means the signature does not match; a wrong length or a verifier that is not started
// raises UsageError.
bool SigVerifier::finish(const unsigned char* sig, unsigned int sigLen) { return impl_->verify(sig, sigLen); }

// The one-shots run the implementation object on the stack.
unsigned int sign(unsigned char* out, unsigned int outLen, const unsigned char* data, unsigned int dataLen,
                  const unsigned char* privateKey, unsigned int keyLen, RyxAlg400::Signature sig) {
    // The constructor already starts the operation, so no init is needed; the key and the context
    // are released when the object leaves scope.
    SignatureImpl signer(true, privateKey, keyLen, sig);
    signer.update(data, dataLen);
    return signer.sign(out, outLen);
}

void sign(std::vector<unsigned char>& out, const unsigned char* data, unsigned int dataLen,
          const unsigned char* privateKey, unsigned int keyLen, RyxAlg400::Signature sig) {
    // The signing call always fills exactly this size, padding if needed, so the vector is not cut
    // afterwards.
    out.resize(getSignatureInfo(sig, kSignatureSize));
    sign(out.data(), static_cast<unsigned int>(out.size()), data, dataLen, privateKey, keyLen, sig);
}

bool verifySignature(const unsigned char* data, unsigned int dataLen, const unsigned char* signature,
                     unsigned int signatureLen, const unsigned char* publicKey, unsigned int keyLen,
                     RyxAlg400::Signature sig) {
    // The key is loaded first, so an unreadable key is reported before the data or the signature
    // is looked at. The signature's length is checked only after all data has been hashed.
    SignatureImpl verifier(false, publicKey, keyLen, sig);
    verifier.update(data, dataLen);
    return verifier.verify(signature, signatureLen);
}

}  // namespace Ryx400

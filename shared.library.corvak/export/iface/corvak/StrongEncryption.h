// StrongEncryption.h — one-call encryption of texts under the deployment's key phrase, the
// factory that supplies the phrase, and the exception that carries every failure.
//
// The key phrase is a deployment setting, never a value compiled into the library. The
// company key's "Shared" area holds the value "EncryptionKeyFile": the Windows path of a file
// whose first line is the phrase (UTF-8). The file must belong to a single user: one that
// its group or others may read or write is refused, as is a missing setting or file; the
// phrase is then empty and every call fails with BlankKeyError. Texts made under one phrase
// are readable only under the same phrase.
//
// Every call derives the key anew (nothing is cached) and runs SCrypt's text-to-text form: the
// result of encrypt is the six-bit text of a version 1 cipher text. Failures are thrown as
// StrongEncryptionException; nothing is traced beyond SCrypt's own traces, and neither the
// phrase nor a clear text ever appears in them.
#pragma once

#include <corvak/CS_Wrapper.h>
#include <corvak/SCrypt.h>
#include <corvak/SStringClasses.h>

namespace CORVAK_NAMESPACE {

class CORVAK_API StrongEncryptionException {
public:
    enum ErrorCodes { InitFailure = 0, BlankKeyError = 1, ChecksumError = 2, GeneralError = 3 };

    // The code and reason of an SCrypt status (Ok has none: GeneralError, "Unknown error.").
    explicit StrongEncryptionException(SCrypt::Status status);
    StrongEncryptionException(const StrongEncryptionException& other);
    StrongEncryptionException& operator=(const StrongEncryptionException& other);
    ~StrongEncryptionException();

    const SLibString& GetReason() const { return m_reason; }
    ErrorCodes GetErrorCode() const { return m_code; }

private:
    SLibString m_reason;
    ErrorCodes m_code;
};

class CORVAK_API EncryptionKeyFactory {
public:
    EncryptionKeyFactory& operator=(const EncryptionKeyFactory&) = default;

    // The deployment's key phrase; empty when none is configured or its file is refused.
    static SLibString makeStringKey();
};

class CORVAK_API StrongEncryption {
public:
    StrongEncryption& operator=(const StrongEncryption&) = default;

    // The six-bit text form of the cipher text of clearText.
    static SLibString encrypt(const SLibString& clearText);
    // The clear text of a text made by encrypt under the same phrase.
    static SLibString decrypt(const SLibString& cipherText);

private:
    // Sets up the encryption scheme once per process; throws when that fails.
    static void initializeOnce();
    // The key of the deployment's phrase; throws when there is none or it cannot be made.
    static SCrypt::Key makeKey();

    static SCrypt s_encryptionScheme;
    static CS_Wrapper s_init_cs;
    static bool s_initialized;
};

} // namespace CORVAK_NAMESPACE

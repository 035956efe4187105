// StrongEncryption.cpp — the deployment's key phrase from its protected file, and texts
// encrypted and decrypted under it.
#include <corvak/StrongEncryption.h>

#include <registrykeys/CompanyRegistry.h>

#include <corvak/SFile.h>
#include <corvak/STrace.h>


#include <sys/stat.h>

#include <cstring>

namespace CORVAK_NAMESPACE {
namespace {

// Widens byte by byte, so it suits only ASCII literals; there each byte is the same number as its
// unit, whatever the unit size.
SLibString lib(const char* ascii) {
    std::basic_string<SLibUnit> units(ascii, ascii + std::strlen(ascii));
    return SLibString(units.c_str());
}

// The company key's "Shared" area.
class SharedSettings : public CompanyRegistry {
public:
    SharedSettings() : CompanyRegistry(lib("Shared"), true) {}
};

// Asks whether the trace is on before the record is built, so a switched-off trace costs no
// formatting.
void trace(int line, const char* format, const STraceParameter& p = STraceParameter()) {
    if (CORVAK_TRACE_ON(0, "crypto", line))
        STraceObj(0, "crypto", line, 0)(format, p);
}

// The writes go through a volatile pointer, so the compiler has to carry them out. A plain memset
// on a buffer that is not read again may be dropped as a dead store.
void wipe(void* bytes, std::size_t n) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(bytes);
    while (n-- > 0)
        *p++ = 0;
}

} // namespace

// --- StrongEncryptionException -------------------------------------------------------------

StrongEncryptionException::StrongEncryptionException(SCrypt::Status status) {
    // These two values hold for a status without a case of its own. KeySpaceTooSmall and BadBuffer
    // change only the reason and keep GeneralError, so callers can tell those apart by the text
    // but not by the code.
    const char* reason = "Unknown error.";
    m_code = GeneralError;
    switch (status) {
    case SCrypt::LibraryFailure:
        m_code = InitFailure;
        reason = "Encryption library cannot be initialized correctly.";
        break;
    case SCrypt::KeySpaceTooSmall:
        reason = "The space passed in to make a key is too small.";
        break;
    case SCrypt::BlankKey:
        m_code = BlankKeyError;
        reason = "Encryption/Decryption key passed in is blank.";
        break;
    case SCrypt::BadBuffer:
        reason = "The buffer passed in for encryption/decryption does not look valid.";
        break;
    case SCrypt::DigestMismatch:
        m_code = ChecksumError;
        reason = "Checksum does not match after decryption(buffer modified or wrong key used).";
        break;
    default:
        break;
    }
    m_reason = lib(reason);
}

StrongEncryptionException::StrongEncryptionException(const StrongEncryptionException& other) = default;
StrongEncryptionException& StrongEncryptionException::operator=(const StrongEncryptionException& other) = default;
StrongEncryptionException::~StrongEncryptionException() = default;

// --- EncryptionKeyFactory ------------------------------------------------------------------

SLibString EncryptionKeyFactory::makeStringKey() {
    const SLibString path = SharedSettings().ReadValue(lib("EncryptionKeyFile"));
    if (path.isEmpty()) {
        trace(__LINE__, "EncryptionKeyFactory: no key phrase is configured (value EncryptionKeyFile).");
        return SLibString();
    }
    try {
        SFile file(path, SFile::readOnly, SFile::defaultPermissions, SFile::denyNothing);
        // The check uses the descriptor of the file already open, not the path, so it concerns the
        // very file the phrase is read from even if the path is changed meanwhile.
        struct stat status {};
        // Only a regular file without read or write bits for group and others passes: mode 0600 is
        // accepted, 0640 is refused because of S_IRGRP.
        if (::fstat(file.getFd(), &status) != 0 || !S_ISREG(status.st_mode) ||
            (status.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) != 0) {
            trace(__LINE__, "EncryptionKeyFactory: the key phrase file %s is refused: it is not a file that "
                            "only its owner may read and write.", STraceParameter(path));
            return SLibString();
        }
        // The phrase is the first line alone, read as UTF-8; further lines are ignored. An empty
        // first line has the same effect as no configured phrase.
        SLibString phrase = file.readLine(SFile::utf8Encoding);
        return phrase;
    } catch (const SFileException& e) {
        trace(__LINE__, "EncryptionKeyFactory: the key phrase file cannot be read: %s", STraceParameter(e.toString()));
        return SLibString();
    }
}

// --- StrongEncryption ----------------------------------------------------------------------

SCrypt StrongEncryption::s_encryptionScheme;
CS_Wrapper StrongEncryption::s_init_cs;
bool StrongEncryption::s_initialized = false;

// Called at the start of encrypt and decrypt, so no one has to set up the library beforehand. The
// flag is read and set under the lock, so two threads arriving together run Init only once. The
// guard releases the lock on the throw as well.
void StrongEncryption::initializeOnce() {
    CriticalSectionGuard guard(s_init_cs);
    if (s_initialized)
        return;
    const SCrypt::Status status = s_encryptionScheme.Init();
    if (status != SCrypt::Ok)
        throw StrongEncryptionException(status);
    // Set only after Init has succeeded; after a failure the next call tries again.
    s_initialized = true;
}

// Reads the phrase file anew for each call, so a changed phrase takes effect at the next encrypt
// or decrypt without a restart. Texts encrypted under the earlier phrase need that phrase back.
// The caller owns the returned key and has to wipe it.
SCrypt::Key StrongEncryption::makeKey() {
    const SLibString phrase = EncryptionKeyFactory::makeStringKey();
    if (phrase.isEmpty())
        throw StrongEncryptionException(SCrypt::BlankKey);
    SCrypt::Key key;
    const SCrypt::Status status = s_encryptionScheme.makeKey(phrase, key);
    if (status != SCrypt::Ok)
        throw StrongEncryptionException(status);
    return key;
}

SLibString StrongEncryption::encrypt(const SLibString& clearText) {
    initializeOnce();
    SCrypt::Key key = makeKey();
    SLibString out;
    const SCrypt::Status status = s_encryptionScheme.encrypt(clearText, key, out);
    // Must come before the status check, because the throw leaves the function and the key bytes
    // would stay in memory.
    wipe(key.bytes, sizeof key.bytes);
    if (status != SCrypt::Ok)
        throw StrongEncryptionException(status);
    return out;
}

// Mirrors encrypt, with the key again wiped before the status is looked at. A wrong phrase or a
// changed text that is found out as DigestMismatch reaches the caller as ChecksumError.
SLibString StrongEncryption::decrypt(const SLibString& cipherText) {
    initializeOnce();
    SCrypt::Key key = makeKey();
    SLibString out;
    const SCrypt::Status status = s_encryptionScheme.decrypt(cipherText, key, out);
    wipe(key.bytes, sizeof key.bytes);
    if (status != SCrypt::Ok)
        throw StrongEncryptionException(status);
    return out;
}

} // namespace CORVAK_NAMESPACE

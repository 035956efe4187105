// Kit.cpp — start-up and shutdown of the module over OpenSSL, the kept start-up result, and
// the checks that turn OpenSSL failures into the module's exceptions.
//
// Start-up runs once, from the library's load hook, into a private OSSL_LIB_CTX so that no
// other user of OpenSSL in the process can change the providers the module runs on. Its steps
// and their failure texts (each failing step ends start-up, later steps are skipped):
//   1 create the library context          "Could not initialize RSA library."
//   2 enter the provider phase
//   3 load the provider (build setting)   the provider's failure reason, else
//                                          "Could not initialize library in FIPS mode."
//   4 integrity check: provider available "FIPS library integrity-check failed." (code 0)
//   5 the module's locks                  "Could not initialize thread synchronization primitives."
//   6 lock callback: OpenSSL 3 locks internally, nothing to hand over
//   7 provider self-test                  "FIPS self-tests failed." (code 0)
//   8 leave the provider phase
//   9 the algorithm table                 "Could not initialize the global cryptographic context."
//  10 the generator, checked instantiated "Could not enable auto-seeding."
//  11 pools ready
// Failures in steps 3 to 7 are raised as FIPSError, the others as located UnexpectedError.
// A failed start-up does not stop the load: every operation raises the kept failure.
#include "Kit.h"

#include "ContextPool.h"
#include "KitAlgorithms.h"

#include <ryx/Exception.h>

#include <platform/ModuleFolder.h>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/proverr.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <new>

namespace Ryx400::kit {
namespace {

constexpr const char* kUnit = ".\\ryx";

#ifndef RYX_KIT_PROVIDER
#error "RYX_KIT_PROVIDER names the provider that start-up loads"
#endif

// Module state; constant-initialised, so it is ready before any load hook runs and never
// destroyed before the unload hook.
struct InitializationResult {
    int code = kSuccess;
    const char* message = nullptr;  // none on success
    bool fipsPhase = false;
};

struct KitState {
    OSSL_LIB_CTX* library = nullptr;
    OSSL_PROVIDER* provider = nullptr;
    bool algorithmTableReady = false;
    EVP_RAND_CTX* random = nullptr;  // borrowed from the library context
    InitializationResult result;
    std::mutex moduleLock;
};
constinit KitState gKit{};

const char* providerName() {
#ifdef RYX_KIT_PROVIDER_TEST_VARIABLE
    if (const char* name = std::getenv(RYX_KIT_PROVIDER_TEST_VARIABLE)) return name;
#endif
    return RYX_KIT_PROVIDER;
}

void fail(int code, const char* message) {
    gKit.result.code = code;
    gKit.result.message = message;
}

// The reason text of the oldest error on the queue (what went wrong first), or null.
const char* oldestErrorReason() {
    unsigned long e = ERR_peek_error();
    return e == 0 ? nullptr : ERR_reason_error_string(e);
}

bool loadProvider() {
    gKit.provider = OSSL_PROVIDER_load(gKit.library, providerName());
    if (gKit.provider != nullptr) return true;
    int code = kitResult(0);
    const char* reason = oldestErrorReason();
    // The reason texts are OpenSSL's own static strings, so the kept pointer stays valid.
    fail(code, reason != nullptr ? reason : "Could not initialize library in FIPS mode.");
    ERR_clear_error();
    return false;
}

bool startGenerator() {
    gKit.random = RAND_get0_public(gKit.library);
    if (gKit.random == nullptr) {
        // Created on first use by the random draw; start-up goes on without it.
        ERR_clear_error();
        return true;
    }
    // OpenSSL's generators seed and re-seed themselves from the system; what start-up checks is
    // that this one is instantiated and reports a strength.
    if (EVP_RAND_get_strength(gKit.random) == 0 || EVP_RAND_get_state(gKit.random) != EVP_RAND_STATE_READY) {
        fail(kNotAvailable, "Could not enable auto-seeding.");
        return false;
    }
    unsigned char discarded = 0;
    (void)RAND_bytes_ex(gKit.library, &discarded, 1, 0);
    return true;
}

}  // namespace

std::string locationText(Location where) {
    return std::string(" (") + where.unit + "," + std::to_string(where.line) + ")";
}

int kitResult(int opensslReturn) {
    if (opensslReturn == 1) return kSuccess;
    unsigned long e = ERR_peek_last_error();
    if (e == 0) return kCallFailed;
    int reason = ERR_GET_REASON(e);
    if (reason == ERR_R_MALLOC_FAILURE) return kOutOfMemory;
    int lib = ERR_GET_LIB(e);
    if ((lib == ERR_LIB_EVP && reason == EVP_R_BAD_DECRYPT) || (lib == ERR_LIB_PROV && reason == PROV_R_BAD_DECRYPT))
        return kBadDecrypt;
    if (reason == ERR_R_UNSUPPORTED || (lib == ERR_LIB_EVP && reason == EVP_R_UNSUPPORTED_ALGORITHM))
        return kAlgorithmUnavailable;
    return kCallFailed;
}

bool appendKitErrorQueue(std::string& text) {
    if (ERR_peek_error() == 0) return false;
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    text += " ||";
    bool first = true;
    const char* file = nullptr;
    const char* function = nullptr;
    const char* data = nullptr;
    int line = 0;
    int flags = 0;
    while (unsigned long e = ERR_get_error_all(&file, &line, &function, &data, &flags)) {
        if (!first) text += " | ";
        first = false;
        if (file != nullptr && file[0] != '\0') text += std::string(file) + " " + std::to_string(line) + " ";
        if (data != nullptr && data[0] != '\0' && (flags & ERR_TXT_STRING) != 0) text += std::string(data) + " ";
        text += std::to_string(flags);
        if (const char* lib = ERR_lib_error_string(e)) text += std::string(" lib: ") + lib;
        if (function != nullptr && function[0] != '\0') text += std::string(" func: ") + function;
        if (const char* reason = ERR_reason_error_string(e)) text += std::string(" reason: ") + reason;
    }
    text += "||";
    return true;
}

void checkKitResult(int code, const ContextDetails* details, Location where) {
    if (code == kSuccess) return;
    if (code == kOutOfMemory) {
        ERR_clear_error();
        throw std::bad_alloc();
    }
    std::string text = "Unexpected RSA error: " + std::to_string(code);
    if (details != nullptr) {
        std::string info;
        const std::pair<const char*, const char*> parts[] = {{" Error: ", details->error},
                                                             {" Detail: ", details->detail},
                                                             {" Reason: ", details->reason},
                                                             {" File: ", details->file},
                                                             {" Function: ", details->function}};
        for (const auto& [label, value] : parts)
            if (value != nullptr) info += std::string(label) + value;
        if (!info.empty()) text += " (Crypto Context Info -" + info + ")";
    }
    appendKitErrorQueue(text);
    throw UnexpectedError(text + locationText(where));
}

void checkInitialization() {
    const InitializationResult& r = gKit.result;
    if (r.message == nullptr) return;
    if (r.code == kOutOfMemory) throw std::bad_alloc();
    std::string text = std::string(r.message) + " (" + std::to_string(r.code) + ")";
    if (r.fipsPhase) throw FIPSError(text);
    appendKitErrorQueue(text);
    throw UnexpectedError(text + locationText(RYX_HERE(kUnit)));
}

OSSL_LIB_CTX* libraryContext() { return gKit.library; }

std::mutex& moduleLock() { return gKit.moduleLock; }

void ensureRandomGenerator() {
    if (gKit.random != nullptr) return;
    gKit.random = RAND_get0_public(gKit.library);
    if (gKit.random == nullptr) checkKitResult(kitResult(0), nullptr, RYX_HERE(kUnit));
}

void startupFailed() { fail(kOutOfMemory, "Could not initialize RSA library."); }

void initializeLibrary(const std::string& providerFolder) {
    // The module keeps OpenSSL's global state until its own unload hook has freed its objects:
    // OpenSSL's exit-time clean-up would otherwise run first and pull the ground from under it.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    gKit.library = OSSL_LIB_CTX_new();  // step 1
    if (gKit.library == nullptr) return fail(kitResult(0), "Could not initialize RSA library.");
    if (!providerFolder.empty() && OSSL_PROVIDER_set_default_search_path(gKit.library, providerFolder.c_str()) != 1)
        return fail(kitResult(0), "Could not initialize RSA library.");

    gKit.result.fipsPhase = true;  // step 2
    if (!loadProvider()) return;   // step 3
    if (OSSL_PROVIDER_available(gKit.library, providerName()) != 1)  // step 4
        return fail(kSuccess, "FIPS library integrity-check failed.");
    // Steps 5 and 6: the module's locks are constant-initialised mutexes (nothing can fail);
    // OpenSSL 3 creates and takes its own locks.
    if (OSSL_PROVIDER_self_test(gKit.provider) != 1) return fail(kSuccess, "FIPS self-tests failed.");  // step 7
    gKit.result.fipsPhase = false;  // step 8

    gKit.algorithmTableReady = true;  // step 9: algorithms are fetched once per id, on first use
    if (!startGenerator()) return;    // step 10
    ERR_clear_error();                // step 11: the pools take their locks from their objects
}

void shutdownLibrary() {
    derivationPool().clear();
    digestPool().clear();
    unpaddedCipherPool().clear();
    paddedCipherPool().clear();
    gKit.random = nullptr;  // owned by the library context
    if (gKit.algorithmTableReady) releaseAlgorithms();
    gKit.algorithmTableReady = false;
    if (gKit.provider != nullptr) OSSL_PROVIDER_unload(gKit.provider);
    gKit.provider = nullptr;
    if (gKit.library != nullptr) OSSL_LIB_CTX_free(gKit.library);
    gKit.library = nullptr;
}

}  // namespace Ryx400::kit

namespace {

// The library's load hook. Unless Ryx40_USE_RSA_DLL_LOADER is present (its value is never
// read), the provider is sought in the library's own folder during start-up, and the search
// path is reset to OpenSSL's default afterwards either way.
__attribute__((constructor)) void ryxLibraryLoaded() {
    try {
        std::string folder;
        if (std::getenv("Ryx40_USE_RSA_DLL_LOADER") == nullptr)
            folder = platform::moduleFolderOf(reinterpret_cast<const void*>(&ryxLibraryLoaded)).string();
        Ryx400::kit::initializeLibrary(folder);
    } catch (...) {
        // Only memory can run out here; nothing leaves the hook, the failure is kept instead.
        Ryx400::kit::startupFailed();
    }
    if (OSSL_LIB_CTX* library = Ryx400::kit::libraryContext()) (void)OSSL_PROVIDER_set_default_search_path(library, nullptr);
}

__attribute__((destructor)) void ryxLibraryUnloaded() { Ryx400::kit::shutdownLibrary(); }

}  // namespace

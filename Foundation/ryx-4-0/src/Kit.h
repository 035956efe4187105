// Kit.h — the module's hold on OpenSSL: start-up state, result checks and message forms.
//
// Every OpenSSL call that can fail is turned into a kit result code (0 success) by kitResult,
// then checked by checkKitResult. Codes the module fixes: 10005 out of memory (always raised as
// std::bad_alloc), 10011 a value the kit should report is not available, 10022 bad decrypt,
// 10037 synchronisation set-up failed. 10001 is any other failed call, 10010 an algorithm the
// loaded provider does not offer. The details of a failure are in OpenSSL's per-thread error
// queue, whose text every located kit message carries.
#pragma once

#include <openssl/types.h>

#include <mutex>
#include <string>

namespace Ryx400::kit {

constexpr int kSuccess = 0;
constexpr int kCallFailed = 10001;
constexpr int kOutOfMemory = 10005;
constexpr int kAlgorithmUnavailable = 10010;
constexpr int kNotAvailable = 10011;
constexpr int kBadDecrypt = 10022;
constexpr int kSyncFailed = 10037;

/// Where a located message was raised: the source unit as the build names it and the line.
struct Location {
    const char* unit;
    int line;
};
#define RYX_HERE(unit) ::Ryx400::kit::Location{unit, __LINE__}

/// " (<unit>,<line>)".
std::string locationText(Location where);

/// Error details a kit object may hold about its last failure; OpenSSL's objects hold none
/// (the queue carries them), so the module's callers pass none.
struct ContextDetails {
    const char* error = nullptr;
    const char* detail = nullptr;
    const char* reason = nullptr;
    const char* file = nullptr;
    const char* function = nullptr;
};

/// The kit code of an OpenSSL call's return value (1 is success); a failure is classified by
/// the newest entry of the error queue, which is left in place for the message.
[[nodiscard]] int kitResult(int opensslReturn);

/// Raises for a failed kit result: std::bad_alloc for 10005, else UnexpectedError with
/// "Unexpected RSA error: <code>", the details, the error-queue text and the location.
void checkKitResult(int code, const ContextDetails* details, Location where);

/// checkKitResult(kitResult(opensslReturn)) with the success test inline, for the hot paths.
inline void checkKitCall(int opensslReturn, Location where) {
    if (opensslReturn != 1) checkKitResult(kitResult(opensslReturn), nullptr, where);
}

/// Raises the kept start-up failure, if any (FIPSError for the provider steps).
void checkInitialization();

/// Appends " ||<entries>||" and empties the calling thread's error queue; false (nothing
/// appended) when the queue is empty.
bool appendKitErrorQueue(std::string& text);

/// The module's library context (only valid after a successful start-up).
OSSL_LIB_CTX* libraryContext();

/// Makes sure the calling thread's generator exists (created on first use when start-up could
/// not); raises through checkKitResult.
void ensureRandomGenerator();

/// The module lock, held around each random draw.
std::mutex& moduleLock();

/// Start-up and shutdown, run by the library's load and unload hooks; exposed for the hooks
/// only. `providerFolder`, when not empty, is where the provider is sought during start-up.
void initializeLibrary(const std::string& providerFolder);
void shutdownLibrary();
/// Records an out-of-memory start-up failure (the load hook catches everything).
void startupFailed();

}  // namespace Ryx400::kit

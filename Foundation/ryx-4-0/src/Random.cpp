// Random.cpp — random bytes from OpenSSL's generator in the module's library context.
#include <ryx/Random.h>

#include "AlgorithmInfo.h"
#include "Kit.h"

#include <ryx/Exception.h>

#include <openssl/rand.h>

namespace Ryx400 {
namespace {
constexpr const char* kUnit = ".\\rand";
}

void random(unsigned char* buf, unsigned int len) {
    kit::checkInitialization();
    checkOutputBuffer(buf, len, len, "'random' output buffer");
    if (len == 0) return;
    int code = kit::kSuccess;
    {
        std::lock_guard lock(kit::moduleLock());
        kit::ensureRandomGenerator();
        code = kit::kitResult(RAND_bytes_ex(kit::libraryContext(), buf, len, 0));
    }
    // RAND_bytes_ex delivers all bytes or fails; a failure is reported with the queue's text.
    kit::checkKitResult(code, nullptr, RYX_HERE(kUnit));
}

unsigned int random() {
    unsigned int value = 0;
    random(reinterpret_cast<unsigned char*>(&value), sizeof value);
    return value;
}

void random(std::vector<unsigned char>& out, unsigned int len) {
    out.assign(len, 0);
    random(out.data(), len);
}

}  // namespace Ryx400

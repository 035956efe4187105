// SCrypt.h — the cryptographic random source that the library's lower layers draw from.
//
// Stands where the configuration layer's cryptographic object will be: the same call, the
// same status (0 is success). Until that layer exists the bytes come from the kernel's random
// source (getrandom), which blocks only before the system's pool is first seeded. Internal: not
// exported from the library.
#pragma once

#include <corvak/CorvakBuild.h>

namespace CORVAK_NAMESPACE {

class SCrypt {
public:
    enum Status { ok = 0, randomFailed = 1 };

    // The flag is the configuration layer's "initialise" switch; this source needs none.
    explicit SCrypt(bool initialise) noexcept;

    // Fills count bytes at buffer with cryptographically random bytes; a nonzero status is a
    // failure (the buffer's contents are then undefined).
    [[nodiscard]] Status random(unsigned char* buffer, unsigned count) noexcept;
};

} // namespace CORVAK_NAMESPACE

// Guid.h — new globally unique identifiers, as the system's GUID creation gives them.
//
// 16 bytes from OpenSSL's cryptographically secure generator, with the version-4 (random)
// bits: the high nibble of the third field is 4 and the first byte of the last field has the
// top bits 10.
#pragma once

#include <platform/PlatformExport.h>

#include <cstdint>

namespace platform {

struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};
};

/// Fills the GUID; false (GUID unchanged) when the generator failed.
PLATFORM_API bool createGuid(Guid& guid);

}  // namespace platform

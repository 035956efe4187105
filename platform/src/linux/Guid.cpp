// Guid.cpp — GUIDs from OpenSSL's generator.
#include <platform/Guid.h>

#include <openssl/rand.h>

namespace platform {

// Builds a random GUID from sixteen generator bytes, most significant first in each integer field,
// and assigns it only on success.
bool createGuid(Guid& guid) {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
    Guid made;
    made.data1 = static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
                 static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
    made.data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
    // The top four bits become version 4: 0xABCD is stored as 0x4BCD.
    made.data3 = static_cast<std::uint16_t>((bytes[6] << 8 | bytes[7]) & 0x0FFF) | 0x4000;
    for (int i = 0; i < 8; ++i) made.data4[i] = bytes[8 + i];
    // The top two bits become the variant 10: 0xFF gives 0xBF.
    made.data4[0] = static_cast<std::uint8_t>((made.data4[0] & 0x3F) | 0x80);
    guid = made;
    return true;
}

}  // namespace platform

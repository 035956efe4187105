// Random.h — random bytes from the module's generator (OpenSSL's DRBG in the module's own
// library context, seeded by the system). Any thread may call; draws are serialised.
#pragma once

#include <ryx/RyxExport.h>

#include <vector>

namespace Ryx400 {

/// Fills len bytes at buf; (null, 0) does nothing.
RYX_API void random(unsigned char* buf, unsigned int len);
/// A random 32-bit value.
RYX_API unsigned int random();
/// Replaces `out` with len random bytes.
RYX_API void random(std::vector<unsigned char>& out, unsigned int len);

}  // namespace Ryx400

// LastError.h — the calling thread's last-error value, as Windows keeps it per thread.
//
// Helpers that report a Windows result through the thread's last error (instead of returning it)
// store it here; the caller reads it on the same thread.
#pragma once

#include <platform/PlatformExport.h>

#include <cstdint>

namespace platform {

/// Stores the calling thread's last-error value.
PLATFORM_API void setLastError(std::uint32_t code);
/// The calling thread's last-error value; 0 on a thread that never set one.
[[nodiscard]] PLATFORM_API std::uint32_t lastError();

}  // namespace platform

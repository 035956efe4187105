// WindowsMessages.h — the system's message texts for the Windows error numbers the platform
// layer reports, and the calling thread's last error.
//
// Texts are those of the system's English message table, each ending with "\r\n" as the
// system gives them; inserts such as "%1" are left as they stand. A code without a message
// gives the empty text. An HRESULT of the Windows facility (0x8007xxxx) reads the message of
// its low 16 bits, as the system's lookup does.
#pragma once

#include <platform/PlatformExport.h>

#include <cstdint>
#include <string>

namespace platform {

[[nodiscard]] PLATFORM_API std::wstring systemMessage(std::uint32_t code);

/// The calling thread's last error (0 at first); set by whoever reports a Windows error number.
[[nodiscard]] PLATFORM_API std::uint32_t lastError() noexcept;
PLATFORM_API void setLastError(std::uint32_t code) noexcept;

}  // namespace platform

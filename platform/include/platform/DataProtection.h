// DataProtection.h — the per-user data protection of the operating system (CryptProtectData and
// CryptUnprotectData): a value protected by one user account on one machine opens only for that
// account on that machine.
//
// Stand-in: AES-256-GCM (OpenSSL) under a random 256-bit key per user name (userName(), so
// ZAVREL_OS_USER_NAME poses as another account). The key lives in
// "<system root>/ProgramData/Zavrel/DataProtection/<user>.key", mode 0600, created on first use.
// A protected value is: one format byte (1), a 12-byte random nonce, the cipher text, and the
// 16-byte authentication tag, so a changed byte or another user's key fails to open it.
//
// Error contract: nothing here throws; each function returns false (and leaves its output empty)
// when the key cannot be made or read, or when the value does not open.
#pragma once

#include <platform/PlatformExport.h>

#include <string>

namespace platform {

/// Protects `plain` for the current user; the result is binary.
[[nodiscard]] PLATFORM_API bool protectData(const std::string& plain, std::string& protectedBytes);

/// Opens a value made by protectData for the current user.
[[nodiscard]] PLATFORM_API bool unprotectData(const std::string& protectedBytes, std::string& plain);

}  // namespace platform

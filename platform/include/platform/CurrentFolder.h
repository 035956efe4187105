// CurrentFolder.h — changing the process's current folder by a Windows path.
//
// The current folder itself is read with platform::currentFolder (HostPath.h).
#pragma once

#include <platform/PlatformExport.h>

#include <platform/WindowsErrors.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::uint32_t kErrorDirectory = 267;
inline constexpr std::uint32_t kErrorInvalidName = 123;

/// Makes the folder named by a Windows path the current folder. Returns kErrorSuccess,
/// kErrorFileNotFound (missing), kErrorDirectory (not a folder), kErrorAccessDenied,
/// kErrorInvalidParameter (empty, or holding a NUL) or kErrorInvalidName (inside the machine but
/// no drive or share folder: "\\\\", "\\\\server", the system root's own folders).
[[nodiscard]] PLATFORM_API std::uint32_t setCurrentFolder(std::wstring_view windowsPath);

/// The current folder as the host names it (bytes); empty when it has none any more (removed).
/// With setHostCurrentFolder another process of this host takes over this process's folder,
/// whether or not it lies in the emulated machine.
[[nodiscard]] PLATFORM_API std::string hostCurrentFolder();

/// Makes the host folder `hostPath` (as hostCurrentFolder gives it) the current folder; the
/// results are those of setCurrentFolder (kErrorInvalidParameter for an empty text).
[[nodiscard]] PLATFORM_API std::uint32_t setHostCurrentFolder(const std::string& hostPath);

}  // namespace platform

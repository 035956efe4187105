// Links.h — symbolic links and junctions, both host symbolic links.
//
// A link's host symlink points to the host path of its target (HostPath.h), so the link and the
// target may lie on different drive folders. Creating a symbolic link needs the privilege
// Windows asks for: with ZAVREL_SYMLINK_PRIVILEGE=0 in the environment it fails with
// kErrorPrivilegeNotHeld, as for a user without it.
//
// Error contract: every call returns a Windows error number; kErrorSuccess on success.
#pragma once

#include <platform/PlatformExport.h>

#include <platform/WindowsErrors.h>

#include <cstdint>
#include <string_view>

namespace platform {

inline constexpr std::uint32_t kErrorDirNotEmpty = 145;
inline constexpr std::uint32_t kErrorPrivilegeNotHeld = 1314;
inline constexpr std::uint32_t kErrorNotAReparsePoint = 4390;

/// Creates a symbolic link at `linkPath` that leads to `targetPath`. The link path must not
/// exist and its folder must.
[[nodiscard]] PLATFORM_API std::uint32_t createSymbolicLink(std::wstring_view linkPath, std::wstring_view targetPath);

/// Turns the folder `linkPath` into a junction to the absolute folder named by `substituteName`
/// ("\??\" followed by the target path, the form a mount-point reparse point stores). The folder
/// is created when missing (its parent must exist); an existing one must be empty. A junction
/// always leads to a local absolute path. On failure the folder is left in place.
[[nodiscard]] PLATFORM_API std::uint32_t createJunction(std::wstring_view linkPath, std::wstring_view substituteName);

/// Removes a symbolic link or junction, never the content of its target. A path that is no
/// link gives kErrorNotAReparsePoint, a missing one kErrorFileNotFound.
[[nodiscard]] PLATFORM_API std::uint32_t removeLink(std::wstring_view linkPath);

/// True when the path is a symbolic link or junction.
PLATFORM_API bool isLink(std::wstring_view path);

}  // namespace platform

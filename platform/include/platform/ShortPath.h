// ShortPath.h — the short (8.3) form of a path, as GetShortPathNameW gives it.
//
// The emulated drives keep no 8.3 names, as a Windows volume with short names switched off:
// the short form of an existing file or folder is its path as given.
//
// Error contract: kErrorSuccess with the short form, kErrorFileNotFound when the path names
// nothing.
#pragma once

#include <platform/PlatformExport.h>
#include <platform/WindowsErrors.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

[[nodiscard]] PLATFORM_API std::uint32_t shortPathName(std::wstring_view path, std::wstring& shortPath);

}  // namespace platform

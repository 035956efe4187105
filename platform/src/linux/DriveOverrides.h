// DriveOverrides.h — Linux, internal: the per-drive overrides of the drive facts
// (ZAVREL_DRIVE_<KIND>_<X>), shared by Volume.cpp and HostPath.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::detail {

/// The upper-case drive letter of "X:..." or of "\\?\X:..."; empty for any other path.
std::optional<char> driveLetterOf(std::wstring_view path);

/// The value of ZAVREL_DRIVE_<kind>_<letter>; null when unset or empty.
const char* driveOverride(const char* kind, char letter);

/// A decimal or 0x-prefixed unsigned number filling the whole text; empty otherwise.
std::optional<std::uint64_t> parseNumber(const char* text);

}  // namespace platform::detail

// HostPath.h — the OS boundary for Windows path texts.
//
// The system keeps Windows path texts everywhere and parses them in Windows style only.
// Here, and only here, they become host paths:
//   "\\?\" and "\\?\UNC\" prefixes are removed;
//   "X:\a\b"            -> <root>/drives/x/a/b
//   "\\srv\share\p"     -> <root>/unc/srv/share/p
//   "\a\b" (rooted, no drive) -> the system drive, <root>/drives/c/a/b
//   relative paths stay relative, backslashes become slashes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

/// The host path for a Windows path text (wide form).
std::filesystem::path toHostPath(std::wstring_view windowsPath);
/// The host path for a Windows path text in UTF-8.
std::filesystem::path toHostPath(std::string_view windowsPathUtf8);

/// The Windows form of a host path: a path below <root>/drives/x becomes "X:\...", below
/// <root>/unc/srv/share becomes "\\srv\share\..."; a relative path keeps its place with
/// backslashes. Any other absolute host path is reported below the system drive's root as
/// it would be seen through the rooted form (its slashes turned into backslashes).
std::wstring toWindowsPath(const std::filesystem::path& hostPath);

}  // namespace platform

// PathUtil.h — backslash and slash forms of Windows path texts. Pure text functions; nothing
// here touches the disk.
#pragma once

#include <string>

namespace PathUtil {

/// True when the path is not empty and ends with '\'.
bool EndsWithBackslash(const std::wstring& path);
/// The path followed by '\' unless it is empty or already ends with one.
std::wstring AddTrailingBackslash(const std::wstring& path);

/// `root` and `rest` with exactly one '\\' between them, whether `root` ends in one (or more)
/// and `rest` starts with one or not. An empty root gives `rest` unchanged.
std::wstring JoinPath(const std::wstring& root, const std::wstring& rest);

/// The install manifest of an install root: "<root>\\InstallData\\Nembra.sqlite".
std::wstring GetManifestPath(const std::wstring& installRoot);

/// The path with '\' turned into '/', runs of slashes inside it collapsed to one, each segment
/// trimmed of spaces, the leading slashes kept and a trailing slash dropped. A path that holds
/// nothing but slashes (or nothing) comes back with only '\' turned into '/'.
std::wstring NormalizeSlashes(const std::wstring& path);

}  // namespace PathUtil

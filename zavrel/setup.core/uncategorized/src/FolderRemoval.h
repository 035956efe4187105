// FolderRemoval.h — removing a folder tree in process, under the rules that keep a removal
// inside the folder it names.
#pragma once

#include <cstdint>
#include <string>

namespace uncategorized {

/// Why `path` is no full path an action may work in, or "" when it is one: a path on a drive
/// ("C:\a") or a share ("\\srv\share\a"), with at least one folder below the drive or share
/// root unless `rootAllowed`, no "." or ".." part (nor a part ending with a dot or blank, which
/// Windows would cut), no wildcard, quote, device or stream form and no NUL. Either separator
/// is accepted; empty parts ("C:\a\\b") are ignored.
std::wstring RefusalOfFullPath(const std::wstring& path, bool rootAllowed);

/// Removes the folder at the Windows path `path` with everything below it, in process. A link
/// (at the path or anywhere below it) is removed itself, never followed; a path whose existing
/// parent folders lead out of the system root through a link is refused. A missing folder is
/// already removed. Returns 0 or a Windows error number: 87 for a refused path (see
/// RefusalOfFullPath without a root), 267 when the path names a file, 5 when something could not be removed.
[[nodiscard]] std::uint32_t RemoveFolderTree(const std::wstring& path);

}  // namespace uncategorized

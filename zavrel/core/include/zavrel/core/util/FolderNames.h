// FolderNames.h — texts that the engine turns into names below a folder it owns (DU ids and
// revisions in the install cache, bundle files inside a DU folder), checked so that no text
// from a seed or a manifest names a place outside that folder.
#pragma once

#include <string>

namespace FolderNames {

/// True when `name` names exactly one entry of a folder: not empty, not "." or "..", and free
/// of separators ('\\', '/'), drive or stream colons, control characters and the characters
/// Windows refuses in names (* ? " < > |).
bool IsSingleName(const std::wstring& name);

/// True when `relative` names an entry inside a folder: one or more single names (above)
/// joined by '\\'. An empty text, a rooted path, ".." anywhere or a drive letter is refused.
bool IsInsideFolder(const std::wstring& relative);

}  // namespace FolderNames

// UITextFileAccess.h — the few file queries the UI text code makes on Windows path texts:
// whether a path exists or names a regular file, the file-name part of a path, and the
// entry names of a folder. Paths are mapped to the host through the platform layer.
// No query throws; a failed query answers false or nothing.
#pragma once

#include <string>
#include <vector>

namespace UITextFileAccess {

bool exists(const std::wstring& path);
bool isFile(const std::wstring& path);
/// The text after the last '\' or '/'.
std::wstring fileName(const std::wstring& path);
/// Appends the names of the folder's entries; false (after an Error line) when the folder
/// cannot be listed.
bool listNames(const std::wstring& folder, std::vector<std::wstring>& names);

}  // namespace UITextFileAccess

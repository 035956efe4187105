// InstallFolderText.h — what the folder page makes of the text in its folder field, and its
// folder browser (which starts where frollin::BrowseStartFolder says).
#pragma once

#include <string>

namespace lxdialogs {

/// The folder as the wizard page stores it: trimmed; backslashes and "/" alike separate names,
/// runs of separators count as one and blanks around each name go; the names are joined with
/// backslashes and a backslash ends the text. A leading separator stays; a text that began with
/// a pair of separators (a share, "\\server\share") keeps its pair. Empty for a text without
/// any name, so no page ever stores a bare root for an empty field.
std::wstring NormalisedInstallFolder(const std::wstring& fieldText);

/// The folder as the modal page stores it: trimmed, with a backslash appended unless it already
/// ends with "/" or a backslash; nothing else changes. Empty for a blank text.
std::wstring InstallFolderWithSeparator(const std::wstring& fieldText);

/// The folder browser with its flags 0x43 (file-system folders only, not below the domain, the
/// new dialog style) and `title`, opened at `startFolder` or, when that is empty, at the folder
/// the last browse started from. The chosen folder with a trailing backslash; empty when the
/// user cancelled or chose nothing.
std::wstring BrowseForInstallFolder(const std::wstring& startFolder, const std::wstring& title);

}  // namespace lxdialogs

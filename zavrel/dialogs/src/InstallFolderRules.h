// InstallFolderRules.h — what an install folder page makes of the text in its folder field, and
// where its folder browser starts. Shared by the folder pages of Frollin and of the product's
// page library, whose normalisation is the same.
#pragma once

#include <optional>
#include <string>

namespace frollin {

/// The folder a page stores for its field's text: trimmed; backslashes and "/" alike separate
/// names, runs of separators count as one and blanks around each name go; the names joined
/// with backslashes and a backslash at the end. One leading separator stays; a text that began
/// with two or more (a share, "\\server\share") keeps a pair. Nothing for a text without any
/// name, so no page ever stores a bare root for an empty field.
std::optional<std::wstring> NormaliseInstallFolder(const std::wstring& fieldText);

/// Where the folder browser opens: the field's text when it names an existing file or folder,
/// else the "ProgramFiles(x86)" folder, or "ProgramFiles" when that variable is not set.
std::wstring BrowseStartFolder(const std::wstring& fieldText);

}  // namespace frollin

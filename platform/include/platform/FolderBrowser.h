// FolderBrowser.h — the shell's folder browser, answered by the scripted user (ScriptedUser.h)
// or the person at the display.
//
// The call is recorded (title, start folder, flags, the page it was asked over, the answer) and
// answered by the process's scripted user; without a scripted answer, a run that draws
// (Renderer.h) shows a folder dialog and waits for the person; with nobody there the browse is
// cancelled at once, so an unattended run never waits.
#pragma once

#include <platform/PlatformExport.h>

#include <cstdint>
#include <optional>
#include <string>

namespace platform::ui {

// The browser's flags (BIF_*).
inline constexpr std::uint32_t kBrowseFileSystemFoldersOnly = 0x0001;
inline constexpr std::uint32_t kBrowseNotBelowDomain = 0x0002;
inline constexpr std::uint32_t kBrowseEditBox = 0x0010;
inline constexpr std::uint32_t kBrowseNewDialogStyle = 0x0040;

/// Asks the user for a folder, starting at `startFolder` (Windows paths); the chosen folder,
/// or nothing when the user cancelled.
[[nodiscard]] PLATFORM_API std::optional<std::wstring> browseForFolder(const std::wstring& title,
                                                                       const std::wstring& startFolder,
                                                                       std::uint32_t flags);

}  // namespace platform::ui

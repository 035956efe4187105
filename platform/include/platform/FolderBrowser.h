// FolderBrowser.h — the shell's folder browser, answered by the scripted user (ScriptedUser.h).
//
// No browser window is shown on this platform: the call is recorded (title, start folder,
// flags, the page it was asked over) and answered at once by the process's scripted user; with
// nobody there the browse is cancelled, so an unattended run never waits.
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

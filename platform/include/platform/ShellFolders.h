// ShellFolders.h — the shell's special folders of the emulated machine, by shell folder id.
//
// The folders lie on the system drive C: below the system root, as a Windows installed on C:
// lays them out: per-user folders below the user's profile (userProfileFolder, MachineFacts.h),
// folders for all users below "C:\ProgramData" and "C:\Users\Public". Both registry views are
// answered, as a 32-bit and a 64-bit program see them: on a 64-bit machine (queryWow64) the
// program files folders of the 32-bit view are "C:\Program Files (x86)..." and those of the
// 64-bit view "C:\Program Files..."; a 32-bit machine has "C:\Program Files" in both.
//
// Error contract: nothing here throws; an id the shell does not know has no path (empty
// optional). Paths are given without a trailing backslash; no folder is created.
#pragma once

#include <platform/PlatformExport.h>
#include <platform/Registry.h>

#include <optional>
#include <string>

namespace platform {

/// Shell folder ids (the CSIDL values) the emulated shell answers.
namespace csidl {
inline constexpr int kPrograms = 2;
inline constexpr int kPersonal = 5;
inline constexpr int kFavorites = 6;
inline constexpr int kStartup = 7;
inline constexpr int kRecent = 8;
inline constexpr int kSendTo = 9;
inline constexpr int kStartMenu = 11;
inline constexpr int kDesktopDirectory = 16;
inline constexpr int kNetHood = 19;
inline constexpr int kFonts = 20;
inline constexpr int kTemplates = 21;
inline constexpr int kCommonStartMenu = 22;
inline constexpr int kCommonPrograms = 23;
inline constexpr int kCommonStartup = 24;
inline constexpr int kCommonDesktopDirectory = 25;
inline constexpr int kAppData = 26;
inline constexpr int kPrintHood = 27;
inline constexpr int kLocalAppData = 28;
inline constexpr int kCommonAppData = 35;
inline constexpr int kWindows = 36;
inline constexpr int kSystem = 37;
inline constexpr int kProgramFiles = 38;
inline constexpr int kMyPictures = 39;
inline constexpr int kProgramFilesCommon = 43;
inline constexpr int kCommonTemplates = 45;
inline constexpr int kCommonAdminTools = 47;
inline constexpr int kAdminTools = 48;
}  // namespace csidl

/// The path of the special folder `id` as a program of `view` sees it; empty for an unknown id.
PLATFORM_API std::optional<std::wstring> specialFolderPath(int id, registry::View view = registry::View::Registry32);

/// The 32-bit system folder of a 64-bit machine ("C:\Windows\SysWOW64"); empty on a 32-bit one.
PLATFORM_API std::optional<std::wstring> wow64SystemFolder();

/// The root of the system drive, "C:\".
PLATFORM_API std::wstring systemDriveRoot();

}  // namespace platform

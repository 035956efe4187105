// ShellNotify.h — the shell's change notification and the settings broadcast to all top-level
// windows.
//
// No desktop runs here, so no window hears either. Each is recorded instead: a line on
// standard error ("[shell] notify ..." and "[shell] broadcast ...") and an entry in a
// process-wide list that tests read and clear. Refreshing the desktop is the change
// notification that file associations changed.
//
// Error contract: nothing here throws. broadcastSettingChange returns a Windows error number:
// kErrorSuccess, or the number in ZAVREL_SETTING_BROADCAST_ERROR when that variable holds one
// (a test poses as a machine with a hung window: 1460, the time-out).
#pragma once

#include <platform/PlatformExport.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// Change events of the shell's change notification.
inline constexpr std::int32_t kShellChangeAssociations = 0x08000000;
/// The time-out error of a broadcast that a hung window held up.
inline constexpr std::uint32_t kErrorTimeout = 1460;

struct ShellChange {
    std::int32_t event = 0;
    std::wstring item;  ///< empty: no item
};

struct SettingBroadcast {
    std::wstring parameter;  ///< the text the windows get ("Environment")
    std::uint32_t timeoutMs = 0;
    std::uint32_t result = 0;
};

/// Tells the shell that `event` happened (to `item`, when given); recorded only.
PLATFORM_API void shellChangeNotify(std::int32_t event, std::wstring_view item = {});
PLATFORM_API std::vector<ShellChange> shellChanges();
PLATFORM_API void clearShellChanges();

/// Sends the setting-change message with `parameter` to all top-level windows, giving up on
/// hung windows after `timeoutMs`; recorded, with its result.
[[nodiscard]] PLATFORM_API std::uint32_t broadcastSettingChange(std::wstring_view parameter, std::uint32_t timeoutMs);
PLATFORM_API std::vector<SettingBroadcast> settingBroadcasts();
PLATFORM_API void clearSettingBroadcasts();

}  // namespace platform

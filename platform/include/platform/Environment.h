// Environment.h — the process environment as the installer sees it on Windows.
//
// Names compare without regard to letter case, as on Windows. The variables that Windows
// always defines for a logged-on user (COMPUTERNAME, USERNAME, USERPROFILE) are answered
// from the machine facts (MachineFacts.h) when the host environment lacks them, unless
// ZAVREL_ENV_WINDOWS_DEFAULTS is "0". A variable that is set to the empty text is set.
//
// Error contract: nothing here throws; a missing variable is an empty optional.
#pragma once

#include <platform/PlatformExport.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// Name of the variable that turns the synthesized Windows variables off ("0").
inline constexpr const char* kWindowsEnvironmentDefaultsVariable = "ZAVREL_ENV_WINDOWS_DEFAULTS";

/// The value of an environment variable, its name compared without regard to case. When
/// several host entries match, the one spelled exactly as asked wins, else the first.
[[nodiscard]] PLATFORM_API std::optional<std::wstring> getEnvironmentVariable(std::wstring_view name);

/// The environment block as "NAME=VALUE" entries in the host's order, followed by the
/// synthesized Windows variables that the host lacks. Empty optional when the process
/// environment cannot be had; `errorCode` then holds the system error number.
[[nodiscard]] PLATFORM_API std::optional<std::vector<std::wstring>> environmentBlock(int& errorCode);

}  // namespace platform

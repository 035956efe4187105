// Environment.h — the process environment as the installer sees it on Windows.
//
// Names compare without regard to letter case, as on Windows. The variables that Windows
// always defines for a logged-on user (COMPUTERNAME, USERNAME, USERPROFILE) are answered
// from the machine facts (MachineFacts.h) when the host environment lacks them, unless
// ZAVREL_ENV_WINDOWS_DEFAULTS is "0". A variable that is set to the empty text is set.
//
// Every read and change of the process environment made here holds one lock, so two threads
// that set, unset and read variables through these calls (the command runners of two actions)
// never see a half-changed table. A child started with its own block (Process.h) takes a copy
// made under the same lock.
//
// Error contract: nothing here throws; a missing variable is an empty optional, or
// kErrorEnvironmentVariableNotFound (203) where a number is returned.
#pragma once

#include <platform/PlatformExport.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// The variable does not exist (Windows' ERROR_ENVVAR_NOT_FOUND).
inline constexpr std::uint32_t kErrorEnvironmentVariableNotFound = 203;

/// The separator of the entries of a host search list such as PATH (";" on Windows). A folder
/// put into such a list goes in its host form (HostPath.h).
inline constexpr wchar_t kPathListSeparator = L':';

/// Name of the variable that turns the synthesized Windows variables off ("0").
inline constexpr const char* kWindowsEnvironmentDefaultsVariable = "ZAVREL_ENV_WINDOWS_DEFAULTS";

/// The value of an environment variable, its name compared without regard to case. When
/// several host entries match, the one spelled exactly as asked wins, else the first.
[[nodiscard]] PLATFORM_API std::optional<std::wstring> getEnvironmentVariable(std::wstring_view name);

/// The environment block as "NAME=VALUE" entries in the host's order, followed by the
/// synthesized Windows variables that the host lacks. Empty optional when the process
/// environment cannot be had; `errorCode` then holds the system error number.
[[nodiscard]] PLATFORM_API std::optional<std::vector<std::wstring>> environmentBlock(int& errorCode);

/// Sets a variable of this process (and of the children it starts afterwards). The host entry
/// that matches the name as getEnvironmentVariable would pick is the one changed; without one
/// the variable is made under the name as given. Returns 0, or the system error number (a name
/// that is empty or holds "=" is refused with EINVAL). Not safe while other threads read the
/// environment, as on every host.
[[nodiscard]] PLATFORM_API int setEnvironmentVariable(std::wstring_view name, std::wstring_view value);

/// Removes every host entry that matches the name without regard to case; 0 or the system
/// error number.
PLATFORM_API int removeEnvironmentVariable(std::wstring_view name);

/// The variable's value as getEnvironmentVariable gives it: 0, or 203 when it does not exist
/// (`value` is then empty).
[[nodiscard]] PLATFORM_API std::uint32_t readEnvironmentVariable(std::wstring_view name, std::wstring& value);

/// Removes the variable (every host entry matching the name without case): 0, 203 when there
/// was none, or the system error number.
[[nodiscard]] PLATFORM_API std::uint32_t unsetEnvironmentVariable(std::wstring_view name);

/// The host environment exactly as the host holds it ("NAME=VALUE" entries as bytes, in its
/// order, nothing synthesized), copied under the lock: what another process of this host needs
/// to run in this process's environment of the moment.
[[nodiscard]] PLATFORM_API std::vector<std::string> hostEnvironmentEntries();

/// Makes `entries` (as hostEnvironmentEntries gives them) the whole environment of this process:
/// a variable not among them is gone, one among them has exactly that value. An entry without
/// "=" names no variable and is passed over. A text an earlier getenv returned stays readable
/// (the entries are kept for the rest of the process, once each). Returns 0, or the system error
/// number; the environment may then be partly replaced.
PLATFORM_API int replaceHostEnvironment(const std::vector<std::string>& entries);

/// An environment block as environmentBlock gives it ("NAME=VALUE" entries). The value of a
/// variable in it, its name compared without case (an exact spelling wins).
[[nodiscard]] PLATFORM_API std::optional<std::wstring> blockVariable(const std::vector<std::wstring>& block,
                                                                     std::wstring_view name);
/// Sets a variable in the block: the entry blockVariable would pick is replaced, else one is
/// added under the name as given. False for a name that is empty or holds "=".
[[nodiscard]] PLATFORM_API bool setBlockVariable(std::vector<std::wstring>& block, std::wstring_view name,
                                                 std::wstring_view value);

}  // namespace platform

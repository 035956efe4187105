// RestartActions.h — what Windows is asked to do at the next restart, and two path services
// of the engine's clean-up: the long form of a path and private folders made atomically.
//
// Deletes delayed until restart (MoveFileExW with MOVEFILE_DELAY_UNTIL_REBOOT and no
// destination) are recorded in the machine database (<root>/machine.sqlite, table
// restart_deletes), in the order they were asked, and never carried out: tests and tools read
// them back. RunOnce commands are plain registry values (Registry.h) and likewise never run.
//
// Error contract: every call returns a Windows error number. Recording: kErrorInvalidParameter
// for an empty path, kErrorRegistryIoFailed when the database could not be written,
// kErrorAccessDenied when this process may only read it. createPrivateFolder:
// kErrorAlreadyExists when anything (a link included) is at the path, kErrorPathNotFound when
// the parent folder is missing, kErrorAccessDenied when it may not be created there.
#pragma once

#include <platform/PlatformExport.h>
#include <platform/WindowsErrors.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// Records that `path` is to be deleted at the next restart.
[[nodiscard]] PLATFORM_API std::uint32_t recordDeleteAtRestart(std::wstring_view path);
/// The recorded paths in the order they were recorded (a path recorded twice appears twice).
[[nodiscard]] PLATFORM_API std::uint32_t pendingDeletesAtRestart(std::vector<std::wstring>& paths);

/// Records that a restart of the machine was asked for (the engine's reboot after an install
/// that needs one), with who asked. The machine is never restarted: the request is a row of
/// restart_requests in the machine database that tests and tools read back.
[[nodiscard]] PLATFORM_API std::uint32_t recordRestartRequest(std::wstring_view requestedBy);
/// Who asked for a restart, in the order asked.
[[nodiscard]] PLATFORM_API std::uint32_t pendingRestartRequests(std::vector<std::wstring>& requestedBy);

/// The long form of a path, as GetLongPathNameW gives it. The emulated drives keep no short
/// names: an existing path comes back with each component spelled as it is on the drive; a
/// path that names nothing comes back as given.
[[nodiscard]] PLATFORM_API std::uint32_t longPathName(std::wstring_view path, std::wstring& longPath);

/// Creates one folder that only the calling user may use (owner-only permissions), failing
/// when anything already exists at the path, so a name that another user planted or linked
/// elsewhere is never taken over. The parent must exist.
[[nodiscard]] PLATFORM_API std::uint32_t createPrivateFolder(std::wstring_view path);

}  // namespace platform

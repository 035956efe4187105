// FileOwnership.h — whom files and folders belong to, for the engine's decisions to run or
// replace a program it finds on the drive and to copy private data into a folder.
//
// Windows answers these from security descriptors (owner SID, DACL); here they come from the
// host's owner and mode bits. An administrator is the host's root account.
//
// Error contract: the queries never throw; a path that names nothing or cannot be examined
// answers false, with the reason in `why` where there is one.
#pragma once

#include <platform/PlatformExport.h>

#include <string>
#include <string_view>

namespace platform {

/// True when the folder (or file) at the Windows path, everything below it and the folder that
/// holds it belong to the current user or an administrator and no one else may write them (no
/// group or other write permission; a link counts by what it leads to). Otherwise false, with
/// the offending host path and the reason in `why`.
PLATFORM_API bool isTrustedTree(std::wstring_view windowsPath, std::wstring& why);

/// True when the path is a folder (not a link) that belongs to the current user and that no
/// one else may read, write or enter.
PLATFORM_API bool isPrivateFolder(std::wstring_view windowsPath);

}  // namespace platform

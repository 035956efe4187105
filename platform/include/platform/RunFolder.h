// RunFolder.h — folders that one run of a program makes for itself, and the check that a folder
// is still private before a program is started from it.
//
// Windows makes such a folder with CreateDirectoryW and an owner-only security descriptor. Here
// a run folder is an owner-only folder (mode 0700) made by mkdir with a name no one else chose:
// the prefix, the process id and a counter, tried until a name is free. A name that anything
// (a link included) already holds is never taken over.
//
// Error contract: every call returns a Windows error number; outputs are set only on success.
// createRunFolder: kErrorPathNotFound when the parent folder is missing, kErrorAccessDenied when
// nothing may be created there, kErrorInvalidParameter for an empty parent or a prefix that is
// no plain name. checkPrivateFolder: kErrorPathNotFound when nothing is there,
// kErrorAccessDenied for anything but a folder that this user owns and that no one else may
// read, enter or write (a link to a folder included).
#pragma once

#include <platform/PlatformExport.h>
#include <platform/WindowsErrors.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

/// Makes a new owner-only folder in `parentFolder` (a Windows path) named
/// `prefix` + "." + process id + "." + counter; `folder` receives its Windows path ending in "\".
[[nodiscard]] PLATFORM_API std::uint32_t createRunFolder(std::wstring_view parentFolder, std::wstring_view prefix,
                                                         std::wstring& folder);

/// 0 when `folder` (a Windows path) is a real folder, owned by this user, with no permission for
/// anyone else.
[[nodiscard]] PLATFORM_API std::uint32_t checkPrivateFolder(std::wstring_view folder);

}  // namespace platform

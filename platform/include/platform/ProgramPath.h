// ProgramPath.h — the running program's own file, in Windows form.
//
// Stands in for asking the system for the running program's file name (GetModuleFileNameW of
// the program itself). The host's answer (/proc/self/exe) is turned into its Windows form
// (HostPath.h): a program below <root>/drives/x is "X:\...".
//
// Error contract: an empty text when the host cannot tell.
#pragma once

#include <platform/PlatformExport.h>

#include <string>

namespace platform {

/// The Windows path of the running program's file, or an empty text.
[[nodiscard]] PLATFORM_API std::wstring runningProgramPath();

}  // namespace platform

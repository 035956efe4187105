// RunningPrograms.h — whether a program file is the executable of a live process.
//
// The answer comes from the process list (/proc): a program runs when some live process's
// executable is that very file (same device and inode, so a link or another spelling of the
// path finds it too). Processes whose executable this process may not look at (another user's,
// without the right to) are not seen; a zombie has no executable and does not count.
#pragma once

#include <platform/PlatformExport.h>

#include <string_view>

namespace platform {

/// True when a live process runs the program file at `windowsPath` (mapped to the host path;
/// for a name ending in ".exe" that names no file, the host program without the extension, as a
/// child start maps it). False when the path names no file or no process runs it.
PLATFORM_API bool isProgramRunning(std::wstring_view windowsPath);

}  // namespace platform

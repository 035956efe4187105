// ModuleFolder.h — the folder that a loaded library or program file lies in.
//
// Stands in for asking the system for a module's own file name (GetModuleFileNameW on the
// system's home platform). The answer is a host path, as it is handed to host libraries that
// look for files beside the module.
//
// Error contract: an address that belongs to no loaded file yields an empty path.
#pragma once

#include <platform/PlatformExport.h>

#include <filesystem>

namespace platform {

/// The host folder of the loaded library or program that contains `address` (any function or
/// object of that file), or an empty path when no loaded file contains it.
[[nodiscard]] PLATFORM_API std::filesystem::path moduleFolderOf(const void* address);

}  // namespace platform

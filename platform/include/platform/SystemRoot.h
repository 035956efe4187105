// SystemRoot.h — the folder that holds the emulated Windows machine.
//
// Drives, the machine database, mutex files and per-user data all live below it, so a
// test or a user can throw a whole machine away. The environment variable
// ZAVREL_SYSTEM_ROOT names it; unset or empty, it is $HOME/.local/share/zavrel/system.
#pragma once

#include <platform/PlatformExport.h>

#include <filesystem>

namespace platform {

/// Name of the environment variable that selects the system root.
inline constexpr const char* kSystemRootVariable = "ZAVREL_SYSTEM_ROOT";

/// The system root as a host path, read from the environment on every call (tests switch it).
PLATFORM_API std::filesystem::path systemRoot();

}  // namespace platform

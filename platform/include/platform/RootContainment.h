// RootContainment.h — whether a write at a host path stays inside the emulated machine.
//
// The path mapping (HostPath.h) never names a host path outside the system root, but a host
// symbolic link inside the root may lead elsewhere. A writer that creates or replaces files
// asks here first, so no link planted in the machine carries its write outside.
#pragma once

#include <platform/PlatformExport.h>

#include <filesystem>

namespace platform {

/// True when the host path lies below the system root as written but an existing link on the
/// way to it, or a link at the path itself (dangling or not), leads outside the root: writing
/// there would change a host file outside the machine. Links that stay inside the root are
/// fine; a path outside the root as written is not judged here (false). A chain of more than
/// 40 links, or a path that cannot be resolved, counts as leading outside.
PLATFORM_API bool leavesSystemRoot(const std::filesystem::path& hostPath);

}  // namespace platform

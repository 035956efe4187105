// CurrentFolder.cpp — Linux: chdir to the host path of a Windows folder.
#include <platform/CurrentFolder.h>
#include <platform/HostPath.h>

#include <cerrno>
#include <unistd.h>

namespace platform {

std::uint32_t setCurrentFolder(std::wstring_view windowsPath) {
    if (windowsPath.empty()) return kErrorInvalidParameter;
    if (chdir(toHostPath(windowsPath).c_str()) == 0) return kErrorSuccess;
    switch (errno) {
        case ENOENT: return kErrorFileNotFound;
        case ENOTDIR: return kErrorDirectory;
        case EACCES:
        case EPERM: return kErrorAccessDenied;
        default: return kErrorInvalidParameter;
    }
}

}  // namespace platform

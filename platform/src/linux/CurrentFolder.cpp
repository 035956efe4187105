// CurrentFolder.cpp — Linux: chdir to the host path of a Windows folder.
//
// The current folder is always a drive folder (X:\...) or a share folder (\\server\share\...)
// of the emulated machine: relative texts are resolved from its Windows form, and a folder
// without one (the root of all shares, a server without share, a text the host would cut at a
// NUL) would leave them no Windows starting point.
#include <platform/CurrentFolder.h>
#include <platform/HostPath.h>
#include <platform/SystemRoot.h>

#include <cerrno>
#include <unistd.h>

namespace platform {

std::uint32_t setCurrentFolder(std::wstring_view windowsPath) {
    if (windowsPath.empty() || windowsPath.find(L'\0') != std::wstring_view::npos) return kErrorInvalidParameter;
    const std::filesystem::path host = toHostPath(windowsPath);
    const std::filesystem::path inRoot = host.lexically_normal().lexically_relative(systemRoot());
    const bool absolute = !inRoot.empty() && *inRoot.begin() != "..";
    if (absolute) {
        // A drive folder is drives/<letter>, a share folder unc/<server>/<share>; anything
        // shallower is no folder a Windows process can stand in.
        std::size_t depth = 0;
        for (const auto& part : inRoot)
            if (!part.empty()) ++depth;
        const std::string top = inRoot.begin()->string();
        if ((top == "drives" && depth < 2) || (top == "unc" && depth < 3) || (top != "drives" && top != "unc"))
            return kErrorInvalidName;
    }
    if (chdir(host.c_str()) == 0) return kErrorSuccess;
    switch (errno) {
        case ENOENT: return kErrorFileNotFound;
        case ENOTDIR: return kErrorDirectory;
        case EACCES:
        case EPERM: return kErrorAccessDenied;
        default: return kErrorInvalidParameter;
    }
}

}  // namespace platform

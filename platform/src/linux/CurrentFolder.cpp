// CurrentFolder.cpp — Linux: chdir to the host path of a Windows folder, and the current folder
// in its host form for a process that takes over another's.
//
// A Windows path makes the current folder a drive folder (X:\...) or a share folder
// (\\server\share\...) of the emulated machine: relative texts are resolved from its Windows
// form, and a folder without one (the root of all shares, a server without share, a text the
// host would cut at a NUL) would leave them no Windows starting point. The host form only
// hands over a folder some process already stands in, wherever that is.
#include <platform/CurrentFolder.h>
#include <platform/HostPath.h>
#include <platform/SystemRoot.h>

#include <cerrno>
#include <string>
#include <unistd.h>

namespace platform {
namespace {

std::uint32_t changeFolder(const char* hostPath) {
    if (::chdir(hostPath) == 0) return kErrorSuccess;
    switch (errno) {
        case ENOENT: return kErrorFileNotFound;
        case ENOTDIR: return kErrorDirectory;
        case EACCES:
        case EPERM: return kErrorAccessDenied;
        default: return kErrorInvalidParameter;
    }
}

}  // namespace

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
    return changeFolder(host.c_str());
}

std::string hostCurrentFolder() {
    std::string folder(4096, '\0');
    while (::getcwd(folder.data(), folder.size()) == nullptr) {
        if (errno != ERANGE) return {};
        folder.resize(folder.size() * 2);
    }
    folder.resize(std::char_traits<char>::length(folder.c_str()));
    return folder;
}

std::uint32_t setHostCurrentFolder(const std::string& hostPath) {
    if (hostPath.empty() || hostPath.find('\0') != std::string::npos) return kErrorInvalidParameter;
    return changeFolder(hostPath.c_str());
}

}  // namespace platform

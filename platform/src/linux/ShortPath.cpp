// ShortPath.cpp — short paths on drives without 8.3 names.
#include <platform/HostPath.h>
#include <platform/ShortPath.h>

#include <filesystem>

namespace platform {

std::uint32_t shortPathName(std::wstring_view path, std::wstring& shortPath) {
    std::error_code error;
    if (path.empty() || !std::filesystem::exists(std::filesystem::symlink_status(toHostPath(path), error)))
        return kErrorFileNotFound;
    shortPath = std::wstring(path);
    return kErrorSuccess;
}

}  // namespace platform

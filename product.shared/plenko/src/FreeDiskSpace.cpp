// FreeDiskSpace.cpp — the free-space query of the install drive through the platform's volumes.
#include "FreeDiskSpace.h"

#include <platform/Volume.h>
#include <platform/WindowsErrors.h>

#include <limits>

namespace plenko {

// Cuts the folder down to its drive root, checks the drive type, then asks the platform for the
// user's space and converts it to whole KB.
bool GetFreeDiskSpaceKB(const std::wstring& folder, std::int64_t& kilobytes) {
    kilobytes = 0;
    // "D:\Apps" becomes "D:\"; substr takes a folder shorter than two characters without throwing.
    const std::wstring root = folder.substr(0, 2) + L"\\";
    const platform::DriveType type = platform::driveType(root);
    if (type != platform::DriveType::Removable && type != platform::DriveType::Fixed &&
        type != platform::DriveType::Remote)
        return false;
    platform::DiskSpace space;
    if (platform::diskSpace(root, space) != platform::kErrorSuccess) return false;
    // The division rounds down, so 2047 bytes count as 1 KB.
    const std::uint64_t free = space.availableToUser / 1024;
    kilobytes = free > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                    ? std::numeric_limits<std::int64_t>::max()
                    : static_cast<std::int64_t>(free);
    return true;
}

}  // namespace plenko

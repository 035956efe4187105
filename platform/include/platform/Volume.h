// Volume.h — drive facts: drive type and file-system flags (free space: HostPath.h).
//
// A drive "X:" is the folder <root>/drives/x (HostPath.h). Its facts come from that folder,
// with overrides from environment variables so tests can pose as any machine:
//   ZAVREL_DRIVE_TYPE_<X>   fixed | removable | remote | cdrom | ramdisk | none
//   ZAVREL_DRIVE_FLAGS_<X>  the file-system flags, a decimal or 0x-prefixed number
//   ZAVREL_DRIVE_FREE_<X>   bytes free for the calling user (also answers freeDiskSpace)
//   ZAVREL_DRIVE_SIZE_<X>   total bytes of the volume
// <X> is the upper-case drive letter.
#pragma once

#include <platform/PlatformExport.h>

#include <platform/WindowsErrors.h>

#include <cstdint>
#include <string_view>

namespace platform {

/// Drive types with their Windows numbers.
enum class DriveType : std::uint32_t {
    Unknown = 0,
    NoRootDir = 1,
    Removable = 2,
    Fixed = 3,
    Remote = 4,
    CdRom = 5,
    RamDisk = 6,
};

/// File-system flag: the volume supports reparse points (junctions).
inline constexpr std::uint32_t kFileSupportsReparsePoints = 0x80;

/// The type of the drive of a root path ("C:\"; "\\srv\share\" is remote). A drive whose folder
/// does not exist, or a path that names no drive, is NoRootDir.
PLATFORM_API DriveType driveType(std::wstring_view rootPath);

/// The file-system flags of the volume of a root path ("C:\"). A drive folder that exists
/// supports case-preserved and Unicode names and reparse points.
[[nodiscard]] PLATFORM_API std::uint32_t volumeFileSystemFlags(std::wstring_view rootPath, std::uint32_t& flags);

/// The space of a volume, as the volume query of the host answers it.
struct DiskSpace {
    /// Bytes the calling user may still write.
    std::uint64_t availableToUser = 0;
    /// Size of the volume in bytes.
    std::uint64_t total = 0;
};

/// The space of the volume of a root path ("C:\"): the host's facts of the drive folder, each
/// replaced by its override when one is set. Errors: kErrorInvalidParameter for a path that
/// names no drive letter; kErrorPathNotFound when the drive folder does not exist and the two
/// overrides do not both answer; kErrorInvalidData for an override that is not a number.
/// `space` is written only on success.
[[nodiscard]] PLATFORM_API std::uint32_t diskSpace(std::wstring_view rootPath, DiskSpace& space);

}  // namespace platform

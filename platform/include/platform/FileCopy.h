// FileCopy.h — copying files and folder trees into a folder, making a copied tree durable in
// one pass (the engine's update of an install root's engine copy), and flushing a whole volume
// at once (the install cache and the Windows Installer's payload).
//
// Windows copies with CopyFile and makes data durable with FlushFileBuffers per file. Here a
// copy writes through the page cache only; flushTree then syncs every file and folder of the
// tree, after all of it is written, so the disk sees one flush per tree instead of one per file
// (the shared file class's copy syncs each file as it goes, which a thousand-file engine folder
// pays for in seconds).
//
// Error contract: each call returns a Windows error number: kErrorFileNotFound for a missing
// source, kErrorPathNotFound for a missing destination folder, kErrorAccessDenied when a file
// may not be read or written, kErrorWriteFault when writing or syncing fails.
#pragma once

#include <platform/PlatformExport.h>
#include <platform/WindowsErrors.h>

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace platform {

inline constexpr std::uint32_t kErrorWriteFault = 29;

/// Copies the file or folder (with everything below it) at `source` into the existing folder
/// `destinationFolder` under its own name, replacing files of the same names. A link is copied
/// as what it leads to. A copied file goes to a new name beside its destination and is renamed
/// over it, so an entry already at that name (a link too) is replaced, never written through.
[[nodiscard]] PLATFORM_API std::uint32_t copyIntoFolder(std::wstring_view source, std::wstring_view destinationFolder);

/// Syncs every regular file below `path` (or the file itself) and every folder of the tree to
/// the disk, files first.
[[nodiscard]] PLATFORM_API std::uint32_t flushTree(std::wstring_view path);

/// Makes everything written so far to the volume (host file system) that holds the host path
/// `anyEntry` durable: the data of every file and every name made, renamed or removed, as
/// FlushFileBuffers on a volume handle does. One flush covers a whole batch of new files and
/// folders; a flush per file or per folder costs the disk one cache flush each (measured on
/// ext4: 1,000 files of 4 KB took 1.5 to 2.9 s synced one by one, 0.1 s with one volume flush;
/// renames into 100 folders, 0.4 s with a sync per folder, 0.01 s with one volume flush). The
/// volume's other writers are flushed too. kErrorFileNotFound when the entry is missing.
[[nodiscard]] PLATFORM_API std::uint32_t flushVolume(const std::filesystem::path& anyEntry);

}  // namespace platform

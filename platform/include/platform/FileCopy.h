// FileCopy.h — copying files and folder trees into a folder, making a copied tree durable in
// one pass (the engine's update of an install root's engine copy), flushing a whole volume
// at once (the install cache and the Windows Installer's payload), and replacing or removing
// one small file durably (a record the next run must find as the last run left it).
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

/// Starts writing the data of the host file `entry` (or of every regular file below the folder
/// `entry`; links are not followed, and nothing but regular files and folders is opened) to the
/// disk, without waiting for it. Nothing becomes durable through this, and no name is touched:
/// it only moves when the bytes go out, so a flush that follows (flushVolume) waits for what is
/// still on its way instead of for all of it, and the disk writes while the caller prepares the
/// next file. Without it the bytes wait in memory for that flush (or for the kernel's writeback,
/// minutes later). Files smaller than `smallestFile` are left to the flush: a writeback of its
/// own costs a small file more than it gains (measured: a thousand folders of two small files
/// cached 0.15 s slower with one each), while the flush writes many of them together. A file
/// that cannot be opened, or a file system that does not take the hint, is passed over: the
/// flush still writes it.
PLATFORM_API void startWriteback(const std::filesystem::path& entry, std::uint64_t smallestFile = 0);

/// Replaces the file at `path` by one that holds `bytes`, durably: the bytes go to a new file
/// beside it, which is synced and renamed over `path`, and then the folder is synced (as
/// FlushFileBuffers, then MoveFileEx with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH).
/// A crash leaves the old file or the new one, whole. A link at `path` is replaced, never
/// written through. kErrorPathNotFound when the folder is missing.
[[nodiscard]] PLATFORM_API std::uint32_t replaceFileDurably(std::wstring_view path, std::string_view bytes);

/// Removes the file at `path` (a link itself, never what it leads to) and syncs its folder, so
/// that the removal survives a crash. kErrorSuccess when there is nothing at `path`.
[[nodiscard]] PLATFORM_API std::uint32_t removeFileDurably(std::wstring_view path);

}  // namespace platform

// FileInUse.h — files held in use by a process, and a folder move that respects them.
//
// Windows refuses to move a folder while another process holds one of the files below it open
// (ERROR_SHARING_VIOLATION, 32). The installer relies on that: moving a folder aside is how it
// proves that nobody uses the folder before it replaces or removes it. A host file system moves
// such folders freely, so the stand-in makes "in use" explicit:
//   - a file is in use while some open file description of it holds a flock() lock, shared or
//     exclusive. FileInUse takes a shared one; any program of the system (or a test child)
//     that keeps a file from being moved away does the same;
//   - moveFolder takes an exclusive flock() on every regular file below the folder, without
//     waiting, before it renames; one that some other description holds makes the move fail
//     with kErrorSharingViolation and moves nothing. The locks are held across the rename, so
//     a file cannot be taken into use between the test and the move.
// Symbolic links below the folder are moved as links, neither followed nor tested. flock()
// locks conflict between open descriptions, so a FileInUse of the calling process counts too.
//
// Error contract: every call returns a Windows error number (WindowsErrors.h), kErrorSuccess
// on success; nothing throws.
#pragma once

#include <platform/PlatformExport.h>
#include <platform/WindowsErrors.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace platform {

/// Holds one file in use until it is closed or destroyed.
class PLATFORM_API FileInUse {
public:
    FileInUse() = default;
    ~FileInUse();
    FileInUse(const FileInUse&) = delete;
    FileInUse& operator=(const FileInUse&) = delete;

    /// Opens the file at `hostPath` for reading and holds it in use. kErrorFileNotFound or
    /// kErrorPathNotFound when it is missing, kErrorAccessDenied when it cannot be opened,
    /// kErrorSharingViolation while a move holds it. A file held before is released first.
    [[nodiscard]] std::uint32_t open(const std::filesystem::path& hostPath);
    /// Releases the file; nothing when none is held.
    void close();
    bool isOpen() const { return handle_ >= 0; }

private:
    int handle_ = -1;
};

/// Moves the folder (or file) `from` to the path `to`, which must not exist, on the same
/// volume. kErrorSharingViolation when a file below `from` is in use; kErrorPathNotFound when
/// `from` or the parent of `to` is missing; kErrorAlreadyExists when `to` exists;
/// kErrorNotSameDevice across volumes; kErrorAccessDenied for any other refusal.
[[nodiscard]] PLATFORM_API std::uint32_t moveFolder(const std::filesystem::path& from, const std::filesystem::path& to);
/// The same; on success `moved` holds the entries it walked below the folder, relative to it,
/// each folder before what it holds (a caller removing the moved folder can go through them
/// backwards instead of listing it again; a link is an entry, never followed).
[[nodiscard]] PLATFORM_API std::uint32_t moveFolder(const std::filesystem::path& from, const std::filesystem::path& to,
                                                    std::vector<std::filesystem::path>& moved);

}  // namespace platform

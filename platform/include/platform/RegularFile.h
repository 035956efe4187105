// RegularFile.h — reading a whole file that must be a plain file.
//
// A FIFO, a device or a socket in place of a file the installer reads would block the reader
// forever or feed it endless bytes; a folder has no content. Such an entry is opened without
// waiting, recognised and refused, never read.
#pragma once

#include <platform/PlatformExport.h>
#include <platform/WindowsErrors.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace platform {

/// Reads the whole content of the file at `hostPath` (a symbolic link is followed) into
/// `bytes`. Returns kErrorSuccess; kErrorFileNotFound or kErrorPathNotFound when it is
/// missing; kErrorAccessDenied when it cannot be opened or is no regular file (folder, FIFO,
/// device, socket); kErrorInvalidData when reading fails. `bytes` is defined only on success.
[[nodiscard]] PLATFORM_API std::uint32_t readRegularFile(const std::filesystem::path& hostPath, std::string& bytes);

/// A regular file held open, for readers that open files by name themselves: `stablePath()`
/// names the file that was opened and checked, even when its path is given to a FIFO or
/// another file meanwhile. Closed on destruction.
class PLATFORM_API OpenRegularFile {
public:
    OpenRegularFile() = default;
    ~OpenRegularFile();
    OpenRegularFile(const OpenRegularFile&) = delete;
    OpenRegularFile& operator=(const OpenRegularFile&) = delete;

    /// Opens the file at `hostPath` (a link is followed) if it is a regular file. Returns the
    /// errors of readRegularFile (except kErrorInvalidData).
    [[nodiscard]] std::uint32_t open(const std::filesystem::path& hostPath);
    /// A host path naming the open file itself; empty when nothing is open.
    std::filesystem::path stablePath() const;

private:
    int handle_ = -1;
};

}  // namespace platform

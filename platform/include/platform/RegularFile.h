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
#include <vector>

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

/// One host folder held open and listed once, for readers that take several files from it: a
/// file is opened through the open folder (its path is not walked again) and read as
/// readRegularFile reads it. The listing is as of `open`. Closed on destruction.
class PLATFORM_API OpenHostFolder {
public:
    /// One entry of the listing: its name and what it is, a link followed.
    struct Entry {
        enum class Kind : std::uint8_t {
            regularFile,
            folder,
            other,    // a FIFO, device or socket
            missing,  // a link to nothing, or an entry gone since the listing
        };
        std::string name;
        Kind kind;
    };

    OpenHostFolder() = default;
    ~OpenHostFolder();
    OpenHostFolder(const OpenHostFolder&) = delete;
    OpenHostFolder& operator=(const OpenHostFolder&) = delete;

    /// Opens the folder at `hostFolder` (a link is followed) and lists its entries ("." and
    /// ".." left out) in no particular order. Returns kErrorSuccess; kErrorFileNotFound or
    /// kErrorPathNotFound when it is missing; kErrorAccessDenied when it is no folder or
    /// cannot be opened; kErrorInvalidData when listing fails. Nothing is open after a failure.
    [[nodiscard]] std::uint32_t open(const std::filesystem::path& hostFolder);
    /// The entries listed by the last successful `open`.
    const std::vector<Entry>& entries() const { return entries_; }
    /// Reads the whole content of the file `name` in the folder, with the results and checks
    /// of readRegularFile; kErrorFileNotFound when no folder is open or `name` is no single
    /// name.
    [[nodiscard]] std::uint32_t readRegularFile(const std::string& name, std::string& bytes) const;

private:
    int handle_ = -1;
    std::vector<Entry> entries_;
};

}  // namespace platform

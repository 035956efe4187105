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

}  // namespace platform

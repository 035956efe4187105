// AppendOnlyFile.h — a file opened for appending by its Windows path text, as log files are.
//
// The file is opened for writing, shared for reading by others, created when missing and
// positioned at its end; every write goes to the end. Errors are returned, never thrown:
// `open` and `append` give false and leave the OS error number in `lastError()`.
#pragma once

#include <platform/PlatformExport.h>

#include <cstdint>
#include <string_view>

namespace platform {

class PLATFORM_API AppendOnlyFile {
public:
    AppendOnlyFile() = default;
    ~AppendOnlyFile();
    AppendOnlyFile(const AppendOnlyFile&) = delete;
    AppendOnlyFile& operator=(const AppendOnlyFile&) = delete;

    /// Opens (creating when missing) the file named by a Windows path text in UTF-8. The
    /// folder must exist. Closes a file that was open before.
    [[nodiscard]] bool open(std::string_view windowsPathUtf8);
    bool isOpen() const { return handle_ >= 0; }
    /// Appends `first` and then `second` as one write; false when not all bytes were written.
    [[nodiscard]] bool append(std::string_view first, std::string_view second);
    /// The current end of the file (its size), 0 when not open.
    std::uint64_t position() const;
    void close();
    /// The OS error number of the last failed call.
    int lastError() const { return lastError_; }

private:
    int handle_ = -1;
    int lastError_ = 0;
};

}  // namespace platform

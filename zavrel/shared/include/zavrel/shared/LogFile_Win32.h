// LogFile_Win32.h — one append-only log file of the simple file channel.
//
// The file is named by a Windows path text (UTF-8) and opened through the platform's path
// mapping on the first write, so a file that is never written is never created. Every
// write appends the text and a carriage return and line feed, without a flush.
// Errors: a file that cannot be opened throws Poco::OpenFileException naming the path; a
// failed write throws Poco::WriteFileException. The file stays closed after a failed open,
// so the next write tries again.
#pragma once

#include <zavrel/shared/MorvaneExport.h>

#include <platform/AppendOnlyFile.h>

#include <Poco/Timestamp.h>

#include <cstdint>
#include <string>

namespace PocoWrapper {

class MORVANE_API LogFile_Win32 {
public:
    /// Remembers the path; the creation date is now, or the existing file's date.
    explicit LogFile_Win32(const std::string& path);
    ~LogFile_Win32();
    LogFile_Win32(const LogFile_Win32&) = delete;
    LogFile_Win32& operator=(const LogFile_Win32&) = delete;

    /// Appends `text` and "\r\n" (text.size() + 2 bytes), opening the file first if needed.
    void write(const std::string& text);
    /// The file's size in bytes (0 when it does not exist yet).
    std::uint64_t size() const;
    /// The file's creation date (its last-modified time when it is empty).
    Poco::Timestamp creationDate() const { return creationDate_; }
    const std::string& path() const { return path_; }

private:
    void open();
    void readCreationDate();

    std::string path_;
    platform::AppendOnlyFile file_;  // not open until the first write
    Poco::Timestamp creationDate_;
};

}  // namespace PocoWrapper

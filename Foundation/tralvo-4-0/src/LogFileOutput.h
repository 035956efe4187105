// LogFileOutput.h — the open file behind a file-based log writer (internal).
//
// Files are opened for appending and shared with other processes. When an open fails, the
// missing parent folders are made one level at a time from the outermost, and the open is
// tried once more.
#pragma once

#include <cstdio>
#include <string>

namespace Tralvo400 {

class LogFileOutput {
public:
    LogFileOutput() = default;
    ~LogFileOutput();
    LogFileOutput(const LogFileOutput&) = delete;
    LogFileOutput& operator=(const LogFileOutput&) = delete;

    /// Opens `path` (a Windows path) for appending; true on success. The name is kept either way.
    bool open(const std::string& path);
    /// Before a record, for a file closed after the previous one: opens the named file again
    /// and moves to its end. A failure writes the warning "could not re-open output log file '"
    /// path "'" and returns false.
    bool reopen();
    void close();
    bool is_open() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }
    std::FILE* file() const { return file_; }
    /// The write position, or -1 without an open file.
    long position() const;

private:
    std::FILE* open_file() const;
    std::string path_;
    std::FILE* file_ = nullptr;
};

}  // namespace Tralvo400

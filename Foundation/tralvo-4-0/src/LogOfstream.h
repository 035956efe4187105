// LogOfstream.h — the output stream of a file-based log writer (internal).
//
// A named stream writes to its file (opened for appending, shared with other writers; missing
// folders are made on a failed open); a console stream, or a named one whose file did not
// open, writes to standard output or standard error. The file may be closed between records and
// opened again at its end.
#pragma once

#include "LogFileOutput.h"

#include <cstdio>
#include <ostream>
#include <streambuf>
#include <string>

namespace Tralvo400 {

/// A stream buffer without a buffer of its own over a C stream, which buffers.
class StdioStreambuf : public std::streambuf {
public:
    void target(std::FILE* file) { file_ = file; }
    std::FILE* target() const { return file_; }
    /// Bytes written since `written(n)` set the count.
    long written() const { return written_; }
    void written(long n) { written_ = n; }
    /// Writes `n` bytes and flushes the C stream: they are in the kernel when this returns.
    void write_flushed(const char* s, std::size_t n);

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    std::FILE* file_ = nullptr;
    long written_ = 0;
};

class LogOfstream {
public:
    /// A console stream: standard error with `toStderr`, else standard output.
    explicit LogOfstream(bool toStderr);
    /// A named stream, opened at once (with the info and warning lines of an open).
    explicit LogOfstream(const std::string& path);
    LogOfstream(const LogOfstream&) = delete;
    LogOfstream& operator=(const LogOfstream&) = delete;

    const std::string& name() const { return file_.path(); }
    bool failed() const { return failed_; }
    bool is_console() const { return name().empty(); }
    bool is_open() const { return file_.is_open(); }
    /// Re-opens a named stream that was closed between records; a failure sends its records to
    /// standard error.
    void reopen();
    void close() { file_.close(); target(); }
    /// The file's write position (its size when opened plus what this stream wrote since; no
    /// system call per record), or -1 for a console or a failed file.
    long position();
    /// The file, or standard error (failed or to-stderr), or standard output.
    std::ostream& stream() { return os_; }
    /// A whole record written to the output and flushed, past the stream's formatting layer.
    void write_record(const std::string& text) { buf_.write_flushed(text.data(), text.size()); }

private:
    void target();
    LogFileOutput file_;
    bool toStderr_ = false;
    bool failed_ = false;
    StdioStreambuf buf_;
    std::ostream os_{&buf_};
};

}  // namespace Tralvo400

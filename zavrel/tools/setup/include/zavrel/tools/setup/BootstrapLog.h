// BootstrapLog.h — the bootstrap program's own log, setupexe.log in a time-stamped log folder.
//
// The log is independent of the installer's logging. Lines are written only while it is open:
// from open() until close(), which the program calls just before it starts the engine; after
// that every line is dropped and nothing reopens the log.
//
// Each run gets a log folder of its own: the folder is named after the local date and time
// ("%Y.%m.%d.%H.%M.%S" below the temporary folder); a run that meets a folder of that name
// (another run in the same second) takes the name with "_2", "_3", ... appended, so no run ever
// writes into or replaces another run's log.
#pragma once

#include <cstdio>
#include <string>

namespace setuptool {

class BootstrapLog {
public:
    BootstrapLog() = default;
    ~BootstrapLog();
    BootstrapLog(const BootstrapLog&) = delete;
    BootstrapLog& operator=(const BootstrapLog&) = delete;

    /// Creates the log folder, opens "setupexe.log" in it and logs "Opened log file: " with
    /// its path. Returns the log folder (no trailing backslash). When the file cannot be opened
    /// the run goes on and its lines are lost.
    std::wstring open();
    /// Writes "HH:MM:SS.mmm <text>" and CR LF when the log is open.
    void line(const std::wstring& text);
    /// Closes the file; later lines are dropped.
    void close();

private:
    std::FILE* file_ = nullptr;
};

/// The name of the log file inside the log folder.
inline constexpr const wchar_t* kLogFileName = L"setupexe.log";

}  // namespace setuptool

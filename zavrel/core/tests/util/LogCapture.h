// LogCapture.h — test support: a file target of the installer log inside a temporary root.
#pragma once

#include <platform/HostPath.h>
#include <zavrel/shared/InstallLog.h>

#include "TempSystemRoot.h"

#include <filesystem>
#include <string>

namespace testsupport {

/// Adds a Trace-level file target for its lifetime and gives the lines written so far.
class LogCapture {
public:
    explicit LogCapture(const std::filesystem::path& folder) : file_(folder / "capture.log") {
        InstallLog::AddFileLogTarget(file_.wstring(), false, L"", InstallLog::LogLevel::Trace);
    }
    ~LogCapture() { InstallLog::close(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// Everything logged so far. The log may take the target's path as a host path or map it as
    /// a Windows path; either way the file is found.
    std::string text() const {
        const std::string direct = readFile(file_);
        return direct.empty() ? readFile(platform::toHostPath(file_.wstring())) : direct;
    }
    bool contains(const std::string& piece) const { return text().find(piece) != std::string::npos; }

private:
    std::filesystem::path file_;
};

}  // namespace testsupport

// FileLogCapture.h — test support: a file target of the installer log inside a temporary root.
#pragma once

#include <zavrel/shared/InstallLog.h>

#include "TempSystemRoot.h"

#include <filesystem>
#include <string>

namespace testsupport {

/// Makes the system drive of `root` (<root>/drives/c) the current folder, so the relative log
/// path names the same host file whichever way the log maps paths, and adds a Trace-level file
/// target there for its lifetime. Restores the current folder on destruction.
class FileLogCapture {
public:
    explicit FileLogCapture(const std::filesystem::path& root)
        : previous_(std::filesystem::current_path()), folder_(root / "drives" / "c") {
        std::filesystem::create_directories(folder_);
        std::filesystem::current_path(folder_);
        InstallLog::AddFileLogTarget(L"capture.log", false, L"", InstallLog::LogLevel::Trace);
    }
    ~FileLogCapture() {
        InstallLog::close();
        std::filesystem::current_path(previous_);
    }
    FileLogCapture(const FileLogCapture&) = delete;
    FileLogCapture& operator=(const FileLogCapture&) = delete;

    /// Everything logged so far.
    std::string text() const { return readFile(folder_ / "capture.log"); }
    bool contains(const std::string& piece) const { return text().find(piece) != std::string::npos; }

private:
    std::filesystem::path previous_;
    std::filesystem::path folder_;
};

}  // namespace testsupport

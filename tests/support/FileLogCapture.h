// FileLogCapture.h — test support: a file target of the installer log inside a temporary root.
// Header only: it is used by the tests of modules that link the shared library.
#pragma once

#include <zavrel/shared/InstallLog.h>

#include "TempSystemRoot.h"

#include <filesystem>
#include <string>

namespace testsupport {

/// Makes the system drive of `root` (<root>/drives/c) the current folder, so the relative log
/// path names the same host file whichever way the log maps paths, and adds a Trace-level file
/// target there for its lifetime. Closes the log and restores the current folder on destruction.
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
    /// How often `needle` occurs in the log.
    int count(const std::string& needle) const {
        const std::string all = text();
        int n = 0;
        for (auto at = all.find(needle); at != std::string::npos; at = all.find(needle, at + needle.size())) ++n;
        return n;
    }
    /// How many Error lines were logged.
    int errorCount() const { return count("Error: "); }

private:
    std::filesystem::path previous_;
    std::filesystem::path folder_;
};

}  // namespace testsupport

// LogCapture.h — test support: runs a test inside the system drive of a temporary root and
// captures the installer log in a file target there.
#pragma once

#include <zavrel/shared/InstallLog.h>

#include "../src/ConsolidatedErrorLog.h"

#include <TempSystemRoot.h>

#include <filesystem>
#include <string>

namespace morvanetest {

/// Makes <root>/drives/c the current folder (so the relative log path means the same host file
/// whichever way the log maps paths) and adds a file target at Trace; closes the log and
/// restores the folder on destruction. The consolidated error log starts and ends fresh.
class LogCapture {
public:
    explicit LogCapture(const testsupport::TempSystemRoot& root)
        : previous_(std::filesystem::current_path()), folder_(root.path() / "drives" / "c") {
        std::filesystem::create_directories(folder_);
        std::filesystem::current_path(folder_);
        morvane::ConsolidatedErrorLog_ResetForTests();
        InstallLog::AddFileLogTarget(L"capture.log", false, L"", InstallLog::LogLevel::Trace);
    }
    ~LogCapture() {
        InstallLog::close();
        morvane::ConsolidatedErrorLog_ResetForTests();  // no later error may append below a removed root
        std::filesystem::current_path(previous_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// Everything logged so far.
    std::string text() const { return testsupport::readFile(folder_ / "capture.log"); }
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

}  // namespace morvanetest

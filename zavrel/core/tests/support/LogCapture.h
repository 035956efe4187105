// LogCapture.h — test support: collects the installer log lines written while it lives.
//
// It attaches a console target at Trace and captures the process's standard output and
// standard error, so the lines are seen whichever stream the console target writes to.
#pragma once

#include <zavrel/shared/InstallLog.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

/// For death tests: sends the installer log to standard error (where the death test looks),
/// whichever stream the console target writes to.
inline void LogToStderr() {
    std::fflush(stdout);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    InstallLog::AddConsoleLogTarget(InstallLog::LogLevel::Trace);
}

class LogCapture {
public:
    LogCapture() {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        InstallLog::AddConsoleLogTarget(InstallLog::LogLevel::Trace);
    }
    ~LogCapture() { finish(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// The lines logged so far (ends the capture on first call).
    const std::vector<std::string>& lines() {
        finish();
        return lines_;
    }

    /// The Error lines, without their "Error: " marker.
    std::vector<std::string> errors() {
        std::vector<std::string> result;
        for (const auto& line : lines()) {
            const auto marker = line.find("Error: ");
            if (marker != std::string::npos) result.push_back(line.substr(marker + 7));
        }
        return result;
    }

private:
    void finish() {
        if (done_) return;
        done_ = true;
        InstallLog::close();
        const std::string text = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        std::size_t start = 0;
        while (start < text.size()) {
            auto end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) lines_.push_back(line);
            start = end + 1;
        }
    }

    bool done_ = false;
    std::vector<std::string> lines_;
};

}  // namespace testsupport

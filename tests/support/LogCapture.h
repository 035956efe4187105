// LogCapture.h — test support: the one fixture that collects what the installer log writes.
//
// It adds a Trace-level file target for its lifetime and reads that file back: as raw text
// (with times and CRLF line ends, as the log writes them), or as lines without their time, the
// shape a console target would show. Reading the file rather than redirecting standard streams
// keeps output of the test framework out of the capture.
//
// The file lies in the system drive of a given root (<root>/drives/c/capture.log, which is also
// made the current folder, so the relative log path names that file whichever way the log maps
// paths), or, without a root, in a temporary host folder of its own. The log is closed and the
// current folder restored on destruction. Header only: it is used by the tests of every module
// that links the log library.
#pragma once

#include <zavrel/shared/InstallLog.h>

#include "TempSystemRoot.h"
#include "TextShape.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace testsupport {

/// Length of the time that starts every line of a log file ("HH:MM:SS.mmm ").
inline constexpr std::size_t kLogTimeLength = 13;

/// True when the line starts with a log file's time.
inline bool startsWithLogTime(std::string_view line) {
    return line.size() >= kLogTimeLength && matchesShape(line.substr(0, kLogTimeLength), "##:##:##.### ");
}

class LogCapture {
public:
    /// Captures into a temporary host folder of its own.
    LogCapture() : LogCapture(makeOwnFolder(), true) {}
    /// Captures into <root>/drives/c.
    explicit LogCapture(const std::filesystem::path& root) : LogCapture(root / "drives" / "c", false) {}
    ~LogCapture() {
        close();
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        if (ownFolder_) std::filesystem::remove_all(folder_, ignored);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// Everything logged so far, as written.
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

    /// The non-empty lines logged, without their time and without the log's opening line. The
    /// first call closes the log, so the capture ends there.
    const std::vector<std::string>& lines() {
        if (!linesRead_) {
            close();
            linesRead_ = true;
            splitLines(text());
        }
        return lines_;
    }

    /// The Error lines, without their "Error: " marker (the capture ends as with lines()).
    std::vector<std::string> errors() {
        std::vector<std::string> result;
        for (const auto& line : lines()) {
            const auto marker = line.find("Error: ");
            if (marker != std::string::npos) result.push_back(line.substr(marker + 7));
        }
        return result;
    }

private:
    LogCapture(std::filesystem::path folder, bool own)
        : previous_(std::filesystem::current_path()), folder_(std::move(folder)), ownFolder_(own) {
        std::filesystem::create_directories(folder_);
        std::filesystem::current_path(folder_);
        InstallLog::AddFileLogTarget(L"capture.log", false, L"", InstallLog::LogLevel::Trace);
    }

    static std::filesystem::path makeOwnFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zavrel-log-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("LogCapture: cannot make a folder");
        return pattern;
    }

    void close() {
        if (closed_) return;
        closed_ = true;
        InstallLog::close();
    }

    void splitLines(const std::string& all) {
        bool opening = true;
        for (std::size_t start = 0; start < all.size();) {
            std::size_t end = all.find('\n', start);
            if (end == std::string::npos) end = all.size();
            std::string line = all.substr(start, end - start);
            start = end + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (startsWithLogTime(line)) line.erase(0, kLogTimeLength);
            if (opening && line.rfind("Log opened on ", 0) == 0) {
                opening = false;
                continue;
            }
            if (!line.empty()) lines_.push_back(line);
        }
    }

    std::filesystem::path previous_;
    std::filesystem::path folder_;
    bool ownFolder_;
    bool closed_ = false;
    bool linesRead_ = false;
    std::vector<std::string> lines_;
};

/// For death tests: sends the installer log to standard error, where the death test looks.
inline void LogToStderr() {
    std::fflush(stdout);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    InstallLog::AddConsoleLogTarget(InstallLog::LogLevel::Trace);
}

}  // namespace testsupport

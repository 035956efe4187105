// LogTestSupport.h — helpers for the installer log tests: log files below a temporary
// system root, split into lines.
#pragma once

#include <TempSystemRoot.h>

#include <filesystem>
#include <string>
#include <vector>

namespace logtest {

/// The lines of a log file written with "\r\n" line ends (without the line ends). A last
/// piece without a line end is returned as a line too, so a broken ending shows up.
inline std::vector<std::string> crlfLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(start));
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

/// The lines of a file below the system root, given by its host path.
inline std::vector<std::string> fileLines(const std::filesystem::path& hostPath) {
    return crlfLines(testsupport::readFile(hostPath));
}

/// The text of a file line without its leading "HH:MM:SS.mmm " time; empty when the line
/// does not start with such a time.
std::string withoutTime(const std::string& line);

}  // namespace logtest

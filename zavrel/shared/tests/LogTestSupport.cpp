// LogTestSupport.cpp — helpers for the installer log tests.
#include "LogTestSupport.h"

#include <regex>

namespace logtest {

std::string withoutTime(const std::string& line) {
    static const std::regex time(R"(^\d\d:\d\d:\d\d\.\d\d\d )");
    std::smatch match;
    if (!std::regex_search(line, match, time)) return {};
    return line.substr(match.length(0));
}

}  // namespace logtest

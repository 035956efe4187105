// LogTestSupport.cpp — helpers for the installer log tests.
#include "LogTestSupport.h"

#include <TextShape.h>

namespace logtest {

std::string withoutTime(const std::string& line) {
    constexpr std::size_t kTimeLength = 13;  // "HH:MM:SS.mmm "
    if (line.size() < kTimeLength || !testsupport::matchesShape(std::string_view(line).substr(0, kTimeLength), "##:##:##.### "))
        return {};
    return line.substr(kTimeLength);
}

}  // namespace logtest

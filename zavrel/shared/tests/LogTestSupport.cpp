// LogTestSupport.cpp — helpers for the installer log tests.
#include "LogTestSupport.h"

#include <LogCapture.h>

namespace logtest {

std::string withoutTime(const std::string& line) {
    return testsupport::startsWithLogTime(line) ? line.substr(testsupport::kLogTimeLength) : std::string();
}

}  // namespace logtest

// LogTargetPathsTest.cpp — the consolidated error file sits in the log file's folder.
#include "../src/LogTargetPaths.h"

#include <gtest/gtest.h>

// Checks that only the part after the last backslash is replaced by ErrorsAndWarnings.log, so a
// drive root, a share or a relative folder stays as it was and a bare file name gives a bare file
// name.
TEST(LogTargetPaths, ConsolidatedErrorFileSitsBesideTheLog) {
    struct Case { const char* log; const char* consolidated; };
    const Case cases[] = {
        {R"(C:\logs\setup.log)", R"(C:\logs\ErrorsAndWarnings.log)"},
        {R"(\\srv\share\l.log)", R"(\\srv\share\ErrorsAndWarnings.log)"},
        {R"(logs\a.log)", R"(logs\ErrorsAndWarnings.log)"},
        {"setup.log", "ErrorsAndWarnings.log"},
        {R"(C:\setup.log)", R"(C:\ErrorsAndWarnings.log)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        EXPECT_EQ(morvane::consolidatedErrorPathFor(c.log), c.consolidated);
    }
}

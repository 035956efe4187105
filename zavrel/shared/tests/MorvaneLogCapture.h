// MorvaneLogCapture.h — test support: the shared file log capture, with the library's consolidated
// error log starting and ending fresh around it.
#pragma once

#include "../src/ConsolidatedErrorLog.h"

#include <LogCapture.h>
#include <TempSystemRoot.h>

namespace morvanetest {

/// Resets the consolidated error log when built and again once the capture has closed the log,
/// so no later error may append below a removed root.
struct FreshConsolidatedErrorLog {
    FreshConsolidatedErrorLog() { morvane::ConsolidatedErrorLog_ResetForTests(); }
    ~FreshConsolidatedErrorLog() { morvane::ConsolidatedErrorLog_ResetForTests(); }
};

/// testsupport::LogCapture in `root`; the consolidated error log is reset before the file
/// target is added and after the log is closed.
class LogCapture : private FreshConsolidatedErrorLog, public testsupport::LogCapture {
public:
    explicit LogCapture(const testsupport::TempSystemRoot& root) : testsupport::LogCapture(root.path()) {}
};

}  // namespace morvanetest

// LogTargetPaths.h — internal: where the consolidated error file of a log file lives.
#pragma once

#include <string>

namespace morvane {

/// The folder of `logPathUtf8` (a Windows path text) with its separator, followed by
/// "ErrorsAndWarnings.log"; just the file name when the log path has no folder part.
std::string consolidatedErrorPathFor(const std::string& logPathUtf8);

}  // namespace morvane

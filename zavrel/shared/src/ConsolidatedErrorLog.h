// ConsolidatedErrorLog.h — internal: the consolidated error file "ErrorsAndWarnings.log"
// and the keyword file "KeywordsToMine.config", as the installer log drives them.
//
// All paths handed in are Windows path texts in UTF-8; files are reached through the
// platform's path mapping.
#pragma once

#include <string>

namespace morvane {

/// Called by AddFileLogTarget: the consolidated error path (folder of the log file followed by
/// "ErrorsAndWarnings.log"), the keyword folder and the log path of the new target.
void ConsolidatedErrorLog_SetPaths(const std::string& consolidatedErrorPath, const std::string& keywordFolder,
                                   const std::string& logPath);

/// Called while a message is prepared, before anything else: reads the keyword file when
/// it has not been read yet (never recursively, never twice at once).
void ConsolidatedErrorLog_BeforeMessage();

/// Called by InstallLog::LineRun: a run of messages of the calling thread begins or ends (runs
/// nest). Within a run only its first message looks for the keyword file.
void ConsolidatedErrorLog_BeginLineRun();
void ConsolidatedErrorLog_EndLineRun();

/// Called for every Error message with "Error: " and the message (without context prefix).
void ConsolidatedErrorLog_AppendError(const std::string& text);

/// Tests only: forgets the paths, the keyword lists, the read state and the DFO flag, as in a
/// new process.
void ConsolidatedErrorLog_ResetForTests();

}  // namespace morvane

// ConsoleLog.h — the OEM tool's console output: one line per message with a level prefix,
// filtered by one process-wide console level.
//
// Levels: 0 error, 1 warn, 2 info (the level at start), 3 debug, 4 trace. Errors go to standard
// error and are always written; every other line goes to standard output. Each line ends with
// an end of line that flushes its stream. Wide texts are written as UTF-8, 8-bit texts as they
// are. The tool writes from one thread; nothing here locks.
#pragma once

#include <string>

/// Sets the console level from its word: "error", "warn", "info", "debug" or "trace" (exact
/// case). Any other word, the empty one included, leaves the level unchanged.
void setConsoleLogLevel(const std::wstring& word);
/// The current console level (0 to 4).
int consoleLogLevel();

/// "[Error] " + text on standard error, at every level.
void logError(const std::wstring& text);
void logError(const std::string& text);
/// "[Warning] " + text, at level 1 and above.
void logWarning(const std::wstring& text);
/// "[Info] " + text, at level 2 and above.
void logInfo(const std::wstring& text);
void logInfo(const std::string& text);
/// "[Debug] " + text, at level 3 and above.
void logDebug(const std::wstring& text);
/// "[Trace] " + text, at level 4.
void logTrace(const std::wstring& text);
/// The text without prefix, at every level.
void consolePrint(const std::wstring& text);

/// A framed block at every level: an empty line, n + 6 asterisks (n the text's length in UTF-8
/// bytes), "** " + text + " **", and the asterisks again.
void logBanner(const std::wstring& text);
void logBanner(const std::string& text);

/// Adds a console target at level Error to the installer log, so that errors of the engine code
/// inside the tool reach the console in the installer log's own line format.
void attachInstallLogToConsole();

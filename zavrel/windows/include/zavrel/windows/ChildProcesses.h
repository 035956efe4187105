// ChildProcesses.h — running a command line as a child process, its output captured, logged as
// it arrives and searched for the error blocks the maker's tools write.
//
// The command line is split by the Windows rules (platform/CommandLine.h) and its program started
// directly, never through a shell. Standard output and error reach one pipe; the output is kept
// as bytes and decoded as UTF-8 once the child has ended, and logged (Info, no date) as it
// arrives, decoded without splitting a character and in whole lines (a run of 64 Ki characters
// without a line end is logged as it is), so that the mask sees every text whole. The wait ends when the child ends, whatever its exit code. A
// variable given for the child (and a whole block, `childEnvironment`) goes into the child's
// environment only: this process's environment is never changed.
//
// Error blocks inside the output: a zero character and "*#*_*", three fields separated by "|"
// (a backslash escapes the next character), a zero character and "*_*#*". Each block found is
// taken out of the output text.
//
// Result: the Windows error number when the child could not be started (the exit code output is
// then left alone), else the child's exit code (0 for a child started without waiting).
#pragma once

#include <zavrel/windows/CString.h>
#include <zavrel/windows/TivoltExport.h>

#include <zavrel/shared/ILogger.h>

#include <memory>
#include <string>
#include <vector>

/// The exit code reported for a child still running (Windows' STILL_ACTIVE).
inline constexpr unsigned long kStillActive = 259;

/// Runs `commandLine` (see above). `hide` has no window to hide here. `workingFolder` null means
/// this process's folder. `exitCode` (may be null) receives the exit code. `maskText` (may be null)
/// is hidden in every logged line: replaced by "*", or, with `maskPairs`, read as a "|"-list of
/// (text, replacement) pairs. `output` (may be null: nothing captured, no blocks read) receives
/// the output without its error blocks. `variableName`/`variableValue`, both non-empty, are set in
/// the child's environment. `noWait` starts the child and returns. The three lists receive the
/// first field, the message and the localized message of each well-formed block.
[[nodiscard]] TIVOLT_API unsigned long RunRedistProgram(
    std::shared_ptr<ILogger> logger, wchar_t* commandLine, int unused, bool hide, const wchar_t* workingFolder,
    unsigned long* exitCode, const wchar_t* maskText, bool maskPairs, CString* output, CString variableName,
    CString variableValue, bool noWait, std::vector<CString>& firstFields, std::vector<CString>& messages,
    std::vector<CString>& localizedMessages, const std::vector<std::wstring>* childEnvironment = nullptr);

/// The same without the error fields.
[[nodiscard]] TIVOLT_API unsigned long RunRedistProgram(std::shared_ptr<ILogger> logger, wchar_t* commandLine,
                                                        int unused, bool hide, const wchar_t* workingFolder,
                                                        unsigned long* exitCode, const wchar_t* maskText,
                                                        bool maskPairs, CString* output, CString variableName,
                                                        CString variableValue, bool noWait);

/// Takes the error blocks out of `output` (see above) and appends their fields to the lists;
/// a block lacking its message or localized message is logged as malformed and dropped.
TIVOLT_API void ExtractErrorBlocks(std::shared_ptr<ILogger> logger, CString& output, std::vector<CString>& firstFields,
                                   std::vector<CString>& messages, std::vector<CString>& localizedMessages);

// EngineCommandLine.h — the engine's command line as the bootstrap writes it: the user's
// arguments without the bootstrap's own options, and the three folders the engine reads
// (-engine, -bootstrapper, -l).
//
// Every argument is written between double quotes by the full Windows rules
// (platform::quoteCommandLineArgument): a run of backslashes before a quote or before the
// closing quote is doubled, and an embedded quote is escaped, so the engine's split gives back exactly the text that was passed: a value ending
// in "\" or holding a quote never splits, merges or adds an engine option.
#pragma once

#include <string>
#include <vector>

namespace setuptool {

class BootstrapLog;

/// Which build of the bootstrap runs: the current one, or the older one that knows only "-l"
/// among its own options and registers the removal of its local copy to run at next logon.
enum class BootstrapBuild { Current, Older };

/// The user's arguments (arguments[0] is the program and is skipped) without the bootstrap's
/// own options, each written as a blank and its quoted form; empty when nothing is passed on.
/// Removed options are logged.
std::wstring RemoveOwnArguments(const std::vector<std::wstring>& arguments, BootstrapBuild build, BootstrapLog& log);

/// The engine's argument tail: " -engine <engine folder> -bootstrapper <setup folder> -l <log
/// folder> " followed by the passed-on text. The two folders end in "\"; the log folder does not.
std::wstring BuildEngineArguments(const std::wstring& setupFolder, const std::wstring& passedOn,
                                  const std::wstring& engineFolder, const std::wstring& logFolder);

/// The text of an engine command line (or its argument tail) for a log or the console: the
/// value of every property argument ("NAME=value", not an option) written "********", since
/// the bootstrap cannot tell hidden properties from others; the text itself when it has none.
std::wstring MaskedForDisplay(const std::wstring& commandLine);

}  // namespace setuptool

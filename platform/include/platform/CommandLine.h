// CommandLine.h — splitting a Windows command line into its arguments, and quoting an argument
// so that the split gives it back.
//
// The rules are those of the Windows shell's argument splitter, which every program of the
// system relies on when it builds a command line for another:
//   - the first argument (the program) ends at the next quote when it starts with one, else at
//     the first blank or tab; no escapes apply to it;
//   - other arguments are separated by blanks and tabs outside quotes;
//   - 2n backslashes before a quote give n backslashes and the quote opens or closes quoting;
//     2n+1 backslashes before a quote give n backslashes and a literal quote;
//     backslashes before any other character are literal;
//   - inside quotes, two quotes in a row give one literal quote and end the quoting.
#pragma once

#include <platform/PlatformExport.h>

#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// The arguments of a Windows command line, the program first. An empty or blank line gives
/// no arguments.
PLATFORM_API std::vector<std::wstring> splitCommandLine(std::wstring_view commandLine);

/// The argument between double quotes, read back by splitCommandLine (in any place but the
/// program's) as exactly `text`: each embedded quote is escaped and the backslashes before it,
/// or before the closing quote, are doubled. An empty argument is two double quotes.
PLATFORM_API std::wstring quoteCommandLineArgument(std::wstring_view text);

}  // namespace platform

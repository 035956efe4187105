// CommandLineQuoting.h — quoting arguments of a Windows command line that the engine builds
// for another engine process, which splits it again by the Windows rules.
#pragma once

#include <string>

/// The text with every double quote escaped for a Windows command line: a quote becomes a
/// backslash and the quote, and the backslashes directly before it are doubled. Backslashes
/// before any other character (or at the end) are copied unchanged.
std::wstring EscapeCommandLineQuotes(const std::wstring& text);

/// The argument enclosed in double quotes so that splitting the command line gives it back
/// unchanged as one argument (in any place but the program's): embedded quotes escaped, the
/// backslashes before them and at the end doubled. The empty argument gives two quotes.
std::wstring QuoteCommandLineArgument(const std::wstring& argument);

// ToolRun.h — running a program the older platform or a DU carries from an argument vector,
// secrets handed over on its standard input, and the printable form of such a run for the log.
//
// Nothing here goes through a shell or a command-line split: each argument reaches the program
// exactly as given, blanks and quotes included. Secrets never stand among the arguments: the
// caller passes "-" in their place, and the secret texts go to the child's standard input, one
// line each, in the order given. The printed command line is for the log only.
//
// Error contract: RunTool never throws for a program that cannot be started; it reports the
// Windows error number instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace uncategorized {

/// One argument of a tool run: a plain value, a fixed option word, or a secret that the log
/// shows as "********" (the argument itself is then "-": the secret travels on standard input).
struct ToolArgument {
    enum class Kind { Option, Value, Secret };
    Kind kind;
    std::wstring text;
};

inline ToolArgument Option(std::wstring text) { return {ToolArgument::Kind::Option, std::move(text)}; }
inline ToolArgument Value(std::wstring text) { return {ToolArgument::Kind::Value, std::move(text)}; }
inline ToolArgument Secret(std::wstring text) { return {ToolArgument::Kind::Secret, std::move(text)}; }

/// What a run gave: the start's Windows error (0 when it started) and the exit code.
struct ToolOutcome {
    std::uint32_t startError = 0;
    std::uint32_t exitCode = 0;
    std::string output;  ///< the last 64 KiB the child wrote to standard output and error
    bool started() const { return startError == 0; }
    bool succeeded() const { return startError == 0 && exitCode == 0; }
};

/// The placeholder a secret's argument carries, and the mask the log shows for it.
inline constexpr const wchar_t* kSecretOnInput = L"-";
inline constexpr const wchar_t* kSecretMask = L"********";

/// The command line as the log shows it: the program in double quotes, options as they are,
/// values quoted by the Windows rules (one argument each), secrets as "********".
std::wstring PrintableCommandLine(const std::wstring& program, const std::vector<ToolArgument>& arguments);

/// Starts `program` (a Windows path with a folder) with the arguments, writes each secret and a
/// line feed to its standard input, closes it and waits for the end without a time limit.
ToolOutcome RunTool(const std::wstring& program, const std::vector<ToolArgument>& arguments);

/// True when a secret can travel as one line of standard input (it holds no line break).
bool FitsOnOneLine(const std::wstring& secret);

/// The host form of a Windows path for a program of the host (the DU's unzip, the Java runtime),
/// which reads host paths; a path ending in "\" keeps a trailing "/".
std::wstring HostPathArgument(const std::wstring& windowsPath);

}  // namespace uncategorized

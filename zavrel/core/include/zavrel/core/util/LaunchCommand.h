// LaunchCommand.h — starting a program and waiting until it ends.
//
// The engine hands a run over to its installed copy this way: it builds the command line,
// starts the program and blocks until the program has ended.
#pragma once

#include <string>
#include <string_view>
#include <vector>

/// Starts `programPath` with `arguments` and waits without a time limit for it to end.
///
/// The program path is quoted unless it already starts with a quote, so a path with blanks
/// names that program and no other; the argument text is passed as the caller built it and the
/// child splits it by the Windows rules. Writes "launchCmd: " and the command line to standard
/// output. While waiting, the interrupt and termination signals are ignored so that a console
/// interrupt ends the child rather than the engine; the previous dispositions are restored
/// afterwards. `allowForeground` lets the child take the foreground where the system has one.
///
/// Returns true when the program ran and has ended (whatever its exit code); false, with an
/// Error line naming the command line and the Windows error number, when it could not start.
[[nodiscard]] bool LaunchCommand(const std::wstring& programPath, const std::wstring& arguments, bool allowForeground);

/// Starts `programPath` with the argument vector `arguments` (each element reaches the child
/// as it is, none is split or unquoted) and waits as LaunchCommand does. Prints nothing; the
/// caller logs what it may show. False, with an Error line naming the program and the
/// Windows error number, when it could not start.
[[nodiscard]] bool LaunchProgram(const std::wstring& programPath, const std::vector<std::wstring>& arguments);
/// The same, with the program's exit code (128 plus the signal number when a signal ended it)
/// in `exitCode` when it ran.
[[nodiscard]] bool LaunchProgram(const std::wstring& programPath, const std::vector<std::wstring>& arguments,
                                 int& exitCode);
/// The same, with `standardInput` as the program's standard input: handed over through a pipe,
/// so it never rests on a disk nor shows on the process list.
[[nodiscard]] bool LaunchProgramWithInput(const std::wstring& programPath, const std::vector<std::wstring>& arguments,
                                          std::string_view standardInput, int& exitCode);

// CommandRunner.h — the runner behind the command actions, and the environment settings it
// gives the child.
//
// The runner masks every line it writes (the command line, the child's output, the retry and
// failure lines): the `SensitiveData` text and the context's declared secrets become "********",
// and the command line itself whenever `LogCmdLine` does not ask for it. The settings of
// `EnvSettings` go into the child's environment block only; the process keeps its own.
#pragma once

#include <zavrel/core/action/IActionContext.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sketto {

/// The id of the user error raised for each error block a child reports.
inline constexpr const wchar_t* kChildErrorId = L"348B9976-F7E1-4A94-961E-D231A01D3048";

/// Runs the command line with the options every command action shares. `resultSlot` receives
/// the exit code of each attempt (it keeps its value when the child cannot be started or the
/// shell is used). `retries` reads MaxRetriesAllowed and RetryInterval. Returns 0, or 1 when the
/// command could not be started (or the shell could not launch it) on its last attempt.
std::int32_t RunCommandLine(const std::shared_ptr<IActionContext>& context, const std::wstring& commandLine,
                            std::uint32_t& resultSlot, bool retries);

/// Applies "NAME=VALUE" and "NAME+VALUE" items separated by "|" to `environment` (an environment
/// block of "NAME=VALUE" entries); other items are skipped.
void ApplyEnvSettings(const std::shared_ptr<ILogger>& logger, const std::wstring& settings,
                      std::vector<std::wstring>& environment);

/// Sets (or, with `prepend`, puts in front of the current value unless it already holds it) a
/// variable of this process's environment, logging what it finds and does. False when the
/// variable cannot be set.
[[nodiscard]] bool SetProcessEnvironmentVariable(const std::shared_ptr<ILogger>& logger, const std::wstring& name,
                                                 const std::wstring& value, bool prepend);

}  // namespace sketto

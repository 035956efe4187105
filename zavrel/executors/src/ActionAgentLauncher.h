// ActionAgentLauncher.h — runs one action in the agent program and returns its result.
#pragma once

#include <zavrel/core/action/IActionExecuteData.h>

#include <cstdint>
#include <memory>
#include <string>

/// Serves the agent over a loopback socket, starts it, waits for it and returns the result it
/// reported (0 to 3); 1 when no port is free, or when the agent ran the action but ended
/// without a result (a crash). An attempt in which the action never ran (the agent did not
/// connect in time, ended before it proved itself, or its connection ended before the run
/// began) is tried again, three attempts in all; an action that still did not run, or whose
/// agent program cannot be started, ends as a crashed action: 3, after an Error line.
std::int32_t launchActionAgent(std::shared_ptr<IActionContext> context, std::shared_ptr<IActionExecuteData> data);

/// The agent program for an engine folder and object model ("64" takes the "plat64" folder).
std::wstring actionAgentPath(const std::wstring& engineFolder, const std::wstring& objectModel);

/// A Windows path with every separator a backslash.
std::wstring normalizedWindowsPath(std::wstring path);

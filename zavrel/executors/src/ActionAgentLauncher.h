// ActionAgentLauncher.h — runs one action in the agent program and returns its result.
#pragma once

#include <zavrel/core/action/IActionExecuteData.h>

#include <cstdint>
#include <memory>
#include <string>

class ActionAgentSessions;

/// Runs the action in the agent session of its agent program (starting one when none runs) and
/// returns the result the agent reported (0 to 3). 1 when no port is free, or when the engine's
/// context failed while it served the agent. 3 (after an Error line naming the action and how
/// the agent ended) when the agent ended during the action before its result: a crash, which
/// rolls the DU phase back; the next action gets a new agent. An attempt in which the action
/// never ran (no agent proven in the connect time, an agent that ended before it proved itself
/// or before it began the action) is tried again after the retry pause, three attempts in all;
/// an action that still did not run, or whose agent program cannot be started, also ends with 3
/// after an Error line.
std::int32_t launchActionAgent(ActionAgentSessions& sessions, std::shared_ptr<IActionContext> context,
                               std::shared_ptr<IActionExecuteData> data);

/// The agent program for an engine folder and object model ("64" takes the "plat64" folder).
std::wstring actionAgentPath(const std::wstring& engineFolder, const std::wstring& objectModel);

/// A Windows path with every separator a backslash.
std::wstring normalizedWindowsPath(std::wstring path);

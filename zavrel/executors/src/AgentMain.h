// AgentMain.h — the agent program's run: arguments, connection, handshake, the action, result.
#pragma once

#include <zavrel/shared/ILogger.h>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

/// Runs the agent with its argument list (entry 0 the program) and the per-launch secret read
/// from `secretInput` (its first line); returns the exit code. Messages go to `log`.
int agentMain(const std::vector<std::wstring>& args, std::istream& secretInput, const std::shared_ptr<ILogger>& log);

/// The wire name of an action result; for one outside 0 to 3 an Error line and a name the
/// executor reads as "unsupported type".
std::wstring actionResultToName(std::int32_t result, const std::shared_ptr<ILogger>& log);

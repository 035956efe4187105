// AgentMain.h — the agent program's runs: arguments, connection, handshake, then one action and
// its result, or (a session) one action per request of the executor.
#pragma once

#include <zavrel/shared/ILogger.h>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

/// Runs the agent with its argument list (entry 0 the program) and the per-launch secret read
/// from `secretInput` (its first line); returns the exit code. Messages go to `log`. Six entries
/// run the one action they name; two whose second is "session:<port>" run agentSessionMain.
int agentMain(const std::vector<std::wstring>& args, std::istream& secretInput, const std::shared_ptr<ILogger>& log);

/// The agent as the engine's session: connects and proves itself as a single agent does, then
/// for each ACTION_REQUEST of the executor takes over the engine's environment and working
/// folder it carries, runs the action and answers ACTION_RETURN, until the executor closes the
/// connection (exit code 0). Ends with the thread of the engine that started it. Any failure of
/// the connection or a message that is no action request ends it with 1.
int agentSessionMain(const std::vector<std::wstring>& args, std::istream& secretInput, const std::shared_ptr<ILogger>& log);

/// The agent's session after the agent renewed its program image between two actions (the
/// database library keeps what it opened until the image goes): arguments "renewed:<descriptor>"
/// of the session's proven connection, the encoded folder the agent first started in and the
/// descriptor of a memory file holding the bytes the old image had received and not read yet.
/// Serves on as agentSessionMain does.
int renewedSessionMain(const std::vector<std::wstring>& args, const std::shared_ptr<ILogger>& log);

/// The wire name of an action result; for one outside 0 to 3 an Error line and a name the
/// executor reads as "unsupported type".
std::wstring actionResultToName(std::int32_t result, const std::shared_ptr<ILogger>& log);

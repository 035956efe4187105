// AgentStarter.h — how the executor starts an agent process: forked by a spawner of the agent
// program where one serves, else from the program file.
//
// Each agent program (by its Windows path) gets one spawner, started at its first use (the
// engine's agent port check is the first out-of-process action of a run) and kept for the rest
// of the process; it ends with the process, or with the thread that started it. A spawner that
// cannot be started, ends, or stops answering is logged once (Warn) and that program's agents
// are started directly from then on; an agent is never lost to it. A program file that changes
// gets a new spawner. ZAVREL_AGENT_SPAWNER=0 starts every agent directly.
//
// Either way the agent is a process of its own that gets the five arguments, this process's
// current environment and folder, a pipe on its standard input for the secret and one pipe for
// its standard output and error, and the caller waits for it, kills it and reads its output
// through the same PipedChildProcess.
#pragma once

#include <platform/PipedProcess.h>

#include <cstdint>
#include <string>
#include <vector>

/// The argument of Wendra's spawner mode (its only argument).
inline constexpr const char* kAgentSpawnerArgument = "spawner:3";

/// Starts the agent program `agentPath` (Windows path) with `arguments`; on failure the result
/// holds no process and `errorCode` the Windows error number of the direct start.
platform::PipedChildProcess startAgentProcess(const std::wstring& agentPath, const std::vector<std::string>& arguments,
                                              std::uint32_t& errorCode);

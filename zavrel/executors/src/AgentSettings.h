// AgentSettings.h — the waits of an out-of-process action run, each of which a variable of the
// environment may shorten (tests do; see docs/platform.md, "Action agent").
#pragma once

namespace AgentSettings {

/// How long the server waits for the agent to connect (ZAVREL_AGENT_CONNECT_TIMEOUT_MS, 120 s).
int connectTimeoutMs();
/// The pause before the next attempt after a time-out (ZAVREL_AGENT_RETRY_PAUSE_MS, 30 s).
int retryPauseMs();
/// How long either side waits for the other's handshake message
/// (ZAVREL_AGENT_HANDSHAKE_TIMEOUT_MS, 10 s).
int handshakeTimeoutMs();
/// How long the engine waits for an agent to end once its connection is over before it kills
/// it (ZAVREL_AGENT_EXIT_GRACE_MS, 10 s).
int exitGraceMs();

}  // namespace AgentSettings

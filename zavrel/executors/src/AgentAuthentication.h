// AgentAuthentication.h — the handshake that opens every agent connection.
//
// The executor makes a random secret for each agent it starts and hands it over on the agent's
// standard input (never on its command line, which other users can read). Before any context
// call the two sides prove that they know it, each bound to a fresh nonce of the agent and to
// the executor's endpoint as the connection sees it (address and port), so a proof taken from
// one connection is useless on another:
//
//   agent -> executor   "AGENT_HELLO", nonce, HMAC-SHA256(secret, "AGENT_HELLO\n" nonce "\n" endpoint)
//   executor -> agent   "AGENT_WELCOME", HMAC-SHA256(secret, "AGENT_WELCOME\n" nonce "\n" endpoint)
//
// Digests and nonces travel as lower-case hexadecimal; proofs are compared in constant time.
// A side that gets anything else closes the connection without serving or running anything.
#pragma once

#include "AgentProtocol.h"

#include <string>

namespace AgentAuthentication {

inline const std::wstring kHello = L"AGENT_HELLO";
inline const std::wstring kWelcome = L"AGENT_WELCOME";

/// 32 random bytes from the system's generator, as 64 hexadecimal characters.
std::string makeSecret();

/// The agent's first message for the executor at `endpoint` ("127.0.0.1:4520", "[::1]:4520").
AgentProtocol::Message makeHello(const std::string& secret, const std::wstring& nonce, const std::wstring& endpoint);
/// A fresh nonce for one hello.
std::wstring makeNonce();
/// True when `hello` is a well-formed hello proven with `secret` for `endpoint`; `nonce` then
/// holds its nonce.
bool verifyHello(const AgentProtocol::Message& hello, const std::string& secret, const std::wstring& endpoint,
                 std::wstring& nonce);

/// The executor's answer to a proven hello.
AgentProtocol::Message makeWelcome(const std::string& secret, const std::wstring& nonce, const std::wstring& endpoint);
/// True when `welcome` proves the secret for this nonce and endpoint.
bool verifyWelcome(const AgentProtocol::Message& welcome, const std::string& secret, const std::wstring& nonce,
                   const std::wstring& endpoint);

}  // namespace AgentAuthentication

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
//
// Until a peer is proven it is held to one deadline for its whole handshake message (however
// slowly it drips bytes) and to kMaxHandshakeFrame bytes (a hello is under 200), so an unproven
// peer can neither hold a side up beyond the handshake time nor make it allocate.
#pragma once

#include "AgentProtocol.h"

#include <Poco/Net/StreamSocket.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace AgentAuthentication {

inline const std::wstring kHello = L"AGENT_HELLO";
inline const std::wstring kWelcome = L"AGENT_WELCOME";

/// The most bytes a handshake message may take, its zero byte included.
inline constexpr std::size_t kMaxHandshakeFrame = 512;

/// The bytes of one unproven peer's handshake message as they arrive.
class HandshakeFrame {
public:
    enum class Progress { Incomplete, Complete, Refused };

    /// Takes bytes received from the peer. Complete once the zero byte arrived and nothing
    /// followed it (a peer waits for the answer before it sends more); Refused when the message
    /// would exceed kMaxHandshakeFrame or bytes follow its end.
    Progress add(const char* bytes, std::size_t count);
    /// The message's text (valid once Complete).
    std::wstring text() const;

private:
    std::string bytes_;
    bool complete_ = false;
};

/// Reads one handshake message from a blocking `socket` by `deadline`; false when the time ran
/// out, the peer closed or the message was refused. Nothing after the message's zero byte is
/// read. Socket errors raise POCO's exceptions.
bool readHandshakeFrame(Poco::Net::StreamSocket& socket, std::chrono::steady_clock::time_point deadline,
                        std::wstring& text);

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

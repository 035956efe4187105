// PortCheck.h — the port-in-use check of the tool `Dazzik`: whether a TCP socket can be bound to a
// port of this machine's loopback addresses right now.
//
// The tool's whole contract is its exit code; nothing here prints except the usage text, and
// nothing throws.
#pragma once

#include <iosfwd>
#include <string_view>

namespace dazzik {

/// The tool's exit codes.
enum ExitCode : int {
    kPortFree = 0,
    kUsage = 1,
    kSocketsUnavailable = 2,
    kLookupFailed = 3,
    kNoSocket = 4,
    kBindFailed = 5,
    kBadPort = 7,
};

/// The port of the argument text, or 0 when it is not a port: the leading decimal value (after
/// blanks and a sign, as atoi reads it) must lie in 1 to 65535 and every character of the text
/// must be a decimal digit.
[[nodiscard]] int ParsePort(std::string_view text) noexcept;

/// Binds a fresh TCP socket (no socket options) to the port on every loopback address the
/// resolver gives for it (IPv4 and IPv6), closing each at once. kPortFree when every bind
/// succeeded; kBindFailed when one failed (the port is taken on that family); kLookupFailed
/// when the resolver answers nothing; kNoSocket when no socket of any family could be made.
[[nodiscard]] int CheckPort(std::string_view portText) noexcept;

/// The whole tool: argument vector in, exit code out; the usage text goes to `out`.
[[nodiscard]] int Run(int argc, const char* const* argv, std::ostream& out) noexcept;

}  // namespace dazzik

// PortTool.h — the test of one TCP port with the port tool `Dazzik`, shared by the validator
// library and the product actions, and the band of ports that the product's own agent keeps.
//
// Error contract: validate_Dazzik never throws for a tool that cannot be started or that refuses
// the port; every such outcome answers "not free".
#pragma once

#include <cstdint>
#include <string>

/// The band of ports that the product's own agent uses; neither the port validator nor the port
/// actions hand out a port from it.
inline constexpr int kFirstReservedPort = 4520;
inline constexpr int kLastReservedPort = 4540;

/// True when `port` lies in the reserved band (a number read from a text may lie far outside int).
constexpr bool IsReservedPort(std::int64_t port) { return port >= kFirstReservedPort && port <= kLastReservedPort; }

/// Runs `binaryFolder` + "\Dazzik.exe" (every "/" turned into "\", the path quoted) with the port
/// text as its only argument, in `binaryFolder`. True when the tool answers 0 (free); any other
/// exit code, and a tool that does not start, answer false. The path, the port and the folder are
/// logged at Debug.
bool validate_Dazzik(const std::wstring& port, const std::wstring& binaryFolder);

// RegistryHandles.h — what a registry key handle is behind the public HKEY: a hive of the
// machine database and a key path in it. A connection to another machine is a path prefix
// below HKEY_LOCAL_MACHINE that a test maps the machine's name to; no other machine can be
// reached (the connection fails with "network path not found").
#pragma once

#include <registrykeys/Registry.h>

#include <platform/Registry.h>

#include <cstdint>
#include <string>

namespace CORVAK_NAMESPACE {

struct RegKeyHandle {
    platform::registry::Hive hive = platform::registry::Hive::LocalMachine;
    std::wstring path;  // below the hive; empty for the hive itself
    bool predefined = false;
};

namespace detail {

inline constexpr std::uint32_t kErrorBadNetPath = 53;

// A handle for path below root (root's own path first); never null.
HKEY childHandle(HKEY root, const std::wstring& path);
// The key's full path below its hive.
std::wstring keyPath(HKEY root, const std::wstring& path);
// Opens path below root when the key exists: 0 and a new handle, or the platform's error.
std::uint32_t openHandle(HKEY root, const std::wstring& path, HKEY& out);
// A connection to name's HKEY_LOCAL_MACHINE: 0 and a new handle, or kErrorBadNetPath.
std::uint32_t connectRemote(const std::wstring& name, HKEY& out);
HKEY duplicateHandle(HKEY key);

// Makes name (compared without regard to ASCII case) reach HKEY_LOCAL_MACHINE\prefix; an empty
// prefix removes the mapping. For tests.
void mapRemoteMachine(const std::wstring& name, const std::wstring& prefix);

} // namespace detail
} // namespace CORVAK_NAMESPACE

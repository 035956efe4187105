// LastTransactionValue.h — the per-user registry value that points the engine at an unfinished
// transaction of an installiverse, and its removal.
#pragma once

#include <cstdint>
#include <string>

/// True when the id names exactly one key below the installer key: not empty, no separator,
/// not "." or "..". The deleting calls refuse any other id, which would reach the keys of every
/// installiverse.
[[nodiscard]] bool IsInstalliverseKeyName(const std::wstring& installiverseId);

/// Deletes the "LastTransactionPath" value of the installiverse under HKCU (64-bit view), then
/// the installiverse key and each parent that became empty. Returns `platform::kErrorSuccess`,
/// the registry's error of the value's deletion (e.g. not found; nothing else is touched then),
/// or `platform::kErrorInvalidParameter` for an id that is not one key name (logged at Error).
[[nodiscard]] std::uint32_t DeleteLastTransactionValue(const std::wstring& installiverseId);

// ManifestDamage.h — how a manifest whose rows break its own rules is reported: the failed
// check and its message are logged at Error and DamagedManifestException leaves the operation.
// Nothing is written to the file on the way out.
#pragma once

#include <string>

namespace manifest_damage {

/// The code of the InstallException thrown for a damaged manifest (SqliteManifest::DamagedManifestCode).
inline constexpr int kCode = 8;

/// Logs "Damaged manifest <where>: check failed: <condition>" and "Message: <message>" (when
/// given) and throws DamagedManifestException (an InstallException of code kCode) carrying the
/// three texts. `where` may be empty (no path known).
[[noreturn]] void Reject(const std::wstring& where, const char* condition, const std::wstring& message);

}  // namespace manifest_damage

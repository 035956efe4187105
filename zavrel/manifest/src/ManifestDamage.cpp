// ManifestDamage.cpp — logging and throwing for a damaged manifest.
#include "ManifestDamage.h"

#include <zavrel/manifest/DamagedManifestException.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

namespace manifest_damage {

void Reject(const std::wstring& where, const char* condition, const std::wstring& message) {
    // An empty `where` drops out together with its space: InstallEntryTypeFromString passes L""
    // and "false", which gives "Damaged manifest: check failed: false".
    InstallLog::Error(L"Damaged manifest" + (where.empty() ? std::wstring() : L" " + where) + L": check failed: " +
                      PocoWrapper::toWide(condition));
    if (!message.empty()) InstallLog::Error(L"Message: " + message);
    // An empty message skips its log line but not the throw; callers such as
    // InstallEntryTypeFromString have no return after this call.
    throw DamagedManifestException(where, PocoWrapper::toWide(condition), message);
}

}  // namespace manifest_damage

// LastTransactionValue.cpp — the per-user registry value of an unfinished transaction.
#include <zavrel/core/util/LastTransactionValue.h>

#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/InstallerConstants.h>

#include <platform/Registry.h>

#include <vector>

namespace registry = platform::registry;

bool IsInstalliverseKeyName(const std::wstring& installiverseId) {
    return !installiverseId.empty() && installiverseId != L"." && installiverseId != L".." &&
           installiverseId.find_first_of(L"\\/") == std::wstring::npos;
}

std::uint32_t DeleteLastTransactionValue(const std::wstring& installiverseId) {
    if (!IsInstalliverseKeyName(installiverseId)) {
        InstallLog::Error(L"DeleteRegistryKey:: refused the installiverse id \"" + installiverseId + L"\".");
        return platform::kErrorInvalidParameter;
    }
    std::wstring key = InstallerConstants::InstallerRegistryKey + L"\\" + installiverseId;
    const std::uint32_t deleted = registry::deleteValue(registry::Hive::CurrentUser, key,
                                                        InstallerConstants::LastTransactionPathValue,
                                                        registry::View::Registry64);
    if (deleted != platform::kErrorSuccess) return deleted;
    // Empty keys go from the installiverse key upwards, but never the top-level key they sit
    // in ("SOFTWARE"): that one belongs to the user's whole registry, not to the installer.
    while (key.find(L'\\') != std::wstring::npos) {
        std::vector<std::wstring> subKeys;
        std::vector<std::wstring> values;
        // Only a key that holds nothing goes; the registry itself refuses one with sub-keys.
        if (registry::enumSubKeys(registry::Hive::CurrentUser, key, subKeys) != platform::kErrorSuccess ||
            registry::enumValues(registry::Hive::CurrentUser, key, values) != platform::kErrorSuccess ||
            !subKeys.empty() || !values.empty())
            break;
        if (registry::deleteKey(registry::Hive::CurrentUser, key) != platform::kErrorSuccess) break;
        key.erase(key.rfind(L'\\'));
    }
    return platform::kErrorSuccess;
}

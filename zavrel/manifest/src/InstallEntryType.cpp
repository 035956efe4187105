// InstallEntryType.cpp — the manifest texts of the install entry kinds.
#include <zavrel/manifest/IInstallState.h>

#include "ManifestDamage.h"

std::wstring InstallEntryTypeToString(InstallEntryType type) {
    return type == InstallEntryType::Patch ? L"Patch" : L"Product";
}

InstallEntryType InstallEntryTypeFromString(const std::wstring& text) {
    if (text == L"Product") return InstallEntryType::Product;
    if (text == L"Patch") return InstallEntryType::Patch;
    // Only the two texts above are ever written; anything else is a damaged manifest.
    manifest_damage::Reject(L"", "false", L"Unknown install entry type: \"" + text + L"\"");
}

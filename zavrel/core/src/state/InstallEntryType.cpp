// InstallEntryType.cpp — the manifest texts of the install entry kinds.
#include <zavrel/core/state/IInstallState.h>

#include <zavrel/shared/InstallException.h>

std::wstring InstallEntryTypeToString(InstallEntryType type) {
    return type == InstallEntryType::Patch ? L"Patch" : L"Product";
}

InstallEntryType InstallEntryTypeFromString(const std::wstring& text) {
    if (text == L"Product") return InstallEntryType::Product;
    if (text == L"Patch") return InstallEntryType::Patch;
    // Only the two texts above are ever written; anything else is a broken manifest.
    AssertionFailed("false", __FILE__, __LINE__, L"");
}

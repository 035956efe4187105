// ConfigurationRecords.cpp — the record sets in the registry, through the helper library's
// registry class.
#include "ConfigurationRecords.h"

#include <zavrel/shared/InstallerConstants.h>
#include <zavrel/windows/InstallRegistry.h>

#include <platform/LastError.h>
#include <platform/Utf8.h>
#include <platform/WindowsErrors.h>

#include <stdexcept>

namespace uncategorized {
namespace {

// The set's key path is fixed at construction, and each operation opens that key under
// HKEY_LOCAL_MACHINE with a registry object of its own, so calls share nothing but the path.
// Reading separates a missing key or value from other failures, which go through fail and throw
// with the last Windows error in the message. Writing and deleting report through their result
// instead.
[[noreturn]] void fail(const std::wstring& what) {
    throw std::runtime_error(platform::toUtf8(what) + " (error " + std::to_string(platform::lastError()) + ")");
}

}  // namespace

ConfigurationRecords::ConfigurationRecords(const std::wstring& setName)
    : key_(InstallerConstants::InstallerRegistryKey + L"\\" + setName) {}

std::optional<std::wstring> ConfigurationRecords::Find(const std::wstring& name) const {
    CInstallRegistry registry;
    if (!registry.OpenKey(HKEY_LOCAL_MACHINE, key_, KEY_READ)) {
        if (platform::lastError() == platform::kErrorFileNotFound) return std::nullopt;
        fail(L"cannot open " + key_);
    }
    CString text;
    // The key can exist for other records of the set, so a missing value is tested for separately.
    if (!registry.GetString(name, text)) {
        if (platform::lastError() == platform::kErrorFileNotFound) return std::nullopt;
        fail(L"cannot read " + key_ + L"\\" + name);
    }
    return text.str();
}

bool ConfigurationRecords::Record(const std::wstring& name, const std::wstring& text) const {
    CInstallRegistry registry;
    // The first record of a set may find no key, so the key is created before the value is
    // written.
    return registry.CreateKey(HKEY_LOCAL_MACHINE, key_) && registry.SetString(name, text);
}

bool ConfigurationRecords::Forget(const std::wstring& name) const {
    CInstallRegistry registry;
    if (!registry.OpenKey(HKEY_LOCAL_MACHINE, key_, KEY_ALL_ACCESS)) return platform::lastError() == platform::kErrorFileNotFound;
    return registry.DeleteValue(name) || platform::lastError() == platform::kErrorFileNotFound;
}

}  // namespace uncategorized

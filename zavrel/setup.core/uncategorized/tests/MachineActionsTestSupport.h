// MachineActionsTestSupport.h — products installed through the Windows Installer stand-in from
// real packages that wixl builds, for the detection and removal actions.
#pragma once

#include <platform/MsiInstall.h>
#include <platform/Utf8.h>

#include <MsiTestFiles.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace uncategorizedtest {

/// Builds "C:\pkg\<name>.msi" below `drive` (one file "<name>.txt") and installs it; the
/// product's files land in "C:\Program Files (x86)\<name>".
inline void installProduct(const std::filesystem::path& drive, const std::string& productCode, const std::string& upgradeCode,
                           const std::string& version, const std::string& name) {
    const std::filesystem::path package = drive / "pkg" / (name + ".msi");
    testsupport::buildMsiWithFiles(package, {productCode, upgradeCode, version, name, {{"", name + ".txt", "content of " + name}}});
    const std::uint32_t result = platform::msiInstallProduct(L"C:\\pkg\\" + platform::fromUtf8(name) + L".msi", L"");
    if (result != 0) throw std::runtime_error("installing " + name + " failed with " + std::to_string(result));
}

/// The component id (a braced GUID) of the first component of a package built by installProduct.
inline std::wstring firstComponentId(const std::filesystem::path& drive, const std::string& name) {
    for (const auto& row : testsupport::exportRows(drive / "pkg" / (name + ".msi"), "Component"))
        if (row.size() > 1 && row[0] == "c0") return platform::fromUtf8(row[1]);
    throw std::runtime_error("no component c0 in " + name);
}

}  // namespace uncategorizedtest

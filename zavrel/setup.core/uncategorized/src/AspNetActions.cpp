// AspNetActions.cpp — the ASP.NET version in the form of file and folder names, and the paths
// of the ASP.NET ISAPI DLL and registration tool read from the ASP.NET installation's registry
// key, handed to the IIS configuration actions through properties.
//
// The installation's keys are read in the 32-bit registry view, where the ASP.NET versions that
// IIS loads for 32-bit applications register. A key or value that is missing is an answer (the
// properties stay empty); a registry read that fails for any other reason fails the action (1).
#include <zavrel/uncategorized/Uncategorized.h>

#include "ActionGuard.h"

#include <zavrel/windows/InstallRegistry.h>
#include <zavrel/windows/Logging.h>
#include <zavrel/windows/StringHelpers.h>

#include <platform/HostPath.h>
#include <platform/WindowsErrors.h>

#include <algorithm>
#include <filesystem>

namespace {

constexpr const wchar_t* kAspNetKey = L"SOFTWARE\\Microsoft\\ASP.NET\\";
constexpr const wchar_t* kDllPath = L"ASPDOTNET_DLLPATH";
constexpr const wchar_t* kFirstDllPath = L"ASPDOTNET_1_DLLPATH";
constexpr const wchar_t* kRegIisPath = L"ASPDOTNET_REGIISPATH";

/// Thrown when a registry read fails for another reason than a missing key or value.
struct RegistryReadFailed {
    std::wstring what;
};

/// Opens the key for reading; false when it does not exist.
bool openVersionKey(CInstallRegistry& registry, const std::wstring& keyPath) {
    if (registry.OpenKey(HKEY_LOCAL_MACHINE, keyPath, KEY_READ | KEY_WOW64_32KEY)) return true;
    if (GetLastError() != platform::kErrorFileNotFound)
        throw RegistryReadFailed{L"cannot open registry key '" + keyPath + L"' [" + std::to_wstring(GetLastError()) + L"]"};
    return false;
}

/// Reads one value of the open key; false when it does not exist.
bool readValue(CInstallRegistry& registry, const wchar_t* name, CString& value) {
    if (registry.GetString(name, value)) return true;
    if (GetLastError() != platform::kErrorFileNotFound)
        throw RegistryReadFailed{std::wstring(L"cannot read the value ") + name + L" of registry key '" +
                                 registry.GetKeyPath().str() + L"' [" + std::to_wstring(GetLastError()) + L"]"};
    return false;
}

bool fileExists(const std::wstring& path) {
    std::error_code error;
    return std::filesystem::exists(platform::toHostPath(path), error);
}

std::int32_t setAspNetPaths(const std::shared_ptr<IActionContext>& c) {
    c->SetProperty(kDllPath, L"");
    c->SetProperty(kFirstDllPath, L"");
    c->SetProperty(kRegIisPath, L"");
    CString version = GetCStringArg(c, L"ASPDOTNETINSTALLEDVERSION");
    if (version.IsEmpty()) version = GetCStringArg(c, L"ASPDOTNETMinVersion");

    CInstallRegistry registry;
    const std::wstring versionKey = kAspNetKey + version.str();
    if (!openVersionKey(registry, versionKey)) {
        LogMessage(c, L"SetASPDotNetDllPath: Unable to open registry key '" + versionKey + L"'");
    } else {
        LogMessage(c, L"SetASPDotNetDllPath: Reading ASP.NET config from reg key '" + versionKey + L"'");
        CString dllPath;
        if (readValue(registry, L"DllFullPath", dllPath) && !dllPath.IsEmpty()) {
            c->SetProperty(kDllPath, dllPath.str());
            c->SetProperty(kFirstDllPath, dllPath.str());
        }
        CString toolPath;
        if (readValue(registry, L"Path", toolPath)) {
            HandleSlash(toolPath, L'\\', 0);
            toolPath += L"aspnet_regiis.exe";
            if (fileExists(toolPath.str())) c->SetProperty(kRegIisPath, toolPath.str());
        }
        LogMessage(c, L"SetASPDotNetDllPath: ISAPI DLL is '" + dllPath + L"', IIS Reg is '" + toolPath + L"'");
    }

    // The first version's DLL, looked up only when a version was named at all; an empty
    // ASPDOTNET1 reads the ASP.NET key itself.
    const CString firstVersion = GetCStringArg(c, L"ASPDOTNET1");
    if (!version.IsEmpty()) {
        const std::wstring firstKey = kAspNetKey + firstVersion.str();
        if (openVersionKey(registry, firstKey)) {
            LogMessage(c, L"Set ASPDOTNET_1_DLLPATH: Reading ASP.NET config from reg key '" + firstKey + L"'");
            CString dllPath;
            if (readValue(registry, L"DllFullPath", dllPath) && !dllPath.IsEmpty()) c->SetProperty(kFirstDllPath, dllPath.str());
        } else {
            LogMessage(c, L"ASPDOTNET_1_DLLPATH: Unable to open registry key '" + firstKey + L"'");
        }
    }
    registry.CloseKeys();
    return ActionResult::Success;
}

}  // namespace

extern "C" std::int32_t MsiGETASPNETVersion(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"MsiGETASPNETVersion crashed", context, [](const std::shared_ptr<IActionContext>& c) -> std::int32_t {
        // "v2.0.50727" names the folders and files of version 2.0.50727 as 2_0_50727: the leading
        // letter goes, whatever it is, and every dot becomes an underscore.
        std::wstring version = GetCStringArg(c, L"ASPNETVERSION").str();
        if (!version.empty()) version.erase(0, 1);
        std::replace(version.begin(), version.end(), L'.', L'_');
        c->SetProperty(L"ASPNETVERSION_UNDERSCORED", version);
        return ActionResult::Success;
    });
}

extern "C" std::int32_t SetASPDotNetDllPath(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"SetASPDotNetDllPath crashed", context, [](const std::shared_ptr<IActionContext>& c) -> std::int32_t {
        try {
            return setAspNetPaths(c);
        } catch (const RegistryReadFailed& failure) {
            LogError(c, L"SetASPDotNetDllPath: " + failure.what);
            return ActionResult::Failed;
        }
    });
}

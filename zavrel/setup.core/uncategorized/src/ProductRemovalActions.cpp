// ProductRemovalActions.cpp — a registry value as a property (RegistrySearch), older Windows
// Installer products removed silently with a log each (RemoveExistingMsiProducts), the command
// of the script host (SetWScriptLocation) and the shell told of changed file associations
// (SHAssocChangeNotify).
//
// The removal changes the process's installer settings (no user interface, the log of the
// product being removed) only while it runs: they are put back as they were when it ends, on
// every path, so the installer calls that follow in the same process keep their own. A product
// that is not installed is already removed; any other removal that fails is logged at Error and
// fails the action after the rest of the list had its turn.
#include <zavrel/uncategorized/MachineActions.h>

#include "ActionGuard.h"
#include "MachineQueries.h"

#include <zavrel/core/action/ActionResult.h>
#include <zavrel/windows/Logging.h>

#include <platform/HostPath.h>
#include <platform/MachineFacts.h>
#include <platform/MsiInstall.h>
#include <platform/ShellFolders.h>
#include <platform/ShellNotify.h>

#include <cwctype>
#include <string>

using uncategorized::ReadArgument;

namespace {

constexpr std::uint32_t kErrorSuccessRebootInitiated = 1641;
constexpr const wchar_t* kRemoveCommandLine = L"REMOVE=\"ALL\"";

/// Puts the process's installer user interface level and log back as they were.
class InstallerSettingsRestorer {
public:
    InstallerSettingsRestorer()
        : uiLevel_(platform::msiSetInternalUI(platform::kMsiUiLevelNoChange, nullptr)), log_(platform::msiLogSetting()) {}
    InstallerSettingsRestorer(const InstallerSettingsRestorer&) = delete;
    InstallerSettingsRestorer& operator=(const InstallerSettingsRestorer&) = delete;
    ~InstallerSettingsRestorer() {
        platform::msiSetInternalUI(uiLevel_, nullptr);
        // The setting was accepted once, so it is accepted again.
        (void)platform::msiEnableLog(log_.mode, log_.file, log_.attributes);
    }

private:
    int uiLevel_;
    platform::MsiLogSetting log_;
};

/// A product code as the installer writes it, "{8-4-4-4-12}" in hexadecimal digits. Only such a
/// text may name the product's log file, which it becomes part of.
bool IsProductCode(const std::wstring& code) {
    if (code.size() != 38 || code.front() != L'{' || code.back() != L'}') return false;
    for (std::size_t i = 1; i + 1 < code.size(); ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? code[i] != L'-' : !std::iswxdigit(code[i])) return false;
    }
    return true;
}

std::wstring Trimmed(const std::wstring& text) {
    const std::size_t first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos) return std::wstring();
    return text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
}

/// Removes one product silently, its verbose log appended to "RemoveExistingProducts_<code>.log"
/// in the temporary folder; the installer's answer (0 success).
std::uint32_t RemoveMsiProduct(const std::wstring& productCode) {
    platform::msiSetInternalUI(platform::kMsiUiLevelNone, nullptr);
    const std::wstring logFile = platform::tempFolder() + L"RemoveExistingProducts_" + productCode + L".log";
    if (const std::uint32_t logging =
            platform::msiEnableLog(platform::kMsiLogModeVerbose, logFile, platform::kMsiLogAttributeAppend);
        logging != 0)
        return logging;
    return platform::msiConfigureProductEx(productCode, 0, platform::kMsiInstallStateAbsent, kRemoveCommandLine);
}

}  // namespace

extern "C" std::int32_t RegistrySearch(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"RegistrySearch crashed.", context, [](const std::shared_ptr<IActionContext>& c) -> std::int32_t {
        const CString key = GetCStringArg(c, L"RegistryKey");
        const CString name = GetCStringArg(c, L"RegistryName");
        const CString type = GetCStringArg(c, L"RegistryType");
        const std::wstring property = ReadArgument(*c, L"PropertyName");
        LogMessage(c, L"RegistryKey: [" + key + L"]\nRegistryName: [" + name + L"]\nRegistryType: [" + type +
                          L"]\nPropertyName: [" + property + L"]\n");
        CString value;
        if (const std::uint32_t error = uncategorized::SearchRegistryValue(key, name, type, value); error != 0) {
            LogError(c, L"RegistrySearch: cannot read [" + name + L"] of [" + key + L"] [error " + std::to_wstring(error) + L"]");
            return ActionResult::Failed;
        }
        // A value that is not there is an empty text: an earlier value of the property goes.
        LogMessage(c, L"PropertyValue: [" + value + L"]\n");
        c->SetProperty(property, value.str());
        return ActionResult::Success;
    });
}

extern "C" std::int32_t RemoveExistingMsiProducts(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"RemoveExistingMsiProducts crashed", context, [](const std::shared_ptr<IActionContext>& c) -> std::int32_t {
        LogMessage(c, L"Running RemoveExistingMsiProducts");
        const std::wstring codes = GetCStringArg(c, L"REMOVE_PRODUCT_CODES").str();
        LogMessage(c, L"[RemoveExistingProducts] sREMOVE_PRODUCT_CODES = [" + codes + L"]");
        LogMessage(c, L"[RemoveExistingProducts] sINSTALL_MODE = [Install]");
        LogMessage(c, L"[RemoveExistingProducts] sUI_MODE = [Silent]");
        if (codes.empty()) {
            LogMessage(c, L"[RemoveExistingMsiProducts] sREMOVE_PRODUCT_CODES is empty.");
            return ActionResult::Success;
        }

        std::int32_t result = ActionResult::Success;
        {
            const InstallerSettingsRestorer restorer;
            std::size_t start = 0;
            while (start <= codes.size()) {
                const std::size_t separator = codes.find(L';', start);
                std::wstring code = Trimmed(codes.substr(start, separator == std::wstring::npos ? std::wstring::npos : separator - start));
                start = separator == std::wstring::npos ? codes.size() + 1 : separator + 1;
                if (code.empty()) continue;
                if (code.front() != L'{') code.insert(code.begin(), L'{');
                if (code.back() != L'}') code.push_back(L'}');
                if (!IsProductCode(code)) {
                    LogError(c, L"[RemoveExistingMsiProducts] Not a product code: [" + code + L"]");
                    result = ActionResult::Failed;
                    continue;
                }
                LogMessage(c, L"[RemoveExistingMsiProducts] Removing [" + code + L"]...");
                const std::uint32_t status = RemoveMsiProduct(code);
                LogMessage(c, L"[RemoveExistingMsiProducts] Status [" + std::to_wstring(status) + L"], 0 means success");
                if (status == platform::kErrorSuccess || status == platform::kMsiErrorSuccessRebootRequired ||
                    status == kErrorSuccessRebootInitiated)
                    continue;
                if (status == platform::kMsiErrorUnknownProduct) {
                    LogMessage(c, L"[RemoveExistingMsiProducts] [" + code + L"] is not installed");
                    continue;
                }
                LogError(c, L"[RemoveExistingMsiProducts] Could not remove [" + code + L"]: status " + std::to_wstring(status));
                result = ActionResult::Failed;
            }
        }
        LogMessage(c, L"RemoveExistingMsiProducts is done");
        return result;
    });
}

extern "C" std::int32_t SetWScriptLocation(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"SetWScriptLocation crashed", context, [](const std::shared_ptr<IActionContext>& c) -> std::int32_t {
        const std::wstring windowsFolder = platform::specialFolderPath(platform::csidl::kWindows).value_or(L"C:\\Windows");
        switch (platform::queryWow64()) {
        case platform::Wow64Answer::FunctionMissing: break;  // a Windows older than the query: no script host to choose
        case platform::Wow64Answer::QueryFailed: c->SetProperty(L"WSCRIPT", L"wscript"); break;
        case platform::Wow64Answer::Yes: c->SetProperty(L"WSCRIPT", windowsFolder + L"\\SysWOW64\\wscript //E:jscript"); break;
        case platform::Wow64Answer::No: c->SetProperty(L"WSCRIPT", L"wscript //E:jscript"); break;
        }
        return ActionResult::Success;
    });
}

extern "C" std::int32_t SHAssocChangeNotify(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"SHAssocChangeNotify crashed.", context, [](const std::shared_ptr<IActionContext>& c) -> std::int32_t {
        LogMessage(c, L"Calling SHChangeNotify () to notify change of file association...");
        platform::shellChangeNotify(platform::kShellChangeAssociations);
        return ActionResult::Success;
    });
}

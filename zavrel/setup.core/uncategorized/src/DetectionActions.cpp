// DetectionActions.cpp — facts of the machine as properties: administrator rights, the web
// server's version, installed Windows Installer products (by product code and by upgrade code
// within a version window), a file within a file-version window, and a component's path.
//
// What is detected never fails an action: a product, file or component that is not there is an
// answer ("false", or the property left alone). A query that cannot answer does fail it (1): the
// process token or a registry key that cannot be read, an installer that cannot list the products
// of an upgrade code or read a listed product's version. The property is then left as it was,
// rather than written with a guess. Progress goes through the helper library's LogMessage (Info,
// with the date and time) unless a line says otherwise; failures are logged at Error.
#include <zavrel/uncategorized/MachineActions.h>

#include "ActionGuard.h"
#include "MachineQueries.h"

#include <zavrel/core/action/ActionResult.h>
#include <zavrel/shared/File.h>
#include <zavrel/windows/Logging.h>
#include <zavrel/windows/MsiQueries.h>

#include <zavrel/windows/InstallRegistry.h>

#include <platform/Accounts.h>
#include <platform/InstalledProducts.h>
#include <platform/MsiInstall.h>

#include <optional>
#include <string>
#include <vector>

using uncategorized::ReadArgument;

namespace {

// Each exported action runs its body inside RunGuarded, reads its arguments from the context, asks
// one source for a fact and hands the answer back as a property. The sources are the process
// token, the registry, Windows Installer and a file's version. The actions share no state and can
// run in any order. Apart from the web server version, which goes to two fixed properties, the
// caller names the property to write. Yes-or-no answers are written as the texts "true" and
// "false" through TrueFalse.
const wchar_t* TrueFalse(bool answer) { return answer ? L"true" : L"false"; }

/// Whether the process's token holds the Administrators group enabled. A membership held for
/// deny only (a process that is not elevated) grants nothing, so it does not count. Nothing when
/// the token's groups cannot be read.
std::optional<bool> CheckCurrentUser(const std::shared_ptr<IActionContext>& c) {
    std::vector<platform::accounts::TokenGroup> groups;
    // The empty optional keeps "could not tell" apart from "not an administrator";
    // DetectAdminPrivilege turns it into a failure.
    if (const std::uint32_t error = platform::accounts::processTokenGroups(groups); error != 0) {
        LogError(c, L"CheckCurrentUser: fails in GetTokenInformation [" + std::to_wstring(error) + L"]");
        return std::nullopt;
    }
    bool administrator = false;
    for (const auto& group : groups) {
        if (group.sid == platform::accounts::kAdministratorsSid) {
            administrator = !group.denyOnly;
            // The first entry with this SID decides. A token without the group never gets here and
            // keeps the false set before the loop.
            break;
        }
    }
    LogMessage(c, L"CheckCurrentUser: done");
    return administrator;
}

// The hive is part of this text because SearchRegistryValue takes the whole location as one
// string, unlike the registry class, which takes the root separately.
constexpr const wchar_t* kWebServerParameters = L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters";

// Bounds the listing loop to indexes 0 to 19. If none of those products matches, the search ends
// as "not found".
constexpr std::uint32_t kMaxRelatedProducts = 20;
// Marks the normal end of an enumeration, so it must be told apart from real listing errors.
constexpr std::uint32_t kErrorNoMoreItems = 259;

}  // namespace

extern "C" std::int32_t DetectAdminPrivilege(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"DetectAdminPrivilege crashed", context, [](const std::shared_ptr<IActionContext>& c) -> std::int32_t {
        LogMessage(c, L"Running DetectAdminPrivilege");
        const std::wstring property = ReadArgument(*c, L"Property");
        LogMessage(c, L"wProperty = [" + property + L"]");
        const std::optional<bool> administrator = CheckCurrentUser(c);
        // Returning before SetProperty is what leaves the caller's property as it was.
        if (!administrator) return ActionResult::Failed;
        c->SetProperty(property, TrueFalse(*administrator));
        LogMessage(c, L"DetectAdminPrivilege is done");
        return ActionResult::Success;
    });
}

extern "C" std::int32_t DetectIISVersion(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"DetectIISVersion crashed", context, [](const std::shared_ptr<IActionContext>& c) -> std::int32_t {
        c->LogMessage(Severity::Info, L"Running DetectIISVersion");
        const std::wstring architecture = ReadArgument(*c, L"$os.memoryarchitecture");
        c->LogMessage(Severity::Info, L"OS memoryarchitecture: " + architecture);
        // The search type travels as text. The raw-value type is the starting choice and stays in
        // force for "32"; only "64" replaces it.
        CString searchType = std::to_wstring(CInstallRegistry::RegistrySearchType_RawValue);
        if (architecture == L"64") {
            searchType = std::to_wstring(CInstallRegistry::RegistrySearchType_64bit);
        } else if (architecture != L"32") {
            // An unknown architecture is logged as an error but does not stop the action: the
            // search goes on with the raw-value type.
            c->LogMessage(Severity::Error, L"os memeory architecture unknown. $os.memoryarchitecture: " + architecture);
        }
        CString versions[2];
        const wchar_t* const names[2] = {L"MajorVersion", L"MinorVersion"};
        // Both values are read before either property is set, so a failure on the minor version
        // does not leave a new major version beside an old minor one.
        for (int i = 0; i < 2; ++i) {
            const std::uint32_t error = uncategorized::SearchRegistryValue(kWebServerParameters, names[i], searchType, versions[i]);
            if (error != 0) {
                c->LogMessage(Severity::Error, L"DetectIISVersion: cannot read " + std::wstring(names[i]) + L" of " +
                                                   kWebServerParameters + L" [error " + std::to_wstring(error) + L"]");
                return ActionResult::Failed;
            }
        }
        // Empty text with error 0 is an answer, not a failure: IISVersion is set to empty text and
        // the action succeeds, so a later condition can test for the missing server.
        if (versions[0].IsEmpty())
            c->LogMessage(Severity::Error, L"DetctIISVersion: IIS Major version is missing from the registry. Is it installed?");
        c->SetProperty(L"IISVersion", versions[0].str());
        c->SetProperty(L"IISVersionMinor", versions[1].str());
        c->LogMessage(Severity::Info, L"DetectIISVersion is done");
        return ActionResult::Success;
    });
}

extern "C" std::int32_t DetectInstalledMSIProduct(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"DetectInstalledMSIProduct crashed", context, [](const std::shared_ptr<IActionContext>& c) -> std::int32_t {
        LogMessage(c, L"Running DetectInstalledMSIProduct");
        const CString productCode = GetCStringArg(c, L"MsiProductCode");
        const std::wstring property = ReadArgument(*c, L"Property");
        LogMessage(c, L"sMsiProductCode = [" + productCode + L"]\nwMsiInstalled = [" + property + L"]");
        // Installed for this user (default) or for another one (absent, seen from here) both count.
        const int state = platform::msiQueryProductState(productCode.str());
        // Any other state, such as advertised or unknown, gives "false". An error code from the
        // query would also end up there, because it equals neither state.
        c->SetProperty(property, TrueFalse(state == platform::kProductStateDefault || state == platform::kProductStateAbsent));
        LogMessage(c, L"DetectInstalledMSIProduct is done");
        return ActionResult::Success;
    });
}

extern "C" std::int32_t DetectInstalledProductByUpgradeCode(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"DetectInstalledProductByUpgradeCode crashed", context, [](const std::shared_ptr<IActionContext>& c) -> std::int32_t {
        LogMessage(c, L"Running DetectInstalledProductByUpgradeCode");
        const CString upgradeCode = GetCStringArg(c, L"MsiUpgradeCode");
        const CString maxText = GetCStringArg(c, L"MaxVersion");
        const CString minText = GetCStringArg(c, L"MinVersion");
        const std::wstring property = ReadArgument(*c, L"Property");
        const std::wstring codeProperty = ReadArgument(*c, L"ProductCodeFound");
        // Cleared before anything can return, so a product code from an earlier run cannot survive
        // a bad version bound, a failed listing or a search without a match.
        c->SetProperty(codeProperty, L"");

        const auto max = uncategorized::ParseMajorMinor(maxText.str());
        const auto min = uncategorized::ParseMajorMinor(minText.str());
        // Both bounds must parse. If one does not, the action logs the expected format and still
        // succeeds, with the result property untouched and the product code property empty.
        if (!max || !min) {
            LogError(c, L"Product version should be in the format of XX.XX or XX.XX.XX or so on. ex: 12.1");
            return ActionResult::Success;
        }
        LogMessage(c, L"sMsiUpgradeCode = [" + upgradeCode + L"]\nsProperty = [" + property + L"]");

        std::uint32_t index = 0;
        // The index starts at 0 and rises by one per call, as the Windows Installer enumeration
        // requires. It is declared outside the loop because the closing message depends on how far
        // it got.
        for (; index < kMaxRelatedProducts; ++index) {
            std::wstring productCode;
            const std::uint32_t listed = platform::msiEnumRelatedProducts(upgradeCode.str(), index, productCode);
            // This test has to come before the general error test, or reaching the end of the list
            // would fail the action.
            if (listed == kErrorNoMoreItems) break;
            if (listed != 0) {
                LogError(c, L"Could not list the products of upgrade code " + upgradeCode + L" [error " + std::to_wstring(listed) + L"]");
                return ActionResult::Failed;
            }
            CString parts[2];
            const wchar_t* const names[2] = {L"VersionMajor", L"VersionMinor"};
            const wchar_t* const missing[2] = {L"Could not get major product version from the product which product code is ",
                                               L"Could not get minor product version from the product which product code is "};
            bool read = true;
            // The read flag in the condition stops the loop after a failed major version, so the
            // minor version of a vanished product is not asked for.
            for (int i = 0; i < 2 && read; ++i) {
                const std::uint32_t error = myMsiGetProductInfo(productCode.c_str(), names[i], parts[i]);
                if (error == platform::kMsiErrorUnknownProduct) {
                    // Removed since it was listed: it is simply not there any more.
                    LogMessage(c, missing[i] + productCode);
                    read = false;
                } else if (error != 0) {
                    LogError(c, missing[i] + productCode + L" [error " + std::to_wstring(error) + L"]");
                    return ActionResult::Failed;
                }
            }
            // A vanished product is skipped, but its index still counts as listed, which affects
            // the choice of message after the loop.
            if (!read) continue;
            // Only major and minor take part in the comparison: a product of version 12.1.300 is
            // judged as 12.1. The original texts are kept for the log.
            const uncategorized::MajorMinor version{uncategorized::LeadingNumber(parts[0].str()),
                                                    uncategorized::LeadingNumber(parts[1].str())};
            if (!uncategorized::InMajorMinorWindow(*min, *max, version)) continue;
            LogMessage(c, L"Found matching product which version is " + parts[0] + L"." + parts[1]);
            // The first product inside the window ends the search. Later ones are not compared, so
            // the code reported is the first match in listing order, not necessarily the highest
            // version.
            c->SetProperty(property, L"true");
            LogMessage(c, L"ProductCode of matching product: " + productCode);
            c->SetProperty(codeProperty, productCode);
            LogMessage(c, L"DetectInstalledProductByUpgradeCode is done");
            return ActionResult::Success;
        }
        // The index is still 0 only when the very first call reported the end of the list, meaning
        // the upgrade code has no products. With two products listed and both outside the window
        // it is 2, and the other message applies.
        if (index == 0)
            LogMessage(c, L"Could not find a product which upgrade code is " + upgradeCode);
        else
            LogMessage(c, L"No product is found which version number is in between " + minText + L" and " + maxText);
        // The product code property needs no write here, since it is still empty from the start of
        // the action.
        c->SetProperty(property, L"false");
        LogMessage(c, L"DetectInstalledProductByUpgradeCode is done");
        return ActionResult::Success;
    });
}

extern "C" std::int32_t DrLocator(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"DrLocator crashed.", context, [](const std::shared_ptr<IActionContext>& c) -> std::int32_t {
        const CString directory = GetCStringArg(c, L"Directory");
        const CString fileName = GetCStringArg(c, L"FileName");
        const CString minText = GetCStringArg(c, L"MinVersion");
        const CString maxText = GetCStringArg(c, L"MaxVersion");
        const std::wstring property = ReadArgument(*c, L"PropertyName");
        LogMessage(c, L"Directory: [" + directory + L"]\nFileName: [" + fileName + L"]\nMinVersion: [" + minText +
                          L"]\nMaxVersion: [" + maxText + L"]\nPropertyName: [" + property + L"]\n");
        // Every outcome after the arguments are read leaves through this helper, so a missing
        // file, a missing version and a version outside the window all mean "false" with a
        // successful action.
        const auto answer = [&](bool found) {
            c->SetProperty(property, TrueFalse(found));
            return ActionResult::Success;
        };

        // The folder is expected to end with its separator: nothing is put between the two.
        const CString path = directory + fileName;
        // The empty path is tested first so that no file object is made from empty text.
        if (path.IsEmpty() || !PocoWrapper::File(path.str()).exists()) {
            LogMessage(c, L"Did not find file [" + path + L"]\n");
            return answer(false);
        }
        // Without bounds, existence is enough. This must stay ahead of the version read, otherwise
        // a file without a version resource would be answered with "false".
        if (minText.IsEmpty() && maxText.IsEmpty()) return answer(true);

        // Both texts are parsed even when one is empty. The result for an empty bound is never
        // used, because each log line and comparison below first checks that its text was given.
        const auto min = uncategorized::ParseFileVersion(minText.str());
        const auto max = uncategorized::ParseFileVersion(maxText.str());
        if (!minText.IsEmpty()) LogMessage(c, L"MinVersion in integers: " + min.text() + L"\n");
        if (!maxText.IsEmpty()) LogMessage(c, L"MaxVersion in integers: " + max.text() + L"\n");

        // The file's fixed version from its version resource; a file without one has no version.
        CString versionText;
        const std::uint32_t error = myMsiGetFileVersion(path.GetString(), versionText);
        LogMessage(c, L"GetFileVersionInfoSize returns: " + std::to_wstring(error == 0 ? versionText.GetLength() : 0) + L"\n");
        // Once a bound is given, a file whose version cannot be read cannot be shown to meet it,
        // so the answer is "false".
        if (error != 0 || versionText.IsEmpty()) {
            LogMessage(c, L"GetFileVersionInfoSize failed on " + path + L"\n");
            return answer(false);
        }
        const auto version = uncategorized::ParseFileVersion(versionText.str());
        if (!minText.IsEmpty() && version < min) {
            LogMessage(c, L"FileVersion " + version.text() + L" smaller than MinVersion " + min.text() + L".\n");
            return answer(false);
        }
        if (!maxText.IsEmpty() && max < version) {
            LogMessage(c, L"FileVersion " + version.text() + L" bigger than MaxVersion " + max.text() + L".\n");
            return answer(false);
        }
        return answer(true);
    });
}

extern "C" std::int32_t FindMsiComponentPath(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"FindMsiComponentPath crashed", context, [](const std::shared_ptr<IActionContext>& c) -> std::int32_t {
        LogMessage(c, L"Running FindMsiComponentPath");
        const CString productCode = GetCStringArg(c, L"MsiProductCode");
        const CString componentId = GetCStringArg(c, L"MsiComponentID");
        const std::wstring property = ReadArgument(*c, L"Property");
        LogMessage(c, L"MsiProductCode = [" + productCode + L"]\nMsiComponentID = [" + componentId + L"]\nProperty = [" + property + L"]");
        std::wstring path;
        const int state = platform::msiGetComponentPath(productCode.str(), componentId.str(), path);
        // Only a component installed locally yields a path. Other states, such as absent or run
        // from source, are logged with their number and leave the property alone, and the action
        // succeeds either way.
        if (state == platform::kMsiInstallStateLocal) {
            c->SetProperty(property, path);
        } else {
            LogMessage(c, L"FindMsiComponentPath is done BUT can't not find out the component's installed path [" +
                              std::to_wstring(state) + L"]");
        }
        LogMessage(c, L"FindMsiComponentPath is done");
        return ActionResult::Success;
    });
}

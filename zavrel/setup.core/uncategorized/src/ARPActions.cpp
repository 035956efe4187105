// ARPActions.cpp — AddARPEntry and RemoveARPEntry: the product listed in, and taken off, the
// list of installed programs of the machine or of the current user.
//
// The steps log through the helper library's LogMessage (Info, with the date and time); a step
// that fails logs its line at Error and fails the action. Missing required arguments touch
// nothing. Removing an entry that is not there reaches the wanted state and succeeds.
#include <zavrel/uncategorized/Uncategorized.h>

#include "ARPEntry.h"
#include "ActionGuard.h"

#include <zavrel/core/model/RevisionedID.h>
#include <zavrel/windows/Logging.h>

#include <utility>
#include <vector>

using uncategorized::CARPEntry;

namespace {

void LogArgument(const std::shared_ptr<IActionContext>& context, const wchar_t* name, const CString& value) {
    LogMessage(context, L"[AddARPEntry] " + CString(name) + L" = [" + value + L"]");
}

void LogFailure(const std::shared_ptr<IActionContext>& context, const wchar_t* action, const CARPEntry& entry) {
    LogError(context, CString(action) + L": [" + std::to_wstring(entry.lastError) + L"] " + entry.GetErrorText());
}

/// The entry belongs to the machine unless the per-user switch is true (empty means "0").
bool MachineWide(const CString& perUser) { return !uncategorized::IsTrueText(perUser); }

CString WithDefault(const CString& value, const wchar_t* fallback) { return value.IsEmpty() ? CString(fallback) : value; }

}  // namespace

extern "C" std::int32_t AddARPEntry(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"AddARPEntry crashed", context, [](const std::shared_ptr<IActionContext>& c) -> std::int32_t {
        LogMessage(c, L"Running AddARPEntry");
        const auto arg = [&](const wchar_t* name) { return GetCStringArg(c, name); };
        const CString productCode = arg(L"PRODUCT_CODE");
        const CString installDir = arg(L"INSTALL_DIR");
        const CString perUser = arg(L"PER_USER_INSTALL");
        const CString displayName = arg(L"DISPLAY_NAME");
        const CString productIdText = arg(L"PRODUCT_ID");
        const bool productIdGiven = c->GetArgument(L"PRODUCT_ID") != nullptr;
        // The optional display values in the order they are logged, with their slots and defaults.
        struct Optional {
            const wchar_t* name;
            int slot;
            const wchar_t* fallback;
            CString value;
        };
        std::vector<Optional> optional = {
            {L"DISPLAY_ICON", uncategorized::kDisplayIcon, nullptr, {}},
            {L"DISPLAY_VERSION", uncategorized::kDisplayVersion, L"1.0.0", {}},
            {L"ESTIMATED_SIZE", uncategorized::kEstimatedSize, L"0", {}},
            {L"INSTALL_LOCATION", uncategorized::kInstallLocation, nullptr, {}},
            {L"INSTALL_SOURCE", uncategorized::kInstallSource, nullptr, {}},
            {L"NO_MODIFY", uncategorized::kNoModify, L"0", {}},
            {L"NO_REPAIR", uncategorized::kNoRepair, L"0", {}},
            {L"LANGUAGE", uncategorized::kLanguage, L"1033", {}},
            {L"PUBLISHER", uncategorized::kPublisher, nullptr, {}},
            {L"HELP_LINK", uncategorized::kHelpLink, nullptr, {}},
            {L"INFO_LINK", uncategorized::kInfoLink, nullptr, {}},
            {L"UPDATE_LINK", uncategorized::kUpdateLink, nullptr, {}},
            {L"LAUNCH_AS_UNINSTALL", uncategorized::kLaunchAsUninstall, nullptr, {}}};
        for (auto& o : optional) o.value = arg(o.name);

        LogArgument(c, L"PRODUCT_CODE", productCode);
        LogArgument(c, L"INSTALL_DIR", installDir);
        LogArgument(c, L"DISPLAY_NAME", displayName);
        LogArgument(c, L"PER_USER_INSTALL", perUser);
        for (const auto& o : optional) LogArgument(c, o.name, o.value);
        LogArgument(c, L"$product.id", productIdText);

        if (productCode.IsEmpty() || installDir.IsEmpty() || productIdText.IsEmpty() || displayName.IsEmpty() || !productIdGiven) {
            LogError(c, L"[AddARPEntry] Critical data is empty.");
            return ActionResult::Failed;
        }

        // The uninstall command names the product without its revision.
        const CString productId = RevisionedID(productIdText.str()).GetResolvedID().w_str();
        CARPEntry entry(productCode, installDir, productId, MachineWide(perUser));
        entry.SetValue(uncategorized::kDisplayName, displayName);
        for (const auto& o : optional) entry.SetValue(o.slot, o.fallback ? WithDefault(o.value, o.fallback) : o.value);
        if (!entry.Write()) {
            LogFailure(c, L"AddARPEntry", entry);
            return ActionResult::Failed;
        }
        LogMessage(c, L"AddARPEntry is done");
        return ActionResult::Success;
    });
}

extern "C" std::int32_t RemoveARPEntry(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"RemoveARPEntry crashed", context, [](const std::shared_ptr<IActionContext>& c) -> std::int32_t {
        LogMessage(c, L"Running RemoveARPEntry");
        const CString productCode = GetCStringArg(c, L"PRODUCT_CODE");
        const CString perUser = GetCStringArg(c, L"PER_USER_INSTALL");
        LogArgument(c, L"PRODUCT_CODE", productCode);
        LogArgument(c, L"PER_USER_INSTALL", perUser);
        if (productCode.IsEmpty()) {
            LogError(c, L"[RemoveARPEntry] Critical data is empty.");
            return ActionResult::Failed;
        }
        CARPEntry entry(productCode, CString(), CString(), MachineWide(perUser));
        if (!entry.Remove()) {
            // The delete's error code alone cannot tell a missing entry from one that stays, so ask.
            if (entry.Exists()) {
                LogFailure(c, L"RemoveARPEntry", entry);
                return ActionResult::Failed;
            }
            LogMessage(c, L"RemoveARPEntry: [" + std::to_wstring(entry.lastError) + L"] " + entry.GetErrorText());
        }
        LogMessage(c, L"RemoveARPEntry is done");
        return ActionResult::Success;
    });
}

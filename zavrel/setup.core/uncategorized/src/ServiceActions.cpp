// ServiceActions.cpp — the product's NT services: start, stop, delete, create, check and disable,
// one call of the helper library per service.
//
// A service step that fails makes the action fail (1) after the other services of the list have
// had their turn. Deleting or disabling a service that does not exist reaches the wanted state
// and is not a failure. Progress goes through the helper library's LogMessage (Info, with the
// date and time); failures are logged at Error.
#include <zavrel/uncategorized/Uncategorized.h>

#include "ActionGuard.h"
#include "ServiceList.h"

#include <zavrel/windows/InstallRegistry.h>
#include <zavrel/windows/Logging.h>
#include <zavrel/windows/NTServices.h>

#include <platform/Services.h>

namespace {

constexpr const wchar_t* kServiceNames = L"SERVICENAME_TazzleNTService";
/// Every created service waits for these: a multi-string, each name ended by a NUL, then a NUL.
constexpr wchar_t kDependencies[] = L"EventLog\0Tcpip\0RpcSs\0";

/// The non-empty names of the list argument, in list order.
std::vector<std::wstring> ServiceNames(const std::shared_ptr<IActionContext>& c) {
    return uncategorized::splitListNames(GetCStringArg(c, kServiceNames).str());
}

std::int32_t ControlServices(const std::shared_ptr<IActionContext>& c, bool start) {
    LogMessage(c, start ? L"Running StartTazzleNTService" : L"Running StopTazzleNTService");
    if (GetCStringArg(c, kServiceNames).IsEmpty()) {
        LogError(c, L"Failed to get NT service Name");
        return ActionResult::Failed;
    }
    std::int32_t result = ActionResult::Success;
    for (const auto& name : ServiceNames(c)) {
        LogMessage(c, (start ? L"Starting Tazzle service: " : L"Stopping Tazzle service: ") + name);
        if (ControlNTService(name.c_str(), start, c) == 0) {
            LogError(c, (start ? L"Tazzle service did not start: " : L"Tazzle service did not stop: ") + name);
            result = ActionResult::Failed;
        }
    }
    return result;
}

}  // namespace

extern "C" std::int32_t StartTazzleNTService(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"StartTazzleNTService crashed.", context,
                                     [](const std::shared_ptr<IActionContext>& c) -> std::int32_t { return ControlServices(c, true); });
}

extern "C" std::int32_t StopTazzleNTService(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"StopTazzleNTService crashed.", context,
                                     [](const std::shared_ptr<IActionContext>& c) -> std::int32_t { return ControlServices(c, false); });
}

extern "C" std::int32_t DeleteTazzleNTService(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"DeleteTazzleNTService crashed", context, [](const std::shared_ptr<IActionContext>& c) -> std::int32_t {
        LogMessage(c, L"Running DeleteTazzleNTService");
        // Limited to one kind of DU transaction when the seed says so (compared exactly).
        const std::wstring runOn = uncategorized::ReadArgument(*c, L"RunOnDuAction");
        if (!runOn.empty()) {
            const std::wstring duAction = uncategorized::ReadArgument(*c, L"$du$action");
            if (duAction != runOn) {
                c->LogMessage(Severity::Info, L"Skipping action for the following kind of DU transaction: " + duAction +
                                                  L" (run for: " + runOn + L")");
                return ActionResult::Success;
            }
        }
        if (GetCStringArg(c, kServiceNames).IsEmpty()) {
            LogError(c, L"Failed to get NT service Name");
            return ActionResult::Failed;
        }
        // The services are not stopped first: one still running goes once it stops.
        std::int32_t result = ActionResult::Success;
        for (const auto& name : ServiceNames(c)) {
            LogMessage(c, L"Removing Tazzle service: " + name);
            if (DeleteNTService(c, name.c_str())) continue;
            const DWORD error = GetLastError();
            const CString line = L"Removing Tazzle service: failure [" + std::to_wstring(error) + L"]";
            if (error == platform::services::kErrorServiceDoesNotExist) {
                LogMessage(c, line);
            } else {
                LogError(c, line);
                result = ActionResult::Failed;
            }
        }
        return result;
    });
}

extern "C" std::int32_t CreateTazzleNTService(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"CreateTazzleNTService crashed", context, [](const std::shared_ptr<IActionContext>& c) -> std::int32_t {
        LogMessage(c, L"Running CreateTazzleNTService");
        const CString binaryPath = GetCStringArg(c, L"SERVICE_BIN_PATH_TazzleNTService");
        const CString name = GetCStringArg(c, kServiceNames);
        const CString displayName = GetCStringArg(c, L"DISPLAYNAME_TazzleNTService");
        const CString description = GetCStringArg(c, L"DESCRIPTION_TazzleNTService");
        if (name.IsEmpty() || binaryPath.IsEmpty()) {
            LogError(c, L"CreateTazzleNTService: a service needs its name (SERVICENAME_TazzleNTService) and its program "
                        L"(SERVICE_BIN_PATH_TazzleNTService)");
            return ActionResult::Failed;
        }
        // The helper stores the program's path quoted, so a path with blanks cannot start another program.
        if (CreateNTService(c, name.GetString(), displayName.GetString(), binaryPath.GetString(), kDependencies,
                            description.GetString()))
            return ActionResult::Success;
        LogError(c, L"CreateTazzleNTService: could not create the service " + name + L" [" + std::to_wstring(GetLastError()) + L"]");
        return ActionResult::Failed;
    });
}

extern "C" std::int32_t CheckTazzleNTService(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"CheckTazzleNTService crashed.", context, [](const std::shared_ptr<IActionContext>& c) -> std::int32_t {
        LogMessage(c, L"Running CheckTazzleNTService");
        const CString name = GetCStringArg(c, kServiceNames);
        const std::wstring property = uncategorized::ReadArgument(*c, L"Property_Flag");
        if (name.IsEmpty()) {
            LogError(c, L"Failed to get NT service Name");
            return ActionResult::Failed;
        }
        if (property.empty()) {
            LogError(c, L"Failed to get Property Flag Name");
            return ActionResult::Failed;
        }
        LogMessage(c, L"Check if Tazzle service exists: " + name);
        c->SetProperty(property, CheckNTService(c, name.GetString()) ? L"true" : L"false");
        return ActionResult::Success;
    });
}

extern "C" std::int32_t DiableTazzleNTServices(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"[DiableTazzleNTServices] crashed", context, [](const std::shared_ptr<IActionContext>& c) -> std::int32_t {
        LogMessage(c, L"Running DiableTazzleNTServices");
        if (GetCStringArg(c, kServiceNames).IsEmpty()) {
            LogMessage(c, L"[DiableTazzleNTServices] empty argument");
            return ActionResult::Success;
        }
        std::int32_t result = ActionResult::Success;
        for (const auto& name : ServiceNames(c)) {
            // The helper logs its own steps and failures.
            if (DisableNTService(c, name.c_str()) || GetLastError() == platform::services::kErrorServiceDoesNotExist) continue;
            LogError(c, L"[DiableTazzleNTServices] service not disabled: " + name);
            result = ActionResult::Failed;
        }
        return result;
    });
}

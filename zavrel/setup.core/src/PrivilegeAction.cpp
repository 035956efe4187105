// PrivilegeAction.cpp — SetPrivilege: grants a right to an account, or to the current user when
// none is named. A failed grant fails the action (1) and logs its error code.
#include <zavrel/setupcore/Sketto.h>
#include <zavrel/windows/Accounts.h>

#include "ActionFrame.h"

#include <string>

namespace {

std::int32_t setPrivilege(IActionContext& c) {
    const std::wstring privilege = sketto::ReadArgument(c, L"Privilege");
    const std::wstring account = sketto::ReadArgument(c, L"DomainUser");
    sketto::LogInfo(c, L"[SetPrivilege] sPrivilege  = " + privilege);
    sketto::LogInfo(c, L"[SetPrivilege] sDomainUser = " + account);
    if (privilege.empty()) {
        sketto::LogInfo(c, L"[SetPrivilege] Empty sPrivilege");
        return 0;
    }
    const long result = account.empty() ? AddPrivilegeOnCurrentUser(privilege.c_str())
                                        : AddPrivilege(privilege.c_str(), account.c_str());
    if (result != 0) {
        sketto::LogError(c, L"[SetPrivilege] grant fails (" + std::to_wstring(result) + L")");
        return 1;
    }
    return 0;
}

}  // namespace

extern "C" std::int32_t SetPrivilege(std::shared_ptr<IActionContext> context) {
    return sketto::RunAction(L"SetPrivilege", context, setPrivilege);
}

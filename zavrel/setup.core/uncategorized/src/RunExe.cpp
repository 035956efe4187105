// RunExe.cpp — RunExe: one program started from the declaration's command line and waited for,
// its windows hidden on request, with the calling thread's WOW64 file-system redirection
// switched off around the start for 64-bit products when asked.
//
// The program's exit code is logged by the runner and does not fail the action; a program that
// cannot be started does (1), as nothing the step asked for happened. Redirection switched off
// here is always switched back on, on the same thread, before the action returns.
#include <zavrel/uncategorized/MachineActions.h>

#include "ActionGuard.h"
#include "RedistRun.h"

#include <zavrel/core/action/ActionResult.h>
#include <zavrel/windows/InstallRegistry.h>
#include <zavrel/windows/Logging.h>
#include <zavrel/windows/MsiLogMessage.h>

#include <platform/Wow64Redirection.h>

#include <string>

namespace {

/// Switches the thread's redirection back on when it goes, if it was switched off.
class RedirectionRestorer {
public:
    RedirectionRestorer() = default;
    RedirectionRestorer(const RedirectionRestorer&) = delete;
    RedirectionRestorer& operator=(const RedirectionRestorer&) = delete;
    ~RedirectionRestorer() {
        if (disabled_) (void)platform::wow64RevertFsRedirection(saved_);
    }
    /// True when the redirection is now off.
    bool disable() {
        disabled_ = platform::wow64DisableFsRedirection(saved_);
        return disabled_;
    }

private:
    platform::Wow64RedirectionState saved_;
    bool disabled_ = false;
};

}  // namespace

extern "C" std::int32_t RunExe(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"RunExe crashed", context, [](const std::shared_ptr<IActionContext>& c) -> std::int32_t {
        CMsiLogMessage log(c, L"RunExe: ");
        const CString commandLine = GetCStringArg(c, L"CmdLine");
        const CString hideWindows = GetCStringArg(c, L"HideWindows");
        const CString disableRedirection = GetCStringArg(c, L"DisableWOW64Redirection");
        const CString objectModel = GetCStringArg(c, L"ProductObjectModel");
        // The command line may carry secrets, so it is not logged.
        log.Log((L"Get Hide:    " + hideWindows).GetString());
        log.Log((L"Get DisableWOW64Redirection: " + disableRedirection).GetString());
        log.Log((L"Get ProductObjectModel: " + objectModel).GetString());
        const bool hide = hideWindows == CString(L"1");

        RedirectionRestorer redirection;
        if (platform::wow64RedirectionAvailable()) {
            if (disableRedirection == CString(L"1") && objectModel == CString(L"64") && redirection.disable())
                log.Log(L"Successfully disabled WOW64 redirection");
            else
                log.Log(L"WOW64 redirection is enabled");
        }

        uncategorized::RedistRun run;
        try {
            run = uncategorized::RunRedistWaited(c, commandLine.str(), hide);
        } catch (...) {
            log.Log((L"Unable to execute this command " + commandLine + L": error: " + std::to_wstring(GetLastError())).GetString());
            return ActionResult::Failed;
        }
        if (!run.started) {
            LogError(c, L"RunExe: the program could not be started [error " + std::to_wstring(run.startError) + L"]");
            return ActionResult::Failed;
        }
        return ActionResult::Success;
    });
}

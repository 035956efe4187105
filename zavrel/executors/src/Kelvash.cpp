// Kelvash.cpp — the choice between an in-process and an out-of-process run, and GetKelvash.
#include "Kelvash.h"

#include "ActionAgentLauncher.h"
#include "InProcActionRunner.h"

#include <zavrel/executors/Kelvash.h>
#include <zavrel/shared/InstallLog.h>

std::int32_t Kelvash::ExecuteAction(std::shared_ptr<IActionContext> context, std::shared_ptr<IActionExecuteData> data) {
    const auto productName = context->GetArgument(L"$product.shortname");
    if (productName && !productName->empty()) {
        InstallLog::Debug("Kelvash calling action in-proc.");
        InProcActionRunner runner(std::move(data));
        return runner.runActionInProc(std::move(context));
    }
    InstallLog::Debug("Kelvash calling action out-of-proc.");
    return launchActionAgent(sessions_, std::move(context), std::move(data));
}

extern "C" std::shared_ptr<IActionExecutor> GetKelvash(const std::wstring&) {
    // Made on first use; static initialisation is thread-safe, so no caller can see two.
    static const std::shared_ptr<Kelvash> instance = std::make_shared<Kelvash>();
    return instance;
}

// Kelvash.h — the executor class behind GetKelvash; it holds the agent sessions of the process.
#pragma once

#include "ActionAgentSession.h"

#include <zavrel/core/action/IActionExecuteData.h>

class Kelvash final : public IActionExecutor {
public:
    /// In process for a non-empty "$product.shortname", else in the agent session of the
    /// action's agent program.
    std::int32_t ExecuteAction(std::shared_ptr<IActionContext> context, std::shared_ptr<IActionExecuteData> data) override;

private:
    // Live as long as the executor, which GetKelvash keeps for the whole process: the agents end
    // with the process (or sooner, when they or their program change).
    ActionAgentSessions sessions_;
};

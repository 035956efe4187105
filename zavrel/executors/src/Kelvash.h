// Kelvash.h — the executor class behind GetKelvash; it holds no state.
#pragma once

#include <zavrel/core/action/IActionExecuteData.h>

class Kelvash final : public IActionExecutor {
public:
    /// In process for a non-empty "$product.shortname", else in the agent.
    std::int32_t ExecuteAction(std::shared_ptr<IActionContext> context, std::shared_ptr<IActionExecuteData> data) override;
};

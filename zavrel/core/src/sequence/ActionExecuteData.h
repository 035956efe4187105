// ActionExecuteData.h — the five texts of one action run, as handed to an executor.
#pragma once

#include <zavrel/core/action/IActionExecuteData.h>

class ActionExecuteData final : public IActionExecuteData {
public:
    /// Copies the five texts, in this order.
    ActionExecuteData(std::wstring actionId, std::wstring sourceType, std::wstring sourceName, std::wstring entryPoint,
                      std::wstring objectModel);
    ~ActionExecuteData() = default;

    // Each getter returns a new copy, so a caller's change never reaches the next answer.
    std::shared_ptr<std::wstring> GetActionId() override;
    std::shared_ptr<std::wstring> GetSourceType() override;
    std::shared_ptr<std::wstring> GetSourceName() override;
    std::shared_ptr<std::wstring> GetEntryPoint() override;
    std::shared_ptr<std::wstring> GetObjectModel() override;

private:
    std::wstring actionId_;
    std::wstring sourceType_;
    std::wstring sourceName_;
    std::wstring entryPoint_;
    std::wstring objectModel_;
};

// AgentExecuteData.h — the agent's execute data, built from its command line.
#pragma once

#include <zavrel/core/action/IActionExecuteData.h>

// Carries the five strings that describe one action from the agent's arguments or a session
// request to the code that runs it. The constructor moves its by-value arguments into the fields,
// which nothing changes afterwards. Each getter returns a newly allocated copy, so a caller that
// alters its string affects neither this object nor later calls.
class AgentExecuteData final : public IActionExecuteData {
public:
    AgentExecuteData(std::wstring actionId, std::wstring sourceType, std::wstring sourceName, std::wstring entryPoint,
                     std::wstring objectModel)
        : actionId_(std::move(actionId)),
          sourceType_(std::move(sourceType)),
          sourceName_(std::move(sourceName)),
          entryPoint_(std::move(entryPoint)),
          objectModel_(std::move(objectModel)) {}

    std::shared_ptr<std::wstring> GetActionId() override { return std::make_shared<std::wstring>(actionId_); }
    std::shared_ptr<std::wstring> GetSourceType() override { return std::make_shared<std::wstring>(sourceType_); }
    std::shared_ptr<std::wstring> GetSourceName() override { return std::make_shared<std::wstring>(sourceName_); }
    std::shared_ptr<std::wstring> GetEntryPoint() override { return std::make_shared<std::wstring>(entryPoint_); }
    std::shared_ptr<std::wstring> GetObjectModel() override { return std::make_shared<std::wstring>(objectModel_); }

private:
    std::wstring actionId_, sourceType_, sourceName_, entryPoint_, objectModel_;
};

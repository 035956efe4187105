// ActionExecuteData.cpp — the five texts of one action run, and their public factory.
#include "sequence/ActionExecuteData.h"

#include <zavrel/core/sequence/ActionExecution.h>

// Holds the five texts of one action run as its own strings and hands them out through getters
// that allocate a fresh copy per call. CreateActionExecuteData builds the object and returns it
// through the interface, so callers need not know the class. The five parameters share one type,
// so the compiler does not catch two of them swapped; constructor and factory keep the same order.
ActionExecuteData::ActionExecuteData(std::wstring actionId, std::wstring sourceType, std::wstring sourceName,
                                     std::wstring entryPoint, std::wstring objectModel)
    : actionId_(std::move(actionId)),
      sourceType_(std::move(sourceType)),
      sourceName_(std::move(sourceName)),
      entryPoint_(std::move(entryPoint)),
      objectModel_(std::move(objectModel)) {}

std::shared_ptr<std::wstring> ActionExecuteData::GetActionId() { return std::make_shared<std::wstring>(actionId_); }
std::shared_ptr<std::wstring> ActionExecuteData::GetSourceType() { return std::make_shared<std::wstring>(sourceType_); }
std::shared_ptr<std::wstring> ActionExecuteData::GetSourceName() { return std::make_shared<std::wstring>(sourceName_); }
std::shared_ptr<std::wstring> ActionExecuteData::GetEntryPoint() { return std::make_shared<std::wstring>(entryPoint_); }
std::shared_ptr<std::wstring> ActionExecuteData::GetObjectModel() { return std::make_shared<std::wstring>(objectModel_); }

// Takes the texts by value and moves them on, so a caller passing temporaries pays for no copy.
std::shared_ptr<IActionExecuteData> CreateActionExecuteData(std::wstring actionId, std::wstring sourceType,
                                                            std::wstring sourceName, std::wstring entryPoint,
                                                            std::wstring objectModel) {
    return std::make_shared<ActionExecuteData>(std::move(actionId), std::move(sourceType), std::move(sourceName),
                                               std::move(entryPoint), std::move(objectModel));
}

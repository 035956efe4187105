// IActionExecuteData.h — the description of one action run handed to an executor, and the
// executor interface. Both cross library boundaries; the slot order is fixed.
#pragma once

#include <zavrel/core/action/IActionContext.h>

#include <cstdint>
#include <memory>
#include <string>

/// Five texts describing the run; every getter returns a new copy the caller may change.
class IActionExecuteData {
public:
    /// The id of the action declaration.
    virtual std::shared_ptr<std::wstring> GetActionId() = 0;
    /// The key of the executor in the registry, e.g. "sharedlib".
    virtual std::shared_ptr<std::wstring> GetSourceType() = 0;
    /// The library (or script) holding the action, a name without folder.
    virtual std::shared_ptr<std::wstring> GetSourceName() = 0;
    /// The exported function (or script routine) to run.
    virtual std::shared_ptr<std::wstring> GetEntryPoint() = 0;
    /// "32", "64", "nu", or empty when the action has no source DU.
    virtual std::shared_ptr<std::wstring> GetObjectModel() = 0;

protected:
    ~IActionExecuteData() = default;
};

/// Runs actions of one source type.
class IActionExecutor {
public:
    /// Runs the action the data names with the context; returns its ActionResult value
    /// (other values are passed on unchanged by the engine).
    virtual std::int32_t ExecuteAction(std::shared_ptr<IActionContext> context,
                                       std::shared_ptr<IActionExecuteData> data) = 0;

protected:
    ~IActionExecutor() = default;
};

/// The entry point of an action library: the context by value, the result as ActionResult.
using ActionEntryPoint = std::int32_t (*)(std::shared_ptr<IActionContext> context);

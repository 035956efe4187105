// ActionExecution.h — dispatching one action to the executor registered for its source type.
//
// The registry is process-wide and made lazily by the first action run; it maps source types
// (compared exactly) to executors and holds the entry "sharedlib", the native executor, and one
// for every further source type a host registered a factory for (SetExecutorFactory). The
// native executor loads action libraries from the engine folder, so it is made only once the
// engine folder ("$zavrel$folder") is known and absolute: a library is never looked for along
// a search path. Until then every run fails with result 1 and an Error line naming the folder.
//
// Threads: actions are dispatched from the engine's sequence thread only; nothing here locks.
#pragma once

#include <zavrel/core/action/ActionResult.h>
#include <zavrel/core/action/IActionExecuteData.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

/// Runs the action through the executor registered for the data's source type and returns the
/// executor's result unchanged; 1 when no executor exists for the type or the registry cannot
/// be made. The engine folder is read from the context ("$zavrel$folder") on every call.
/// Exceptions of the executor pass through.
std::int32_t ExecuteAction(std::shared_ptr<IActionContext> context, std::shared_ptr<IActionExecuteData> data);

/// The five texts of one action run, copied in this order, for a caller that runs an action
/// of its own making (the engine's agent port test).
std::shared_ptr<IActionExecuteData> CreateActionExecuteData(std::wstring actionId, std::wstring sourceType,
                                                            std::wstring sourceName, std::wstring entryPoint,
                                                            std::wstring objectModel);

class ActionExecutorRegistry {
public:
    /// Makes the native executor for an engine folder (absolute, ending as given).
    using NativeExecutorFactory = std::function<std::shared_ptr<IActionExecutor>(const std::wstring& engineFolder)>;

    /// The registry; made on the first call that finds a usable engine folder. Null while the
    /// engine folder is empty or not absolute and no registry exists yet (both logged at Error).
    static ActionExecutorRegistry* GetInstance();
    /// The executor of a source type (exact comparison); null when none is registered.
    std::shared_ptr<IActionExecutor> Find(const std::wstring& sourceType) const;
    /// The engine folder last handed to ExecuteAction.
    static void SetEngineFolder(const std::wstring& folder);
    static std::wstring GetEngineFolder();
    /// Replaces how the native ("sharedlib") executor is made. The default binds "GetKelvash"
    /// of "Kelvash.dll" in the engine folder. Only a registry made afterwards sees the change.
    static void SetNativeExecutorFactory(NativeExecutorFactory factory);
    /// Makes the executor of another source type for an engine folder; an empty answer leaves
    /// the type without an executor.
    using ExecutorFactory = NativeExecutorFactory;
    /// Registers how the executor of a further source type (e.g. "java") is made, for a host
    /// that binds such an executor; a null factory removes the type. Only a registry made
    /// afterwards sees the change.
    static void SetExecutorFactory(const std::wstring& sourceType, ExecutorFactory factory);

    ActionExecutorRegistry(const ActionExecutorRegistry&) = delete;
    ActionExecutorRegistry& operator=(const ActionExecutorRegistry&) = delete;

private:
    friend struct ActionExecutorRegistryAccess;
    explicit ActionExecutorRegistry(const std::wstring& engineFolder);

    std::map<std::wstring, std::shared_ptr<IActionExecutor>> executors_;
};

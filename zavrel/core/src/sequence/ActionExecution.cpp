// ActionExecution.cpp — the action executor registry and the dispatch of one action.
#include <zavrel/core/sequence/ActionExecution.h>

#include "sequence/ActionExecutorRegistryReset.h"

#include <zavrel/core/util/DynamicLibrary.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/shared/InstallLog.h>

#include <cwctype>

namespace {

// Runs one action by finding the executor registered for its source type. ExecuteAction stores the
// engine folder taken from the context, GetInstance returns the process's registry or builds it
// from that folder, and Find picks the executor. The registry, the folder, the native factory and
// the further factories live in function-local statics reached through small accessor functions.
// The registry's constructor calls the factories once, so a folder or factory set later has no
// effect on a registry that exists, until ResetActionExecutorRegistry drops it.
const std::wstring kNativeSourceType = L"sharedlib";

// Process-wide state: created by the first action run, never replaced (but by tests).
std::unique_ptr<ActionExecutorRegistry>& registrySlot() {
    static std::unique_ptr<ActionExecutorRegistry> registry;
    return registry;
}
std::wstring& engineFolderSlot() {
    static std::wstring folder;
    return folder;
}

std::shared_ptr<IActionExecutor> bindNativeExecutor(const std::wstring& engineFolder) {
    using Factory = std::shared_ptr<IActionExecutor> (*)(const std::wstring&);
    // With the folder C:\Eng this names C:\Eng\Kelvash.dll. The Factory alias has to match the
    // signature of the exported function.
    DynamicLibrary library(PathUtil::AddTrailingBackslash(engineFolder) + L"Kelvash.dll", L"GetKelvash");
    return library ? library.as<Factory>()(engineFolder) : nullptr;
}

ActionExecutorRegistry::NativeExecutorFactory& factorySlot() {
    static ActionExecutorRegistry::NativeExecutorFactory factory = bindNativeExecutor;
    return factory;
}

// Factories of further source types, registered by a host.
std::map<std::wstring, ActionExecutorRegistry::ExecutorFactory>& extraFactories() {
    static std::map<std::wstring, ActionExecutorRegistry::ExecutorFactory> factories;
    return factories;
}

// A drive path ("C:\...") or a network path ("\\server\..."): the only folders from which a
// library is loaded by a path that cannot land on a search-path lookup.
bool isAbsoluteWindowsPath(const std::wstring& path) {
    // C:\Eng passes; C:Eng fails on its third character, because it is relative to the drive's
    // current folder.
    if (path.size() >= 3 && iswalpha(path[0]) && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) return true;
    // \\srv passes, while three backslashes in a row or two alone fail.
    return path.size() >= 3 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'\\';
}

}  // namespace

struct ActionExecutorRegistryAccess {
    static ActionExecutorRegistry* Create(const std::wstring& folder) {
        // The new registry is fully built before the slot takes it, so a throwing factory leaves
        // the slot as it was. The slot owns the registry; callers get a borrowed pointer.
        registrySlot().reset(new ActionExecutorRegistry(folder));
        return registrySlot().get();
    }
};

ActionExecutorRegistry::ActionExecutorRegistry(const std::wstring& engineFolder) {
    if (auto native = factorySlot() ? factorySlot()(engineFolder) : nullptr) executors_[kNativeSourceType] = native;
    // Runs after the native executor is entered, so a further factory registered for "sharedlib"
    // replaces it, unless that factory gives null.
    for (const auto& [sourceType, factory] : extraFactories())
        if (auto executor = factory(engineFolder)) executors_[sourceType] = executor;
}

ActionExecutorRegistry* ActionExecutorRegistry::GetInstance() {
    const std::wstring& folder = engineFolderSlot();
    if (folder.empty()) InstallLog::Error("ActionExecutorRegistry not initialized.");
    // An existing registry is returned before the folder is judged, so the checks below guard
    // creation alone. A refused creation leaves the slot empty, and the next call tries again.
    if (registrySlot()) return registrySlot().get();
    if (folder.empty()) {
        InstallLog::Error(L"Couldn't create the action executors: the engine folder (\"$zavrel$folder\") is empty.");
        return nullptr;
    }
    if (!isAbsoluteWindowsPath(folder)) {
        InstallLog::Error(L"Couldn't create the action executors: the engine folder (\"$zavrel$folder\") is not an "
                          L"absolute path: " + folder);
        return nullptr;
    }
    return ActionExecutorRegistryAccess::Create(folder);
}

std::shared_ptr<IActionExecutor> ActionExecutorRegistry::Find(const std::wstring& sourceType) const {
    const auto found = executors_.find(sourceType);
    return found != executors_.end() ? found->second : nullptr;
}

void ActionExecutorRegistry::SetEngineFolder(const std::wstring& folder) { engineFolderSlot() = folder; }

std::wstring ActionExecutorRegistry::GetEngineFolder() { return engineFolderSlot(); }

void ActionExecutorRegistry::SetNativeExecutorFactory(NativeExecutorFactory factory) { factorySlot() = std::move(factory); }

// A null factory withdraws the source type from the registry built next.
void ActionExecutorRegistry::SetExecutorFactory(const std::wstring& sourceType, ExecutorFactory factory) {
    if (factory) extraFactories()[sourceType] = std::move(factory);
    else extraFactories().erase(sourceType);
}

// Pointers returned earlier by GetInstance dangle after this call.
void ResetActionExecutorRegistry() {
    registrySlot().reset();
    extraFactories().clear();
    engineFolderSlot().clear();
    factorySlot() = bindNativeExecutor;
}

std::int32_t ExecuteAction(std::shared_ptr<IActionContext> context, std::shared_ptr<IActionExecuteData> data) {
    // A context that has no value at all for the folder counts as an empty folder.
    const auto folder = context->GetArgument(L"$zavrel$folder");
    // Must come before GetInstance, which reads the folder from the slot.
    ActionExecutorRegistry::SetEngineFolder(folder ? *folder : std::wstring());
    const auto sourceType = data->GetSourceType();
    const std::wstring type = sourceType ? *sourceType : std::wstring();
    ActionExecutorRegistry* registry = ActionExecutorRegistry::GetInstance();
    if (registry == nullptr) return ActionResult::Failed;
    if (const auto executor = registry->Find(type)) {
        InstallLog::Info("ExecuteAction: calling actionExecutor->ExecuteAction()");
        return executor->ExecuteAction(context, data);
    }
    InstallLog::Error(L"Couldn't find source type '" + type + L"'");
    return ActionResult::Failed;
}

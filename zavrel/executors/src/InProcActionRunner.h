// InProcActionRunner.h — runs one action's entry point in the current process: the engine's
// for an in-process run, the agent's for an out-of-process one.
//
// The library folder goes in front of "Path" for the call (in its host form, joined by the
// host's list separator) and "Path" is put back on every way out, an exception of the action
// included. The library itself is loaded by its full path,
// never by a bare name along a search order; a library whose folder cannot be resolved to an
// absolute path is not loaded at all (result 1).
//
// Error contract: failures to find or load the library are logged through the context and give
// result 1; an exception thrown by the action or the context passes through.
#pragma once

#include <zavrel/core/action/IActionExecuteData.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

/// The saved state of one environment variable: its value and whether it existed.
struct SavedEnvironmentValue {
    std::wstring value;
    bool existed = false;
};

/// The longest value of one environment variable (as on Windows).
inline constexpr std::size_t kMaxEnvironmentValue = 32767;

/// Sets (or, with `prepend` and an existing value, prepends `value` and the host's list
/// separator to) a variable of this process and saves its old value into `saved`. A combined value beyond the limit is not
/// written: the variable keeps its old value (logged at Error).
void updateEnvironmentVariable(const std::wstring& name, const std::wstring& value, bool prepend, ILogger& log,
                               SavedEnvironmentValue& saved);
/// Puts a saved variable back (removes it when it had not existed); false when setting failed.
bool restoreEnvironmentVariable(const std::wstring& name, const SavedEnvironmentValue& saved, ILogger& log);

/// Loads `libraryPath` (a full Windows path), finds `entryPoint` and calls it with the context;
/// 1 when the function cannot be had.
std::int32_t callActionEntryPoint(std::shared_ptr<IActionContext> context, const std::wstring& libraryPath,
                                  const std::wstring& entryPoint);

/// The context arguments a run reads before anything else, to find the action's library.
struct ActionFolderArguments {
    std::wstring duFolder;      // "$du.dir"
    std::wstring engineFolder;  // "$zavrel$folder"
    std::wstring actionsFolder; // "$du.actionsdir"
};

/// Reads the folder arguments from `context`, in the order a run reads them ("$du.dir",
/// "$zavrel$folder", "$du.actionsdir"); an argument without a value is an empty text.
ActionFolderArguments readActionFolderArguments(IActionContext& context);

/// What a run does right around loading and calling the entry point; the agent batches its own
/// log lines around the action with them. Either may be empty.
struct EntryPointHooks {
    /// Just before the library is loaded (its load can crash the process).
    std::function<void()> beforeLoad;
    /// Just after the entry point returned (not when it threw).
    std::function<void()> afterReturn;
};

class InProcActionRunner {
public:
    explicit InProcActionRunner(std::shared_ptr<IActionExecuteData> data);

    /// Runs the action with `context` and returns the entry point's result unchanged.
    std::int32_t runActionInProc(std::shared_ptr<IActionContext> context);
    /// The same run with the folder arguments already read from the context (the agent session
    /// gets them with the action's request, read by the engine from its context just before).
    std::int32_t runActionInProc(std::shared_ptr<IActionContext> context, const ActionFolderArguments& folders,
                                 const EntryPointHooks& hooks = {});

private:
    std::shared_ptr<IActionExecuteData> data_;
};

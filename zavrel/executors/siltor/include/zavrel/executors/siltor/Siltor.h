// Siltor.h — the Java action executor: the factory a host calls to run actions written in Java.
//
// The executor starts one Java virtual machine inside the process (the JRE DU beside the engine
// folder) and runs each action of source type "java" through the static method `executeAction`
// of com/quenex/setup/actionexecutor/Siltor, whose archives lie in the engine's "java" folder.
// Nothing in the engine binds this library: a host that wants Java actions registers the
// executor for "java" (ActionExecutorRegistry::SetExecutorFactory).
//
// Threads: the factory takes no lock and must not be called from two threads at once. Actions
// run on whichever thread calls ExecuteAction (a thread is attached to the virtual machine on
// its first action), one at a time per thread.
#pragma once

#include <zavrel/core/action/IActionExecuteData.h>
#include <zavrel/executors/siltor/SiltorExport.h>

#include <memory>
#include <string>

/// The process's Java executor. `engineFolder` (a Windows path ending with a separator) is read
/// only until a call succeeds; every later call returns the same executor whatever its argument.
/// Empty when the virtual machine, the executor's class or its method could not be set up (the
/// reason is in the installer log); a later call tries again, reusing a virtual machine already
/// started in the process.
extern "C" SILTOR_API std::shared_ptr<IActionExecutor> GetSiltor(const std::wstring& engineFolder);

// Kelvash.h — the native action executor, registered by the engine for the source type
// "sharedlib".
//
// An action runs in the engine's process when the context has a non-empty "$product.shortname",
// otherwise in the agent program `Wendra` (engine folder, or its "plat64" folder for object
// model "64"), which the executor starts and serves over a loopback connection. The waits of an
// out-of-process run can be shortened through the environment (docs/platform.md).
#pragma once

#include <zavrel/core/action/IActionExecuteData.h>
#include <zavrel/executors/KelvashExport.h>

#include <memory>
#include <string>

/// The process-wide native executor; every call returns the same instance. `engineFolder` is
/// not used: each run reads "$zavrel$folder" from its context.
extern "C" KELVASH_API std::shared_ptr<IActionExecutor> GetKelvash(const std::wstring& engineFolder);

// Plenko.h — the product actions of the action library `Plenko` that the product's sequences
// call by export name from "Plenko.dll": the server ports, the disk space of the install folder
// and the machine's memory.
//
// Contract of every action: it reads its arguments by name through the context (a missing one
// reads as the empty text), leaves its answers in properties, and returns 0 (success) or 1
// (failed). No exception leaves an action: an unexpected failure is logged at Error as the
// action's name followed by " crashed" and the action returns 1.
#pragma once

#include <product/plenko/PlenkoExport.h>

#include <zavrel/core/action/IActionContext.h>

#include <cstdint>
#include <memory>

#define PLENKO_ACTION extern "C" PLENKO_API std::int32_t

// Ports: the proposed port when the port tool finds it free, else a random free port outside the
// agent's reserved band.
PLENKO_ACTION CheckandSetPortInternally(std::shared_ptr<IActionContext> context);
PLENKO_ACTION SetPortsInternally(std::shared_ptr<IActionContext> context);

// Feature states: one feature's installing state by id and state word, every feature's from its
// seed default, and the tree's installed and installing states written to the log.
PLENKO_ACTION ChangeFeatureState(std::shared_ptr<IActionContext> context);
PLENKO_ACTION SetFeatureStateToDefault(std::shared_ptr<IActionContext> context);
PLENKO_ACTION DisplayFeatureInstallingState(std::shared_ptr<IActionContext> context);

// Resources: the engine's disk cost against the install drive's free space, and the machine's
// physical memory against a minimum in GB.
PLENKO_ACTION CheckDiskCost(std::shared_ptr<IActionContext> context);
PLENKO_ACTION CheckMemoryRequirement(std::shared_ptr<IActionContext> context);

// Prerequisites: the engine's prerequisite results as the flags HasBlockingPreReq, HasDisabledFeature,
// HasBlockingFeaturePreReq (with MissingFeaturePreReqReason); left at "1" when the action fails.
PLENKO_ACTION CheckForBlockingProductPreReqs(std::shared_ptr<IActionContext> context);
PLENKO_ACTION EvaluateFeaturePreReqs(std::shared_ptr<IActionContext> context);
PLENKO_ACTION EvaluateTargetFeaturePreReqs(std::shared_ptr<IActionContext> context);

// Utilities: a file of a minimum size, the setup languages in priority order, a text inside
// another, a running program, the server-agent name of a machine, a pause.
PLENKO_ACTION CheckFileExist(std::shared_ptr<IActionContext> context);
PLENKO_ACTION SortAvailableSetupLanguages(std::shared_ptr<IActionContext> context);
PLENKO_ACTION CheckIfContainSubstring(std::shared_ptr<IActionContext> context);
PLENKO_ACTION IsProcessRunning(std::shared_ptr<IActionContext> context);
PLENKO_ACTION SetNorsaName(std::shared_ptr<IActionContext> context);
PLENKO_ACTION SleepCommand(std::shared_ptr<IActionContext> context);

// Command runners: a command line's return code, its captured output, or a value mapped from
// its return code, in properties. The program is started directly, never through a shell.
PLENKO_ACTION RunCommandAndSetReturnCode(std::shared_ptr<IActionContext> context);
PLENKO_ACTION RunCommandAndCaptureOutput(std::shared_ptr<IActionContext> context);
PLENKO_ACTION RunCommandAndSetProperty(std::shared_ptr<IActionContext> context);

// Sketto.h — the install framework actions: the exported entries that DU sequences name
// (library "Sketto", source type "sharedlib").
//
// Every entry takes the action context by value and returns the action's result
// (ActionResult::ResultType: 0 success, 1 failed, 3 unsupported). No exception leaves an entry:
// an action that throws logs "<name> crashed" at Error and returns 3. Entries whose actions this
// build does not carry log that and return 3 as well.
#pragma once

#include <zavrel/setupcore/SkettoExport.h>

#include <zavrel/core/action/IActionContext.h>

#include <cstdint>
#include <memory>

#define SKETTO_ACTION(name) extern "C" SKETTO_API std::int32_t name(std::shared_ptr<IActionContext> context)

// DU bundles through Windows Installer.
SKETTO_ACTION(InstallDUBundle);
SKETTO_ACTION(UnInstallDUBundle);
SKETTO_ACTION(RepairDUBundle);
// Commands.
SKETTO_ACTION(RunCommand);
SKETTO_ACTION(RunRollBackCommand);
SKETTO_ACTION(RunCommandOnNormalAndRepair);
SKETTO_ACTION(RunCommandConditional);
SKETTO_ACTION(RunCommandAndSetProperty);
// Product information.
SKETTO_ACTION(ProductAction_FormatString);
SKETTO_ACTION(GetProductOSDefaultInstallLocation);
SKETTO_ACTION(GetProductPatchLevel);
// Privileges and registry.
SKETTO_ACTION(SetPrivilege);
SKETTO_ACTION(MoveRegistry);
SKETTO_ACTION(DeleteRegistryKey);
// Text replacement.
SKETTO_ACTION(TazzleTextReplace);
// User configuration.
SKETTO_ACTION(CopyUserConfigFile);
SKETTO_ACTION(RollbackCopyUserConfigFile);
SKETTO_ACTION(RemoveUserConfigFile);
SKETTO_ACTION(RollbackRemoveUserConfigFile);
SKETTO_ACTION(CreateUserConfigRegistryKey);
SKETTO_ACTION(RemoveUserConfigRegistryKey);
// Environment.
SKETTO_ACTION(ConfigureEnvironment);
// Shortcuts.
SKETTO_ACTION(CreateShortcut);
SKETTO_ACTION(RemoveShortcut);
// Files and folders.
SKETTO_ACTION(DeleteFile);
SKETTO_ACTION(EnsureFolderExists);
SKETTO_ACTION(RefreshDesktopWindow);
SKETTO_ACTION(WriteStringToFile);
SKETTO_ACTION(SetWindowsSystemFolderProps);
// Named sets.
SKETTO_ACTION(AddNamedSetToMap);
SKETTO_ACTION(RemoveNamedSetFromMap);
SKETTO_ACTION(GetUnifiedSetValues);
// String translation.
SKETTO_ACTION(TranslateString);
SKETTO_ACTION(TranslateStringIfConditionsEqual);

#undef SKETTO_ACTION

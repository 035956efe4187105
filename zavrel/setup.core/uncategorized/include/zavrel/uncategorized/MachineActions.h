// MachineActions.h — the actions that look at the machine and write what they find into
// properties, remove older Windows Installer products, tell the shell about changed file
// associations and run one program (library "Uncategorized", source type "sharedlib").
//
// Every entry takes the action context by value, releases it before returning and answers the
// action's result (0 success, 1 failed). What an action detects is told through properties and
// never fails it; a registry, installer or token query that fails (as opposed to answering
// "not there"), a removal that fails and a program that cannot be started fail the action. No
// exception leaves an entry: it is logged at Error with the action's name and the action answers 1.
#pragma once

#include <zavrel/uncategorized/UncategorizedExport.h>

#include <zavrel/core/action/IActionContext.h>

#include <cstdint>
#include <memory>

#define UNCATEGORIZED_MACHINE_ACTION(name) \
    extern "C" UNCATEGORIZED_API std::int32_t name(std::shared_ptr<IActionContext> context)

// Facts of the machine as properties.
UNCATEGORIZED_MACHINE_ACTION(DetectAdminPrivilege);
UNCATEGORIZED_MACHINE_ACTION(DetectIISVersion);
UNCATEGORIZED_MACHINE_ACTION(DetectInstalledMSIProduct);
UNCATEGORIZED_MACHINE_ACTION(DetectInstalledProductByUpgradeCode);
UNCATEGORIZED_MACHINE_ACTION(DrLocator);
UNCATEGORIZED_MACHINE_ACTION(FindMsiComponentPath);
// A registry value as a property, older products removed, the script host, the shell told.
UNCATEGORIZED_MACHINE_ACTION(RegistrySearch);
UNCATEGORIZED_MACHINE_ACTION(RemoveExistingMsiProducts);
UNCATEGORIZED_MACHINE_ACTION(SetWScriptLocation);
UNCATEGORIZED_MACHINE_ACTION(SHAssocChangeNotify);
// One program run and waited for.
UNCATEGORIZED_MACHINE_ACTION(RunExe);

#undef UNCATEGORIZED_MACHINE_ACTION

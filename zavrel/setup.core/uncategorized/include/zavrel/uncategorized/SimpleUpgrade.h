// SimpleUpgrade.h — the exported actions of the simple upgrade from an older, still installed
// release of the platform (library "Uncategorized", source type "sharedlib").
//
// Every entry takes the action context by value, releases it before returning and answers the
// action's result: 0 when no simple upgrade is wanted or every step succeeded, 1 when a registry,
// service or tool step failed (or the arguments cannot be used). Passwords never stand on a
// child's command line or in a log line. No exception leaves an entry.
#pragma once

#include <zavrel/uncategorized/UncategorizedExport.h>

#include <zavrel/core/action/IActionContext.h>

#include <cstdint>
#include <memory>

#define UNCATEGORIZED_UPGRADE_ACTION(name) \
    extern "C" UNCATEGORIZED_API std::int32_t name(std::shared_ptr<IActionContext> context)

// Discovers the older platform's ports and chooses free temporary ones (properties only).
UNCATEGORIZED_UPGRADE_ACTION(SimpleUpgradePreparation);
// Drive the older servers: through the configuration manager (4.0 line) or as services (11.5).
UNCATEGORIZED_UPGRADE_ACTION(SimpleUpgradeStopOldBrivoServers);
UNCATEGORIZED_UPGRADE_ACTION(SimpleUpgradeStartOldBrivoServers);
UNCATEGORIZED_UPGRADE_ACTION(SimpleUpgradeDisableOldBrivoServers);
// Moves the older system's content into the new one with the upgrade manager.
UNCATEGORIZED_UPGRADE_ACTION(SimpleUpgradeRunUpgradeManager);

#undef UNCATEGORIZED_UPGRADE_ACTION

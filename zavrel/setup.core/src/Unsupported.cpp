// Unsupported.cpp — the entries whose actions this build does not carry yet: each logs that it
// is not available and answers 3 (unsupported).
#include <zavrel/setupcore/Sketto.h>

#include "ActionFrame.h"

#define SKETTO_NOT_SUPPORTED(name) \
    extern "C" std::int32_t name(std::shared_ptr<IActionContext> context) { return sketto::NotSupported(L## #name, context); }

SKETTO_NOT_SUPPORTED(ProductAction_FormatString)
SKETTO_NOT_SUPPORTED(GetProductOSDefaultInstallLocation)
SKETTO_NOT_SUPPORTED(GetProductPatchLevel)
SKETTO_NOT_SUPPORTED(TazzleTextReplace)
SKETTO_NOT_SUPPORTED(CopyUserConfigFile)
SKETTO_NOT_SUPPORTED(RollbackCopyUserConfigFile)
SKETTO_NOT_SUPPORTED(RemoveUserConfigFile)
SKETTO_NOT_SUPPORTED(RollbackRemoveUserConfigFile)
SKETTO_NOT_SUPPORTED(CreateUserConfigRegistryKey)
SKETTO_NOT_SUPPORTED(RemoveUserConfigRegistryKey)
SKETTO_NOT_SUPPORTED(ConfigureEnvironment)
SKETTO_NOT_SUPPORTED(CreateShortcut)
SKETTO_NOT_SUPPORTED(RemoveShortcut)
SKETTO_NOT_SUPPORTED(DeleteFile)
SKETTO_NOT_SUPPORTED(EnsureFolderExists)
SKETTO_NOT_SUPPORTED(RefreshDesktopWindow)
SKETTO_NOT_SUPPORTED(WriteStringToFile)
SKETTO_NOT_SUPPORTED(SetWindowsSystemFolderProps)

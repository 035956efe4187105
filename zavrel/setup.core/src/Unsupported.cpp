// Unsupported.cpp — the entries whose actions this build does not carry yet: each logs that it
// is not available and answers 3 (unsupported).
#include <zavrel/setupcore/Sketto.h>

#include "ActionFrame.h"

#define SKETTO_NOT_SUPPORTED(name) \
    extern "C" std::int32_t name(std::shared_ptr<IActionContext> context) { return sketto::NotSupported(L## #name, context); }

SKETTO_NOT_SUPPORTED(RunCommand)
SKETTO_NOT_SUPPORTED(RunRollBackCommand)
SKETTO_NOT_SUPPORTED(RunCommandOnNormalAndRepair)
SKETTO_NOT_SUPPORTED(RunCommandConditional)
SKETTO_NOT_SUPPORTED(RunCommandAndSetProperty)

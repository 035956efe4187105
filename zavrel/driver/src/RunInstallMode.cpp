// RunInstallMode.cpp — the middle of a run: from the install root that start-up left to the
// features of this run (locks, manifest, pending transaction, install mode, relaunch).
#include "RunState.h"

namespace engine_run {

PhaseEnd runInstallModePhase(RunState& /*run*/) { return std::nullopt; }

}  // namespace engine_run

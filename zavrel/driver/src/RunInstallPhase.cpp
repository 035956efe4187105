// RunInstallPhase.cpp — the last phase of a run: the second product sequence, the transaction,
// the third product sequence and the end of the run.
#include "RunState.h"

namespace engine_run {

PhaseEnd runInstallPhase(RunState& /*run*/) { return std::nullopt; }

}  // namespace engine_run

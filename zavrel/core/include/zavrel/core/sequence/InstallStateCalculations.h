// InstallStateCalculations.h — the engine's calculations of target states, deltas and the
// properties a planned transaction needs, as the product-information bank takes them.
//
// The interface lives with the install states; this implementation lives here, above both the
// states and the DU ordering, because the required properties are found by computing the
// transaction's root sequences and scanning their actions.
#pragma once

#include <zavrel/core/state/IInstallStateCalculations.h>

#include <memory>

/// The real calculations: selection key, install delta, target install state and its processed
/// form from the install-state code, the selected language packs from the install data, and
/// the required properties from CalculateRootSequences and the sequence scan. A dependency
/// cycle in the planned transaction ends CollectRequiredPropertyIds with
/// DependencyCycleException.
std::shared_ptr<IInstallStateCalculations> CreateInstallStateCalculations();

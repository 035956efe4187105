// DUOrdering.h — the DUs an install transaction touches, in dependency order, as the combined
// root uninstall and install sequences; and the cycle check of an install state.
//
// Error contract: content problems of seeds (undeclared actions, sequences that are not found,
// elements in the wrong place) are logged and passed over. A dependency cycle among the DUs of
// a state, or among the DUs to sequence, is reported in the log ("Cycles found in dependency
// graph." and one "Cycle: " line per component of several DUs) and ends the calculation with
// DependencyCycleException; nothing has been written anywhere when it is thrown.
#pragma once

#include <zavrel/core/model/IDUSequences.h>
#include <zavrel/core/model/ObjectModel.h>
#include <zavrel/core/model/RevisionedID.h>
#include <zavrel/core/state/IProcessedInstallState.h>
#include <zavrel/core/state/InstallDelta.h>
#include <zavrel/shared/InstallException.h>

#include <memory>
#include <set>

class IInstallModelManager;

/// A dependency cycle among DUs: bad seeds, which end the run in order with exit code 1.
class DependencyCycleException : public InstallException {
public:
    static constexpr int Code = 1;
    DependencyCycleException() noexcept : InstallException(Code) {}
};

using DUIdSet = std::set<RevisionedID>;

/// The two root sequences of a transaction. The sequenced sets hold every DU converted into
/// the sequence; the active sets those whose actions and property settings were included.
struct RootSequences {
    std::shared_ptr<InstallModel::IRootSequence> uninstallSequence;
    std::shared_ptr<DUIdSet> uninstallSequencedDUs = std::make_shared<DUIdSet>();
    std::shared_ptr<DUIdSet> uninstallActiveDUs = std::make_shared<DUIdSet>();
    std::shared_ptr<InstallModel::IRootSequence> installSequence;
    std::shared_ptr<DUIdSet> installSequencedDUs = std::make_shared<DUIdSet>();
    std::shared_ptr<DUIdSet> installActiveDUs = std::make_shared<DUIdSet>();
};

/// The combined root sequences of the transaction from `currentState` to `targetState`.
/// A fresh install or a complete removal sequences exactly the delta's DUs; an update first
/// activates the static, management and product-management DUs the touched DUs call for, to
/// a fixed point, and sequences the targets with the DUs that give them structure (only the
/// targets contribute actions). Every DU comes after the DUs it requires; ties are broken by
/// the DU id ordering, so the same DUs in any input order give the same sequences.
/// Throws DependencyCycleException on a cycle (see above).
RootSequences CalculateRootSequences(const std::shared_ptr<const IInstallDelta>& delta,
                                     const std::shared_ptr<IProcessedInstallState>& currentState,
                                     const std::shared_ptr<IProcessedInstallState>& targetState, ObjectModel objectModel,
                                     const std::shared_ptr<IInstallModelManager>& modelManager);

/// Returns when the DUs of the state have no dependency cycle; otherwise reports the cycles
/// and throws DependencyCycleException.
void CheckDUCycles(const std::shared_ptr<IProcessedInstallState>& state);

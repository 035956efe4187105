// RevisionFinalization.h — settling every DU reference that enabled install entries need at
// exactly one revision: collecting the candidate revisions and their dependency edges from the
// feature trees, the finalisation loop with backtracking, pruning of dead candidates, and the
// language-pack DUs of finalised core DUs.
//
// Invariants while a calculation runs:
//   1. every revision in the dependency index is unpruned; the first revision of a reference
//      (highest first) is the highest one still alive;
//   2. an edge d -> q is recorded on both sides: q in d's dependencies and d in q's dependents,
//      each in its own reference and the calculation's object model;
//   3. a working-set entry leaves only when its reference is finalised, dropped for want of an
//      index entry, or pruned to nothing;
//   4. a finalised reference is never finalised again at another revision; only the rebuild
//      step (backtracking) takes it out of the finalised map and puts it back into the work.
#pragma once

#include "state/DUFinalizationInfo.h"
#include "state/ProcessedInstallState.h"

#include <zavrel/core/model/IFeature.h>

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

/// Orders revisioned ids of one reference highest revision first; equal revisions are one key.
struct HigherRevisionFirst {
    bool operator()(const RevisionedID& a, const RevisionedID& b) const {
        return CompareRevisionParts(a, b) > 0;
    }
};

/// Reference to candidate revision to the ids of the install entries that want it.
using WorkingSet = std::map<RefContext, std::map<RevisionedID, std::set<std::wstring>, HigherRevisionFirst>>;

struct DUEdges {
    std::set<RevisionedID> dependencies;  ///< the revisions this revision needs
    std::set<RevisionedID> dependents;    ///< the revisions that need this revision
};

/// Hashes a context by its reference text, which is always lower case, and object model.
struct RefContextHash {
    std::size_t operator()(const RefContext& context) const {
        return std::hash<std::wstring>{}(context.refId.w_str()) * 31 + static_cast<std::size_t>(context.objectModel);
    }
};

/// Reference to unpruned revision (highest first) to its edges. Only looked up, never walked in
/// order, so it is hashed: a package of many DUs pays no growing lookup cost here.
using DUDependencyIndex =
    std::unordered_map<RefContext, std::map<RevisionedID, DUEdges, HigherRevisionFirst>, RefContextHash>;

/// The references one install entry's walk has visited.
using VisitedContexts = std::unordered_set<RefContext, RefContextHash>;

struct RevisionIndex {
    DUDependencyIndex index;
    WorkingSet workingSet;  ///< the roots recorded while collecting
};

/// Core product install entry id to the locales of its installed language-pack entries.
using LPLocaleMap = std::map<std::wstring, std::set<std::wstring>>;

/// Everything one calculation shares between its collection and finalisation steps.
struct FinalizationContext {
    std::shared_ptr<IInstallState> installState;
    std::shared_ptr<IInstallModelManager> modelManager;
    MissingDUWarnings missingDUWarnings;
    PatchDURevisionMap patchRevisions;
    LPDuMap lpDuMap;
    LPLocaleMap lpLocaleMap;
    RevisionIndex revisionIndex;
    DUFinalizationInfoMap finalized;
    bool logDetails = false;

    /// The DU model of a folder through the model manager, kept for the calculation: every
    /// DU revision is asked for in each entry's walk, when it is finalised and in the result.
    std::shared_ptr<InstallModel::IDeploymentUnit> DUModel(const std::wstring& folder) {
        const auto [kept, added] = duModels.try_emplace(folder);
        if (added) kept->second = modelManager->GetDUModel(folder, true);
        return kept->second;
    }
    std::unordered_map<std::wstring, std::shared_ptr<InstallModel::IDeploymentUnit>> duModels;
};

/// Collects the DU references of the instances under `feature` for one install entry. With
/// `checkInstances`, instances the state does not list for the entry are skipped. A locale
/// wildcard under an instance that is no patch, and an object-model text other than "32",
/// "64" and "nu", are logged and thrown as ProcessedInstallStateException.
void CollecteFeatureDUs(const std::shared_ptr<InstallModel::IFeature>& feature, const std::wstring& installEntryId,
                        VisitedContexts& visited, FinalizationContext& calc, bool checkInstances);

/// Resolves `context` in the install entry and records the revision: as a root of the
/// collected working set when `dependent` is empty, else as a dependency of `dependent`; then
/// walks into what that revision requires, once per reference and walk. A reference it meets
/// finalised in `finalized` is taken out of it and its referring entries go back into
/// `reAdded`.
void UpdateIndexWithDependentDUs(const RefContext& context, const std::wstring& installEntryId,
                                 const RevisionedID& dependent, VisitedContexts& visited, FinalizationContext& calc,
                                 WorkingSet& reAdded, DUFinalizationInfoMap& finalized, const LPDuMap& lpDuMap);

/// Drops every candidate of the finalised revision's reference other than `finalized` itself,
/// moving their dependents over to it and following the dependencies down.
void PruneOtherRevisions(DUDependencyIndex& index, WorkingSet& workingSet, const RevisionedID& finalized,
                         ObjectModel objectModel);

/// Cuts the edges `edges` from `duToPrune` (moving them to `duToFinalize` when that is not
/// empty) and removes `duToPrune` when nothing needs it any more, recursively.
void PruneRevision(DUDependencyIndex& index, WorkingSet& workingSet, const RevisionedID& duToFinalize,
                   const RevisionedID& duToPrune, const std::set<RevisionedID>& edges, ObjectModel objectModel);

/// Records `duToFinalize` as the finalised revision of its reference in `objectModel` and puts
/// the targets of `edges` into the working set for the referring install entries.
void FinalizeRef(const RevisionedID& duToFinalize, ObjectModel objectModel, FinalizationContext& calc,
                 WorkingSet& workingSet, const std::set<RevisionedID>& edges);

/// Runs the finalisation loop until the working set is empty. References left that no pass
/// can settle (a dependency cycle) are reported at Error and thrown as
/// ProcessedInstallStateException.
void FinalizeWorkingSet(WorkingSet& workingSet, FinalizationContext& calc);

// RevisionFinalization.cpp — collection, finalisation loop, backtracking and pruning of DU
// revisions (see the invariants in the header).
#include "state/RevisionFinalization.h"

#include <zavrel/core/model/IInstance.h>
#include <zavrel/core/model/IRequiredDUData.h>
#include <zavrel/core/model/LangPackUtil.h>
#include <zavrel/core/model/VersionedID.h>
#include <zavrel/core/state/ProcessedInstallStateCalculation.h>
#include <zavrel/core/transaction/PatchUtil.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

#include <algorithm>
#include <vector>

namespace {

// Compared with a DU's locale to tell core DUs from localized ones, which take a different path
// through finalisation and backtracking.
const std::wstring kCore = LangPackUtil::CoreProductTypeName;

// Looks at the revisions alone and not at the rest of the ids, so it is meaningful just between
// revisions of the same reference.
int Compare(const RevisionedID& a, const RevisionedID& b) { return CompareRevisionParts(a, b); }

std::wstring Suffix(ObjectModel model) { return ObjectModel::ToSuffix(model); }

std::wstring Describe(const RefContext& context) { return context.refId.w_str() + L"(" + Suffix(context.objectModel) + L")"; }

std::wstring TextOrNone(const RevisionedID& id) { return id.IsEmpty() ? L"(none)" : id.w_str(); }

/// The highest unpruned revision of a reference, or empty.
RevisionedID HighestUnpruned(const DUDependencyIndex& index, const RefContext& context) {
    // The candidates of a reference are ordered highest revision first, so the first key is the
    // answer. The same order is relied on wherever begin() is taken below.
    const auto found = index.find(context);
    if (found == index.end() || found->second.empty()) return {};
    return found->second.begin()->first;
}

/// The finalised entry of a reference, or null.
const DUFinalizationEntry* Finalized(const DUFinalizationInfoMap& finalized, const RefContext& context) {
    // The pointer leads into the map and is dead once that entry is erased, so callers must not
    // hold it across a walk that de-finalises references.
    const auto found = finalized.find(context);
    return found == finalized.end() ? nullptr : &found->second;
}

// Returns a copy, or an empty id when nothing is finalised, so the result stays valid while the
// map changes.
RevisionedID FinalizedRevision(const DUFinalizationInfoMap& finalized, const RefContext& context) {
    const auto* entry = Finalized(finalized, context);
    return entry ? entry->finalizationInfo.first : RevisionedID();
}

/// Only the 32-bit and 64-bit contexts have an opposite one.
bool HasOpposite(const RefContext& context) {
    return context.objectModel == ObjectModel::_32 || context.objectModel == ObjectModel::_64;
}

bool IsNeutral(const RevisionedID& id) { return id.ObjectModel() == L"nu"; }

}  // namespace

// Walks the feature tree down to the features with an instance and starts a dependency walk for
// each reference and object model found there. The empty dependent passed on marks the DU as
// wanted directly by the install entry, which is what puts it into the working set. `visited` is
// shared by all walks of one install entry.
void CollecteFeatureDUs(const std::shared_ptr<InstallModel::IFeature>& feature, const std::wstring& installEntryId,
                        VisitedContexts& visited, FinalizationContext& calc, bool checkInstances) {
    if (!feature) return;
    const auto instance = feature->getInstance();
    const auto children = feature->getChildFeatures();
    // A feature without an instance is a mere group, and its children are walked in its place.
    if (!instance) {
        if (children) {
            for (const auto& child : *children) CollecteFeatureDUs(child, installEntryId, visited, calc, checkInstances);
        }
        return;
    }
    const std::wstring instanceId = instance->getId();
    // Nothing under a patch instance enters the working set from here, whatever the type of the
    // install entry.
    if (instance->getInstallType() == InstanceInstallType::Patch) {
        if (calc.logDetails) {
            InstallLog::Info(L"Skipping instance with installType 'patch' in CollecteFeatureDUs() while building processed "
                             L"install state.  Install Entry id: " + installEntryId + L".  Instance id: " + instanceId);
        }
        return;
    }
    if (checkInstances) {
        // An instance that the entry does not have enabled is skipped together with all its
        // references.
        const auto instances = calc.installState->GetInstances(installEntryId);
        if (std::find(instances->begin(), instances->end(), instanceId) == instances->end()) {
            if (calc.logDetails) {
                InstallLog::Info(L"Skipping disabled (off) instance while building processed install state.  Install "
                                 L"Entry id: " + installEntryId + L".  Instance id: " + instanceId);
            }
            return;
        }
    }
    // An instance is expected on leaves. A feature with both an instance and children is logged,
    // and neither its references nor its children are collected.
    if (children && !children->empty()) {
        InstallLog::Error(L"Unexpected root feature structure -- feature has both an instance and child features.  "
                          L"Feature id: " + feature->getId());
        return;
    }
    const auto refs = instance->getDeploymentUnitRefs();
    for (const RefID& ref : *refs) {
        const auto objectModels = instance->getDeploymentUnitRefObjectModel(ref);
        // A wildcard locale is expanded only for patch instances; elsewhere the seed is wrong.
        if (ref.Locale() == L"*") {
            InstallLog::Error(L"Locale wildcards can only be used in DU refs under patch instances.  Instance id: " +
                              instanceId);
            throw ProcessedInstallStateException();
        }
        if (!objectModels) continue;
        // Each object model makes a context of its own: a reference listed for "32" and "64" is
        // walked twice and can settle at two different revisions.
        for (const std::wstring& text : *objectModels) {
            // Nothing is finalised while collecting: the maps for re-added referrers,
            // finalised references and language packs are empty ones of this call.
            WorkingSet reAdded;
            DUFinalizationInfoMap noneFinalized;
            const LPDuMap noLanguagePacks;
            UpdateIndexWithDependentDUs(RefContext(ref, CheckedObjectModel(text)), installEntryId, RevisionedID(), visited,
                                        calc, reAdded, noneFinalized, noLanguagePacks);
        }
    }
}

// Resolves a reference within one install entry, records it in the index, and follows the
// requirements of its DU model downwards, staying in the same object model. An empty `dependent`
// means that the entry wants the DU directly. A finalised reference met on the way is taken out of
// `finalized` and its install entries go to `reAdded`, which is how backtracking reopens settled
// DUs.
void UpdateIndexWithDependentDUs(const RefContext& context, const std::wstring& installEntryId,
                                 const RevisionedID& dependent, VisitedContexts& visited, FinalizationContext& calc,
                                 WorkingSet& reAdded, DUFinalizationInfoMap& finalized, const LPDuMap& lpDuMap) {
    // Depth first along the requirements on an explicit stack, in the order of a recursive walk:
    // a reference's requirements are taken in order, each with everything below it before the
    // next. A chain of many DUs therefore costs no call depth.
    struct Step {
        RefContext context;
        RevisionedID dependent;
    };
    std::vector<Step> stack{{context, dependent}};
    while (!stack.empty()) {
        // Moved out before the pop, because `current` is used until the end of the pass while new
        // steps are pushed onto the vector.
        const Step step = std::move(stack.back());
        stack.pop_back();
        const RefContext& current = step.context;
        const RevisionedID resolved =
            ResolveInstallEntryDURef(current, installEntryId, calc.installState, calc.missingDUWarnings, calc.patchRevisions);
        // A reference that the entry cannot resolve gets no candidate and no edge, and nothing
        // below it is walked.
        if (resolved.IsEmpty()) continue;

        auto& index = calc.revisionIndex.index;
        if (step.dependent.IsEmpty()) {
            // Creates the candidate even though it has no edges yet. Without it the finalisation
            // would find no candidate for a DU that nothing else requires and that has no
            // requirements itself.
            index[current][resolved];
            calc.revisionIndex.workingSet[current][resolved].insert(installEntryId);
        } else {
            // Edges are kept in both directions. If A 1.0 requires B and B resolves to 2.0, then B
            // 2.0 joins the dependencies of A 1.0 and A 1.0 joins the dependents of B 2.0. Pruning
            // relies on both halves being there.
            index[RefContext(step.dependent.GetRefID(), current.objectModel)][step.dependent].dependencies.insert(resolved);
            index[current][resolved].dependents.insert(step.dependent);
        }
        // Checked after the edge is recorded: when A and B both require C, C gets both dependents
        // but its own requirements are walked once. This also ends the walk on a cycle.
        if (!visited.insert(current).second) continue;

        std::vector<RefID> toWalk;
        if (const auto found = finalized.find(current); found != finalized.end()) {
            if (resolved.Locale() != kCore) {
                InstallLog::Error(
                    L"UpdateIndexWithDependentDUs(): Can't currently directly de-finalize localized DUs.  DU id: " +
                    resolved.w_str());
            }
            // Copied before the erase, since the set lives in the entry being removed.
            const std::set<std::wstring> referring = found->second.referringInstallEntries;
            finalized.erase(found);
            // The entries that referred to the settled revision now want the newly resolved one,
            // so the loop will finalise this reference again.
            for (const auto& id : referring) reAdded[current][resolved].insert(id);

            // Language packs were finalised along with their core DU, so reopening the core DU has
            // to reopen them too.
            if (const auto languagePacks = lpDuMap.find(resolved.GetResolvedID()); languagePacks != lpDuMap.end()) {
                for (const auto& [locale, localized] : languagePacks->second) {
                    const RefContext localizedContext(localized.GetRefID(), current.objectModel);
                    const auto candidates = index.find(localizedContext);
                    // Without candidates there are no edges to follow, so dropping the finalised
                    // entry is enough.
                    if (candidates == index.end()) {
                        finalized.erase(localizedContext);
                        continue;
                    }
                    // A localized revision that is no longer a candidate has no edges left to follow.
                    const auto edges = candidates->second.find(localized);
                    if (edges != candidates->second.end()) {
                        const std::wstring coreText = GetCoreRevisionedID(localized).w_str();
                        for (const RevisionedID& dependency : edges->second.dependencies) {
                            // The localized DU's edge back to its own core DU is skipped, as that
                            // is the DU being reopened right now.
                            if (dependency.w_str() == coreText) continue;
                            if (dependency.Locale() != kCore) {
                                InstallLog::Error("Can't currently handle backtracking of edges from localized DUs to "
                                                  "other localized DUs.");
                                InstallLog::Error(L"  Localized DU: " + localized.w_str() + L" Dependent DU: " +
                                                  dependency.w_str() + L"(" + Suffix(current.objectModel) + L")");
                            } else {
                                // What the language pack required is walked again as well. These
                                // references are pushed below with the core DU as their dependent,
                                // not the localized one.
                                toWalk.push_back(dependency.GetRefID());
                            }
                        }
                    }
                    // A localized DU that other DUs still depend on keeps its finalised entry.
                    if (edges == candidates->second.end() || edges->second.dependents.empty()) {
                        finalized.erase(localizedContext);
                    }
                }
            }
        }

        const std::wstring folder = calc.installState->GetDUFolder(resolved);
        // Without a folder there is no model to read requirements from. The candidate and its
        // edges stay in the index, and just the walk below it ends.
        if (folder.empty()) {
            InstallLog::Error(L"No DUFolder for du: " + current.refId.w_str() + L" with object model " +
                              Suffix(current.objectModel));
            continue;
        }
        const auto model = calc.DUModel(folder);
        if (!model) {
            // A folder that holds a product model is no error, but it has no DU requirements to
            // follow.
            if (!calc.modelManager->GetProductModel(folder)) InstallLog::Error(L"Could not get duModel from folder: " + folder);
            continue;
        }
        const auto requiredDUs = model->getRequiredDUs();
        for (const auto& required : *requiredDUs) toWalk.push_back(required->getRefId());
        // Last first onto the stack, so that the first is walked first.
        for (auto ref = toWalk.rbegin(); ref != toWalk.rend(); ++ref)
            stack.push_back({RefContext(*ref, current.objectModel), resolved});
    }
}

// Makes `finalized` the revision that takes over from all other candidates of its reference in
// this object model. Their dependents and install entries move to it, and dependencies that
// nothing else needs are pruned with them.
void PruneOtherRevisions(DUDependencyIndex& index, WorkingSet& workingSet, const RevisionedID& finalized,
                         ObjectModel objectModel) {
    const RefContext context(finalized.GetRefID(), objectModel);
    const auto candidates = index.find(context);
    if (candidates == index.end()) return;
    // The revisions to prune are collected first, because pruning erases from the map that this
    // loop reads.
    std::set<RevisionedID> others;
    const std::wstring finalizedText = finalized.w_str();
    for (const auto& [revision, edges] : candidates->second) {
        if (revision.w_str() != finalizedText) others.insert(revision);
    }
    for (const RevisionedID& other : others) {
        // Earlier prunes of this loop may have removed the reference or the revision already.
        std::set<RevisionedID> dependents;
        if (const auto still = index.find(context); still != index.end()) {
            // A copy is needed: pruning erases these ids from the very set they come from while it
            // goes through them.
            if (const auto edges = still->second.find(other); edges != still->second.end()) dependents = edges->second.dependents;
        }
        PruneRevision(index, workingSet, finalized, other, dependents, objectModel);
    }
}

namespace {

/// The part of pruning `duToPrune` before its dependencies: its edges cut (or moved over to
/// `duToFinalize`) and, once nothing needs it, its working-set entry taken out or handed to
/// `duToFinalize`. False when it stays (something still needs it, or it is wanted itself), so
/// that its dependencies are not pruned.
bool CutRevision(DUDependencyIndex& index, WorkingSet& workingSet, const RefContext& context,
                 const RevisionedID& duToFinalize, const RevisionedID& duToPrune, const std::set<RevisionedID>& edges,
                 ObjectModel objectModel) {
    // Creates the revision if it is missing, so that the lookups below have an entry to work on.
    index[context][duToPrune];
    if (!duToFinalize.IsEmpty()) {
        // Edges and install entries may move between two revisions of one reference, never to a
        // different DU.
        INSTALL_ASSERT_MSG(duToFinalize.GetRefID() == duToPrune.GetRefID(),
                           duToFinalize.GetRefID().w_str() + L" != " + duToPrune.GetRefID().w_str());
    }
    // `edges` must not be the revision's own dependents set, because the loop erases from that
    // set. Both halves of each edge are changed in the same pass to keep the two directions in
    // step.
    for (const RevisionedID& edge : edges) {
        index[context][duToPrune].dependents.erase(edge);
        if (!duToFinalize.IsEmpty()) index[context][duToFinalize].dependents.insert(edge);
        auto& edgeDependencies = index[RefContext(edge.GetRefID(), objectModel)][edge].dependencies;
        edgeDependencies.erase(duToPrune);
        if (!duToFinalize.IsEmpty()) edgeDependencies.insert(duToFinalize);
    }
    // A dependent outside `edges` still needs this revision, so it stays with its dependencies.
    if (!index[context][duToPrune].dependents.empty()) return false;

    const auto wanted = workingSet.find(context);
    // Without a replacement, a revision that an install entry wants stays even when no DU depends
    // on it any more. With a replacement it goes, and its install entries are handed over below.
    if (duToFinalize.IsEmpty() && wanted != workingSet.end() && wanted->second.count(duToPrune) != 0) return false;
    if (wanted != workingSet.end()) {
        if (const auto candidate = wanted->second.find(duToPrune); candidate != wanted->second.end()) {
            // Copied because the erase on the next line destroys the set.
            const std::set<std::wstring> ids = candidate->second;
            wanted->second.erase(candidate);
            if (!duToFinalize.IsEmpty()) wanted->second[duToFinalize].insert(ids.begin(), ids.end());
        }
        // An empty candidate map must not remain, since the loop takes the first candidate of an
        // entry without checking that there is one.
        if (wanted->second.empty()) workingSet.erase(wanted);
    }
    return true;
}

}  // namespace

void PruneRevision(DUDependencyIndex& index, WorkingSet& workingSet, const RevisionedID& duToFinalize,
                   const RevisionedID& duToPrune, const std::set<RevisionedID>& edges, ObjectModel objectModel) {
    // The dependencies of a pruned revision are pruned in turn, each with everything below it
    // before the next, and the revision leaves the index after them: depth first on an explicit
    // stack, in the order of a recursive walk, so a long chain that only a pruned revision needed
    // costs no call depth.
    struct Frame {
        RefContext context;
        RevisionedID duToPrune;
        std::vector<RevisionedID> dependencies;  // as they stood once the revision was cut
        std::size_t next = 0;
    };
    std::vector<Frame> stack;
    const auto enter = [&](const RevisionedID& finalizing, const RevisionedID& pruned, const std::set<RevisionedID>& cut) {
        RefContext context(pruned.GetRefID(), objectModel);
        // No frame is made for a revision that stays, so the pruning goes no deeper on that path.
        if (!CutRevision(index, workingSet, context, finalizing, pruned, cut, objectModel)) return;
        const auto& dependencies = index[context][pruned].dependencies;
        // The dependencies are copied because cutting each of them erases it from the set in the
        // index.
        stack.push_back({context, pruned, std::vector<RevisionedID>(dependencies.begin(), dependencies.end())});
    };
    // Only this first call can carry a replacement. Those further down pass an empty id, so their
    // revisions are cut and not moved to another.
    enter(duToFinalize, duToPrune, edges);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next < frame.dependencies.size()) {
            // Both ids are copied out of the frame, as `enter` may grow the vector and move the
            // frames while it still uses its arguments.
            const RevisionedID dependency = frame.dependencies[frame.next++];
            const RevisionedID dependent = frame.duToPrune;
            enter(RevisionedID(), dependency, {dependent});  // may add a frame: `frame` is not used after
            continue;
        }
        // Pruning below may have removed this revision already (a cycle leads back to it).
        if (const auto candidates = index.find(frame.context); candidates != index.end()) {
            // The revision leaves after its dependencies, because cutting a dependency still has
            // to find the entry of its dependent.
            candidates->second.erase(frame.duToPrune);
            // Removes the reference with its last revision, so that a missing key means there are
            // no candidates left.
            if (candidates->second.empty()) index.erase(candidates);
        }
        stack.pop_back();
    }
}

// Settles a reference at one revision, or adds install entries to a reference already settled at
// it. The entries that want the reference are then passed on to the targets in `edges` through the
// working set, so the need for a DU travels down the dependencies one step at a time.
void FinalizeRef(const RevisionedID& duToFinalize, ObjectModel objectModel, FinalizationContext& calc,
                 WorkingSet& workingSet, const std::set<RevisionedID>& edges) {
    const RefContext context(duToFinalize.GetRefID(), objectModel);
    std::set<std::wstring> referring;
    // Gathers the install entries over all candidates of a reference, since those that want a
    // lower revision are served by the finalised one as well.
    const auto collect = [&](const RefContext& key) {
        if (const auto found = workingSet.find(key); found != workingSet.end()) {
            for (const auto& [candidate, ids] : found->second) referring.insert(ids.begin(), ids.end());
        }
    };
    collect(context);
    const bool localized = duToFinalize.Locale() != kCore;
    // A localized DU is wanted through its core DU and takes over that DU's install entries. The
    // core DU's working-set entry must therefore still be there when its language packs are
    // finalised.
    if (localized) collect(RefContext(PatchUtil::GetCoreRefID(duToFinalize.GetResolvedID()), objectModel));

    if (auto found = calc.finalized.find(context); found == calc.finalized.end()) {
        if (calc.logDetails) {
            InstallLog::Info(L"Finalizing ref " + context.refId.w_str() + L"(" + Suffix(objectModel) + L") as: " +
                             duToFinalize.w_str());
        }
        const std::wstring folder = calc.installState->GetDUFolder(duToFinalize);
        // Without a folder nothing is recorded as finalised and no dependency is passed on.
        if (folder.empty()) {
            InstallLog::Error(L"No DUFolder for du: " + duToFinalize.w_str());
            return;
        }
        // A missing model does not stop the finalisation. It just means that there are no
        // requirements to check.
        if (const auto model = calc.DUModel(folder)) {
            const std::wstring ownRef = model->getId().GetRefID().w_str();
            const auto requiredDUs = model->getRequiredDUs();
            for (const auto& required : *requiredDUs) {
                // A DU that requires itself is a cycle in the package's seeds.
                if (duid_order::Equal(ownRef, required->getRefId().w_str())) {
                    InstallLog::Error(duToFinalize.w_str() + L" depends on itself.");
                    throw ProcessedInstallStateException();
                }
            }
        }
        calc.finalized[context] = DUFinalizationEntry{referring, {duToFinalize, folder}};
    } else {
        const RevisionedID& previous = found->second.finalizationInfo.first;
        // A settled reference cannot change its revision here. To move to a higher one,
        // backtracking must first take it out of the finalised map.
        INSTALL_ASSERT_MSG(Compare(duToFinalize, previous) == 0,
                           L"Attempt to re-finalize at equal or lower revision.  duToFinalize: " + duToFinalize.w_str() +
                               L"  previousFinalizationInfo: " + previous.w_str());
        found->second.referringInstallEntries.insert(referring.begin(), referring.end());
    }

    for (const RevisionedID& edge : edges) {
        const RefContext target(edge.GetRefID(), objectModel);
        const DUFinalizationEntry* targetEntry = Finalized(calc.finalized, target);
        const std::set<std::wstring> targetReferring = targetEntry ? targetEntry->referringInstallEntries : std::set<std::wstring>();
        const RevisionedID targetFinalized = targetEntry ? targetEntry->finalizationInfo.first : RevisionedID();
        RevisionedID toAdd = edge;
        // If the edge points to B 1.0 but B is already finalised at 1.2, then 1.2 goes into the
        // working set, as the lower revision has been decided against.
        if (!targetFinalized.IsEmpty() && Compare(targetFinalized, edge) > 0) {
            toAdd = targetFinalized;
            // For a localized DU this is not logged.
            if (!localized) {
                InstallLog::Error("Skipping adding previously finalized revision of outgoing edge to working set.");
                InstallLog::Error("  This should only happen when backtracking has happened earlier in the calculation "
                                  "of the processed install state.  Otherwise this indicates a programming error.");
                InstallLog::Error(L"  Edge: " + edge.w_str() + L".  Finalized revision: " + targetFinalized.w_str());
            }
        }
        for (const auto& id : referring) {
            // Install entries that the target already records are not added again. Without this
            // check a settled DU would come back into the working set each time something that
            // requires it is finalised.
            if (targetReferring.count(id) == 0) workingSet[target][toAdd].insert(id);
        }
    }
}

namespace {

/// One step of the loop on the working-set entry of `current`. True when the entry is done.
bool FinalizationStep(const RefContext& current, WorkingSet& workingSet, FinalizationContext& calc) {
    auto& index = calc.revisionIndex.index;
    // `current` must be a key of the working set with at least one candidate; the iterator is used
    // without a check.
    const auto entry = workingSet.find(current);
    RevisionedID candidate = entry->second.begin()->first;
    // Candidate and install entries are copied, because the backtracking and the pruning below
    // change or erase this entry.
    const std::set<std::wstring> wanting = entry->second.begin()->second;
    INSTALL_ASSERT_MSG(current.refId == candidate.GetRefID(),
                       current.refId.w_str() + L" != " + candidate.GetRefID().w_str());

    // Backtracking: a referring entry holds a revision above what was settled or is left.
    RevisionedID highestInEntries;
    for (const auto& id : wanting) {
        // Passes no warnings set, so this repeated resolving stays silent about missing
        // references. An entry that resolves to nothing has no say in the highest revision.
        const RevisionedID resolved = ResolveInstallEntryDURef(current, id, calc.installState, nullptr, calc.patchRevisions);
        if (!resolved.IsEmpty() && (highestInEntries.IsEmpty() || Compare(resolved, highestInEntries) > 0)) {
            highestInEntries = resolved;
        }
    }
    if (!highestInEntries.IsEmpty()) {
        const RevisionedID finalizedRevision = FinalizedRevision(calc.finalized, current);
        const RevisionedID highestUnpruned = HighestUnpruned(index, current);
        // Example: the reference is finalised at 1.0 and a newly referring entry holds 1.3. As 1.3
        // is above 1.0, the tree below the reference is rebuilt. The same happens when 1.3 is
        // above the highest candidate left in the index.
        if ((!finalizedRevision.IsEmpty() && Compare(highestInEntries, finalizedRevision) > 0) ||
            (!highestUnpruned.IsEmpty() && Compare(highestInEntries, highestUnpruned) > 0)) {
            INSTALL_ASSERT_MSG(candidate.GetResolvedID() == highestInEntries.GetResolvedID(),
                               candidate.GetResolvedID().w_str() + L" != " + highestInEntries.GetResolvedID().w_str());
            InstallLog::Error(L"Re-building dependency tree for DU " + Describe(current) + L" ");
            InstallLog::Error("Note that this is an expensive operation which can be avoided if install entries are at "
                              "consistent levels.");
            InstallLog::Error(L"  Current revision:                  " + TextOrNone(candidate));
            InstallLog::Error(L"  Currently finalized revision:      " + TextOrNone(finalizedRevision));
            InstallLog::Error(L"  Highest unpruned revision:         " + TextOrNone(highestUnpruned));
            InstallLog::Error(L"  Highest revision in referring IEs: " + TextOrNone(highestInEntries));
            // The rebuild aims at the higher of the two, so a candidate above what the entries
            // hold is not lowered.
            if (Compare(highestInEntries, candidate) >= 0) candidate = highestInEntries;

            std::vector<std::pair<RefContext, std::set<std::wstring>>> rebuild{{current, wanting}};
            // A neutral DU is shared by the 32-bit and 64-bit contexts, so if the other one is
            // settled it has to be reopened along with this one.
            if (IsNeutral(candidate) && HasOpposite(current)) {
                const RefContext opposite = GetOppositeObjectModelRefContext(current);
                if (const auto* oppositeEntry = Finalized(calc.finalized, opposite)) {
                    rebuild.emplace_back(opposite, oppositeEntry->referringInstallEntries);
                }
            }
            for (auto& [context, ids] : rebuild) {
                if (const auto* finalizedEntry = Finalized(calc.finalized, context)) {
                    // Read before the walks below, which erase the finalised entry together with
                    // its list of install entries.
                    ids.insert(finalizedEntry->referringInstallEntries.begin(), finalizedEntry->referringInstallEntries.end());
                }
                // Written directly to this working set, because a walk with an empty dependent
                // records its want in the set inside `calc`.
                for (const auto& id : ids) workingSet[context][candidate].insert(id);
                for (const auto& id : ids) {
                    // The single empty id stands for a direct want and serves when the index has
                    // no candidate. Otherwise one walk runs for each dependent of the highest
                    // candidate, which gives the new revision the same incoming edges.
                    std::set<RevisionedID> dependents{RevisionedID()};
                    if (const auto found = index.find(context); found != index.end() && !found->second.empty()) {
                        // Copied because the walks insert into the index, including the set read
                        // here.
                        dependents = found->second.begin()->second.dependents;
                    }
                    for (const RevisionedID& dependent : dependents) {
                        VisitedContexts visited;
                        UpdateIndexWithDependentDUs(context, id, dependent, visited, calc, workingSet, calc.finalized,
                                                    calc.lpDuMap);
                    }
                }
            }
        }
    }

    // Decision.
    RevisionedID toFinalize;
    std::set<RevisionedID> edges;
    // Looked up again, since the backtracking above may have taken the reference out of the
    // finalised map.
    const RevisionedID settled = FinalizedRevision(calc.finalized, current);
    const auto candidates = index.find(current);
    // A higher revision is already settled, so the wanting entries are added to it, and nothing
    // new is finalised or pruned.
    if (!settled.IsEmpty() && Compare(settled, candidate) > 0) {
        toFinalize = settled;
    } else if (candidates == index.end()) {
        if (settled.IsEmpty()) return true;  // dropped: nothing left to finalise it with
        // No candidates are left but the reference is settled, so it keeps its revision and gains
        // the wanting entries.
        toFinalize = settled;
    } else if (candidates->second.empty()) {
        InstallLog::Error(L"Mapping empty for ref id: " + Describe(current));
        return false;
    } else {
        const RevisionedID& highest = candidates->second.begin()->first;
        // Example: the entry wants 1.0 while the index still holds 1.2. Something not yet settled
        // may require 1.2, so the step gives up for now and is tried again after 1.2 has been
        // pruned or has entered the working set.
        if (Compare(candidate, highest) < 0) return false;  // waits for the higher candidate
        INSTALL_ASSERT_MSG(candidate == highest, candidate.w_str() + L" != " + highest.w_str());
        toFinalize = highest;
        // Taken as a copy before the pruning below changes the index that `highest` and these
        // edges live in.
        edges = candidates->second.begin()->second.dependencies;
        if (IsNeutral(highest) && HasOpposite(current)) {
            // One neutral DU serves both the 32-bit and the 64-bit context.
            const RefContext opposite = GetOppositeObjectModelRefContext(current);
            const RevisionedID oppositeSettled = FinalizedRevision(calc.finalized, opposite);
            if (!oppositeSettled.IsEmpty()) {
                // The other context is already settled on a neutral DU, so this one takes the same
                // revision and both share it.
                if (IsNeutral(oppositeSettled)) toFinalize = oppositeSettled;
            } else {
                const RevisionedID oppositeHighest = HighestUnpruned(index, opposite);
                // With 2.0 highest here and 2.1 still open in the other context, finalising 2.0
                // now could split the shared DU over two revisions. The step waits until the other
                // side is decided.
                if (!oppositeHighest.IsEmpty() && Compare(highest, oppositeHighest) < 0) return false;
            }
        }
        // Finalising passes the wanting entries on to the dependencies. The pruning after it moves
        // the dependents and install entries of the other candidates to the settled revision.
        FinalizeRef(toFinalize, current.objectModel, calc, workingSet, edges);
        PruneOtherRevisions(index, workingSet, toFinalize, current.objectModel);
        toFinalize = RevisionedID();  // finalised here; only the language packs remain
    }
    // Reached when the reference was settled earlier. The empty edge set means that the
    // dependencies are not passed on again.
    if (!toFinalize.IsEmpty()) FinalizeRef(toFinalize, current.objectModel, calc, workingSet, {});

    // Language packs of the finalised core DU, for the locales the referring entries installed.
    const auto languagePacks = calc.lpDuMap.find(candidate.GetResolvedID());
    if (languagePacks == calc.lpDuMap.end()) return true;
    std::set<std::wstring> locales;
    // Locales are recorded under the id of the core product, so a pack is finalised for the
    // entries whose own product has that language installed.
    for (const auto& id : wanting) {
        if (const auto found = calc.lpLocaleMap.find(id); found != calc.lpLocaleMap.end()) {
            locales.insert(found->second.begin(), found->second.end());
        }
    }
    // Used below to recognise the localized DU's requirement on the core DU itself, whatever its
    // revision.
    const std::wstring candidateVersioned = candidate.GetVersionedID().w_str();
    for (const auto& locale : locales) {
        const auto pack = languagePacks->second.find(locale);
        // Not every core DU has a localized counterpart for each installed locale, and a locale
        // without one is passed over.
        if (pack == languagePacks->second.end()) continue;
        const RevisionedID localized = pack->second;
        std::set<RevisionedID> localizedEdges;
        const std::wstring folder = calc.installState->GetDUFolder(localized);
        const auto model = folder.empty() ? nullptr : calc.DUModel(folder);
        if (model) {
            const auto requiredDUs = model->getRequiredDUs();
            // The requirements are resolved once for each wanting entry, because entries can hold
            // different revisions. The set joins the results.
            for (const auto& id : wanting) {
                for (const auto& required : *requiredDUs) {
                    const RefID ref = required->getRefId();
                    // The core DU was handled just above. An edge to it would send it back into
                    // the working set.
                    if (VersionedID(ref.CoreID(), ref.Version()).w_str() == candidateVersioned) continue;
                    const RevisionedID resolved = ResolveInstallEntryDURef(RefContext(ref, current.objectModel), id,
                                                                           calc.installState, calc.missingDUWarnings,
                                                                           calc.patchRevisions);
                    if (!resolved.IsEmpty()) localizedEdges.insert(resolved);
                }
            }
        } else {
            InstallLog::Error(L"Could not get duModel from folder: " + folder);
        }
        // The map of localized DUs is fixed after collection, so another visit to the core DU
        // finalises the same localized revision and merely adds install entries.
        FinalizeRef(localized, current.objectModel, calc, workingSet, localizedEdges);
        PruneOtherRevisions(index, workingSet, localized, current.objectModel);
    }
    return true;
}

/// The entry after `key` in map order, coming round to the first after the last.
RefContext NextAfter(const WorkingSet& workingSet, const RefContext& key) {
    // upper_bound also works when `key` itself has been erased: among A, C and D, the entry after
    // B is C, and after D it comes round to A. The working set must not be empty.
    auto next = workingSet.upper_bound(key);
    if (next == workingSet.end()) next = workingSet.begin();
    return next->first;
}

// Shows for each stuck reference the highest revision wanted next to those still in the index. A
// wanted revision below the highest one listed is waiting for it.
void ReportCycle(const WorkingSet& workingSet, const DUDependencyIndex& index) {
    InstallLog::Error("Revisioned install state calculator: There is a cyclic dependency between enabled DUs that we "
                      "cannot resolve to calculate the processed install state. DUs in working set:");
    for (const auto& [context, candidates] : workingSet) {
        InstallLog::Error(L"    Working set:  context: " + Describe(context));
        InstallLog::Error(L"                 revision: " + candidates.begin()->first.w_str());
        const auto unpruned = index.find(context);
        if (unpruned == index.end() || unpruned->second.empty()) {
            InstallLog::Error("      No unpruned revisions.");
            continue;
        }
        for (const auto& [revision, edges] : unpruned->second) InstallLog::Error(L"      Unpruned revision: " + revision.w_str());
    }
}

}  // namespace

// Goes round the working set until it is empty. An entry that is done leaves the set, and one that
// must wait is passed over and tried again. The working set can grow on the way, as finalising a
// DU adds its dependencies. A full round without progress means that the rest wait for one
// another, which is logged and thrown.
void FinalizeWorkingSet(WorkingSet& workingSet, FinalizationContext& calc) {
    if (workingSet.empty()) return;
    // Positions are keys, not iterators: pruning erases other entries while the loop runs,
    // but never the entry under the marker before the loop itself passes it.
    RefContext current = workingSet.begin()->first;
    // Marks where the current round without progress began.
    RefContext marker = current;
    while (!workingSet.empty()) {
        const bool done = FinalizationStep(current, workingSet, calc);
        // The step finished the last entry and added no others, so the work is complete.
        if (done && workingSet.size() == 1 && workingSet.begin()->first == current) {
            workingSet.clear();
            break;
        }
        if (done) {
            const auto here = workingSet.find(current);
            if (here != workingSet.end()) {
                const auto next = std::next(here);
                // The key of the next entry is copied before the erase, and after the last entry
                // it is the first.
                const RefContext nextKey = next == workingSet.end() ? workingSet.begin()->first : next->first;
                workingSet.erase(here);
                if (workingSet.empty()) break;
                current = nextKey;
            } else {
                // The step's own pruning has removed the entry, so the place to go on is found
                // from the key alone.
                current = workingSet.empty() ? current : NextAfter(workingSet, current);
            }
            // Progress may have freed entries that had to wait, so a new round begins here.
            // Example with A, B and C: A waits, B is done and the marker moves to C; then C waits,
            // A waits, and reaching C again ends the loop.
            marker = current;
            continue;
        }
        current = NextAfter(workingSet, current);
        // All entries have been tried since the last progress and each had to wait, so another
        // round would change nothing.
        if (current == marker) break;
    }
    if (workingSet.empty()) return;
    ReportCycle(workingSet, calc.revisionIndex.index);
    // The finalised map in `calc` is incomplete at this point and must not be used for a result.
    throw ProcessedInstallStateException();
}

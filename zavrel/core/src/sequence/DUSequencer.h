// DUSequencer.h — the steps behind CalculateRootSequences, for the module's tests: converting
// one DU's root sequence into the combined one, the dependency graph of a DU set with its
// cycle report and dependency paths, and the helpers of DU activation.
#pragma once

#include "sequence/DeclarationSearch.h"
#include "sequence/DependencyGraph.h"
#include "sequence/ResultSequences.h"
#include "seed/DUSequences.h"

#include <zavrel/core/model/IDUIndex.h>
#include <zavrel/core/sequence/DUOrdering.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class IInstallModelManager;

namespace DUSequencing {

/// Core id + "%%" + sequence id -> the shared result sequence.
using SequenceMap = std::map<std::wstring, std::shared_ptr<InstallModel::MutableResultSequence>>;

/// What the conversion of the DUs of one root sequence type shares: the DU index of the
/// install state, the sequence map and the declaration searches, all kept for the whole
/// sequencing of that type.
struct SequencerRun {
    explicit SequencerRun(std::shared_ptr<InstallModel::IDUIndex> index) : duIndex(index), search(std::move(index)) {}
    std::shared_ptr<InstallModel::IDUIndex> duIndex;
    SequenceMap sequenceMap;
    DeclarationSearch search;
    /// Uninstall blocks: each DU's block belongs in front of the blocks placed before it. They
    /// are appended here (list -> start of each block) and put in their final order once, by
    /// FinishRootSequence, so that a long uninstall sequence is not shifted once per DU.
    std::unordered_map<const InstallModel::DUSeedElementList*,
                       std::pair<std::shared_ptr<InstallModel::DUSeedElementList>, std::vector<std::size_t>>>
        frontBlocks;
};

/// Appends one DU's content to the combined root sequence: the first DU lays out the
/// skeleton; a later DU's actions go to their default sequences, its declarations before or
/// after named sequences, its sequence references into named sequences.
void PopulateRootSequenceFromFirstDU(const std::shared_ptr<const InstallModel::IAFData>& iafData,
                                     const std::shared_ptr<InstallModel::RootSequence>& rootSequence, bool isFirstDU,
                                     bool includeActions, SequencerRun& run);

/// Puts the lists that received uninstall blocks into their final order: the last block
/// placed first. Call once after the last PopulateRootSequenceFromFirstDU of the run.
void FinishRootSequence(SequencerRun& run);

std::wstring GetSequenceMapKey(const RevisionedID& sourceDU, const std::wstring& id);

/// One vertex per DU of `duIds` the index knows, with an edge to every DU of the set it
/// requires (every qualified variant present); returns the graph with its components.
std::shared_ptr<DependencyGraph::Graph> GetDependencyGraph(const std::shared_ptr<InstallModel::IDUIndex>& duIndex,
                                                           const DUIdSet& duIds);
/// "Cycles found in dependency graph." and one "Cycle: " line per component of several DUs.
void ReportCycles(const DependencyGraph::Graph& graph);
/// A path along requirements from `fromId` to `toId` (both included); empty when none.
std::vector<ResolvedID> FindDependencyPath(const ResolvedID& fromId, const ResolvedID& toId,
                                           const std::shared_ptr<InstallModel::IDUIndex>& duIndex);

/// True when an action reference or a property setting stands in the list; a nested sequence
/// answers for its own children.
bool HasSequenceContent(const std::shared_ptr<const InstallModel::DUSeedElementList>& elements);

/// Static DU id -> ids of the DUs that require it, over the requirement closure of `pending`.
std::map<RevisionedID, DUIdSet> CalculateStaticDUIds(const DUIdSet& pending, const DUIdSet& allTargets,
                                                     const std::shared_ptr<InstallModel::IDUIndex>& duIndex,
                                                     const std::shared_ptr<InstallModel::IDUIndex>& fallbackIndex,
                                                     ObjectModel objectModel);

struct ProductManagementMaps {
    std::map<RevisionedID, DUIdSet> productManagementDUsByProduct;
    std::map<RevisionedID, DUIdSet> productIdsByDU;
};
ProductManagementMaps GetProductManagementDUs(const std::shared_ptr<IProcessedInstallState>& state,
                                              const std::shared_ptr<IInstallModelManager>& modelManager);
/// The same over `ids`, the state's DU ids already read (the state copies them per call).
/// Unless `productsOfEveryDU`, the products of the DUs are only collected when the state holds
/// a product-management DU (both maps stay empty otherwise); the ids are walked, and anything
/// wrong with them logged, either way.
ProductManagementMaps GetProductManagementDUs(const std::shared_ptr<IProcessedInstallState>& state,
                                              const DUIdSet& ids,
                                              const std::shared_ptr<IInstallModelManager>& modelManager,
                                              bool productsOfEveryDU);

/// The id with the locale "core".
RevisionedID GetCoreLocaleId(const RevisionedID& id);

}  // namespace DUSequencing

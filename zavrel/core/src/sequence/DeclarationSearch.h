// DeclarationSearch.h — the DU sequencer's searches for action and sequence declarations
// across a DU's requirements, kept for the whole sequencing of one install state.
//
// A search from a DU visits the DU and, depth first, the DUs its requirements lead to; its
// answer is every matching declaration in that visiting order (several mean an ambiguous
// reference, which the caller reports). The answers are pure functions of the DU index, so
// each (id, start DU, object model or root sequence type) is answered once per object.
//
// Speed: where the part of the requirement graph below the start DU has no cycle (and, for
// sequence searches, no neutral DU that reaches a reference only through its 32-bit and 64-bit
// variants, where the second is tried only when the first added nothing), the answer of a DU
// is built from the answers of the DUs it requires, each computed once per id, and a DU stops
// looking further once it holds every DU that declares the id at all. Elsewhere the plain
// depth-first walk runs. Both give the same declarations in the same order; the messages about
// a DU's seed (a missing root sequence, an unhandled element, a requirement that names no DU)
// are written the first time a search passes the DU for that id.
#pragma once

#include "sequence/TextTable.h"

#include <zavrel/core/model/IActionDeclaration.h>
#include <zavrel/core/model/IDUIndex.h>
#include <zavrel/core/model/IDUSequences.h>
#include <zavrel/core/model/ObjectModel.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace DUSequencing {

using SequenceDeclarationList = std::vector<std::shared_ptr<InstallModel::ISequenceDeclaration>>;

class DeclarationSearch {
public:
    explicit DeclarationSearch(std::shared_ptr<InstallModel::IDUIndex> duIndex);

    /// Makes room for about `duCount` DUs, so that the tables do not grow step by step.
    void Reserve(std::size_t duCount);

    /// The action declarations named `id` (case-insensitive) of the DU `duId` and of the DUs
    /// its requirements lead to under `model`; for a neutral `model` a search that finds
    /// nothing is repeated with 32 and then 64. A DU the index does not know is logged
    /// ("No DU with this name: ") and gives nothing.
    InstallModel::ActionDeclarationList FindActionDeclarations(const std::wstring& id, const RevisionedID& duId,
                                                              ObjectModel model);

    /// The sequence declarations named `id` (case-insensitive) in the root sequence of the type
    /// of the DU `resolvedDuId` and of the DUs its requirements lead to.
    SequenceDeclarationList FindSequenceDeclarations(const std::wstring& id, const ResolvedID& resolvedDuId,
                                                     InstallModel::RootSequenceType type);

    /// Tells the search that the index gives `du` for the resolved id `resolvedText` (what
    /// the caller has just looked up), so that a sequence search from that id does not ask the
    /// index again. Only the last one told is kept.
    void NoteResolvedDU(const std::wstring& resolvedText, std::shared_ptr<InstallModel::IDeploymentUnit> du);

private:
    static constexpr int kNone = -1;
    enum class Safety : unsigned char { Unknown, OnStack, Safe, Unsafe };

    /// One step of the sequence walk for one requirement.
    struct SequenceStep {
        int primary = kNone;     // the requirement under the DU's own model (or neutral)
        int first32 = kNone;     // neutral DU only, when `primary` is missing
        int then64 = kNone;      // neutral DU only, tried when the 32-bit walk added nothing
        std::wstring notFound;   // the message when no variant exists, else ""
    };

    struct TypeData {
        bool ready = false;
        /// Lower-cased id -> declarations of the root sequence, in element order.
        std::map<std::wstring, SequenceDeclarationList> declarations;
        std::vector<std::wstring> messages;  // written whenever a search passes the DU
    };

    struct Node {
        std::shared_ptr<InstallModel::IDeploymentUnit> du;
        ObjectModel model;
        /// (lower-cased id, action declaration) by id, those of one id in declaration order:
        /// one allocation for a DU's actions instead of a map node and a list per id.
        std::vector<std::pair<std::wstring, std::shared_ptr<InstallModel::IActionDeclaration>>> actions;
        bool actionEdgesReady[3] = {false, false, false};
        std::vector<int> actionEdges[3];  // by object model value
        bool sequenceStepsReady = false;
        std::vector<SequenceStep> sequenceSteps;
        TypeData types[2];  // by root sequence type
        Safety actionSafety[3] = {Safety::Unknown, Safety::Unknown, Safety::Unknown};
        Safety sequenceSafety = Safety::Unknown;
    };

    using NodeList = std::vector<int>;

    int nodeOf(const std::shared_ptr<InstallModel::IDeploymentUnit>& du);
    int nodeByResolvedId(const ResolvedID& id);
    const std::vector<int>& actionEdges(int node, ObjectModel model);
    const std::vector<SequenceStep>& sequenceSteps(int node);
    TypeData& typeData(int node, InstallModel::RootSequenceType type);
    bool actionRegionSafe(int start, ObjectModel model);
    bool sequenceRegionSafe(int start);

    InstallModel::ActionDeclarationList searchActions(const std::wstring& key, const std::wstring& id, int start,
                                                      ObjectModel model);
    NodeList actionNodesComposed(const std::wstring& key, int start, ObjectModel model);
    NodeList actionNodesWalked(const std::wstring& key, int start, ObjectModel model);
    SequenceDeclarationList searchSequences(const std::wstring& key, const std::wstring& id, int start,
                                            InstallModel::RootSequenceType type);
    NodeList sequenceNodesComposed(const std::wstring& key, int start, InstallModel::RootSequenceType type);
    NodeList sequenceNodesWalked(const std::wstring& key, int start, InstallModel::RootSequenceType type);
    void passSequenceNode(int node, InstallModel::RootSequenceType type);

    std::shared_ptr<InstallModel::IDUIndex> index_;
    std::vector<Node> nodes_;
    /// (lower-cased id, start node, model or type); hashed, since a run asks once per DU.
    struct AnswerKey {
        std::wstring id;
        int node;
        int kind;
        bool operator==(const AnswerKey& other) const {
            return node == other.node && kind == other.kind && id == other.id;
        }
    };
    struct AnswerKeyHash {
        std::size_t operator()(const AnswerKey& key) const {
            return std::hash<std::wstring>()(key.id) ^ (static_cast<std::size_t>(key.node) * 31u + static_cast<std::size_t>(key.kind));
        }
    };

    /// Keyed by the DU model: the index gives one model per id (ids compare with A to Z
    /// folded), so one node per model is one node per id.
    std::unordered_map<const InstallModel::IDeploymentUnit*, int> nodeByModel_;
    /// The node of the last action search's DU (by its id text as asked): a DU's action
    /// references come one after another. Other DUs are asked of the index.
    std::wstring lastActionDuText_;
    int lastActionDuNode_ = kNone;
    /// Resolved id text -> node (kNone: the index has no DU of that id).
    std::unordered_map<std::wstring, int> nodeByResolved_;
    /// The DU the caller found for a resolved id text, used in place of asking the index.
    std::wstring notedResolvedText_;
    std::shared_ptr<InstallModel::IDeploymentUnit> notedResolvedDu_;
    /// Lower-cased id -> number of known DUs declaring an action / a sequence (per type) of it.
    /// The keys view the keys of the nodes' declaration maps, which stay where they are while
    /// the search lives (a node's maps move with it, their entries do not).
    TextTable actionDeclarers_;
    TextTable sequenceDeclarers_[2];
    std::unordered_map<AnswerKey, InstallModel::ActionDeclarationList, AnswerKeyHash> actionAnswers_;
    std::unordered_map<AnswerKey, SequenceDeclarationList, AnswerKeyHash> sequenceAnswers_;
    /// Composed answers: (lower-cased id, -, model or type) -> node -> DUs holding declarations.
    std::unordered_map<AnswerKey, std::unordered_map<int, NodeList>, AnswerKeyHash> actionComposed_;
    std::unordered_map<AnswerKey, std::unordered_map<int, NodeList>, AnswerKeyHash> sequenceComposed_;
};

}  // namespace DUSequencing

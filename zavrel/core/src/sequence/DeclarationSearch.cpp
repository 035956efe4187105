// DeclarationSearch.cpp — declaration searches over DU requirements, composed per DU where the
// requirement graph allows it and walked depth first elsewhere (explicit stacks throughout).
#include "sequence/DeclarationSearch.h"

#include <zavrel/core/model/IDeploymentUnit.h>
#include <zavrel/core/model/IRequiredDUData.h>
#include <zavrel/core/model/IAFData.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/InstallLog.h>

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <utility>

using namespace InstallModel;

namespace DUSequencing {

namespace {

// Slot 0 holds the install data and slot 1 the rest. The same index picks a node's root sequence
// data, the per-type count of declaring DUs and the cache keys, so these stay in step only while
// all of them go through this function.
int typeIndex(RootSequenceType type) { return type == RootSequenceType::Install ? 0 : 1; }

// Only the exact texts "32" and "64" select a bitness; any other text, an empty one included,
// makes the DU neutral. sequenceSteps relies on this to decide which variants of a requirement it
// looks up.
ObjectModel modelOfId(const RevisionedID& id) {
    const std::wstring text = id.ObjectModel();
    if (text == L"32") return ObjectModel::_32;
    if (text == L"64") return ObjectModel::_64;
    return ObjectModel::nu;
}

/// True when the two declaration ids are equal ignoring case, as PocoWrapper::icompare finds
/// them; ASCII texts (the usual case) are compared directly, A to Z folded.
bool sameIdIgnoringCase(const std::wstring& a, const std::wstring& b) {
    // The direct comparison counts only when both texts are ASCII throughout. That is why a
    // mismatch does not end the loop: a later character of 0x80 or above must still hand the whole
    // pair to icompare. For "Ab" and "aB" both positions differ but fold to the same letter, so
    // the answer is true.
    if (a.size() == b.size()) {
        bool ascii = true;
        bool equal = true;
        for (std::size_t i = 0; i < a.size() && ascii; ++i) {
            const auto ca = static_cast<std::uint32_t>(a[i]);
            const auto cb = static_cast<std::uint32_t>(b[i]);
            if (ca >= 0x80 || cb >= 0x80) ascii = false;
            else if (equal && ca != cb) equal = duid_order::Fold(a[i]) == duid_order::Fold(b[i]);
        }
        if (ascii) return equal;
    }
    // Texts of different length also come here instead of being called unequal at once, so
    // icompare alone decides about them.
    return PocoWrapper::icompare(a, b) == 0;
}

using ActionEntries = std::vector<std::pair<std::wstring, std::shared_ptr<IActionDeclaration>>>;

/// The entries of `actions` (ordered by id) whose id is `key`.
std::pair<ActionEntries::const_iterator, ActionEntries::const_iterator> actionsNamed(const ActionEntries& actions,
                                                                                   const std::wstring& key) {
    // The binary search needs the list sorted by the same plain comparison of lower-cased ids that
    // nodeOf sorts with, and `key` must be lower-cased too. When no entry matches, both iterators
    // are equal, which is what declaresAction tests.
    const auto first = std::lower_bound(actions.begin(), actions.end(), key,
                                        [](const auto& entry, const std::wstring& k) { return entry.first < k; });
    auto end = first;
    while (end != actions.end() && end->first == key) ++end;
    return {first, end};
}

bool declaresAction(const ActionEntries& actions, const std::wstring& key) {
    const auto [first, end] = actionsNamed(actions, key);
    return first != end;
}

/// Appends to `into` the members of `from` it does not hold yet; stops once `into` holds
/// `limit` members.
void mergeInto(std::vector<int>& into, std::unordered_set<int>& members, const std::vector<int>& from,
               std::size_t limit) {
    // `members` mirrors `into`, so duplicates are dropped and the first appearance fixes the
    // order. With `into` {4}, `from` {7, 4, 9} and a limit of 2, 7 is appended and the loop
    // returns at the next node. The limit is the number of DUs known to declare the key, so
    // nothing can be missing once it is reached.
    for (const int node : from) {
        if (into.size() >= limit) return;
        if (members.insert(node).second) into.push_back(node);
    }
}

/// The element-level walk: sequence declarations in element order, with the messages about
/// elements it cannot walk. An explicit stack keeps element order (children before the next
/// sibling).
void collectSequenceDeclarations(const std::shared_ptr<const DUSeedElementList>& elements,
                                 std::map<std::wstring, SequenceDeclarationList>& declarations,
                                 std::vector<std::wstring>& messages) {
    std::vector<std::pair<std::shared_ptr<const DUSeedElementList>, std::size_t>> stack{{elements, 0}};
    while (!stack.empty()) {
        auto& [list, next] = stack.back();
        // A null child list is dropped just like one that has been read to its end, so callers may
        // push whatever getChildElements returns.
        if (!list || next >= list->size()) {
            stack.pop_back();
            continue;
        }
        // The element is copied out and the position advanced before anything is pushed: a push
        // may move the stack's storage, after which `list` and `next` must not be used.
        const std::shared_ptr<IDUSeedElement> element = (*list)[next++];
        if (!element) continue;
        switch (element->GetType()) {
            case SeedElementType::ActionRef:
            case SeedElementType::PropertyElement: break;
            case SeedElementType::RootSequence: {
                const auto children = std::dynamic_pointer_cast<IRootSequence>(element)->getChildElements();
                stack.emplace_back(children, 0);
                break;
            }
            case SeedElementType::SequenceDeclaration: {
                const auto declaration = std::dynamic_pointer_cast<ISequenceDeclaration>(element);
                // Declarations whose ids differ only in case share one key and keep the order in
                // which they were met, an outer declaration before one nested inside it.
                declarations[PocoWrapper::toLower(*declaration->getId())].push_back(declaration);
                stack.emplace_back(declaration->getChildElements(), 0);
                break;
            }
            case SeedElementType::SequenceRef: {
                stack.emplace_back(std::dynamic_pointer_cast<ISequenceRef>(element)->getChildElements(), 0);
                break;
            }
            // The message is stored, not logged, because this walk runs once per DU and root
            // sequence; passSequenceNode logs it whenever a search enters the DU.
            default: messages.emplace_back(L"FindSequenceDeclarationHelper: Unhandled seed element type."); break;
        }
    }
}

}  // namespace

DeclarationSearch::DeclarationSearch(std::shared_ptr<IDUIndex> duIndex) : index_(std::move(duIndex)) {}

// This only avoids regrowth and is no upper bound: requirements can bring in further DUs, so
// references into nodes_ must still be fetched again after any call that may add a node.
void DeclarationSearch::Reserve(std::size_t duCount) {
    nodes_.reserve(duCount);
    nodeByModel_.reserve(duCount);
    nodeByResolved_.reserve(duCount);
    actionDeclarers_.Reserve(duCount);
}

// Returns the DU's position in the node table, adding the DU on first sight. Nodes are keyed by
// the DU object's address, and the node keeps the DU alive, so that address cannot pass to another
// DU. The index is entered in the map before the node exists, so nothing up to the push_back may
// add another node.
int DeclarationSearch::nodeOf(const std::shared_ptr<IDeploymentUnit>& du) {
    const int index = static_cast<int>(nodes_.size());
    if (const auto [it, added] = nodeByModel_.emplace(du.get(), index); !added) return it->second;
    Node node;
    node.du = du;
    node.model = modelOfId(du->getId());
    if (const auto af = du->getIAFData()) {
        for (const auto& declaration : af->actionDeclarations) {
            if (declaration && declaration->getId()) {
                node.actions.emplace_back(PocoWrapper::toLower(*declaration->getId()), declaration);
            }
        }
        // The stable sort leaves declarations with the same id in the order the DU lists them, and
        // the search results keep that order.
        std::stable_sort(node.actions.begin(), node.actions.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    nodes_.push_back(std::move(node));
    // Each id the DU declares counts once; the keys stay in the node's list from here on.
    const ActionEntries& actions = nodes_.back().actions;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        // Declaring DUs are counted, not declarations: the sorted ids "copy", "copy", "start"
        // raise "copy" by one and "start" by one. The composed search compares this count with a
        // number of nodes, so counting duplicates would stop it from ending early.
        if (i == 0 || actions[i].first != actions[i - 1].first) ++actionDeclarers_.FindOrInsert(actions[i].first, 0);
    }
    // Both root sequences' declarations are known as soon as the DU is, so that the count of
    // declaring DUs always covers every DU a search can reach.
    for (const RootSequenceType type : {RootSequenceType::Install, RootSequenceType::Uninstall}) {
        // typeData needs the node to be in the table already, so this has to follow the push_back.
        // The declarations are a map by id, so a DU adds one per id here as well.
        for (const auto& entry : typeData(index, type).declarations)
            ++sequenceDeclarers_[typeIndex(type)].FindOrInsert(entry.first, 0);
    }
    return index;
}

// Holds a single DU, the last one noted, so that nodeByResolvedId can take it without asking the
// index. The text must have the form of ResolvedID::text() to match; a null DU simply leaves the
// lookup to the index.
void DeclarationSearch::NoteResolvedDU(const std::wstring& resolvedText, std::shared_ptr<IDeploymentUnit> du) {
    notedResolvedText_ = resolvedText;
    notedResolvedDu_ = std::move(du);
}

int DeclarationSearch::nodeByResolvedId(const ResolvedID& id) {
    const std::wstring& key = id.text();  // resolved id texts hold no upper-case letter
    if (const auto it = nodeByResolved_.find(key); it != nodeByResolved_.end()) return it->second;
    const auto du = notedResolvedDu_ && key == notedResolvedText_ ? notedResolvedDu_ : index_->getDeploymentUnit(id);
    const int node = du ? nodeOf(du) : kNone;
    // A missing DU is stored as kNone too, so the index is asked only once per resolved id. A DU
    // that enters the index later is therefore not seen by this object.
    nodeByResolved_.emplace(key, node);
    return node;
}

DeclarationSearch::TypeData& DeclarationSearch::typeData(int node, RootSequenceType type) {
    TypeData& data = nodes_[static_cast<std::size_t>(node)].types[typeIndex(type)];
    if (data.ready) return data;
    // Set before the work so that a DU without a root sequence is also settled: it keeps empty
    // declarations and one message, and is not read again. The returned reference lasts only until
    // the node table grows.
    data.ready = true;
    const auto& du = nodes_[static_cast<std::size_t>(node)].du;
    const auto af = du->getIAFData();
    std::shared_ptr<IRootSequence> root;
    if (af) root = type == RootSequenceType::Install ? af->installRootSequence : af->uninstallRootSequence;
    if (!root) {
        data.messages.push_back(L"Couldn't get root sequence for DU: " + du->getId().GetResolvedID().w_str());
        return data;
    }
    collectSequenceDeclarations(root->getChildElements(), data.declarations, data.messages);
    return data;
}

const std::vector<int>& DeclarationSearch::actionEdges(int node, ObjectModel model) {
    Node* entry = &nodes_[static_cast<std::size_t>(node)];
    const int m = static_cast<int>(model);
    // The edges depend on the model asked for, not on the DU's own one, so each model has its own
    // list, in requirement order. A requirement for which the index returns no DU in that model
    // adds no edge and, unlike in sequenceSteps, no message.
    if (entry->actionEdgesReady[m]) return entry->actionEdges[m];
    std::vector<int> edges;
    if (const auto required = entry->du->getRequiredDUs()) {
        for (const auto& requirement : *required) {
            if (!requirement) continue;
            if (const auto du = index_->getDeploymentUnit(requirement->getRefId(), model)) edges.push_back(nodeOf(du));
        }
    }
    entry = &nodes_[static_cast<std::size_t>(node)];  // nodeOf may have grown the table
    entry->actionEdgesReady[m] = true;
    entry->actionEdges[m] = std::move(edges);
    return entry->actionEdges[m];
}

const std::vector<DeclarationSearch::SequenceStep>& DeclarationSearch::sequenceSteps(int node) {
    if (nodes_[static_cast<std::size_t>(node)].sequenceStepsReady) return nodes_[static_cast<std::size_t>(node)].sequenceSteps;
    // These are copies because resolving a variant below may add nodes and move the table, which
    // would leave a reference to this node dangling.
    const auto du = nodes_[static_cast<std::size_t>(node)].du;
    const ObjectModel own = nodes_[static_cast<std::size_t>(node)].model;
    const RevisionedID id = du->getId();
    std::vector<SequenceStep> steps;
    if (const auto required = du->getRequiredDUs()) {
        for (const auto& requirement : *required) {
            if (!requirement) continue;
            const RefID ref = requirement->getRefId();
            const auto variant = [&](ObjectModel model) { return nodeByResolvedId(ResolvedID(ref, ObjectModel::ToSuffix(model))); };
            SequenceStep step;
            // A neutral DU takes the neutral variant of a requirement and, only when there is
            // none, both the 32-bit and the 64-bit one. A 64-bit DU takes the 64-bit variant, else
            // the neutral one, and never the 32-bit one; a requirement present only as 32-bit thus
            // ends in notFound.
            if (own == ObjectModel::nu) {
                step.primary = variant(ObjectModel::nu);
                if (step.primary == kNone) {
                    step.first32 = variant(ObjectModel::_32);
                    step.then64 = variant(ObjectModel::_64);
                }
            } else {
                step.primary = variant(own);
                if (step.primary == kNone) step.primary = variant(ObjectModel::nu);
            }
            if (step.primary == kNone && step.first32 == kNone && step.then64 == kNone) {
                step.notFound = L"FindSequenceDeclarationHelper: No DU dependency with this unqualified name: " +
                                ref.w_str() + L" / current object model: " + id.ObjectModel();
            }
            // A step that leads nowhere is kept as well, because the walks log its notFound text
            // when they pass it.
            steps.push_back(std::move(step));
        }
    }
    Node& entry = nodes_[static_cast<std::size_t>(node)];
    entry.sequenceStepsReady = true;
    entry.sequenceSteps = std::move(steps);
    return entry.sequenceSteps;
}

// Safe regions: no cycle below the start (and, for sequences, no step whose 64-bit variant
// depends on what the 32-bit one added). A node is Unsafe when it reaches a node on the walk's
// stack, a conditional step or an Unsafe node.
bool DeclarationSearch::actionRegionSafe(int start, ObjectModel model) {
    // Depth-first marking: Unknown becomes OnStack on entry and Safe or Unsafe once all edges are
    // read. For A -> B -> A, B meets A still on the stack and turns Unsafe, and so does A; a DU
    // below them with no way back stays Safe. The verdicts are final and are kept per model,
    // because the edges differ by model.
    const int m = static_cast<int>(model);
    // Looks the node up anew on every call, since actionEdges may add nodes and move the table
    // between two uses.
    auto safety = [this, m](int node) -> Safety& { return nodes_[static_cast<std::size_t>(node)].actionSafety[m]; };
    if (safety(start) != Safety::Unknown) return safety(start) == Safety::Safe;
    struct Frame { int node; std::size_t next; bool unsafe; };
    std::vector<Frame> stack{{start, 0, false}};
    safety(start) = Safety::OnStack;
    while (!stack.empty()) {
        const int node = stack.back().node;
        const std::size_t next = stack.back().next;
        const std::vector<int>& edges = actionEdges(node, model);
        if (next < edges.size()) {
            // The position moves on before the child is pushed, so the parent continues with its
            // next edge when the child is done.
            ++stack.back().next;
            const int child = edges[next];
            const Safety state = safety(child);
            if (state == Safety::Unknown) {
                safety(child) = Safety::OnStack;
                stack.push_back({child, 0, false});
            } else if (state != Safety::Safe) {
                stack.back().unsafe = true;
            }
            continue;
        }
        const bool unsafe = stack.back().unsafe;
        safety(node) = unsafe ? Safety::Unsafe : Safety::Safe;
        stack.pop_back();
        // Passing the mark to the parent makes every node above a cycle Unsafe, not just those on
        // it; composing such a node would need lists that cannot be built below it.
        if (unsafe && !stack.empty()) stack.back().unsafe = true;
    }
    return safety(start) == Safety::Safe;
}

// Works like actionRegionSafe, but with one verdict per node: the steps follow from each DU's own
// model and are the same for install and uninstall.
bool DeclarationSearch::sequenceRegionSafe(int start) {
    auto safety = [this](int node) -> Safety& { return nodes_[static_cast<std::size_t>(node)].sequenceSafety; };
    if (safety(start) != Safety::Unknown) return safety(start) == Safety::Safe;
    struct Frame { int node; std::size_t step; int variant; bool unsafe; };
    std::vector<Frame> stack{{start, 0, 0, false}};
    safety(start) = Safety::OnStack;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const std::vector<SequenceStep>& steps = sequenceSteps(frame.node);
        if (frame.step < steps.size()) {
            const SequenceStep& step = steps[frame.step];
            // With both variants present, the 64-bit one is walked only if the 32-bit one added
            // nothing. That depends on what the search has already visited, so no fixed list per
            // DU can stand for the result.
            if (step.first32 != kNone && step.then64 != kNone) stack.back().unsafe = true;
            const int children[3] = {step.primary, step.first32, step.then64};
            const int child = children[stack.back().variant];
            // Each step is read in three turns, primary, first32 and then64, before the next step
            // starts. An absent variant still uses its turn.
            if (++stack.back().variant == 3) {
                stack.back().variant = 0;
                ++stack.back().step;
            }
            if (child == kNone) continue;
            const Safety state = safety(child);
            if (state == Safety::Unknown) {
                safety(child) = Safety::OnStack;
                stack.push_back({child, 0, 0, false});
            } else if (state != Safety::Safe) {
                stack.back().unsafe = true;
            }
            continue;
        }
        const int node = frame.node;
        const bool unsafe = frame.unsafe;
        safety(node) = unsafe ? Safety::Unsafe : Safety::Safe;
        stack.pop_back();
        if (unsafe && !stack.empty()) stack.back().unsafe = true;
    }
    return safety(start) == Safety::Safe;
}

// Finds the declarations of an action in the DU and everything it requires. The start node of the
// last DU found is remembered, so a run of queries for one DU asks the index once. A DU that is
// not found is not remembered and is looked up again next time.
ActionDeclarationList DeclarationSearch::FindActionDeclarations(const std::wstring& id, const RevisionedID& duId,
                                                                ObjectModel model) {
    const std::wstring key = PocoWrapper::toLower(id);
    int start = kNone;
    if (lastActionDuNode_ != kNone && duId.text() == lastActionDuText_) {
        start = lastActionDuNode_;
    } else {
        if (const auto du = index_->getDeploymentUnit(duId)) start = nodeOf(du);
        if (start != kNone) {
            lastActionDuText_ = duId.text();
            lastActionDuNode_ = start;
        }
    }
    const auto search = [&](ObjectModel searchModel) {
        if (start == kNone) {
            InstallLog::Error(L"No DU with this name: " + duId.w_str());
            return ActionDeclarationList();
        }
        return searchActions(key, id, start, searchModel);
    };
    ActionDeclarationList found = search(model);
    // A neutral request falls back to the 32-bit and then the 64-bit requirements, and the first
    // model with a hit supplies the whole result, so models are never mixed. For an unknown DU all
    // three attempts come back empty and each logs the error.
    if (found.empty() && model == ObjectModel::nu) found = search(ObjectModel::_32);
    if (found.empty() && model == ObjectModel::nu) found = search(ObjectModel::_64);
    return found;
}

ActionDeclarationList DeclarationSearch::searchActions(const std::wstring& key, const std::wstring& id, int start,
                                                       ObjectModel model) {
    const auto declarationsOf = [&](const NodeList& nodes) {
        ActionDeclarationList found;
        for (const int node : nodes) {
            const auto [first, end] = actionsNamed(nodes_[static_cast<std::size_t>(node)].actions, key);
            for (auto entry = first; entry != end; ++entry) {
                if (sameIdIgnoringCase(*entry->second->getId(), id)) found.push_back(entry->second);
            }
        }
        return found;
    };
    // The safety pass meets every DU the search can reach, so the count of declaring DUs is
    // complete before it is read. A safe region's answers are kept per DU by the composition.
    if (actionRegionSafe(start, model)) {
        const std::uint32_t* declarers = actionDeclarers_.Find(key);
        // No count means that none of the DUs met so far declares the key, and those include every
        // DU this start can reach.
        if (declarers == nullptr) return {};
        // The usual case: the DU declares the action itself and no other DU does.
        if (*declarers == 1 && declaresAction(nodes_[static_cast<std::size_t>(start)].actions, key)) {
            return declarationsOf({start});
        }
        return declarationsOf(actionNodesComposed(key, start, model));
    }
    // Near a cycle the order depends on where the walk begins: if A and B require and declare each
    // other's action, A yields A, B and B yields B, A. The answer is therefore kept per start
    // node, and nothing is kept for the nodes passed on the way.
    const AnswerKey answerKey{key, start, static_cast<int>(model)};
    if (const auto it = actionAnswers_.find(answerKey); it != actionAnswers_.end()) return it->second;
    return actionAnswers_.emplace(answerKey, declarationsOf(actionNodesWalked(key, start, model))).first->second;
}

// Builds each node's list from its own entry followed by its children's finished lists, and keeps
// all of them for later starts. Say A requires B and C, both require D, and C and D declare the
// key: D gives {D}, B {D}, C {C, D} and A {D, C}. That is the order of a depth-first walk visiting
// each DU once. It needs a region without cycles, or a child's list could wait for its own parent.
DeclarationSearch::NodeList DeclarationSearch::actionNodesComposed(const std::wstring& key, int start,
                                                                   ObjectModel model) {
    auto& composed = actionComposed_[AnswerKey{key, 0, static_cast<int>(model)}];
    const std::uint32_t* declarers = actionDeclarers_.Find(key);
    // The count covers all known DUs, not just those below `start`, so it may never be reached.
    // Lists already stored stay complete when it grows later, because the safety pass had loaded
    // their whole region beforehand.
    const std::size_t limit = declarers == nullptr ? 0 : *declarers;
    struct Frame { int node; std::size_t next; NodeList nodes; std::unordered_set<int> members; };
    const auto enter = [&](int node) {
        Frame frame{node, 0, {}, {}};
        if (declaresAction(nodes_[static_cast<std::size_t>(node)].actions, key)) {
            frame.nodes.push_back(node);
            frame.members.insert(node);
        }
        return frame;
    };
    if (const auto it = composed.find(start); it != composed.end()) return it->second;
    std::vector<Frame> stack;
    stack.push_back(enter(start));
    while (true) {
        Frame& frame = stack.back();
        const std::vector<int>& edges = actionEdges(frame.node, model);
        // A full list ends the frame at once and leaves its remaining edges unread. In the example
        // above, A is full after C.
        if (frame.nodes.size() < limit && frame.next < edges.size()) {
            const int child = edges[frame.next++];
            if (const auto it = composed.find(child); it != composed.end()) {
                mergeInto(frame.nodes, frame.members, it->second, limit);
            } else {
                stack.push_back(enter(child));
            }
            continue;
        }
        NodeList done = std::move(frame.nodes);
        const int node = frame.node;
        stack.pop_back();
        const NodeList& stored = composed.emplace(node, std::move(done)).first->second;
        if (stack.empty()) return stored;
        mergeInto(stack.back().nodes, stack.back().members, stored, limit);
    }
}

// A preorder walk for regions with cycles: a DU is marked visited when first reached, so an edge
// back to it is skipped and the loop ends.
DeclarationSearch::NodeList DeclarationSearch::actionNodesWalked(const std::wstring& key, int start,
                                                                 ObjectModel model) {
    NodeList found;
    std::unordered_set<int> visited{start};
    std::vector<std::pair<int, std::size_t>> stack{{start, 0}};
    if (declaresAction(nodes_[static_cast<std::size_t>(start)].actions, key)) found.push_back(start);
    while (!stack.empty()) {
        const int node = stack.back().first;
        const std::vector<int>& edges = actionEdges(node, model);
        if (stack.back().second >= edges.size()) {
            stack.pop_back();
            continue;
        }
        const int child = edges[stack.back().second++];
        if (!visited.insert(child).second) continue;
        if (declaresAction(nodes_[static_cast<std::size_t>(child)].actions, key)) found.push_back(child);
        stack.emplace_back(child, 0);
    }
    return found;
}

SequenceDeclarationList DeclarationSearch::FindSequenceDeclarations(const std::wstring& id,
                                                                    const ResolvedID& resolvedDuId,
                                                                    RootSequenceType type) {
    const int start = nodeByResolvedId(resolvedDuId);
    // An unknown DU gives an empty result without a message, unlike in FindActionDeclarations.
    if (start == kNone) return {};
    return searchSequences(PocoWrapper::toLower(id), id, start, type);
}

// Logs the DU's stored messages on every entry, although they were gathered only once. Searches
// for different ids can therefore repeat them.
void DeclarationSearch::passSequenceNode(int node, RootSequenceType type) {
    for (const std::wstring& message : typeData(node, type).messages) InstallLog::Error(message);
}

SequenceDeclarationList DeclarationSearch::searchSequences(const std::wstring& key, const std::wstring& id, int start,
                                                           RootSequenceType type) {
    const auto declarationsOf = [&](const NodeList& nodes) {
        SequenceDeclarationList found;
        for (const int node : nodes) {
            const auto& declarations = typeData(node, type).declarations;
            const auto it = declarations.find(key);
            if (it == declarations.end()) continue;
            for (const auto& declaration : it->second) {
                if (sameIdIgnoringCase(*declaration->getId(), id)) found.push_back(declaration);
            }
        }
        return found;
    };
    // A safe region's answers are kept per DU by the composition.
    if (sequenceRegionSafe(start)) return declarationsOf(sequenceNodesComposed(key, start, type));
    const AnswerKey answerKey{key, start, typeIndex(type)};
    if (const auto it = sequenceAnswers_.find(answerKey); it != sequenceAnswers_.end()) return it->second;
    return sequenceAnswers_.emplace(answerKey, declarationsOf(sequenceNodesWalked(key, start, type))).first->second;
}

// The same composition as actionNodesComposed, over steps instead of edges. A node whose list is
// already stored for this key is merged without being entered, so its messages are not logged
// again.
DeclarationSearch::NodeList DeclarationSearch::sequenceNodesComposed(const std::wstring& key, int start,
                                                                     RootSequenceType type) {
    auto& composed = sequenceComposed_[AnswerKey{key, 0, typeIndex(type)}];
    const std::uint32_t* declarers = sequenceDeclarers_[typeIndex(type)].Find(key);
    const std::size_t limit = declarers == nullptr ? 0 : *declarers;
    struct Frame { int node; std::size_t step; int variant; NodeList nodes; std::unordered_set<int> members; };
    const auto enter = [&](int node) {
        passSequenceNode(node, type);
        Frame frame{node, 0, 0, {}, {}};
        if (typeData(node, type).declarations.count(key) != 0) {
            frame.nodes.push_back(node);
            frame.members.insert(node);
        }
        return frame;
    };
    if (const auto it = composed.find(start); it != composed.end()) return it->second;
    std::vector<Frame> stack;
    stack.push_back(enter(start));
    while (true) {
        Frame& frame = stack.back();
        const std::vector<SequenceStep>& steps = sequenceSteps(frame.node);
        if (frame.step < steps.size()) {
            const SequenceStep& step = steps[frame.step];
            // In a safe region at most one of first32 and then64 exists, so both are plain edges.
            const int children[3] = {step.primary, step.first32, step.then64};
            const int child = children[frame.variant];
            if (++frame.variant == 3) {
                frame.variant = 0;
                ++frame.step;
                // Logged after the last of the three turns; notFound is only set when all three
                // variants are absent, so such a step has no child to visit.
                if (!step.notFound.empty()) InstallLog::Error(step.notFound);
            }
            // A full list stops the descent but not the stepping, so the notFound messages of this
            // DU's remaining steps still appear.
            if (child == kNone || frame.nodes.size() >= limit) continue;
            if (const auto it = composed.find(child); it != composed.end()) {
                mergeInto(frame.nodes, frame.members, it->second, limit);
            } else {
                stack.push_back(enter(child));
            }
            continue;
        }
        NodeList done = std::move(frame.nodes);
        const int node = frame.node;
        stack.pop_back();
        const NodeList& stored = composed.emplace(node, std::move(done)).first->second;
        if (stack.empty()) return stored;
        mergeInto(stack.back().nodes, stack.back().members, stored, limit);
    }
}

DeclarationSearch::NodeList DeclarationSearch::sequenceNodesWalked(const std::wstring& key, int start,
                                                                   RootSequenceType type) {
    // The plain walk: each DU once (by resolved id); for a neutral DU whose requirement has no
    // neutral variant, the 64-bit variant is walked only when the 32-bit walk added nothing.
    NodeList found;
    std::unordered_set<int> visited;
    struct Frame { int node; std::size_t step; int phase; std::size_t lengthBefore; };
    std::vector<Frame> stack;
    const auto enter = [&](int node) {
        visited.insert(node);
        passSequenceNode(node, type);
        if (typeData(node, type).declarations.count(key) != 0) found.push_back(node);
        stack.push_back({node, 0, 0, 0});
    };
    enter(start);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const std::vector<SequenceStep>& steps = sequenceSteps(frame.node);
        if (frame.step >= steps.size()) {
            stack.pop_back();
            continue;
        }
        const SequenceStep& step = steps[frame.step];
        int child = kNone;
        switch (frame.phase) {
            case 0:
                child = step.primary;
                // The phase is set before the child is entered, because entering pushes a frame
                // and may invalidate `frame`. When this frame is on top again it resumes at the
                // new phase: 3 closes the step, 1 goes on to the 32-bit variant.
                frame.phase = step.primary != kNone ? 3 : 1;
                break;
            case 1:
                frame.lengthBefore = found.size();
                child = step.first32;
                frame.phase = 2;
                break;
            case 2:
                // By now the whole 32-bit subtree has been walked. If `found` had 2 entries before
                // and has 3 now, the 64-bit variant is skipped. A 32-bit variant that was already
                // visited adds nothing, so the 64-bit one is then tried.
                if (found.size() == frame.lengthBefore) child = step.then64;
                frame.phase = 3;
                break;
            default:
                if (!step.notFound.empty()) InstallLog::Error(step.notFound);
                frame.phase = 0;
                ++frame.step;
                continue;
        }
        // This stays the last statement of the turn, since `frame` may no longer be valid after
        // enter.
        if (child != kNone && visited.count(child) == 0) enter(child);
    }
    return found;
}

}  // namespace DUSequencing

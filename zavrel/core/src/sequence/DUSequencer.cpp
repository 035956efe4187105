// DUSequencer.cpp — one DU's root sequence into the combined one, and the DU dependency graph
// with its cycle report.
#include "sequence/DUSequencer.h"
#include "sequence/TextTable.h"

#include <zavrel/core/model/IAFData.h>
#include <zavrel/core/model/IDeploymentUnit.h>
#include <zavrel/core/model/IPropertyElement.h>
#include <zavrel/core/model/IRequiredDUData.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/InstallLog.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

using namespace InstallModel;

namespace DUSequencing {

namespace {

// Merges one DU's install or uninstall tree into a combined root sequence, and works out the
// dependencies between DUs. PopulateRootSequenceFromFirstDU starts ConvertChildElems, which
// recurses through ConvertSequenceDeclaration and appends its results to lists owned by the root
// or by sequences in run.sequenceMap. The run carries that map and the uninstall block offsets
// from one DU to the next, so the DUs being merged must share it, and FinishRootSequence has to
// follow the last of them. The graph functions are independent of this state: GetDependencyGraph
// feeds ReportCycles, while FindDependencyPath searches the index directly.
const wchar_t kInvalidSequence[] = L"!@#$INVALID_SEQUENCE";

// A null text and an empty one both come back empty, so callers that must treat them alike, such
// as the before/after tests, need a single check.
std::wstring text(const SeedText& value) { return value ? *value : std::wstring(); }

/// Everything one list conversion passes down.
struct Conversion {
    RootSequenceType type;
    // DU whose children are being converted. Look-ups start from it, so ConvertSequenceDeclaration
    // swaps in the declaring DU before it descends.
    std::shared_ptr<const RevisionedID> sourceDU;
    // When false, action refs and property elements are skipped and just the sequence structure is
    // converted.
    bool includeActions;
    // Held by reference so that nested conversions add to the same sequence map and front blocks.
    SequencerRun& run;
};

// Declared early because it and ConvertSequenceDeclaration call each other.
void ConvertChildElems(const std::shared_ptr<const DUSeedElementList>& children,
                       const std::shared_ptr<DUSeedElementList>& destination, bool topLevel, const Conversion& c);

// Looks the action up from the DU that holds the reference, with that DU's object model; the
// sourceDU parameter serves the messages. Returns null when nothing matches, which makes the
// caller skip the action.
std::shared_ptr<ResultAction> FindActionDeclaration(const std::shared_ptr<IActionRef>& actionRef,
                                                    const RevisionedID& sourceDU, SequencerRun& run) {
    const std::wstring id = text(actionRef->getId());
    const auto refSource = actionRef->getSourceDU();
    const ObjectModel model = ObjectModel::FromString(refSource->ObjectModel());
    const ActionDeclarationList list = run.search.FindActionDeclarations(id, *refSource, model);
    if (list.empty()) {
        InstallLog::Error(L"Action Declaration not found: " + id + L".  Referenced from: " + sourceDU.w_str());
        return nullptr;
    }
    // Ambiguity is reported but not fatal: the first declaration found is used below, so the order
    // of the search result decides.
    if (list.size() > 1) {
        InstallLog::Error(L"Ambiguous Action Ref: " + id + L".");
        InstallLog::Error(L"    Referenced from: " + sourceDU.w_str());
        for (const auto& declaration : list) {
            InstallLog::Error(L"    Declaration found in: " + declaration->getSourceDU()->w_str());
        }
    }
    return std::make_shared<ResultAction>(list.front(), actionRef);
}

/// `quiet`, when given, is set to whether the call logged nothing (one declaration, already in
/// the sequence map): asking again with the same id and DU then gives the same answer silently.
std::shared_ptr<MutableResultSequence> FindSequenceDeclaration(const std::wstring& id, const RevisionedID& sourceDU,
                                                               RootSequenceType type, SequencerRun& run,
                                                               bool* quiet = nullptr) {
    if (quiet != nullptr) *quiet = false;
    const SequenceDeclarationList list = run.search.FindSequenceDeclarations(id, sourceDU.GetResolvedID(), type);
    if (list.empty()) {
        InstallLog::Error(L"Sequence Declaration not found: " + id + L".  Referenced from: " + sourceDU.w_str());
        return nullptr;
    }
    if (list.size() > 1) {
        InstallLog::Error(L"Ambiguous Sequence Ref: " + id + L".");
        InstallLog::Error(L"    Referenced from: " + sourceDU.w_str());
        for (const auto& declaration : list) {
            InstallLog::Error(L"    Declaration found in: " + declaration->getSourceDU()->w_str());
        }
    }
    // The key is built from the declaring DU, not from the DU that refers to the sequence. That is
    // how references from several DUs reach one shared result sequence.
    const std::wstring key = GetSequenceMapKey(*list.front()->getSourceDU(), text(list.front()->getId()));
    const auto found = run.sequenceMap.find(key);
    if (found == run.sequenceMap.end()) {
        InstallLog::Warn(L"The sequence map doesn't hold entry for sequence: " + key);
        // operator[] inserts a null entry here, so the caller gets null and treats the sequence as
        // missing. ConvertSequenceDeclaration fills such a null entry if it meets the declaration
        // later.
        return run.sequenceMap[key];
    }
    // With several declarations the ambiguity errors were logged above, so the answer is not quiet
    // even though it was found.
    if (quiet != nullptr) *quiet = list.size() == 1;
    return found->second;
}

// Gets or creates the result sequence for the declaration and appends the converted children to
// its own elements. The object returned is the one in the sequence map, so whatever a later DU
// adds through the map also shows up where this sequence was placed.
std::shared_ptr<MutableResultSequence> ConvertSequenceDeclaration(
    const std::shared_ptr<ISequenceDeclaration>& declaration, const Conversion& c) {
    const auto source = declaration->getSourceDU();
    const std::wstring key = GetSequenceMapKey(*source, text(declaration->getId()));
    std::shared_ptr<MutableResultSequence>& sequence = c.run.sequenceMap[key];
    // An existing entry is reused and extended. Replacing it would detach elements already added
    // and lists already handed out.
    if (!sequence) sequence = std::make_shared<MutableResultSequence>(source, declaration->getId());
    const std::shared_ptr<MutableResultSequence> result = sequence;  // the map may grow below
    // Passes false for topLevel: actions nested in a declaration stay in it, whatever default
    // sequence they name.
    ConvertChildElems(declaration->getChildElements(), result->GetOwnElements(), false,
                      Conversion{c.type, source, c.includeActions, c.run});
    return result;
}

// Converts the children in two phases: the loop picks an output and a target list for each child,
// then the blocks are appended. With topLevel set, actions go to their default sequence and
// declarations next to their before/after anchor; otherwise the output goes straight to
// destination. A child that can't be placed is logged and skipped, and the rest go on.
void ConvertChildElems(const std::shared_ptr<const DUSeedElementList>& children,
                       const std::shared_ptr<DUSeedElementList>& destination, bool topLevel, const Conversion& c) {
    const RevisionedID& sourceId = *c.sourceDU;
    const auto source = [&sourceId] { return sourceId.w_str(); };  // for messages only
    // Default sequences found without a message, by sequence id: the actions of one DU mostly
    // share theirs, and asking again would give the same answer silently.
    std::vector<std::pair<std::wstring, std::shared_ptr<MutableResultSequence>>> quietSequences;
    // Each destination receives its block in the order the elements were produced.
    std::vector<std::pair<std::shared_ptr<DUSeedElementList>, DUSeedElementList>> pending;
    // Groups by list identity, not content. A linear scan keeps the targets in the order they were
    // first used.
    const auto collect = [&pending](const std::shared_ptr<DUSeedElementList>& list,
                                    const std::shared_ptr<IDUSeedElement>& element) {
        for (auto& [target, elements] : pending) {
            if (target == list) {
                elements.push_back(element);
                return;
            }
        }
        pending.emplace_back(list, DUSeedElementList{element});
    };

    // The conditional yields a temporary copy of the list, which lives as long as the loop; a null
    // children pointer becomes an empty list.
    for (const auto& child : children ? *children : DUSeedElementList()) {
        if (!child) continue;
        std::shared_ptr<IDUSeedElement> output;
        // Reset for each child, so a redirect made for one action or declaration does not carry
        // over to the next.
        std::shared_ptr<DUSeedElementList> target = destination;
        switch (child->GetType()) {
            case SeedElementType::ActionRef: {
                // This continue, like the others inside the switch, moves on to the next child and
                // bypasses the collect call at the bottom.
                if (!c.includeActions) continue;
                const auto ref = std::dynamic_pointer_cast<IActionRef>(child);
                const auto action = FindActionDeclaration(ref, *c.sourceDU, c.run);
                if (!action) {
                    InstallLog::Warn(L"Skipping undefined action " + text(ref->getId()) + L" for DU " + source());
                    continue;
                }
                // A top-level action has no enclosing sequence to give it a position, so its
                // declaration's default sequence for this root type supplies one.
                if (topLevel) {
                    const auto declaration = action->GetActionDeclaration();
                    SeedText sequenceId;
                    if (c.type == RootSequenceType::Install) sequenceId = declaration->getDefaultInstallSequence();
                    else if (c.type == RootSequenceType::Uninstall) sequenceId = declaration->getDefaultUninstallSequence();
                    else sequenceId = std::make_shared<const std::wstring>(kInvalidSequence);
                    if (!sequenceId || sequenceId->empty()) {
                        InstallLog::Error(L"ConvertChildElems: Action ref has no default sequence: " + text(ref->getId()));
                        InstallLog::Error(L"   Source DU: " + source());
                        continue;
                    }
                    if (*sequenceId == kInvalidSequence) {
                        InstallLog::Error("ConvertChildElems: Unknown root sequence type.");
                        InstallLog::Error(L"   Source DU: " + source());
                        continue;
                    }
                    std::shared_ptr<MutableResultSequence> sequence;
                    bool known = false;
                    for (const auto& [knownId, knownSequence] : quietSequences) {
                        if (knownId == *sequenceId) {
                            sequence = knownSequence;
                            known = true;
                            break;
                        }
                    }
                    if (!known) {
                        bool quiet = false;
                        sequence = FindSequenceDeclaration(*sequenceId, *c.sourceDU, c.type, c.run, &quiet);
                        // Caching a look-up that logged something would swallow its messages for
                        // the following actions, so just the quiet ones are kept.
                        if (quiet) quietSequences.emplace_back(*sequenceId, sequence);
                    }
                    if (!sequence) {
                        InstallLog::Error(L"ConvertChildElems: Dropping action " + text(ref->getId()));
                        InstallLog::Error(L"   No destination sequence: " + *sequenceId);
                        continue;
                    }
                    // The action joins the sequence's own elements, not the lists that hold what
                    // runs before or after it.
                    target = sequence->GetOwnElements();
                }
                output = action;
                break;
            }
            case SeedElementType::PropertyElement:
                if (!c.includeActions) continue;
                output = child;
                break;
            case SeedElementType::RootSequence:
                InstallLog::Error(L"ConvertChildElems: RootSequence not handled here.   Source DU: " + source());
                continue;
            case SeedElementType::SequenceDeclaration: {
                const auto declaration = std::dynamic_pointer_cast<ISequenceDeclaration>(child);
                // Converting first registers the declaration in the sequence map, so later
                // siblings can name it as an anchor or default sequence.
                output = ConvertSequenceDeclaration(declaration, c);
                const std::wstring before = text(declaration->getBefore());
                const std::wstring after = text(declaration->getAfter());
                const std::wstring declarationId = text(declaration->getId());
                if (topLevel) {
                    if (!before.empty() || !after.empty()) {
                        // If both are given, before wins and after is ignored.
                        const bool isBefore = !before.empty();
                        const std::wstring& anchor = isBefore ? before : after;
                        // The anchor must already have an entry in the sequence map when this
                        // child is reached; being declared somewhere is not enough.
                        const auto sequence = FindSequenceDeclaration(anchor, *c.sourceDU, c.type, c.run);
                        if (!sequence) {
                            InstallLog::Error(L"ConvertChildElems: Dropping sequence " + declarationId);
                            InstallLog::Error(std::wstring(isBefore ? L"   No destination sequence for before ref: "
                                                                    : L"   No destination sequence for after ref: ") +
                                              anchor);
                            continue;
                        }
                        // Anchored sequences go to the anchor's separate before or after list,
                        // leaving its own elements untouched.
                        target = isBefore ? sequence->GetBeforeElements() : sequence->GetAfterElements();
                    } else {
                        // Unlike the missing anchor above, this does not drop the sequence: target
                        // is still destination, so it is appended there.
                        InstallLog::Error("ConvertChildElems: Top-level sequence declaration missing before/after ref.");
                        InstallLog::Error("  Sequence declarations must be scheduled with respect to other sequences "
                                          "(using before/after or nesting within another sequence).");
                        InstallLog::Error(L"   Source DU: " + source());
                        InstallLog::Error(L"   Declaration id: " + declarationId);
                    }
                } else if (!before.empty() || !after.empty()) {
                    InstallLog::Error("ConvertChildElems: Sequence Declaration before/after not allowed here.");
                    InstallLog::Error(L"   Declaration id: " + declarationId);
                }
                break;
            }
            // A sequence ref yields no element of its own. Its children are added to the sequence
            // it names, still on behalf of the referring DU, which is why the case ends in
            // continue.
            case SeedElementType::SequenceRef: {
                if (!topLevel) {
                    InstallLog::Error("ConvertChildElems: Sequence ref not handled here.  Only allowed directly under "
                                      "install/uninstall.");
                    InstallLog::Error(L"   Source DU: " + source());
                    continue;
                }
                const auto ref = std::dynamic_pointer_cast<ISequenceRef>(child);
                const std::wstring refId = text(ref->getRefId());
                if (const auto sequence = FindSequenceDeclaration(refId, *c.sourceDU, c.type, c.run)) {
                    ConvertChildElems(ref->getChildElements(), sequence->GetOwnElements(), false, c);
                } else {
                    InstallLog::Error(L"ConvertChildElems: No destination sequence for sequence ref: " + refId);
                }
                continue;
            }
            default:
                InstallLog::Error(L"ConvertChildElems: Unhandled seed element type.   Source DU: " + source());
                continue;
        }
        if (!output) {
            InstallLog::Error("ConvertChildElems: No output seed element to add.");
            continue;
        }
        collect(target, output);
    }

    // Nested calls have already appended their blocks by now. If a sequence ref and an action of
    // this DU share a list, the ref's children are therefore appended first, even when the action
    // came earlier.
    for (auto& [list, elements] : pending) {
        if (c.type != RootSequenceType::Install) {
            if (c.type != RootSequenceType::Uninstall) InstallLog::Error("ConvertChildElems: Unknown root sequence type.");
            // Goes in front of the list's earlier blocks; FinishRootSequence puts it there.
            auto& entry = c.run.frontBlocks[list.get()];
            entry.first = list;
            // Records where the block starts, before the insert below changes the size. A list of
            // 3 elements that receives 2 records start 3, and the next block starts at 5.
            entry.second.push_back(list->size());
        }
        list->insert(list->end(), elements.begin(), elements.end());
    }
}

/// The text of `id.GetResolvedID()`: the id's text before the revision, lower-cased, without
/// making the resolved id.
std::wstring ResolvedText(const RevisionedID& id) {
    const std::wstring& whole = id.text();
    if (whole.empty()) return {};
    // Drops the revision and the one separator before it: with 12 characters and a revision of 3,
    // the first 12 - 3 - 1 = 8 remain. The result must match the resolved id's text exactly, as
    // the group look-ups compare texts.
    std::wstring text(whole, 0, whole.size() - id.RevisionView().size() - 1);
    StringUtil::ToLowerAsciiInPlace(text);
    return text;
}

/// The object models GetPossibleQualifiedDUIds tries for `model`, in its order.
struct ModelList {
    ObjectModel models[3];
    // Number of leading entries in use; the rest of the array is padding that iteration does not
    // reach.
    std::size_t count;
    const ObjectModel* begin() const { return models; }
    const ObjectModel* end() const { return models + count; }
};
// A DU with a specific model can be served by that model or by nu, while a nu DU accepts all
// three.
ModelList QualifiedModels(ObjectModel model) {
    switch (model) {
        case ObjectModel::_64: return {{ObjectModel::_64, ObjectModel::nu, ObjectModel::nu}, 2};
        case ObjectModel::_32: return {{ObjectModel::_32, ObjectModel::nu, ObjectModel::nu}, 2};
        case ObjectModel::nu: return {{ObjectModel::_64, ObjectModel::_32, ObjectModel::nu}, 3};
    }
    return {{ObjectModel::nu, ObjectModel::nu, ObjectModel::nu}, 1};
}

/// The object model of a resolved text's last part ("64", "32" or "nu"), or -1 for another
/// part; `prefix` is set to the text before that part's dash (the reference id's text).
int VariantOf(std::wstring_view text, std::wstring_view& prefix) {
    const std::size_t dash = text.rfind(L'-');
    if (dash == std::wstring_view::npos) return -1;
    prefix = text.substr(0, dash);
    const std::wstring_view suffix = text.substr(dash + 1);
    if (suffix == L"64") return ObjectModel::_64;
    if (suffix == L"32") return ObjectModel::_32;
    if (suffix == L"nu") return ObjectModel::nu;
    return -1;
}

// Covers the half-open range from first up to but not including end, and returns an empty string
// when the two are equal.
std::wstring joinVertexTexts(const DependencyGraph::Graph& graph, int first, int end) {
    std::wstring line;
    for (int i = first; i < end; ++i) {
        if (i != first) line += L", ";
        line += graph.GetVertexText(static_cast<std::size_t>(i));
    }
    return line;
}

}  // namespace

// Puts the blocks of each recorded list in reverse order of arrival, keeping the order inside a
// block. For the list a, b, c, d with starts 1 and 3, it takes d, then b and c, then a, giving d,
// b, c, a. Needs the lists to have grown only at the end since the starts were recorded.
void FinishRootSequence(SequencerRun& run) {
    for (auto& [key, entry] : run.frontBlocks) {
        auto& [list, starts] = entry;
        DUSeedElementList ordered;
        ordered.reserve(list->size());
        std::size_t end = list->size();
        for (auto start = starts.rbegin(); start != starts.rend(); ++start) {
            ordered.insert(ordered.end(), list->begin() + static_cast<std::ptrdiff_t>(*start),
                           list->begin() + static_cast<std::ptrdiff_t>(end));
            end = *start;
        }
        // Whatever stood in the list before its first block stays behind every block.
        ordered.insert(ordered.end(), list->begin(), list->begin() + static_cast<std::ptrdiff_t>(end));
        *list = std::move(ordered);
    }
    // The starts describe the old order; keeping them would make a second call shuffle the lists
    // again.
    run.frontBlocks.clear();
}

// Code that reads or writes the sequence map must build its key here. The text is joined, not
// formatted, so both percent signs stay: a core id "x" and sequence "main" give "x%%main".
std::wstring GetSequenceMapKey(const RevisionedID& sourceDU, const std::wstring& id) {
    return sourceDU.CoreID() + L"%%" + id;
}

// Handles any DU, first or not. The first DU's children become the root's own elements as they
// stand; for a later DU, topLevel is set and its children are spread over the sequences already
// known. For Uninstall, the lists stay in append order until FinishRootSequence runs.
void PopulateRootSequenceFromFirstDU(const std::shared_ptr<const IAFData>& iafData,
                                     const std::shared_ptr<RootSequence>& rootSequence, bool isFirstDU,
                                     bool includeActions, SequencerRun& run) {
    const RootSequenceType type = rootSequence->getRootSequenceType();
    if (type != RootSequenceType::Install && type != RootSequenceType::Uninstall) {
        InstallLog::Error("PopulateRootSequenceFromFirstDU: Unknown root sequence type.");
        return;
    }
    // A DU without the selected root sequence contributes nothing.
    if (!iafData) return;
    const auto duRoot = type == RootSequenceType::Install ? iafData->installRootSequence : iafData->uninstallRootSequence;
    if (!duRoot) return;
    ConvertChildElems(duRoot->getChildElements(), rootSequence->GetChildElements(), !isFirstDU,
                      Conversion{type, duRoot->getSourceDU(), includeActions, run});
}

// Works on small integers in place of ids: entries are the known ids, groups merge entries with
// the same resolved text, and vertices are groups renumbered in resolved id order. Requirements
// are first gathered per entry as groups, then translated to vertices. Requirements that match
// nothing in the set give no edge.
std::shared_ptr<DependencyGraph::Graph> GetDependencyGraph(const std::shared_ptr<IDUIndex>& duIndex,
                                                           const DUIdSet& duIds) {
    // One entry per id of the set that the index knows, in set order, with its resolved text
    // and its group: the ids of one resolved id make one vertex with the requirements of all
    // of them. Resolved id texts hold no upper-case letter, so their texts compare as the ids
    // do, and distinct texts never tie.
    struct Entry {
        std::wstring text;
        // Points into duIds, which must stay unchanged while the graph is built.
        const RevisionedID* id;
        std::shared_ptr<IDeploymentUnit> du;
        std::uint32_t group;
    };
    std::vector<Entry> entries;
    // The reserve is needed for correctness: growing the vector would move short strings, whose
    // characters lie inside the string object, and leave the tables' views dangling.
    entries.reserve(duIds.size());
    TextTable groupOf(duIds.size());
    std::vector<std::uint32_t> groupFirst;  // group -> its first entry
    groupFirst.reserve(duIds.size());
    // A requirement names a reference id; the groups of its variants ("-64", "-32", "-nu") are
    // found through the reference text in one look-up, by object model value.
    constexpr std::uint32_t kNoGroup = ~std::uint32_t{0};
    TextTable variantsOf(duIds.size());
    std::vector<std::array<std::uint32_t, 3>> variants;
    variants.reserve(duIds.size());
    for (const auto& id : duIds) {
        auto du = duIndex->getDeploymentUnit(id);
        if (!du) continue;
        // In place before the tables view the text: `entries` never grows past its reserve.
        Entry& entry = entries.emplace_back(Entry{ResolvedText(id), &id, std::move(du), 0});
        const auto next = static_cast<std::uint32_t>(groupFirst.size());
        entry.group = groupOf.FindOrInsert(entry.text, next);
        // Getting back a number other than next means the text was seen before. Three entries
        // whose first and third texts match get groups 0, 1, 0, and groupFirst holds 0 and 1.
        if (entry.group != next) continue;
        groupFirst.push_back(static_cast<std::uint32_t>(entries.size() - 1));
        std::wstring_view reference;
        const int model = VariantOf(entry.text, reference);
        // Such a group still becomes a vertex, but it can't be reached through the variant table.
        if (model < 0) continue;
        const auto slot = variantsOf.FindOrInsert(reference, static_cast<std::uint32_t>(variants.size()));
        if (slot == variants.size()) variants.push_back({kNoGroup, kNoGroup, kNoGroup});
        // The model's value is used as an index, so the values of the three models must lie
        // between 0 and 2.
        variants[slot][static_cast<std::size_t>(model)] = next;
    }

    // The groups each entry requires (every qualified variant of each requirement that is a
    // group of the set), as runs of one list, in set order.
    std::vector<std::uint32_t> requiredStarts{0};
    std::vector<std::uint32_t> requiredGroups;
    requiredStarts.reserve(entries.size() + 1);
    requiredGroups.reserve(entries.size());
    for (const Entry& entry : entries) {
        if (const auto required = entry.du->getRequiredDUs()) {
            const ObjectModel model = ObjectModel::FromString(entry.id->ObjectModel());
            for (const auto& requirement : *required) {
                if (!requirement) continue;
                const RefID ref = requirement->getRefId();
                if (ref.IsEmpty() || (model != ObjectModel::_64 && model != ObjectModel::_32 && model != ObjectModel::nu)) {
                    // The general path, which logs what it repairs.
                    for (const auto& candidate : GetPossibleQualifiedDUIds(ref, model)) {
                        if (const std::uint32_t* group = groupOf.Find(candidate.text())) requiredGroups.push_back(*group);
                    }
                    continue;
                }
                // A reference with a core has every part, lower-cased: its variants' resolved
                // texts are its text, a dash and the suffix, which is how they were filed.
                const std::uint32_t* slot = variantsOf.Find(ref.text());
                if (slot == nullptr) continue;
                // For a 32-bit DU that requires "x", with x-64, x-32 and x-nu in the set, this
                // adds the groups of x-32 and x-nu.
                for (const ObjectModel wanted : QualifiedModels(model)) {
                    const std::uint32_t group = variants[*slot][static_cast<std::size_t>(wanted)];
                    if (group != kNoGroup) requiredGroups.push_back(group);
                }
            }
        }
        // Pushed for entries without requirements too; skipping one would shift the runs of the
        // entries after it.
        requiredStarts.push_back(static_cast<std::uint32_t>(requiredGroups.size()));
    }

    // Vertices in resolved id order.
    const auto groupCount = static_cast<std::uint32_t>(groupFirst.size());
    std::vector<std::uint32_t> groupsInOrder(groupCount);
    for (std::uint32_t g = 0; g < groupCount; ++g) groupsInOrder[g] = g;
    const auto before = [&](std::uint32_t a, std::uint32_t b) {
        return duid_order::Less(entries[groupFirst[a]].text, entries[groupFirst[b]].text);
    };
    // Groups are numbered in set order, which may already be the wanted one; the linear check then
    // saves the sort.
    if (!std::is_sorted(groupsInOrder.begin(), groupsInOrder.end(), before))
        std::sort(groupsInOrder.begin(), groupsInOrder.end(), before);
    std::vector<std::uint32_t> vertexOf(groupCount);
    // Builds the inverse permutation: groupsInOrder of 2, 0, 1 gives vertexOf[2] = 0, vertexOf[0]
    // = 1 and vertexOf[1] = 2.
    for (std::uint32_t v = 0; v < groupCount; ++v) vertexOf[groupsInOrder[v]] = v;

    // The entries of each vertex, in set order (a counting sort).
    std::vector<std::uint32_t> memberStarts(static_cast<std::size_t>(groupCount) + 1, 0);
    // Counts go one slot to the right so that the running sum turns them into starts. Entries on
    // vertices 0, 1, 0 count to 0, 2, 1 and sum to 0, 2, 3, and members becomes 0, 2, 1.
    for (const Entry& entry : entries) ++memberStarts[vertexOf[entry.group] + 1];
    for (std::uint32_t v = 0; v < groupCount; ++v) memberStarts[v + 1] += memberStarts[v];
    std::vector<std::uint32_t> members(entries.size());
    {
        // A copy serves as the write positions, because memberStarts is read again when the edges
        // are built.
        std::vector<std::uint32_t> fill(memberStarts.begin(), memberStarts.end() - 1);
        for (std::uint32_t e = 0; e < entries.size(); ++e) members[fill[vertexOf[entries[e].group]]++] = e;
    }

    groupOf = TextTable(0);  // their keys view the texts moved below
    variantsOf = TextTable(0);
    std::vector<std::wstring> names;
    names.reserve(groupCount);
    // After this move the group texts in entries are gone, so neither the before comparison nor
    // the tables may be used again. A name's index is its vertex number.
    for (const std::uint32_t g : groupsInOrder) names.push_back(std::move(entries[groupFirst[g]].text));

    // Each vertex's edges in the plain order of the names it depends on, each name once.
    DependencyGraph::EdgeLists edges;
    edges.starts.reserve(static_cast<std::size_t>(groupCount) + 1);
    edges.targets.reserve(requiredGroups.size());
    const auto byName = [&names](std::uint32_t a, std::uint32_t b) { return names[a] < names[b]; };
    for (std::uint32_t v = 0; v < groupCount; ++v) {
        // Kept as an offset because the push_back calls below may reallocate the vector; the
        // iterator is formed afterwards.
        const auto first = edges.targets.end() - edges.targets.begin();
        for (std::uint32_t m = memberStarts[v]; m < memberStarts[v + 1]; ++m) {
            const std::uint32_t e = members[m];
            for (std::uint32_t r = requiredStarts[e]; r < requiredStarts[e + 1]; ++r)
                edges.targets.push_back(vertexOf[requiredGroups[r]]);
        }
        const auto begin = edges.targets.begin() + first;
        if (edges.targets.end() - begin > 1) {
            std::sort(begin, edges.targets.end(), byName);
            // Names are distinct per vertex, so sorting by name also puts equal vertex numbers
            // side by side, as unique requires. Duplicates arise when several revisions in one
            // group share a requirement.
            edges.targets.erase(std::unique(begin, edges.targets.end()), edges.targets.end());
        }
        edges.starts.push_back(static_cast<std::uint32_t>(edges.targets.size()));
    }
    // Releases the DU pointers before the graph is built; nothing below needs them.
    entries = {};
    DependencyGraph::Graph graph(std::move(names), std::move(edges));
    return graph.TakeComponents();
}

// The heading is logged unconditionally, so call this once a cycle is known to exist.
void ReportCycles(const DependencyGraph::Graph& graph) {
    InstallLog::Error("Cycles found in dependency graph.");
    const std::size_t count = graph.GetComponentCount();
    for (std::size_t c = 0; c < count; ++c) {
        const auto& component = graph.GetComponent(static_cast<int>(c));
        // A component covers the vertices from firstIndex up to endIndex, so 3 and 6 mean vertices
        // 3, 4 and 5. One with a single vertex is not listed, even if that vertex requires itself.
        if (component.endIndex - component.firstIndex <= 1) continue;
        InstallLog::Error(L"Cycle: " + joinVertexTexts(graph, component.firstIndex, component.endIndex));
    }
}

// Returns the ids from fromId to toId, both included, or an empty list if there is no way through.
// Equal ids give a path of one. It is the first path found, not necessarily the shortest.
std::vector<ResolvedID> FindDependencyPath(const ResolvedID& fromId, const ResolvedID& toId,
                                           const std::shared_ptr<IDUIndex>& duIndex) {
    // Depth first along requirements, each DU expanded once; the stack holds the path.
    struct Frame {
        ResolvedID id;
        std::vector<ResolvedID> next;  // the DUs to try from here, in order
        std::size_t position = 0;
    };
    std::set<ResolvedID> visited;
    const auto expand = [&](const ResolvedID& id) {
        Frame frame{id, {}, 0};
        // The target and DUs seen before get a frame with nothing to try. A repeated DU is thus
        // popped on the next round, which keeps cycles from looping forever.
        if (id.w_str() == toId.w_str() || !visited.insert(id).second) return frame;
        const auto du = duIndex->getDeploymentUnit(id);
        if (!du || !du->getRequiredDUs()) return frame;
        for (const auto& requirement : *du->getRequiredDUs()) {
            if (!requirement) continue;
            // Tries the requirement under each listed model, against the whole index; the graph's
            // edges are narrowed by the requiring DU's model and by the id set.
            for (const ObjectModel model : ObjectModel::GetAll()) {
                if (const auto found = duIndex->getDeploymentUnit(requirement->getRefId(), model)) {
                    frame.next.push_back(found->getId().GetResolvedID());
                }
            }
        }
        return frame;
    };
    std::vector<Frame> stack;
    stack.push_back(expand(fromId));
    while (!stack.empty()) {
        if (stack.back().id.w_str() == toId.w_str()) {
            std::vector<ResolvedID> path;
            // The stack is the current path from bottom to top. If A requires B and C, and C
            // requires the target D, B is pushed and popped first, and the stack then reads A, C,
            // D.
            for (const auto& frame : stack) path.push_back(frame.id);
            return path;
        }
        Frame& top = stack.back();
        if (top.position >= top.next.size()) {
            stack.pop_back();
            continue;
        }
        // The position advances and the id is copied before the push, since push_back may
        // reallocate the stack and leave top dangling.
        const ResolvedID next = top.next[top.position++];
        stack.push_back(expand(next));
    }
    return {};
}

}  // namespace DUSequencing

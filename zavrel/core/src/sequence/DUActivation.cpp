// DUActivation.cpp — which DUs a transaction touches (activation to a fixed point) and the
// combined root sequences in dependency order.
//
// Invariants of the iterations:
//   1. A DU activated in an iteration becomes a target of both root sequence types, and the
//      management, product-management and static listings skip targets, so every DU is
//      activated at most once and the loop ends after an iteration that activates nothing.
//   2. `visitedDUs` of a type only grows; a DU's dependers are expanded once per type.
//   3. Sets of DU ids are ordered by the DU id ordering; every loop and listing follows it, so
//      the result does not depend on the order of the delta's lists.
#include "sequence/DUSequencer.h"

#include <zavrel/core/model/IAFData.h>
#include <zavrel/core/model/IDeploymentUnit.h>
#include <zavrel/core/model/IInstallModelManager.h>
#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/model/IRequiredDUData.h>
#include <zavrel/core/model/InstallModelHelper.h>
#include <zavrel/core/model/LangPackUtil.h>
#include <zavrel/core/model/RequiredDUCollection.h>
#include <zavrel/core/util/NumberParser.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/InstallLog.h>

#include <algorithm>
#include <unordered_set>

using namespace InstallModel;

namespace DUSequencing {

namespace {

// Works out which DUs an install transaction has to touch and fills the uninstall and install root
// sequences with them. CalculateRootSequences fills one RootSequenceInfo per type from the delta
// and the two states, decides whether the transaction is partial, lets Activation widen the
// targets if it is, and then runs Sequence once per type. The infos carry the data between these
// steps: targets go in, sequenceDUs come out and are read by Sequence. The product maps must be
// filled before Activation runs, since it reads them. Dependency cycles are logged and end the
// calculation with a DependencyCycleException.
const wchar_t kUnrecoverable[] = L"Unrecoverable error.  Aborting install.";

std::wstring typeText(RootSequenceType type) { return RootSequenceTypeToString(type); }

std::wstring joinResolved(const DUIdSet& ids) {
    std::wstring line;
    for (const auto& id : ids) {
        if (!line.empty()) line += L", ";
        line += id.GetResolvedID().w_str();
    }
    return line;
}

// The id's own object model wins; the one passed in is used only when the id's model parses to nu.
ObjectModel concreteModel(const RevisionedID& id, ObjectModel objectModel) {
    const ObjectModel own = ObjectModel::FromString(id.ObjectModel());
    return own == ObjectModel::nu ? objectModel : own;
}

// What is known for one root sequence type. The index and stateDUIds describe the whole state, the
// current one for uninstall and the target one for install. targetDUs starts as the delta's list
// and grows by each iteration's activations; sequenceDUs stays empty until Collect, or the
// non-partial branch of CalculateRootSequences, fills it.
struct RootSequenceInfo {
    std::shared_ptr<IDUIndex> duIndex;
    std::shared_ptr<DUIdSet> stateDUIds;
    DUIdSet targetDUs;
    DUIdSet sequenceDUs;
    ProductManagementMaps productMaps;
};

// Working data of Activation for one type. The graph covers the type's whole state, because
// dependers of a target need not be targets themselves. visitedDUs and takenVertices track the
// same walks, once by id and once by graph position, and must grow together. The three id sets are
// merged into sequenceDUs at the end.
struct DependencyInfo {
    std::shared_ptr<DependencyGraph::Graph> graph;
    std::set<ResolvedID> visitedDUs;
    /// The graph vertices of `visitedDUs` by position (every member is one); what one reaches
    /// is taken too.
    std::vector<bool> takenVertices;
    DUIdSet targetDependencies;
    DUIdSet dependerDUs;
    DUIdSet dependerDependencies;
};

/// The DU found for each id's reference under its concrete model, and every DU that one
/// requires, into `into`; the requirement graph below the ids is walked once for all of them.
void addWithRequirements(const DUIdSet& ids, const std::shared_ptr<IDUIndex>& index, ObjectModel objectModel,
                         DUIdSet& into) {
    RequiredDUIdCollector collector(index, into);
    for (const RevisionedID& id : ids) collector.Add(id.GetRefID(), concreteModel(id, objectModel));
}

/// The activation iterations of an update (after the targets of both types are known), filling
/// the sequence DUs of both types.
class Activation {
public:
    // Keeps references to infos and allTargets, so both must outlive the object; Run changes the
    // infos in place and leaves allTargets alone.
    Activation(std::map<RootSequenceType, RootSequenceInfo>& infos, ObjectModel objectModel,
               const DUIdSet& allTargets)
        : infos_(infos), objectModel_(objectModel), allTargets_(allTargets) {}

    // Builds the graphs of both types, iterates until nothing new is activated, then collects. If
    // target A makes static DU S active in iteration 1, S alone is the pending set and the
    // frontier of iteration 2; when that finds nothing new, both sets come out empty and the loop
    // ends.
    void Run() {
        InstallLog::Info("Calculating root sequence for updating the current installation");
        for (const RootSequenceType type : kTypes) {
            RootSequenceInfo& info = infos_.at(type);
            auto graph = GetDependencyGraph(info.duIndex, *info.stateDUIds);
            // A cycle in either state stops the run here, before the first activation.
            if (graph->HasCycles()) {
                ReportCycles(*graph);
                InstallLog::Error("Aborting install.");
                throw DependencyCycleException();
            }
            dependencies_[type].graph = std::move(graph);
        }
        InstallLog::Info("Performing iterations, activating static and management DUs.");
        DUIdSet pending = allTargets_;
        DUIdSet frontier;
        int iteration = 0;
        while (!pending.empty() || !frontier.empty()) {
            ++iteration;
            InstallLog::Info(L"Iteration: " + std::to_wstring(iteration));
            DUIdSet newlyActivated;
            for (const RootSequenceType type : kTypes) {
                RootSequenceInfo& info = infos_.at(type);
                // The first frontier differs by type, being the delta's own list; from the second
                // iteration on, both types work from the same newly activated DUs.
                if (iteration == 1) frontier = info.targetDUs;
                InstallLog::Info(L"Processing root sequence type: " + typeText(type));
                std::set<ResolvedID> skipped;
                // The order matters: Dependers fills managementDependers_ and activatedBy_, which
                // ManagementDUs reads, and the skipped ids, which ProductManagementDUs reads.
                Dependers(type, frontier, skipped);
                ManagementDUs(type, newlyActivated);
                ProductManagementDUs(type, frontier, skipped, newlyActivated);
                StaticDUs(type, pending, iteration == 1, newlyActivated);
            }
            for (const RootSequenceType type : kTypes) {
                // Merged after both types have run, so that within an iteration neither type sees
                // the other's new activations as targets. A DU activated for one type becomes a
                // target of both.
                infos_.at(type).targetDUs.insert(newlyActivated.begin(), newlyActivated.end());
            }
            pending = newlyActivated;
            frontier = newlyActivated;
        }
        InstallLog::Info("Done performing iterations.");
        for (const RootSequenceType type : kTypes) Collect(type);
    }

private:
    static constexpr RootSequenceType kTypes[2] = {RootSequenceType::Uninstall, RootSequenceType::Install};

    // Finds the DUs that depend on the frontier by walking the graph from the frontier DUs not
    // visited yet. The DUs found join the type's dependers; those with management activation are
    // also noted in managementDependers_, which both types share, as candidates for ManagementDUs.
    void Dependers(RootSequenceType type, const DUIdSet& frontier, std::set<ResolvedID>& skipped) {
        InstallLog::Info("...calculating dependers...");
        RootSequenceInfo& info = infos_.at(type);
        DependencyInfo& dependency = dependencies_[type];
        for (const RevisionedID& x : frontier) {
            const ResolvedID r = x.GetResolvedID();
            if (dependency.visitedDUs.count(r) != 0) continue;
            const auto du = info.duIndex->getDeploymentUnit(r);
            if (!du) {
                // An id unknown to the index may belong to a product: a product.seed.xml in its
                // folder tells so, and the id is passed over without an error.
                const std::wstring folder = info.duIndex->getDURootFolder(x);
                if (!folder.empty() && PocoWrapper::File(PathUtil::JoinPath(folder, L"product.seed.xml")).isFile()) continue;
                InstallLog::Error(L"Missing target DU: " + r.w_str());
                continue;
            }
            const auto af = du->getIAFData();
            // A default-activation DU with nothing to run in either root sequence does not draw
            // its dependers in. Both sequences are tested whichever type is being processed, and
            // the id goes into skipped so that it activates no product management DUs either.
            if (du->getActivationType() == ActivationType::Default &&
                !(af && af->installRootSequence && HasSequenceContent(af->installRootSequence->getChildElements())) &&
                !(af && af->uninstallRootSequence && HasSequenceContent(af->uninstallRootSequence->getChildElements()))) {
                InstallLog::Info(L"Skipping empty default-activation DU: " + r.w_str());
                skipped.insert(r);
                continue;
            }
            // Only the dependers not expanded before: everything a visited DU reaches was
            // visited with it, so the walk stops at visited DUs and the frontier's walks
            // together cost the graph's size.
            const auto reachable = dependency.graph->TakeReachableVertexNames(r.w_str(), dependency.takenVertices);
            if (!reachable) continue;
            for (const std::wstring& name : *reachable) {
                const ResolvedID d(name);
                dependency.visitedDUs.insert(d);
                const auto depender = info.duIndex->getDeploymentUnit(d);
                if (!depender) {
                    InstallLog::Error(L"Missing depender DU: " + d.w_str() + L" referenced from du: " + x.w_str());
                    continue;
                }
                const RevisionedID dependerId = depender->getId();
                dependency.dependerDUs.insert(dependerId);
                // Records the frontier DU whose walk reached the depender first for this type, not
                // all the targets it depends on.
                activatedBy_[dependerId].insert(r);
                if (depender->getActivationType() == ActivationType::Management) managementDependers_.insert(dependerId);
            }
        }
    }

    // Decides which of the management dependers found so far become active. Below schema version
    // 4, having been reached by a dependers walk is enough; from version 4 on, the first required
    // DU marked as trigger must be a target of this type. So a version 3 DU reached from A is
    // activated by A, while a version 4 DU with trigger T stays inactive as long as T is no
    // target.
    void ManagementDUs(RootSequenceType type, DUIdSet& newlyActivated) {
        InstallLog::Info("...calculating management DUs...");
        RootSequenceInfo& info = infos_.at(type);
        std::map<RevisionedID, std::set<ResolvedID>> activated;
        std::set<RevisionedID> byDependency;
        for (const RevisionedID& m : managementDependers_) {
            const auto refDU = info.duIndex->getDeploymentUnit(m);
            // Candidates come from both types, so one found in the other type's state may be
            // missing here; that is no error.
            if (!refDU) continue;
            INSTALL_ASSERT_MSG(refDU->getActivationType() == ActivationType::Management,
                               L"managementDependerDUIds contains a du which isn't a management DU.  Id: " + m.w_str());
            // Both tests are needed: targetDUs holds this type's list and the activations so far,
            // while allTargets_ also holds the other type's list.
            if (allTargets_.count(m) != 0 || info.targetDUs.count(m) != 0) continue;
            int schemaVersion = 0;
            INSTALL_ASSERT_MSG(PocoWrapper::NumberParser::tryParse(refDU->getSchemaVersion(), schemaVersion),
                               L"Could not parse integer from schema version tag.  DU id: " + m.w_str());
            std::set<ResolvedID> activators;
            if (schemaVersion < 4) {
                if (const auto it = activatedBy_.find(m); it != activatedBy_.end()) activators = it->second;
                byDependency.insert(m);
            } else if (const auto required = refDU->getRequiredDUs()) {
                const auto trigger = std::find_if(required->begin(), required->end(),
                                                  [](const auto& r) { return r && r->isTrigger(); });
                if (trigger != required->end()) {
                    // The trigger is looked up under each object model, so one variant being a
                    // target is enough.
                    for (const ObjectModel model : ObjectModel::GetAll()) {
                        const auto du = info.duIndex->getDeploymentUnit((*trigger)->getRefId(), model);
                        if (du && info.targetDUs.count(du->getId()) != 0) activators.insert(du->getId().GetResolvedID());
                    }
                }
            }
            // Without activators the DU stays a candidate and is tested again in the next
            // iteration, when more DUs may be targets.
            if (!activators.empty()) activated[m] = std::move(activators);
        }
        InstallLog::Info("Activated management DUs:");
        if (activated.empty()) InstallLog::Info("  <none>");
        for (const auto& [m, activators] : activated) {
            std::wstring line;
            for (const auto& a : activators) line += (line.empty() ? L"" : L", ") + a.w_str();
            InstallLog::Info(L"  " + m.w_str() + L"    (activated by: " + line + L")");
            newlyActivated.insert(m);
        }
        // This loop only logs. DUs from version 4 on are left out, as their activator comes from
        // the trigger and not from a dependency walk.
        for (const auto& [m, activators] : activated) {
            if (byDependency.count(m) == 0) continue;
            for (const ResolvedID& a : activators) {
                const auto path = FindDependencyPath(m.GetResolvedID(), a, info.duIndex);
                if (path.empty()) {
                    InstallLog::Error(L"    Can't figure out dependency path from " + m.GetResolvedID().w_str() +
                                      L" to " + a.w_str());
                    continue;
                }
                std::wstring line;
                for (const auto& step : path) line += (line.empty() ? L"" : L" - ") + step.w_str();
                InstallLog::Info(L"    Dependency path (other paths possible): " + line);
            }
        }
    }

    // Goes from a frontier DU to the products it belongs to, and from those to their product
    // management DUs, through the type's productMaps. If X belongs to product P and P is managed
    // by Q, touching X activates Q, unless Q is a target already.
    void ProductManagementDUs(RootSequenceType type, const DUIdSet& frontier, const std::set<ResolvedID>& skipped,
                              DUIdSet& newlyActivated) {
        InstallLog::Info("...calculating product management DUs...");
        RootSequenceInfo& info = infos_.at(type);
        std::map<RevisionedID, DUIdSet> activated;
        for (const RevisionedID& x : frontier) {
            const auto products = info.productMaps.productIdsByDU.find(x);
            if (products == info.productMaps.productIdsByDU.end()) continue;
            // GetProductManagementDUs creates an entry by inserting a product into it, so a key
            // without products breaks the map's invariant.
            INSTALL_ASSERT_MSG(!products->second.empty(), L"Empty product id map entry found for du id: " + x.w_str());
            if (skipped.count(x.GetResolvedID()) != 0) {
                InstallLog::Info(L"Skipping empty default-activation DU: " + x.w_str());
                continue;
            }
            for (const RevisionedID& p : products->second) {
                const auto managers = info.productMaps.productManagementDUsByProduct.find(p);
                if (managers == info.productMaps.productManagementDUsByProduct.end()) continue;
                for (const RevisionedID& q : managers->second) {
                    const auto productManagementDU = info.duIndex->getDeploymentUnit(q);
                    INSTALL_ASSERT_MSG(productManagementDU, L"Couldn't find product management du: " + q.w_str());
                    INSTALL_ASSERT_MSG(
                        productManagementDU->getActivationType() == ActivationType::ProductManagement,
                        L"productManagementDUIds contains a du which isn't a product management DU.  Id: " + q.w_str());
                    const RevisionedID id = productManagementDU->getId();
                    if (allTargets_.count(id) != 0 || info.targetDUs.count(id) != 0) continue;
                    activated[q].insert(x);
                }
            }
        }
        InstallLog::Info("Activated product management DUs:");
        if (activated.empty()) InstallLog::Info("  <none>");
        for (const auto& [q, activators] : activated) {
            InstallLog::Info(L"  " + q.w_str() + L"    (activated by: " + joinResolved(activators) + L")");
            newlyActivated.insert(q);
        }
    }

    // Activates the static DUs that the pending ones require, directly or through other static
    // DUs. In the first iteration pending holds the delta's targets of both types, later the
    // activations of the iteration before.
    void StaticDUs(RootSequenceType type, const DUIdSet& pending, bool firstIteration, DUIdSet& newlyActivated) {
        InstallLog::Info("...calculating static DUs...");
        RootSequenceInfo& info = infos_.at(type);
        const auto statics = CalculateStaticDUIds(pending, allTargets_, info.duIndex,
                                                  firstIteration ? info.duIndex : nullptr, objectModel_);
        InstallLog::Info("Activated static DUs:");
        bool wrote = false;
        for (const auto& [s, requirers] : statics) {
            // CalculateStaticDUIds leaves out the delta's targets alone, so DUs activated in
            // earlier iterations are dropped here. Otherwise two static DUs that require each
            // other would be activated again and again, and the loop in Run would not end.
            if (info.targetDUs.count(s) != 0) continue;
            InstallLog::Info(L"  " + s.w_str() + L"    (activated by: " + joinResolved(requirers) + L")");
            newlyActivated.insert(s);
            wrote = true;
        }
        if (!wrote) InstallLog::Info("  <none>");
    }

    // Turns the type's final targets and dependers into sequenceDUs. It has to run after the last
    // iteration, when targetDUs is complete. The targets come in together with their requirements,
    // as addWithRequirements adds the DU found for an id as well.
    void Collect(RootSequenceType type) {
        RootSequenceInfo& info = infos_.at(type);
        DependencyInfo& dependency = dependencies_[type];
        InstallLog::Info(L"Info for root sequence type: " + typeText(type));
        addWithRequirements(dependency.dependerDUs, info.duIndex, objectModel_, dependency.dependerDependencies);
        addWithRequirements(info.targetDUs, info.duIndex, objectModel_, dependency.targetDependencies);
        const auto list = [](const char* title, const DUIdSet& ids) {
            InstallLog::Info(title);
            for (const auto& id : ids) InstallLog::Info(L"    " + id.w_str());
        };
        list("DUs that depend on target DUs:", dependency.dependerDUs);
        list("Dependencies of DUs that depend on target DUs:", dependency.dependerDependencies);
        list("Dependencies of target DUs:", dependency.targetDependencies);
        info.sequenceDUs = dependency.targetDependencies;
        info.sequenceDUs.insert(dependency.dependerDUs.begin(), dependency.dependerDUs.end());
        info.sequenceDUs.insert(dependency.dependerDependencies.begin(), dependency.dependerDependencies.end());
    }

    std::map<RootSequenceType, RootSequenceInfo>& infos_;
    ObjectModel objectModel_;
    const DUIdSet& allTargets_;
    std::map<RootSequenceType, DependencyInfo> dependencies_;
    DUIdSet managementDependers_;
    std::map<RevisionedID, std::set<ResolvedID>> activatedBy_;
};

/// Puts `ids` into `all` and those with an `included` flag into `included` as one insert of
/// each after the other would: of ids that compare equal, the first one stays.
void InsertSorted(const std::vector<RevisionedID>& ids, const std::vector<char>& included, DUIdSet& all,
                  DUIdSet& includedIds) {
    // Sorts positions instead of ids, so that ids and included stay in step. For ids C, A, B with
    // flags 1, 0, 1 the order becomes 1, 2, 0: all receives A, B, C and includedIds receives B, C.
    std::vector<std::uint32_t> order(ids.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto before = [&ids](std::uint32_t a, std::uint32_t b) { return ids[a] < ids[b]; };
    if (!std::is_sorted(order.begin(), order.end(), before)) std::stable_sort(order.begin(), order.end(), before);
    for (const std::uint32_t i : order) {
        // The end hint makes an insert in rising order cheap; an id that compares equal to one
        // already present is not added.
        all.insert(all.end(), ids[i]);
        if (included[i]) includedIds.insert(includedIds.end(), ids[i]);
    }
}

/// For one type: the DUs to sequence in dependency order into the root sequence.
void Sequence(RootSequenceInfo& info, bool partial, const std::shared_ptr<RootSequence>& root, DUIdSet& sequenced,
              DUIdSet& active) {
    // One run is kept for all DUs of this root sequence; FinishRootSequence uses it once the last
    // DU is placed.
    SequencerRun run(info.duIndex);
    // A new graph over the DUs to sequence alone, unlike the whole-state graphs of Activation.
    // When the transaction is not partial, this is the first cycle check the calculation makes.
    const auto graph = GetDependencyGraph(info.duIndex, info.sequenceDUs);
    if (graph->HasCycles()) {
        ReportCycles(*graph);
        InstallLog::Error(kUnrecoverable);
        throw DependencyCycleException();
    }
    run.search.Reserve(graph->GetVertexCount());
    const std::size_t count = graph->GetVertexCount() == 0 ? 0 : static_cast<std::size_t>(
        graph->GetComponentId(graph->GetVertexCount() - 1));
    // The sequenced ids in sequence order, whether each is active; they go into the id sets
    // once, sorted, so that each insert lands at the end instead of searching the tree.
    std::vector<RevisionedID> ids;
    std::vector<char> included;
    ids.reserve(count);
    included.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::wstring& name = graph->GetName(i);
        INSTALL_ASSERT(!name.empty());
        const auto nextDU = info.duIndex->getDeploymentUnit(ResolvedID(name));
        INSTALL_ASSERT_MSG(nextDU, L"Internal error.  No du with id: " + name);
        run.search.NoteResolvedDU(name, nextDU);  // its sequence searches start from this id
        const RevisionedID& id = ids.emplace_back(nextDU->getId());
        InstallLog::Info(L"Sequencing DU: " + id.text());
        // In a full run all sequenced DUs are active. In a partial one, dependers and requirements
        // that are no targets are sequenced with includeActions false: if target A requires B,
        // both are sequenced and A alone is active.
        const bool includeActions = !partial || info.targetDUs.count(id) != 0;
        included.push_back(includeActions ? 1 : 0);
        PopulateRootSequenceFromFirstDU(nextDU->getIAFData(), root, i == 0, includeActions, run);
    }
    FinishRootSequence(run);
    InsertSorted(ids, included, sequenced, active);
}

/// The ids of the list as a set: sorted first (stable, so of ids that compare equal the first
/// in the list stays, as inserting them one by one keeps it), then each put at the end.
DUIdSet toSet(const std::shared_ptr<const RevisionedIDList>& list) {
    DUIdSet set;
    if (!list) return set;
    // Pointers are sorted, not ids, so an id is copied once, into the set.
    std::vector<const RevisionedID*> order;
    order.reserve(list->size());
    for (const RevisionedID& id : *list) order.push_back(&id);
    const auto before = [](const RevisionedID* a, const RevisionedID* b) { return *a < *b; };
    if (!std::is_sorted(order.begin(), order.end(), before)) std::stable_sort(order.begin(), order.end(), before);
    for (const RevisionedID* id : order) set.insert(set.end(), *id);
    return set;
}

}  // namespace

// Action references and property elements count as content; sequence declarations and references
// are judged by their children, through recursion. A null or empty list has none. Dependers uses
// the answer to pass over empty default-activation DUs.
bool HasSequenceContent(const std::shared_ptr<const DUSeedElementList>& elements) {
    if (!elements) return false;
    for (const auto& element : *elements) {
        if (!element) continue;
        switch (element->GetType()) {
            case SeedElementType::ActionRef:
            case SeedElementType::PropertyElement: return true;
            case SeedElementType::SequenceDeclaration:
                return HasSequenceContent(std::dynamic_pointer_cast<ISequenceDeclaration>(element)->getChildElements());
            case SeedElementType::SequenceRef:
                return HasSequenceContent(std::dynamic_pointer_cast<ISequenceRef>(element)->getChildElements());
            default:
                InstallLog::Error(L"Unrecognized seed element present in root sequence: " +
                                  std::to_wstring(static_cast<int>(element->GetType())));
        }
    }
    return false;
}

// Walks requirements level by level from the pending DUs and returns the static DUs found, with
// the DUs that require them. If pending A requires static S, and S requires static T, the first
// pass records A under S and queues S, and the second records S under T and queues T. A
// requirement that is not static ends its branch.
std::map<RevisionedID, DUIdSet> CalculateStaticDUIds(const DUIdSet& pending, const DUIdSet& allTargets,
                                                     const std::shared_ptr<IDUIndex>& duIndex,
                                                     const std::shared_ptr<IDUIndex>& fallbackIndex,
                                                     ObjectModel objectModel) {
    std::set<ResolvedID> targets;
    for (const auto& id : allTargets) targets.insert(id.GetResolvedID());
    std::set<ResolvedID> current;
    for (const auto& id : pending) current.insert(id.GetResolvedID());
    std::map<RevisionedID, DUIdSet> result;
    bool firstPass = true;
    std::set<ResolvedID> expanded;  // each DU's requirements are read once
    while (!current.empty()) {
        std::set<ResolvedID> next;
        for (const ResolvedID& k : current) {
            auto du = duIndex->getDeploymentUnit(k);
            if (!du && firstPass && fallbackIndex) du = fallbackIndex->getDeploymentUnit(k);
            if (!du) {
                InstallLog::Info(L"CalculateStaticDUIds: Couldn't find du: " + k.w_str());
                continue;
            }
            const auto required = du->getRequiredDUs();
            if (!required) continue;
            const ObjectModel own = ObjectModel::FromString(k.ObjectModel());
            // The requiring DU's own object model rules how its requirements are looked up; the
            // caller's model stands in for nu.
            const ObjectModel model = own == ObjectModel::nu ? objectModel : own;
            for (const auto& requirement : *required) {
                if (!requirement) continue;
                const RefID ref = requirement->getRefId();
                auto requiredDU = duIndex->getDeploymentUnit(ref, model);
                if (!requiredDU) {
                    InstallLog::Info(L"CalculateStaticDUIds: Couldn't find ref du: " + ref.w_str() +
                                     L" with object model " + ObjectModel::ToSuffix(model));
                    // No DU matched under that model, so a lookup without one follows. A
                    // requirement that this does not find either is logged and skipped, so it does
                    // not stop the calculation.
                    requiredDU = SelectHighestRevisions(ref, duIndex);
                    if (!requiredDU) {
                        InstallLog::Info(L"Couldn't find any ref du with id: " + ref.w_str() + L".  Skipping...");
                        continue;
                    }
                    InstallLog::Info(L"Fall back to ref du: " + requiredDU->getId().w_str() + L".");
                }
                if (requiredDU->getActivationType() != ActivationType::Static) continue;
                // A target counts in whichever object model it appears, so a static DU is not
                // activated for a reference that the delta already covers in another model.
                const bool variantIsTarget = std::any_of(
                    ObjectModel::GetAll().begin(), ObjectModel::GetAll().end(), [&](ObjectModel m) {
                        return targets.count(ResolvedID(ref, ObjectModel::ToSuffix(m))) != 0;
                    });
                if (variantIsTarget) continue;
                result[requiredDU->getId()].insert(du->getId());
                const ResolvedID requiredId = requiredDU->getId().GetResolvedID();
                // A static DU already expanded adds its requirers again but is not walked twice,
                // so requirement cycles among static DUs end.
                if (expanded.insert(requiredId).second) next.insert(requiredId);
            }
        }
        // next holds only required DUs not queued before in this call, so the loop ends once a
        // pass meets no new static DU.
        current = std::move(next);
        firstPass = false;
    }
    return result;
}

// Covers all DUs of the state and asks for the products of DUs even when there is no product
// management DU.
ProductManagementMaps GetProductManagementDUs(const std::shared_ptr<IProcessedInstallState>& state,
                                              const std::shared_ptr<IInstallModelManager>& modelManager) {
    return GetProductManagementDUs(state, *state->GetRevisionedDUIds(), modelManager, true);
}

// Builds two maps: the products a DU belongs to, and the product management DUs of a product. An
// id the index knows matters here only if its activation is product management; an id it does not
// know is treated as a product, whose model is read from its folder. The second map is the first
// read backwards for product management DUs: if Q belongs to P, then P is managed by Q.
ProductManagementMaps GetProductManagementDUs(const std::shared_ptr<IProcessedInstallState>& state,
                                              const DUIdSet& ids,
                                              const std::shared_ptr<IInstallModelManager>& modelManager,
                                              bool productsOfEveryDU) {
    ProductManagementMaps maps;
    const auto index = state->GetDUIndex();
    DUIdSet productManagement;
    // The DUs of each product: the installed instances' requirement closure of a core product,
    // the entry's DUs of a language pack. Collected after the walk over the ids, once it is
    // known whether they are wanted.
    struct ProductDUs {
        RevisionedID product;
        std::shared_ptr<InstanceList> selected;               // core product
        std::shared_ptr<std::vector<RevisionedID>> entryDUs;  // language pack
    };
    std::vector<ProductDUs> products;
    for (const RevisionedID& x : ids) {
        if (const auto du = index->getDeploymentUnit(x)) {
            if (du->getActivationType() != ActivationType::ProductManagement) continue;
            INSTALL_ASSERT_MSG(du->getId().Locale() == LangPackUtil::CoreProductTypeName,
                               L"Localized product management DUs are currently not supported.");
            productManagement.insert(du->getId());
            continue;
        }
        const std::wstring folder = index->getDURootFolder(x);
        if (folder.empty()) {
            InstallLog::Error(L"Could not get du folder for du: " + x.w_str());
            continue;
        }
        const auto product = modelManager ? modelManager->GetProductModel(folder) : nullptr;
        if (!product) {
            InstallLog::Error(L"Could not get product model for du: " + x.w_str());
            continue;
        }
        const RevisionedID p = product->getId();
        const std::wstring key = p.GetResolvedID().w_str();
        if (p.Locale() == LangPackUtil::CoreProductTypeName) {
            std::set<std::wstring> installed;
            if (const auto instances = state->GetInstances(key)) {
                // Names are lower-cased here and in the comparison below, so letter case does not
                // decide whether an instance counts as installed.
                for (const auto& name : *instances) installed.insert(PocoWrapper::toLower(name));
            }
            // Stays non-null even when no instance matches, because a set selected is how the loop
            // further down tells a core product from a language pack.
            auto selected = std::make_shared<InstanceList>();
            if (const auto all = InstallModelHelper::GetFeatureInstances(product->getRootFeature())) {
                for (const auto& instance : *all) {
                    if (instance && installed.count(PocoWrapper::toLower(instance->getId())) != 0) {
                        selected->push_back(instance);
                    }
                }
            }
            products.push_back({p, std::move(selected), nullptr});
        } else if (auto entryDUs = state->GetDUsForInstallEntry(key)) {
            products.push_back({p, nullptr, std::move(entryDUs)});
        }
    }
    // Without product-management DUs the map is only wanted by the activation of an update.
    if (!productsOfEveryDU && productManagement.empty()) return maps;
    for (const ProductDUs& entry : products) {
        if (entry.selected) {
            auto dus = std::make_shared<DUSet>();
            CollectRequiredDUsByObjectModel(dus, entry.selected, index);
            for (const auto& du : *dus) maps.productIdsByDU[du].insert(entry.product);
        } else {
            for (const auto& du : *entry.entryDUs) {
                if (index->getDeploymentUnit(du.GetResolvedID())) {
                    // A language pack's DU is filed under the core-locale id of its product, so
                    // touching it activates the same product management DUs as touching a DU of
                    // the core product.
                    maps.productIdsByDU[du].insert(GetCoreLocaleId(entry.product));
                }
            }
        }
    }
    for (const RevisionedID& p : productManagement) {
        // Uses find and not the index operator, which would add an empty entry for the DU.
        const auto found = maps.productIdsByDU.find(p);
        INSTALL_ASSERT_MSG(found != maps.productIdsByDU.end() && !found->second.empty(),
                           L"No products found for product management id: " + p.w_str());
        for (const auto& q : found->second) maps.productManagementDUsByProduct[q].insert(p);
    }
    return maps;
}

// Copies the id with its locale replaced by the core product's type name; core id, version, object
// model and revision stay.
RevisionedID GetCoreLocaleId(const RevisionedID& id) {
    return RevisionedID(id.CoreID(), id.Version(), LangPackUtil::CoreProductTypeName, id.ObjectModel(), id.Revision());
}

}  // namespace DUSequencing

using namespace DUSequencing;

// Works uninstall out on the current state and install on the target state. The order of steps is
// fixed: fill the infos, build the product maps, widen the targets if the transaction is partial,
// then sequence both types. The result holds, per type, the root sequence, the sequenced DUs and
// the active DUs among them.
RootSequences CalculateRootSequences(const std::shared_ptr<const IInstallDelta>& delta,
                                     const std::shared_ptr<IProcessedInstallState>& currentState,
                                     const std::shared_ptr<IProcessedInstallState>& targetState, ObjectModel objectModel,
                                     const std::shared_ptr<IInstallModelManager>& modelManager) {
    INSTALL_ASSERT(delta && currentState && targetState);
    RootSequences result;
    auto uninstallRoot = std::make_shared<RootSequence>(std::make_shared<RevisionedID>(), RootSequenceType::Uninstall);
    auto installRoot = std::make_shared<RootSequence>(std::make_shared<RevisionedID>(), RootSequenceType::Install);
    // The result shares the roots with the local pointers, so what Sequence adds later shows in
    // it.
    result.uninstallSequence = uninstallRoot;
    result.installSequence = installRoot;

    const DUIdSet uninstallList = toSet(delta->GetDUsToUninstall());
    const DUIdSet installList = toSet(delta->GetDUsToInstall());
    std::map<RootSequenceType, RootSequenceInfo> infos;
    const auto fill = [&](RootSequenceType type, const std::shared_ptr<IProcessedInstallState>& state,
                          const DUIdSet& list) {
        RootSequenceInfo& info = infos[type];
        info.duIndex = state->GetDUIndex();
        info.stateDUIds = state->GetRevisionedDUIds();
        info.targetDUs = list;
    };
    fill(RootSequenceType::Uninstall, currentState, uninstallList);
    fill(RootSequenceType::Install, targetState, installList);

    const auto listLength = [](const std::shared_ptr<const RevisionedIDList>& list) { return list ? list->size() : 0; };
    // Partial means that neither list is as long as its whole state. With 10 current DUs of which
    // 2 go, and 11 target DUs of which 3 come, 10 differs from 2 and 11 from 3, so it is partial.
    // On a first install the current state and the uninstall list both have length 0, so it is
    // not.
    const bool partial = infos[RootSequenceType::Uninstall].stateDUIds->size() != listLength(delta->GetDUsToUninstall()) &&
                         infos[RootSequenceType::Install].stateDUIds->size() != listLength(delta->GetDUsToInstall());
    // Only the activation of an update asks which products a DU belongs to.
    infos[RootSequenceType::Uninstall].productMaps = GetProductManagementDUs(
        currentState, *infos[RootSequenceType::Uninstall].stateDUIds, modelManager, partial);
    infos[RootSequenceType::Install].productMaps = GetProductManagementDUs(
        targetState, *infos[RootSequenceType::Install].stateDUIds, modelManager, partial);
    if (partial) {
        DUIdSet allTargets = installList;
        allTargets.insert(uninstallList.begin(), uninstallList.end());
        Activation(infos, objectModel, allTargets).Run();
    } else {
        // In a full run the delta's lists are sequenced as they are, with no dependers or
        // requirements added.
        for (auto& [type, info] : infos) info.sequenceDUs = info.targetDUs;
    }

    Sequence(infos[RootSequenceType::Uninstall], partial, uninstallRoot, *result.uninstallSequencedDUs,
             *result.uninstallActiveDUs);
    Sequence(infos[RootSequenceType::Install], partial, installRoot, *result.installSequencedDUs,
             *result.installActiveDUs);
    return result;
}

// Tests a whole state for dependency cycles without sequencing anything. It returns quietly when
// there are none, and otherwise logs them and throws the same exception as the sequencing.
void CheckDUCycles(const std::shared_ptr<IProcessedInstallState>& state) {
    const auto graph = GetDependencyGraph(state->GetDUIndex(), *state->GetRevisionedDUIds());
    if (!graph->HasCycles()) return;
    ReportCycles(*graph);
    InstallLog::Error(kUnrecoverable);
    throw DependencyCycleException();
}

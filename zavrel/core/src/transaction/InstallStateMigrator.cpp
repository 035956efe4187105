// InstallStateMigrator.cpp — the factories: preconditions, the install entry of a product, and
// the DU revisions a new entry brings (from the install cache: its own DU list, from the state
// or from its product seed).
#include <zavrel/core/transaction/InstallStateMigrator.h>

#include "transaction/InstallStateDecorators.h"

#include <zavrel/core/model/IDeploymentUnit.h>
#include <zavrel/core/model/IFeature.h>
#include <zavrel/core/model/IInstance.h>
#include <zavrel/core/model/IRequiredDUData.h>
#include <zavrel/core/model/InstallModelHelper.h>
#include <zavrel/core/model/LangPackUtil.h>
#include <zavrel/core/model/ObjectModel.h>
#include <zavrel/core/transaction/PatchUtil.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/InstallLog.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace InstallStateMigrator {

namespace {

/// Bad input from the package or the command line: its message, then an orderly end.
[[noreturn]] void Refuse(const std::wstring& message) {
    // The exception is thrown without a message, so this log line is the sole place here where the
    // reason is recorded. Since the function never returns, callers such as ResolveInCache can end
    // on it without a return value.
    InstallLog::Error(message);
    throw InstallStateMigrationException();
}

// Compares entry ids exactly, case included. An entry id carries no revision (see
// MakeProductInstallEntry), so another revision of the same product counts as present.
bool HasId(const InstallEntryList& entries, const std::wstring& id) {
    return std::any_of(entries.begin(), entries.end(), [&](const InstallEntry& e) { return e.id == id; });
}

// Matches on the product DU instead of the entry id. The result points into `entries`, so the
// caller must keep that list alive for as long as it uses the pointer; null means no match.
const InstallEntry* FindByProductDU(const InstallEntryList& entries, const ResolvedID& product) {
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const InstallEntry& e) { return e.productDU.w_str() == product.w_str(); });
    return found == entries.end() ? nullptr : &*found;
}

// Directory listing order depends on the file system. Sorting makes the order of the DU lists, and
// the choice of the first match, the same on each machine.
std::vector<std::wstring> SortedNames(const std::wstring& folder) {
    std::vector<std::wstring> names;
    PocoWrapper::File(folder).list(names);
    std::sort(names.begin(), names.end());
    return names;
}

bool Exists(const std::wstring& path) { return PocoWrapper::File(path).exists(); }

/// The cached DU folder that a reference resolves to under an object model: the DU built for
/// that model, else the neutral one (as the DU index chooses). Neither cached refuses.
ResolvedID ResolveInCache(const std::wstring& cacheRoot, const RefID& ref, const std::wstring& objectModel) {
    // For a reference under x86, the x86 folder is tried first and the "nu" folder second. The
    // order matters: with both cached, the DU built for the model must win. The refusal below
    // names the exact folder, not the neutral one.
    const ResolvedID exact(ref, objectModel);
    if (Exists(cacheRoot + exact.w_str())) return exact;
    const ResolvedID neutral(ref, L"nu");
    if (Exists(cacheRoot + neutral.w_str())) return neutral;
    Refuse(L"No revisions found in cache for du: " + cacheRoot + exact.w_str() + L"\\");
}

/// The cached revision of a DU that the seed does not name: the only one, or the highest of
/// several (by `CompareRevisions`). Revisions of one DU id differ only by build, and the
/// processed state settles each reference at its highest candidate, so the highest cached
/// revision is the one the entry runs with; holding a lower one would let the entry fall back to
/// it once the product holding the higher one is removed. None refuses.
std::wstring CachedRevision(const std::wstring& duDir) {
    std::vector<std::wstring> revisions;
    for (const auto& name : SortedNames(duDir)) {
        const std::wstring revisionDir = duDir + name + L"\\";
        // Only a folder with a seed counts as a revision, so a stray file or a folder without a
        // seed can't be chosen. Ordinary DUs carry seed.xml, product DUs product.seed.xml.
        if (Exists(revisionDir + L"seed.xml") || Exists(revisionDir + L"product.seed.xml")) revisions.push_back(name);
    }
    if (revisions.empty()) Refuse(L"No revisions found in cache for du: " + duDir);
    // Name order isn't revision order, so the last sorted name won't do. `revisions` isn't empty
    // here, because the refusal above has already left the function; dereferencing `highest`
    // relies on that.
    const auto highest = std::max_element(revisions.begin(), revisions.end(), [](const auto& a, const auto& b) {
        return CompareRevisions(a, b) < 0;
    });
    if (revisions.size() > 1) {
        InstallLog::Info(L"Several revisions cached in " + duDir + L"; the product seed names none, taking the highest: " +
                         *highest);
    }
    return *highest;
}

/// The DU list that the product seed gives its install entry, resolved in the install cache:
/// the product DU at the seed's own revision; each DU that an instance of the feature tree
/// references (a patch instance's product DU references too), under each object model recorded
/// for the reference; and what those DUs require, transitively, under the same object model;
/// each at its cached revision (`CachedRevision`). A wildcard locale ("*") names no DU the seed can tell from the cache: refused.
std::vector<RevisionedID> SeedDUs(const std::wstring& cacheRoot, const InstallModel::IProduct& product,
                                  IInstallModelManager& modelManager) {
    // The product DU is entered in both `dus` and `chosen` before anything else. A reference
    // leading back to it then finds the seed's own revision in `chosen`, and CachedRevision is not
    // asked, even when a higher revision is cached.
    std::vector<RevisionedID> dus{product.getId()};
    std::map<std::wstring, RevisionedID> chosen{{product.getId().GetResolvedID().w_str(), product.getId()}};
    std::vector<std::pair<RefID, std::wstring>> pending;  // (reference, object model text), taken in order
    const auto queue = [&](const RefID& ref, const std::shared_ptr<const ObjectModelTextSet>& models,
                           const std::wstring& instance) {
        if (ref.Locale() == L"*") {
            Refuse(L"DU ref wildcard cannot be resolved in the install cache.  Ref: " + ref.w_str() +
                   L", instance: " + instance + L", product: " + product.getId().w_str());
        }
        // A reference without recorded object models queues nothing, so it adds no DU. One
        // recorded under two models queues two items, which may resolve to different folders or to
        // the same neutral one.
        if (models) {
            for (const auto& model : *models) pending.emplace_back(ref, model);
        }
    };
    const auto instances = InstallModelHelper::GetFeatureInstances(product.getRootFeature());
    for (const auto& instance : *instances) {
        for (const auto& ref : *instance->getDeploymentUnitRefs()) {
            queue(ref, instance->getDeploymentUnitRefObjectModel(ref), instance->getId());
        }
        // These references need their own object model look-up: the models recorded for a product
        // DU reference are kept apart from those of an ordinary DU reference.
        for (const auto& ref : *instance->getProductDeploymentUnitRefs()) {
            queue(ref, instance->getProductDeploymentUnitRefObjectModel(ref), instance->getId());
        }
    }
    std::set<std::pair<std::wstring, std::wstring>> expanded;  // ends requirement cycles
    // The loop appends requirements to `pending` while walking it, so it goes by index and reads
    // the size anew each time. Growth of the vector would invalidate iterators.
    for (std::size_t next = 0; next < pending.size(); ++next) {
        // Taken by value on purpose: the emplace_back below can move the vector's storage, and a
        // reference into it would dangle while the remaining requirements are still being queued.
        const auto [ref, model] = pending[next];
        // The key is the reference together with its model. If A requires B and B requires A under
        // one model, the queue runs A, B, A and the third item stops here. A under a second model
        // is still expanded, since its requirements may resolve differently there.
        if (!expanded.emplace(ref.w_str(), model).second) continue;
        const ResolvedID resolved = ResolveInCache(cacheRoot, ref, model);
        const std::wstring duDir = cacheRoot + resolved.w_str() + L"\\";
        // A DU reached again (a neutral one under another object model) is listed once; its
        // requirements follow under each model.
        auto found = chosen.find(resolved.w_str());
        if (found == chosen.end()) {
            found = chosen.emplace(resolved.w_str(), RevisionedID(resolved, CachedRevision(duDir))).first;
            dus.push_back(found->second);
        }
        // This reference stays valid because std::map does not move its elements on insertion. For
        // the product DU it yields the seed's revision, for others the one CachedRevision picked
        // when the DU was first reached.
        const RevisionedID& id = found->second;
        const std::wstring revisionDir = duDir + id.Revision() + L"\\";
        if (!Exists(revisionDir + L"seed.xml")) continue;  // a product DU requires nothing
        const auto du = modelManager.GetDUModel(revisionDir, true);
        if (!du) Refuse(L"No revisions found in cache for du: " + revisionDir);
        if (const auto required = du->getRequiredDUs()) {
            // Requirements inherit the model of the DU that asks for them, even if that DU itself
            // resolved to the neutral folder. A neutral DU reached under x86 thus looks for x86
            // requirements first.
            for (const auto& requirement : *required) pending.emplace_back(requirement->getRefId(), model);
        }
    }
    return dus;
}

/// The entry's own DU list in the install cache: the state's, when it holds the entry at the
/// product model's revision (a disabled entry being enabled again); else the product seed's.
std::vector<RevisionedID> OwnDUs(const IInstallState& state, const InstallEntry& entry,
                                 const InstallModel::IProduct& product, const std::wstring& cacheRoot,
                                 IInstallModelManager& modelManager) {
    const auto held = state.GetDUsForInstallEntry(entry.id);
    const std::wstring productText = product.getId().w_str();
    // The compared text includes the revision. An entry held at another revision than the product
    // model's fails the test and takes the seed's list, so DUs of the older revision aren't
    // carried over.
    if (std::any_of(held->begin(), held->end(), [&](const RevisionedID& du) { return du.w_str() == productText; })) {
        return *held;
    }
    InstallLog::Info(L"Install entry " + entry.id + L" takes its DU list from its product seed " + productText);
    return SeedDUs(cacheRoot, product, modelManager);
}

}  // namespace

// The id is the resolved product id without its revision, so all revisions of one product share
// one entry id. AddProduct relies on this to refuse a second revision beside an enabled one. Any
// product type other than "patch" becomes a plain Product entry.
InstallEntry MakeProductInstallEntry(const InstallModel::IProduct& product) {
    const ResolvedID resolved = product.getId().GetResolvedID();
    return InstallEntry{.id = resolved.w_str(),
                        .name = product.getProductShortName(),
                        .oem = L"",
                        .productDU = resolved,
                        .type = product.getProductType() == L"patch" ? InstallEntryType::Patch
                                                                     : InstallEntryType::Product};
}

bool IsInstallCacheFolder(const std::wstring& folder) {
    // The added slash lets a path ending in "InstallCache" match as well as one with a trailing
    // separator. Lower-casing is needed because Windows paths ignore case. The match may lie
    // anywhere in the path, so folders below the cache count too.
    const std::wstring normalised = PocoWrapper::toLower(PathUtil::NormalizeSlashes(folder)) + L"/";
    return normalised.find(L"installdata/installcache/") != std::wstring::npos;
}

// Builds the two maps a new entry needs: resolved id to revisions, and revisioned id to folder.
// The cache keeps each DU under root\id\revision\, while an installer keeps it directly under
// root\id\, so the two layouts take separate paths. `ownDUs` is read for the cache alone; for an
// installer, every item in the folder is taken as a DU of the product.
std::pair<std::shared_ptr<DURevisionMap>, std::shared_ptr<DUFolderMap>> GetIEDURevMapAndDUFolders(
    const std::wstring& duFolder, bool inCache, const std::shared_ptr<IInstallModelManager>& modelManager,
    const std::vector<RevisionedID>& ownDUs) {
    auto revisions = std::make_shared<DURevisionMap>();
    auto folders = std::make_shared<DUFolderMap>();
    const std::wstring root = PathUtil::AddTrailingBackslash(duFolder);
    const auto add = [&](const RevisionedID& id, const std::wstring& folder) {
        (*revisions)[id.GetResolvedID()].push_back(id);
        (*folders)[id] = folder;
    };
    if (inCache) {
        // The cache holds the DUs of every product: only the entry's own DUs are its own.
        for (const auto& id : ownDUs) {
            const std::wstring folder = root + id.GetResolvedID().w_str() + L"\\" + id.Revision() + L"\\";
            // Checked for each DU since the list may come from the state instead of the cache, and
            // a DU recorded there need not have its files in this cache.
            if (!Exists(folder + L"seed.xml") && !Exists(folder + L"product.seed.xml")) {
                Refuse(L"No revisions found in cache for du: " + folder);
            }
            add(id, folder);
        }
        return {revisions, folders};
    }
    for (const auto& name : SortedNames(root)) {
        const ResolvedID resolved(name);
        const std::wstring duDir = PathUtil::AddTrailingBackslash(root + resolved.w_str());
        // The installer folder name holds no revision, so it is read from the model. It stays
        // empty when neither seed exists or the model can't be obtained, and each of these cases
        // ends in the one refusal below.
        std::wstring revision;
        if (Exists(duDir + L"seed.xml")) {
            if (const auto du = modelManager->GetDUModel(duDir, true)) revision = du->getRevision();
        } else if (Exists(duDir + L"product.seed.xml")) {
            if (const auto product = modelManager->GetProductModel(duDir)) revision = product->getRevision();
        }
        if (revision.empty()) Refuse(L"No revisions found in cache for du: " + duDir);
        add(RevisionedID(resolved, revision), duDir);
    }
    return {revisions, folders};
}

std::shared_ptr<IInstallState> AddProduct(const std::shared_ptr<IInstallState>& state,
                                          const std::shared_ptr<InstallModel::IProduct>& product,
                                          const InstanceIdList& instances, const std::wstring& duFolder,
                                          const std::shared_ptr<IInstallModelManager>& modelManager,
                                          const InstanceSelection& select) {
    INSTALL_ASSERT(state && product);
    const bool inCache = IsInstallCacheFolder(duFolder);
    InstallEntry entry = MakeProductInstallEntry(*product);
    // Only enabled entries block the addition. A disabled entry with this id passes, and OwnDUs
    // then reuses its DU list if the revision matches.
    if (HasId(*state->GetEnabledInstallEntries(), entry.id)) Refuse(L"Product already in install state.");
    std::set<std::wstring> seen;
    for (const auto& id : instances) {
        // Ids are compared in lower case, so "Abc" and "abc" count as duplicates. The lower-case
        // form serves the check alone; the decorator receives the ids as they were given.
        if (!seen.insert(PocoWrapper::toLower(id)).second) {
            Refuse(L"Duplicate instance id: " + id + L".  Product: " + product->getId().w_str());
        }
    }
    // OwnDUs and SeedDUs append DU names straight to the root, hence the trailing backslash.
    // Outside the cache the list stays empty, because the folder itself tells which DUs belong to
    // the product.
    const auto ownDUs = inCache ? OwnDUs(*state, entry, *product, PathUtil::AddTrailingBackslash(duFolder),
                                         *modelManager)
                                : std::vector<RevisionedID>{};
    auto [revisions, folders] = GetIEDURevMapAndDUFolders(duFolder, inCache, modelManager, ownDUs);
    return std::make_shared<AddProductInstallState>(state, std::move(entry), true, instances, revisions, folders,
                                                    Adjustment{modelManager, select});
}

std::shared_ptr<IInstallState> AddDisabledProduct(const std::shared_ptr<IInstallState>& state,
                                                  const std::shared_ptr<InstallModel::IProduct>& product,
                                                  const std::wstring& duFolder,
                                                  const std::shared_ptr<IInstallModelManager>& modelManager) {
    INSTALL_ASSERT(state && product);
    const bool inCache = IsInstallCacheFolder(duFolder);
    InstallEntry entry = MakeProductInstallEntry(*product);
    if (HasId(*state->GetEnabledInstallEntries(), entry.id)) Refuse(L"Product already in install state.");
    // Unlike AddProduct, a disabled entry also blocks here: the new entry would join the disabled
    // ones and the same id would be listed twice.
    if (HasId(*state->GetDisabledInstallEntries(), entry.id)) Refuse(L"Disabled product already in install state.");
    const auto ownDUs = inCache ? OwnDUs(*state, entry, *product, PathUtil::AddTrailingBackslash(duFolder),
                                         *modelManager)
                                : std::vector<RevisionedID>{};
    auto [revisions, folders] = GetIEDURevMapAndDUFolders(duFolder, inCache, modelManager, ownDUs);
    // The empty adjustment carries no selection, so adding a disabled product leaves the instances
    // of other entries unadjusted.
    return std::make_shared<AddProductInstallState>(state, std::move(entry), false, InstanceIdList{}, revisions,
                                                    folders, Adjustment{});
}

std::shared_ptr<IInstallState> RemoveProduct(const std::shared_ptr<IInstallState>& state, const ResolvedID& product,
                                             const std::shared_ptr<IInstallModelManager>& modelManager,
                                             const InstanceSelection& select) {
    INSTALL_ASSERT(state);
    // Ids are gathered from both lists because one call can remove several entries, some enabled
    // and some disabled. The set keeps an id once even if both lists hold it.
    std::set<std::wstring> removed;
    const bool core = product.Locale() == L"core";
    for (const auto& entries : {state->GetEnabledInstallEntries(), state->GetDisabledInstallEntries()}) {
        for (const auto& entry : *entries) {
            // An exact match counts for any locale. If the caller passes a product with the locale
            // "core", entries whose core id equals it match too, so the language variants go
            // together with the core product.
            if (entry.productDU.w_str() == product.w_str() ||
                (core && LangPackUtil::GetCoreID(entry.productDU).w_str() == product.w_str())) {
                removed.insert(entry.id);
            }
        }
    }
    // Checked before the decorator is built, so a product that isn't installed can't yield a state
    // that looks like a successful removal.
    INSTALL_ASSERT_MSG(!removed.empty(), L"Product not in install state.");
    return std::make_shared<RemoveProductInstallState>(state, std::move(removed), Adjustment{modelManager, select});
}

std::shared_ptr<IInstallState> ModifyProduct(const std::shared_ptr<IInstallState>& state,
                                             const std::shared_ptr<InstallModel::IProduct>& product,
                                             const InstanceIdList& instances) {
    INSTALL_ASSERT(state && product);
    const InstallEntry entry = MakeProductInstallEntry(*product);
    // The test goes by entry id and thus ignores the revision. A disabled product fails it: a new
    // selection applies to enabled entries only. The entry and its DUs stay as they are in the
    // source; just the instances change.
    INSTALL_ASSERT_MSG(HasId(*state->GetEnabledInstallEntries(), entry.id), L"Product not in install state.");
    return std::make_shared<ModifyProductInstallState>(state, entry.id, instances);
}

std::shared_ptr<IInstallState> EnableProduct(const std::shared_ptr<IInstallState>& state, const ResolvedID& product,
                                             const InstanceIdList& instances,
                                             const std::shared_ptr<IInstallModelManager>& modelManager,
                                             const InstanceSelection& select) {
    INSTALL_ASSERT(state);
    INSTALL_ASSERT_MSG(!FindByProductDU(*state->GetEnabledInstallEntries(), product),
                       L"Product to enable already enabled in install state.");
    // The list is kept in a local because `entry` points into it. Calling the getter inside
    // FindByProductDU could free the list before `*entry` is copied into the decorator.
    const auto disabled = state->GetDisabledInstallEntries();
    const InstallEntry* entry = FindByProductDU(*disabled, product);
    INSTALL_ASSERT_MSG(entry, L"Product to enable not disabled in install state.");
    return std::make_shared<EnableProductInstallState>(state, *entry, instances, Adjustment{modelManager, select});
}

std::shared_ptr<IInstallState> DisableProduct(const std::shared_ptr<IInstallState>& state, const ResolvedID& product,
                                              const std::shared_ptr<IInstallModelManager>& modelManager,
                                              const InstanceSelection& select) {
    INSTALL_ASSERT(state);
    // Held for the same reason as in EnableProduct: `entry` must stay valid until the decorator
    // has its copy.
    const auto enabled = state->GetEnabledInstallEntries();
    const InstallEntry* entry = FindByProductDU(*enabled, product);
    INSTALL_ASSERT_MSG(entry, L"Product to disable not enabled in install state.");
    INSTALL_ASSERT_MSG(!FindByProductDU(*state->GetDisabledInstallEntries(), product),
                       L"Disabled product already in install state.");
    return std::make_shared<DisableProductInstallState>(state, *entry, Adjustment{modelManager, select});
}

std::wstring GetSetupCorePrimeDUFolder(const std::wstring& folder) {
    static const std::wstring kPrimeDU = L"setup.core.prime-4.0-core-nu";
    const std::wstring duDir = PathUtil::AddTrailingBackslash(PathUtil::AddTrailingBackslash(folder) + kPrimeDU);
    // An installer holds the DU directly in its folder, so the seed is looked for right there. The
    // cache has one more level, the revision folder, which the loop below goes through.
    if (!IsInstallCacheFolder(folder)) {
        if (Exists(duDir + L"seed.xml")) return duDir;
        Refuse(L"No revisions found in installer for du: " + kPrimeDU);
    }
    for (const auto& name : SortedNames(duDir)) {
        const std::wstring candidate = PathUtil::AddTrailingBackslash(duDir + name);
        // Takes the first folder in name order that has a seed and does not compare revisions,
        // unlike CachedRevision.
        if (Exists(candidate + L"seed.xml")) return candidate;
    }
    Refuse(L"No revisions found in cache for du: " + kPrimeDU);
}

bool IsDUOutsidePatchInstances(const std::shared_ptr<InstallModel::IProduct>& product, const ResolvedID& du) {
    const auto patches = PatchUtil::GetPatchInstances(product);
    // Without patch instances there is nothing to be outside of, so the answer is false. True thus
    // means that the product does have patch instances and none of them references the DU under
    // its object model.
    if (patches->empty()) return false;
    const std::wstring refText = du.GetRefID().w_str();
    const std::wstring objectModel = du.ObjectModel();
    for (const auto& instance : *patches) {
        const auto refs = instance->getProductDeploymentUnitRefs();
        if (!refs) continue;
        for (const auto& ref : *refs) {
            if (ref.w_str() != refText) continue;
            // For a neutral DU the matching reference is enough, because such a DU serves any
            // object model and the reference may be recorded under x86, say. For other DUs the
            // exact model must be among the recorded ones.
            if (ObjectModel::FromString(objectModel) == ObjectModel::nu) return false;
            const auto models = instance->getProductDeploymentUnitRefObjectModel(ref);
            if (models && models->count(objectModel) != 0) return false;
        }
    }
    return true;
}

// Finds the product model in force for an entry: the highest revision of its product DU that an
// enabled entry holds. The holder may be another entry, such as a patch bringing a newer revision.
// The result is null if no enabled entry holds the DU.
std::shared_ptr<InstallModel::IProduct> GetProductModelForInstallEntry(
    const IInstallState& state, const std::wstring& installEntryId,
    const std::shared_ptr<IInstallModelManager>& modelManager) {
    const ResolvedID target(installEntryId);
    std::set<std::wstring> enabled;
    const auto entries = state.GetEnabledInstallEntries();
    for (const auto& entry : *entries) enabled.insert(entry.id);
    RevisionedID best;
    std::shared_ptr<InstallModel::IProduct> result;
    const auto haves = state.GetInstallEntryDUHaveInfos(target);
    for (const auto& [owner, revision] : *haves) {
        // A disabled patch still holds its DUs but must not decide the model. If the entry holds
        // revision 1 and a disabled patch holds revision 2, the model of revision 1 is returned.
        if (enabled.count(owner) == 0) continue;
        const std::wstring folder = state.GetDUFolder(revision);
        const auto model = modelManager->GetProductModel(folder);
        INSTALL_ASSERT_MSG(model, L"No product model found in du folder: " + folder + L" for DU: " + revision.w_str());
        // The first candidate passes because `best` is still empty. On equal revisions the earlier
        // one stays.
        if (!best.IsEmpty() && CompareRevisions(model->getId().Revision(), best.Revision()) <= 0) continue;
        // The entry's own holding needs no patch check. Another owner's counts only if its patch
        // instances cover the target. As `best` is set after this test, a rejected owner doesn't
        // raise the bar for those that follow.
        if (ResolvedID(owner).w_str() != target.w_str() && IsDUOutsidePatchInstances(model, target)) continue;
        best = revision;
        result = model;
    }
    return result;
}

std::shared_ptr<std::vector<std::wstring>> GetInstancesAdjustedForNewInstallState(
    const std::shared_ptr<InstallModel::IProduct>& oldModel, const std::shared_ptr<InstallModel::IProduct>& newModel,
    const std::shared_ptr<std::vector<std::wstring>>& instances, const InstanceSelection& select) {
    INSTALL_ASSERT(oldModel);
    INSTALL_ASSERT(newModel);
    // Returns the caller's own list, not a copy, as does the return further down for an unchanged
    // instance set.
    if (oldModel->getId().Revision() == newModel->getId().Revision()) return instances;
    const auto oldInstances = InstallModelHelper::GetFeatureInstances(oldModel->getRootFeature());
    const auto newInstances = InstallModelHelper::GetFeatureInstances(newModel->getRootFeature());
    std::set<std::wstring> oldIds, newIds, addedIds;
    for (const auto& instance : *oldInstances) oldIds.insert(instance->getId());
    for (const auto& instance : *newInstances) newIds.insert(instance->getId());
    for (const auto& id : newIds) {
        if (oldIds.count(id) == 0) addedIds.insert(id);
    }
    // Equal sizes alone wouldn't do, since one instance may have replaced another. With no added
    // ids as well, the sets match and the selection stands. If instances were only removed, the
    // sizes differ and pruning goes ahead.
    if (oldInstances->size() == newInstances->size() && addedIds.empty()) return instances;

    // Example: the old model has a and b, the new one b and c, and both old ones are selected.
    // `addedIds` is {c}; a is pruned, leaving b. If `select` then answers b and c for b's feature,
    // b is skipped as not new and c is appended, giving b, c.
    auto result = std::make_shared<std::vector<std::wstring>>();
    for (const auto& id : *instances) {
        if (newIds.count(id) != 0) {
            result->push_back(id);
        } else {
            InstallLog::Info(L"Instance " + id + L" not existent in new state - pruning.");
        }
    }
    // Tells `select` which features are still in use, so it can choose among the new instances. A
    // feature with two kept instances appears twice, and the text is empty when pruning left
    // nothing.
    std::wstring featureList;
    for (const auto& id : *result) {
        const auto feature = InstallModelHelper::FindFeatureByInstanceId(newModel->getRootFeature(), id);
        INSTALL_ASSERT_MSG(feature, L"No parent feature found for instance: " + id);
        if (!featureList.empty()) featureList += L",";
        featureList += feature->getId();
    }
    std::vector<std::wstring> added;
    if (select) {
        for (const auto& id : select(newModel, featureList)) {
            // Keeps the user's earlier choice: an instance that the old model already had and that
            // was left unselected isn't brought back, even if `select` names it. It also prevents
            // kept ids from being listed twice.
            if (addedIds.count(id) == 0) continue;
            result->push_back(id);
            added.push_back(id);
        }
    }
    if (!added.empty()) {
        InstallLog::Info(L"GetInstancesAdjustedForNewInstallState(): instance ids added: ");
        for (const auto& id : added) InstallLog::Info(L"  " + id);
    }
    return result;
}

std::shared_ptr<IInstallState> FilterToInstallEntry(const std::shared_ptr<IInstallState>& state,
                                                    const std::wstring& installEntryId) {
    // The id isn't checked against the state here, unlike in the factories that change an entry.
    return std::make_shared<FilteredInstallState>(state, installEntryId);
}

std::shared_ptr<IInstallState> MigrateDUFolders(const std::shared_ptr<IInstallState>& state,
                                                const std::wstring& baseFolder) {
    // Building the state looks up no folder here; a missing one is reported when GetDUFolder is
    // asked for it.
    return std::make_shared<MigratedDUFolderInstallState>(state, baseFolder);
}

}  // namespace InstallStateMigrator

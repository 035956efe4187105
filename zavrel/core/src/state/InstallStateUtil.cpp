// InstallStateUtil.cpp — selected instances, installed product revisions, the language
// install entry, upgrade information and DU reference resolution.
#include <zavrel/core/state/InstallStateUtil.h>

#include <zavrel/core/model/DUID.h>
#include <zavrel/core/model/VersionedID.h>
#include <zavrel/core/transaction/PatchUtil.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/manifest/DamagedManifestException.h>
#include <zavrel/manifest/SqliteManifest.h>
#include <zavrel/shared/InstallLog.h>

#include <algorithm>
#include <map>
#include <optional>

namespace InstallStateUtil {

namespace {

// A manifest or install state whose rows contradict each other: logged and thrown, because a
// file, not a programming error, breaks these checks.
[[noreturn]] void Damaged(const std::wstring& message) {
    // The message goes to the log before the throw, so it is recorded even where a caller handles
    // the exception without printing it.
    InstallLog::Error(message);
    throw DamagedManifestException(L"", L"", message);
}

// Save, rollback and release must all name the same transaction point, hence one shared constant.
const wchar_t* const kLanguageEntryPoint = L"AddLanguageInstallEntry";

// The patch rule: a product DU held by a patch install entry of another product counts only
// when one of the entry's patch instances names it for the same object model.
bool PatchEntryCounts(const std::shared_ptr<IInstallState>& state, const InstallEntry& entry,
                      const std::wstring& holderId, const ResolvedID& productDU,
                      const std::shared_ptr<IInstallModelManager>& modelManager) {
    // The reference is compared without its object model here; the object model is matched
    // separately in the innermost loop.
    const RefID refId = productDU.GetRefID();
    const ObjectModel objectModel = ObjectModel::FromString(productDU.ObjectModel());
    RevisionedID patchProductDU;
    // The entry names its product DU without a revision, but GetDUFolder() needs one. The
    // revisioned form is therefore looked up among the DUs the entry holds, and an entry that does
    // not hold its own product DU counts as damaged.
    const auto dus = state->GetDUsForInstallEntry(holderId);
    for (const auto& du : *dus) {
        if (du.GetResolvedID().w_str() == entry.productDU.w_str()) {
            patchProductDU = du;
            break;
        }
    }
    if (patchProductDU.IsEmpty()) Damaged(L"Install entry does not have its product du: " + holderId);
    const auto product = modelManager ? modelManager->GetProductModel(state->GetDUFolder(patchProductDU)) : nullptr;
    const auto patchInstances = PatchUtil::GetPatchInstances(product);
    // A patch without patch instances is not narrowed down at all, so its hold on the DU counts.
    if (patchInstances->empty()) return true;
    const auto installed = state->GetInstances(holderId);
    for (const auto& instance : *patchInstances) {
        // Only patch instances that this entry has installed can vouch for the DU; an instance
        // that the model merely offers is passed over.
        if (std::find(installed->begin(), installed->end(), instance->getId()) == installed->end()) continue;
        const auto refs = instance->getProductDeploymentUnitRefs();
        for (const auto& ref : *refs) {
            if (ref.w_str() != refId.w_str()) continue;
            const auto models = instance->getProductDeploymentUnitRefObjectModel(ref);
            if (!models) continue;
            for (const auto& model : *models) {
                // The text is converted first, so the comparison is between object model values
                // and not between spellings.
                if (ObjectModel::FromString(model) == objectModel) return true;
            }
        }
    }
    // No installed patch instance names the DU for this object model. The caller then skips the
    // revision held by this entry and goes on with the next holder.
    return false;
}

// Adds the disabled install entry of a language pack, cloned from the product's English
// entry, with references to the DU rows of that language the manifest already holds. All rows
// are written inside one transaction point of the live manifest: either all of them or none.
void AddLanguageInstallEntry(const std::shared_ptr<IInstallState>& state, const ResolvedID& productDU,
                             const std::wstring& manifestRoot) {
    const std::wstring manifestPath = PathUtil::GetManifestPath(manifestRoot);
    const auto manifest =
        SqliteManifest::GetSqliteManifest(manifestPath, SqliteManifest::ManifestOpenType::OpenExisting, L"");
    // A manifest that cannot be had is not an error here: the step is logged and dropped, and the
    // caller still reports the product as not installed.
    if (!manifest) {
        InstallLog::Info(L"GetInstallEntryProductRevisionedId(): no manifest to add the language install entry to: " +
                         manifestPath);
        return;
    }
    // Two sources are joined by id: the install state says which entries are enabled, while the
    // manifest row supplies the primary key and the type text. The first enabled English entry of
    // the same core id that also has a row is taken.
    std::optional<ManifestInstallEntry> english;
    const auto rows = manifest->GetAllInstallEntries();
    const auto enabled = state->GetEnabledInstallEntries();
    for (const auto& entry : *enabled) {
        const ResolvedID entryId(entry.id);
        if (entryId.CoreID() != productDU.CoreID() || entryId.Locale() != L"en") continue;
        const auto row = std::find_if(rows->begin(), rows->end(), [&](const auto& r) { return r.id == entry.id; });
        if (row != rows->end()) {
            english = *row;
            break;
        }
    }
    // Without an English entry there is nothing to clone, and nothing has been written yet.
    if (!english) return;

    // The new entry uses the product DU text as its id and also as its product DU; only name, OEM
    // value and type come from the English row.
    const InstallEntry newEntry{productDU.w_str(), english->name, english->oem, productDU,
                                InstallEntryTypeFromString(english->type)};
    ManifestInstallEntry newRow;
    ToManifestInstallEntry(newEntry, newRow);

    // Each DU of the English entry is looked for again with only its locale replaced: for a German
    // pack, a row for X 1.0 "en" becomes a search for X 1.0 "de". The -1 values stand in for keys
    // that are not known. This happens before the transaction point, which then covers only the
    // writes and the read between them.
    std::vector<ManifestDU> wanted;
    const auto englishDUs = manifest->GetDuInfoForLanguagePacks(std::to_string(english->pk));
    for (const auto& du : *englishDUs) {
        wanted.push_back({-1, du.id, du.version, productDU.Locale(), du.objmodel, du.revision, -1});
    }
    const std::vector<int> languageDUs = manifest->GetPksOfDuInlang(wanted);

    manifest->SaveTransactionPoint(kLanguageEntryPoint);
    try {
        manifest->AddInstallEntry(newRow);
        InstallLog::Info(L"So adding one entry since we found there are Du's in the Install Cache with this languages: " +
                         newRow.id);
        // ToManifestInstallEntry() leaves the key at -1, so the row is read back to learn the key
        // it was given. The link rows below need that key.
        const auto after = manifest->GetAllInstallEntries();
        const auto added = std::find_if(after->begin(), after->end(), [&](const auto& r) { return r.id == newRow.id; });
        // This throw lies inside the try block, so the entry just added is rolled back as well.
        if (added == after->end()) Damaged(L"The new language install entry is not in the manifest: " + newRow.id);
        // Only links to existing DU rows are added; no DU row is created. If no DU of the language
        // was found, the entry is left without links.
        for (const int duKey : languageDUs) manifest->AddDUHaveInfo({added->pk, duKey});
        InstallLog::Info(L"Made entry in the duhaveInfo table  ");
        manifest->AddInstallEntryPrime({added->pk, 0});
        InstallLog::Info(L"Made entry in the install entry prime table ");
        manifest->ReleaseTransactionPoint(kLanguageEntryPoint);
    } catch (...) {
        // The rollback undoes the rows and the release then closes the point itself, as on the
        // successful path. The bare throw passes the original exception on unchanged.
        manifest->RollbackToTransactionPoint(kLanguageEntryPoint);
        manifest->ReleaseTransactionPoint(kLanguageEntryPoint);
        throw;
    }
    InstallLog::Info(L"If we are here it means every data is inserted without any hiccup .");
}

}  // namespace

// Fills every field of the row from the entry. The key is set to -1 because the entry knows none;
// whoever needs the real key must read the row back after adding it.
void ToManifestInstallEntry(const InstallEntry& entry, ManifestInstallEntry& row) {
    row.pk = -1;
    row.id = entry.id;
    row.type = InstallEntryTypeToString(entry.type);
    row.duid = entry.productDU.w_str();
    row.oem = entry.oem;
    row.name = entry.name;
}

// Walks the feature tree depth first and appends to the caller's list, so instances appear in tree
// order. A feature counts when it is about to be installed, or when it is installed and stays or
// is repaired. An installed feature marked Uninstall does not count, but its children are still
// visited.
void CollectSelectedInstances(const std::shared_ptr<std::vector<std::shared_ptr<IInstance>>>& instances,
                              const std::shared_ptr<IFeatureInfo>& featInfo) {
    INSTALL_ASSERT(instances);
    INSTALL_ASSERT(featInfo);
    const auto instance = featInfo->GetInstance();
    const InstallingState state = featInfo->GetInstallingState(true);
    const bool selected =
        instance && (state == InstallingState::Install ||
                     (featInfo->GetInstalledState() == InstalledState::Installed &&
                      (state == InstallingState::NoChange || state == InstallingState::Repair)));
    if (selected) {
        instances->push_back(instance);
        // A selected feature ends the descent: instances below it are not collected.
        return;
    }
    const auto children = featInfo->GetChildren();
    for (const auto& child : *children) CollectSelectedInstances(instances, child);
}

// Returns the ids in the order of the walk, without removing duplicates. With nothing selected the
// result is an empty list, not null.
std::shared_ptr<std::vector<std::wstring>> GetInstancesFromFeatureInfo(const std::shared_ptr<IFeatureInfo>& featInfo) {
    auto instances = std::make_shared<std::vector<std::shared_ptr<IInstance>>>();
    CollectSelectedInstances(instances, featInfo);
    auto ids = std::make_shared<std::vector<std::wstring>>();
    for (const auto& instance : *instances) ids->push_back(instance->getId());
    return ids;
}

// Finds the highest revision of the product DU held by an install entry that counts. An empty
// result means that no matching entry exists; rows that contradict each other throw instead. The
// flag searchDisabledEntries switches the search for the product from enabled to disabled entries,
// but enabled entries still count as holders in both cases.
RevisionedID GetInstallEntryProductRevisionedId(const std::shared_ptr<IInstallState>& state,
                                                const ResolvedID& productDU,
                                                const std::shared_ptr<IInstallModelManager>& modelManager,
                                                bool searchDisabledEntries, bool createLanguageEntry,
                                                const std::wstring& manifestRoot) {
    // Holders that may supply a revision go into the map. Ids of the other disabled entries go
    // into the set, so that a known but ignored holder can be told from one that does not exist.
    std::map<std::wstring, InstallEntry> entries;
    std::set<std::wstring> disabledInstallEntryIdSet;
    bool found = false;
    const std::wstring productText = productDU.w_str();
    const auto enabled = state->GetEnabledInstallEntries();
    for (const auto& entry : *enabled) {
        entries.insert_or_assign(entry.id, entry);
        if (!searchDisabledEntries && entry.productDU.w_str() == productText) found = true;
    }
    const auto disabled = state->GetDisabledInstallEntries();
    for (const auto& entry : *disabled) {
        if (searchDisabledEntries && entry.productDU.w_str() == productText) {
            found = true;
            entries.insert_or_assign(entry.id, entry);
        } else {
            disabledInstallEntryIdSet.insert(entry.id);
        }
    }
    if (!found) {
        InstallLog::Info(L"GetInstallEntryProductRevisionedId(): no install entry found with id: " + productText);
        // The state passed in is not read again after the entry is added, so this call still
        // returns an empty id.
        if (createLanguageEntry) AddLanguageInstallEntry(state, productDU, manifestRoot);
        return RevisionedID();
    }
    RevisionedID productRevisionedId;
    const auto haveInfos = state->GetInstallEntryDUHaveInfos(productDU);
    for (const auto& [haveInfoInstallEntryId, revisioned] : *haveInfos) {
        const auto entry = entries.find(haveInfoInstallEntryId);
        if (entry == entries.end()) {
            // A disabled holder is skipped quietly, whereas a holder known to neither collection
            // means that the rows do not fit together.
            if (disabledInstallEntryIdSet.count(haveInfoInstallEntryId) != 0) continue;
            Damaged(L"Could not find install entry: " + haveInfoInstallEntryId);
        }
        // A patch entry for this very product needs no further check; only one that belongs to
        // another product must pass the patch rule.
        if (entry->second.type == InstallEntryType::Patch && entry->second.productDU.w_str() != productText &&
            !PatchEntryCounts(state, entry->second, haveInfoInstallEntryId, productDU, modelManager)) {
            continue;
        }
        // The highest revision wins whatever the order of the rows: with 3.0 and then 4.0, the
        // first is taken because nothing is stored yet and the second replaces it. Equal revisions
        // keep the first.
        if (productRevisionedId.IsEmpty() || CompareRevisions(revisioned.Revision(), productRevisionedId.Revision()) > 0) {
            productRevisionedId = revisioned;
        }
    }
    // An entry for the product was found above, so at least one holder should have supplied a
    // revision.
    if (productRevisionedId.IsEmpty()) {
        Damaged(L"No install entry holds a revision of the installed product DU: " + productText);
    }
    return productRevisionedId;
}

// Compares the installed revision with that of the model. With 2.0 installed and a 1.0 model the
// comparison is positive, which sets both "current or higher" and "higher" and clears "lower".
// Disabled entries are not searched, so a product with only a disabled entry is treated as not
// installed.
UpgradeInfo GetUpgradeInfo(const std::shared_ptr<InstallModel::IProduct>& product,
                           const std::shared_ptr<IInstallState>& state,
                           const std::shared_ptr<IInstallModelManager>& modelManager) {
    UpgradeInfo info;
    const RevisionedID modelId = product->getId();
    // With createLanguageEntry false the manifest root is not used, so an empty one will do.
    const RevisionedID installed =
        GetInstallEntryProductRevisionedId(state, modelId.GetResolvedID(), modelManager, false, false, L"");
    if (!installed.IsEmpty()) {
        info.installed = true;
        const int compared = CompareRevisions(installed.Revision(), modelId.Revision());
        info.installedAtCurrentRevisionOrHigher = compared >= 0;
        info.installedAtHigherRevision = compared > 0;
    }
    info.installedAtLowerRevision = info.installed && !info.installedAtCurrentRevisionOrHigher;
    return info;
}

// An exact object model match returns at once, even if a neutral revision came earlier in the set.
// The neutral one is only the fallback, and the result is empty if there is neither.
RevisionedID FindRevisionForObjectModel(ObjectModel objectModel, const std::set<RevisionedID>& revisions) {
    RevisionedID neutral;
    for (const auto& revision : revisions) {
        const ObjectModel model = ObjectModel::FromString(revision.ObjectModel());
        if (model == objectModel) return revision;
        if (model == ObjectModel::nu) neutral = revision;
    }
    return neutral;
}

// Turns the references of the instances into concrete DU revisions from productDUs. References
// that cannot be resolved are logged and left out, so the result may be incomplete without the
// call failing.
std::shared_ptr<std::vector<RevisionedID>> ResolveProductDURefs(
    const std::shared_ptr<std::vector<RevisionedID>>& productDUs,
    const std::shared_ptr<std::vector<std::shared_ptr<IInstance>>>& instances, const std::wstring& installEntryId) {
    // The first map gathers the revisions behind one reference, which can differ in object model.
    // The second gathers the references that share core id and version, which is what a locale
    // wildcard needs.
    std::map<RefID, std::set<RevisionedID>> byRef;
    std::map<VersionedID, std::set<RefID>> refsByVersion;
    for (const auto& du : *productDUs) {
        byRef[du.GetRefID()].insert(du);
        refsByVersion[du.GetVersionedID()].insert(du.GetRefID());
    }
    std::set<RevisionedID> resolved;
    // Per object model, the revision of `ref` it chooses; a model with none is logged.
    const auto addRevisions = [&](const auto& models, const std::set<RevisionedID>& revisions, const auto& ref,
                                  const wchar_t* kind) {
        for (const auto& model : models) {
            const RevisionedID chosen = FindRevisionForObjectModel(ObjectModel::FromString(model), revisions);
            if (!chosen.IsEmpty()) {
                resolved.insert(chosen);
            } else {
                InstallLog::Error(L"Could not find revisioned du id for " + std::wstring(kind) + L".  Id: " +
                                  ref.w_str() + L".  Object model: " + model + L". Install entry: " + installEntryId);
            }
        }
    };
    for (const auto& instance : *instances) {
        const auto refs = instance->getDeploymentUnitRefs();
        for (const auto& ref : *refs) {
            std::vector<RefID> candidates;
            // A "*" locale stands for each locale present in productDUs: X 1.0 "*" becomes two
            // candidates if X 1.0 exists as "en" and "de".
            if (ref.Locale() == L"*") {
                const auto listed = refsByVersion.find(VersionedID(ref.CoreID(), ref.Version()));
                if (listed == refsByVersion.end() || listed->second.empty()) {
                    InstallLog::Error(L"DU ref wildcard expansion does not match any DU in patch product.  Install entry: " +
                                      installEntryId + L"Ref: " + ref.w_str());
                    continue;
                }
                candidates.assign(listed->second.begin(), listed->second.end());
            } else {
                candidates.push_back(ref);
            }
            // The object models are asked for with the reference as the instance declares it,
            // wildcard included, and then apply to each candidate.
            const auto models = instance->getDeploymentUnitRefObjectModel(ref);
            for (const auto& candidate : candidates) {
                const auto dus = byRef.find(candidate);
                if (dus == byRef.end()) {
                    InstallLog::Error(L"No DU found for DU ref: " + candidate.w_str() + L" in install entry: " +
                                      installEntryId + L", instance: " + instance->getId());
                    continue;
                }
                if (models) addRevisions(*models, dus->second, ref, L"ref");
            }
        }
        // Product DU references get no wildcard expansion; they must match a DU reference exactly.
        const auto productRefs = instance->getProductDeploymentUnitRefs();
        for (const auto& ref : *productRefs) {
            const auto dus = byRef.find(ref);
            if (dus == byRef.end()) {
                InstallLog::Error(L"No DU found for product DU ref: " + ref.w_str() + L" in install entry: " +
                                  installEntryId + L", instance: " + instance->getId());
                continue;
            }
            const auto models = instance->getProductDeploymentUnitRefObjectModel(ref);
            if (models) addRevisions(*models, dus->second, ref, L"product DU ref");
        }
    }
    // The set has removed duplicates, so a DU named by several instances appears once, in set
    // order.
    return std::make_shared<std::vector<RevisionedID>>(resolved.begin(), resolved.end());
}

}  // namespace InstallStateUtil

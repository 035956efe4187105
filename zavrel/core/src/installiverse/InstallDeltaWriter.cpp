#include <zavrel/core/installiverse/InstallDeltaWriter.h>

#include <zavrel/core/installiverse/ManifestSavepointScope.h>
#include <zavrel/core/state/IProcessedInstallState.h>
#include <zavrel/core/state/InstallStateUtil.h>
#include <zavrel/manifest/IManifestDB.h>
#include <zavrel/shared/InstallException.h>

#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace InstalliverseHelper {
namespace {

ManifestInstallEntry ToRow(const InstallEntry& entry) {
    ManifestInstallEntry row;
    InstallStateUtil::ToManifestInstallEntry(entry, row);
    return row;
}

ManifestDU DUFilter(const RevisionedID& id) {
    ManifestDU row;
    row.id = id.CoreID();
    row.version = id.Version();
    row.locale = id.Locale();
    row.objmodel = id.ObjectModel();
    row.revision = id.Revision();
    return row;
}

ManifestInstallEntry FindEntry(IManifestDB& manifest, const ManifestInstallEntry& filter) {
    const auto found = manifest.GetAllInstallEntries(filter);
    INSTALL_ASSERT_MSG(found->size() == 1, L"foundManifestEntryList->size() == 1");
    return found->front();
}

ManifestInstallEntryPrime FindPrime(IManifestDB& manifest, int pk) {
    ManifestInstallEntryPrime filter;
    filter.pk = pk;
    const auto found = manifest.GetAllInstallEntryPrimes(filter);
    INSTALL_ASSERT_MSG(found->size() == 1, L"foundManifestEntryPrimeList->size() == 1");
    return found->front();
}

// The entries of the first two lists by id (a later one replaces an earlier), without the ids of
// the other two; in id order.
std::map<std::wstring, InstallEntry> SyncEntries(const InstallEntryList& first, const InstallEntryList& second,
                                                 const InstallEntryList& exceptA, const InstallEntryList& exceptB) {
    std::map<std::wstring, InstallEntry> entries;
    for (const auto* list : {&first, &second})
        for (const auto& entry : *list) entries.insert_or_assign(entry.id, entry);
    for (const auto* list : {&exceptA, &exceptB})
        for (const auto& entry : *list) entries.erase(entry.id);
    return entries;
}

// The rows an update looks up again and again, read once per update (after the rows it adds) and
// kept in step with what it changes, so the cost grows with the rows written, not with queries.
class RowLookup {
public:
    explicit RowLookup(IManifestDB& manifest) : manifest_(manifest) {}

    int EntryPk(const std::wstring& id) {
        if (!entries_) {
            entries_.emplace();
            const auto rows = manifest_.GetAllInstallEntries();
            for (const auto& row : *rows) entries_->emplace(row.id, row.pk);
        }
        INSTALL_ASSERT_MSG(entries_->count(id) == 1, L"foundManifestEntryList->size() == 1");
        return entries_->find(id)->second;
    }

    ManifestDU& DU(const RevisionedID& id, const wchar_t* expression) {
        if (!dus_) {
            dus_.emplace();
            const auto rows = manifest_.GetDUs();
            for (const auto& row : *rows) dus_->emplace(Key(row), row);
        }
        const auto key = Key(DUFilter(id));
        INSTALL_ASSERT_MSG(dus_->count(key) == 1, expression);
        return dus_->find(key)->second;
    }

    std::set<std::pair<int, int>>& DURefs() {
        if (!refs_) {
            refs_.emplace();
            const auto rows = manifest_.GetInstallEntryDUHaveInfos();
            for (const auto& row : *rows) refs_->emplace(row.iepk, row.dupk);
        }
        return *refs_;
    }

private:
    static std::wstring Key(const ManifestDU& row) {
        return row.id + L'\n' + row.version + L'\n' + row.locale + L'\n' + row.objmodel + L'\n' + row.revision;
    }
    IManifestDB& manifest_;
    std::optional<std::multimap<std::wstring, int>> entries_;
    std::optional<std::multimap<std::wstring, ManifestDU>> dus_;
    std::optional<std::set<std::pair<int, int>>> refs_;
};

std::vector<ManifestInstallEntryDUHaveInfo> DURefs(RowLookup& lookup, const InstallEntryDUPairList& pairs,
                                                   bool mustExist) {
    std::vector<ManifestInstallEntryDUHaveInfo> refs;
    for (const auto& [entry, du] : pairs) {
        ManifestInstallEntryDUHaveInfo ref;
        ref.iepk = lookup.EntryPk(entry.id);
        ref.dupk = lookup.DU(du, L"foundManifestDUList->size() == 1").pk;
        const auto existing = lookup.DURefs().count({ref.iepk, ref.dupk});
        if (mustExist)
            INSTALL_ASSERT_MSG(existing == 1, L"mIeDuRefListFound->size() == 1");
        else
            INSTALL_ASSERT_MSG(existing == 0, L"mIeDuRefListFound->size() == 0");
        refs.push_back(ref);
    }
    for (const auto& ref : refs) {
        if (mustExist)
            lookup.DURefs().erase({ref.iepk, ref.dupk});
        else
            lookup.DURefs().emplace(ref.iepk, ref.dupk);
    }
    return refs;
}

// Instance references of pairs (instance id, install entry id); a pair whose entry has no row is
// passed over.
std::vector<ManifestInstanceRef> InstanceRefs(IManifestDB& manifest, const InstanceEntryPairList& pairs) {
    std::vector<ManifestInstanceRef> refs;
    const auto entries = manifest.GetAllInstallEntries();
    for (const auto& [instanceId, entryId] : pairs) {
        const ManifestInstallEntry* entry = nullptr;
        for (const auto& row : *entries)
            if (row.id == entryId) {
                entry = &row;
                break;
            }
        if (entry == nullptr) continue;
        ManifestInstance filter;
        filter.id = instanceId;
        filter.ieid = entryId;
        const auto found = manifest.GetInstances(filter);
        INSTALL_ASSERT_MSG(found->size() > 0, L"mInstFound->size() > 0");
        INSTALL_ASSERT_MSG(found->size() < 2, L"mInstFound->size() < 2");
        refs.push_back(ManifestInstanceRef{entry->pk, found->front().pk});
    }
    return refs;
}

void MarkDUs(IManifestDB& manifest, RowLookup& lookup, const RevisionedIDList& ids, int installed) {
    for (const auto& id : ids) {
        ManifestDU& row = lookup.DU(id, L"foundDUs->size() == 1");
        ManifestDU changed = row;
        changed.installed = installed;
        manifest.ModifyDU(row, changed);
        row = changed;
    }
}

void SetEnabled(IManifestDB& manifest, const InstallEntryList& entries, int isEnabled) {
    for (const auto& entry : entries) {
        const auto row = FindEntry(manifest, ToRow(entry));
        const auto prime = FindPrime(manifest, row.pk);
        manifest.ModifyInstallEntryPrime(prime, ManifestInstallEntryPrime{row.pk, isEnabled});
    }
}

}  // namespace

std::shared_ptr<std::set<RevisionedID>> MakeRevisionedIDSet(const std::shared_ptr<const RevisionedIDList>& ids) {
    auto set = std::make_shared<std::set<RevisionedID>>();
    if (ids) set->insert(ids->begin(), ids->end());  // the set's order folds letter case
    return set;
}

std::shared_ptr<const IInstallDelta> RemoveReinstalledDUs(const std::shared_ptr<const IInstallDelta>& installDelta) {
    INSTALL_ASSERT(installDelta != nullptr);
    const auto install = MakeRevisionedIDSet(installDelta->GetDUsToInstall());
    const auto uninstall = MakeRevisionedIDSet(installDelta->GetDUsToUninstall());
    bool common = false;
    for (const auto& id : *install) common = common || uninstall->count(id) != 0;
    if (!common) return installDelta;
    auto keepInstall = std::make_shared<RevisionedIDList>();
    auto keepUninstall = std::make_shared<RevisionedIDList>();
    for (const auto& id : *install)
        if (uninstall->count(id) == 0) keepInstall->push_back(id);
    for (const auto& id : *uninstall)
        if (install->count(id) == 0) keepUninstall->push_back(id);
    InstallDelta::Fields fields{keepInstall,
                                keepUninstall,
                                installDelta->GetInstancesToInstall(),
                                installDelta->GetInstancesToUninstall(),
                                installDelta->GetEnabledInstallEntriesToAdd(),
                                installDelta->GetEnabledInstallEntriesToRemove(),
                                installDelta->GetDisabledInstallEntriesToAdd(),
                                installDelta->GetDisabledInstallEntriesToRemove(),
                                installDelta->GetInstallEntryDUsToAdd(),
                                installDelta->GetInstallEntryDUsToRemove(),
                                installDelta->GetEntryDUsToAdd(),
                                installDelta->GetEntryDUsToRemove()};
    return std::make_shared<InstallDelta>(std::move(fields));
}

void UpdateManifest(const std::shared_ptr<const IInstallDelta>& installDelta, const std::shared_ptr<IManifestDB>& manifest,
                    const std::shared_ptr<IProcessedInstallState>& currentInstallState,
                    const std::shared_ptr<IProcessedInstallState>& targetInstallState) {
    INSTALL_ASSERT(installDelta != nullptr);
    INSTALL_ASSERT(currentInstallState != nullptr);
    INSTALL_ASSERT(targetInstallState != nullptr);
    INSTALL_ASSERT(manifest != nullptr);
    ManifestSavepointScope savepoint(manifest, L"UpdateManifest");
    const auto d = RemoveReinstalledDUs(installDelta);
    IManifestDB& m = *manifest;
    const auto& enabledAdd = *d->GetEnabledInstallEntriesToAdd();
    const auto& enabledRemove = *d->GetEnabledInstallEntriesToRemove();
    const auto& disabledAdd = *d->GetDisabledInstallEntriesToAdd();
    const auto& disabledRemove = *d->GetDisabledInstallEntriesToRemove();

    // New install entries; their enabled flag is a placeholder until the flags are set below.
    for (const auto& [id, entry] : SyncEntries(enabledAdd, disabledAdd, enabledRemove, disabledRemove)) {
        const auto row = ToRow(entry);
        m.AddInstallEntry(row);
        m.AddInstallEntryPrime(ManifestInstallEntryPrime{FindEntry(m, row).pk, 2});
    }
    for (const auto& [instanceId, entryId] : *d->GetInstancesToInstall())
        m.AddInstance(ManifestInstance{-1, instanceId, entryId});
    for (const auto& id : *d->GetEntryDUsToAdd()) {
        ManifestDU row = DUFilter(id);
        row.installed = 0;
        m.AddDU(row);
    }
    RowLookup lookup(m);
    for (const auto& ref : DURefs(lookup, *d->GetInstallEntryDUsToAdd(), false)) m.AddDUHaveInfo(ref);
    for (const auto& ref : InstanceRefs(m, *d->GetInstancesToInstall())) m.AddInstanceRef(ref);
    MarkDUs(m, lookup, *d->GetDUsToInstall(), 1);
    MarkDUs(m, lookup, *d->GetDUsToUninstall(), 0);
    SetEnabled(m, enabledAdd, 1);
    SetEnabled(m, disabledAdd, 0);
    for (const auto& ref : InstanceRefs(m, *d->GetInstancesToUninstall())) m.RemoveInstanceRef(ref);
    for (const auto& ref : DURefs(lookup, *d->GetInstallEntryDUsToRemove(), true)) m.RemoveDUHaveInfo(ref);
    for (const auto& [id, entry] : SyncEntries(enabledRemove, disabledRemove, enabledAdd, disabledAdd)) {
        const auto row = FindEntry(m, ToRow(entry));
        m.RemoveInstallEntry(row);
        m.RemoveInstallEntryPrime(FindPrime(m, row.pk));
    }
    for (const auto& [instanceId, entryId] : *d->GetInstancesToUninstall())
        m.RemoveInstance(ManifestInstance{-1, instanceId, entryId});
    for (const auto& id : *d->GetEntryDUsToRemove()) m.RemoveDU(DUFilter(id));
    savepoint.Release();  // a write the file refuses is a failure, not done
}

}  // namespace InstalliverseHelper

// CurrentInstallState.cpp — IInstallState answered from the rows of an open manifest.
#include <zavrel/manifest/CurrentInstallState.h>

#include "ManifestDamage.h"

#include <zavrel/shared/InstallException.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <unordered_set>

// Invariant: every cached list and the DU-have-info index were loaded while the manifest's
// change counter stood at `lastUpdate`; a moved counter drops them all before the next answer
// that uses them.
class CurrentInstallState::Impl {
public:
    // Queries the manifest's change counter at once, so `manifest` must not be null here; the
    // factory checks that before building this object.
    Impl(std::shared_ptr<IManifestDB> db, std::wstring baseFolder)
        : manifest(std::move(db)), cachedDUBaseFolder(std::move(baseFolder)) {
        // Any value other than the current counter forces a reload, and the subtraction is
        // unsigned, so even a counter of 0 gives a different value. With a counter of 1,
        // `lastUpdate` becomes 0 and the first refresh sees 1 != 0. The row lists are null until
        // that refresh.
        lastUpdate = manifest->WhenWasLastUpdate() - 1;  // the first use loads the caches
    }

    // Joins the two tables in memory on their key and reads both anew on each call, outside the
    // cached lists.
    std::shared_ptr<InstallEntryList> entries(bool enabled) const {
        const auto primes = manifest->GetAllInstallEntryPrimes();
        std::unordered_set<int> disabledKeys;
        // Only an explicit 0 disables an entry. An entry without a prime row, or whose flag is -1,
        // counts as enabled.
        for (const auto& prime : *primes)
            if (prime.isEnabled == 0) disabledKeys.insert(prime.pk);
        auto result = std::make_shared<InstallEntryList>();
        const auto entryRows = manifest->GetAllInstallEntries();
        for (const auto& row : *entryRows) {
            // The left side is true for an enabled entry. With key 5 in `disabledKeys` it is
            // false, so the row is skipped when `enabled` is true and kept when it is false.
            if ((disabledKeys.count(row.pk) == 0) != enabled) continue;
            result->push_back(InstallEntry{.id = row.id, .name = row.name, .oem = row.oem,
                                           .productDU = ResolvedID(row.duid),
                                           .type = InstallEntryTypeFromString(row.type)});
        }
        return result;
    }

    // Follows install entry id to key, key to instance keys, and instance keys to instance ids. An
    // unknown id gives an empty list, not a null pointer.
    std::shared_ptr<std::vector<std::wstring>> instances(const std::wstring& installEntryId) const {
        auto result = std::make_shared<std::vector<std::wstring>>();
        const auto entryRows = manifest->GetAllInstallEntries();
        const auto refs = manifest->GetInstanceRefs();
        const auto instanceRows = manifest->GetInstances();
        const auto entry = std::find_if(entryRows->begin(), entryRows->end(),
                                        [&](const ManifestInstallEntry& row) { return row.id == installEntryId; });
        if (entry == entryRows->end()) return result;
        // The set collapses repeated references, and the result follows the order of the instance
        // rows, not of the references.
        std::unordered_set<int> instanceKeys;
        for (const auto& ref : *refs)
            if (ref.iepk == entry->pk) instanceKeys.insert(ref.instpk);
        for (const auto& row : *instanceRows)
            if (instanceKeys.count(row.pk) != 0) result->push_back(row.id);
        // A disabled install entry must have no instances. The entries are read again for this
        // check only when instances were found, so an entry without any skips that cost.
        if (!result->empty()) {
            const auto disabledEntries = entries(false);
            for (const auto& disabled : *disabledEntries)
                if (disabled.id == installEntryId)
                    manifest_damage::Reject(L"", "it->id != installEntryId",
                                            L"Instances found in manifest for disabled install entry: " + installEntryId);
        }
        return result;
    }

    // Works on the cached lists, unlike `instances`, so the refresh must come first: it fills the
    // pointers dereferenced below and drops outdated rows. An unknown id and an entry without DUs
    // both give an empty list.
    std::shared_ptr<std::vector<RevisionedID>> dusOf(const std::wstring& installEntryId) {
        refreshIfChanged();
        auto result = std::make_shared<std::vector<RevisionedID>>();
        const auto& entryRows = *cachedManifestInstallEntryList;
        const auto hasId = [&](const ManifestInstallEntry& row) { return row.id == installEntryId; };
        const auto entry = std::find_if(entryRows.begin(), entryRows.end(), hasId);
        if (entry == entryRows.end()) return result;
        // The search resumes just behind the first match, so a second row with the same id is
        // noticed rather than silently ignored; otherwise the DUs would depend on which row came
        // first.
        if (std::find_if(std::next(entry), entryRows.end(), hasId) != entryRows.end())
            manifest_damage::Reject(L"", "std::find_if(nextToDesiredIeItr, endIeItr, MIeHasId(installEntryId)) == end",
                                    L"Two install entries have the id " + installEntryId);
        // -1 is the key of a record that SQLite has not numbered yet, so a stored row is expected
        // to have a key of 0 or more.
        if (entry->pk < 0)
            manifest_damage::Reject(L"", "mIePk >= 0", L"Install entry " + installEntryId + L" has a negative key");
        std::unordered_set<int> duKeys;
        for (const auto& ref : *cachedDURefs)
            if (ref.iepk == entry->pk) duKeys.insert(ref.dupk);
        if (duKeys.empty()) return result;
        for (const auto& du : *cachedDUs)
            if (duKeys.count(du.pk) != 0)
                result->emplace_back(du.id, du.version, du.locale, du.objmodel, du.revision);
        return result;
    }

    // Answers from the per-DU cache while the counter is unchanged, otherwise builds the answer
    // from the index. The returned list is shared with the cache but const, and a caller's pointer
    // stays valid after the cache is cleared.
    std::shared_ptr<const DUHaveInfoList> haveInfos(const ResolvedID& du) {
        if (manifest->WhenWasLastUpdate() == lastUpdate) {
            const auto cached = haveInfoCache.find(du);
            if (cached != haveInfoCache.end()) return cached->second;
        }
        // The refresh must precede the index test, because a changed counter resets `indexLoaded`
        // and so makes the next line rebuild the index.
        refreshIfChanged();
        if (!indexLoaded) loadIndex();
        auto list = std::make_shared<DUHaveInfoList>();
        const auto range = haveInfoIndex.equal_range(du.w_str());
        for (auto it = range.first; it != range.second; ++it)
            list->emplace_back(it->second.second, RevisionedID(it->second.first));
        std::shared_ptr<const DUHaveInfoList> answer = std::move(list);
        // An empty answer is cached too, so repeated questions about a DU that no entry holds stay
        // cheap until the manifest changes.
        haveInfoCache[du] = answer;
        return answer;
    }

    // Presence is decided by the resolved id alone, without comparing the revision; an empty text
    // means that no install entry holds the DU.
    std::wstring folderOf(const RevisionedID& du) {
        const ResolvedID resolved = du.GetResolvedID();
        if (haveInfos(resolved)->empty()) return L"";
        // No separator is put after the base folder, so it has to bring its own. Base `C:\cache\`,
        // resolved text `R` and revision `2` give `C:\cache\R\2\`.
        return cachedDUBaseFolder + resolved.w_str() + L"\\" + du.Revision() + L"\\";
    }

    // Replays the transactions in the order the manifest returns them, so that order decides the
    // result. Install A, Install B, Uninstall A leaves only B; other types change nothing.
    std::vector<std::wstring> installedProducts() const {
        std::vector<std::wstring> result;
        const auto transactions = manifest->GetInstalledProductFromManifest();
        for (const auto& transaction : *transactions) {
            if (transaction.type == L"Install") {
                result.push_back(transaction.productid);
            } else if (transaction.type == L"Uninstall") {
                // Removes every occurrence, since a product installed twice in a row is listed
                // twice.
                result.erase(std::remove(result.begin(), result.end(), transaction.productid), result.end());
            }
        }
        return result;
    }

private:
    /// Reloads the three row lists and drops every answer and the index when the manifest
    /// changed since they were loaded. The lists are replaced only once all three were read.
    void refreshIfChanged() {
        // The counter is read before the rows, so a change made during loading leaves it different
        // from `lastUpdate` and causes another reload.
        const std::uint64_t now = manifest->WhenWasLastUpdate();
        if (now == lastUpdate) return;
        auto entryRows = manifest->GetAllInstallEntries();
        auto refs = manifest->GetInstallEntryDUHaveInfos();
        auto dus = manifest->GetDUs();
        // If one of the reads above throws, this point is not reached: the old lists and the old
        // `lastUpdate` stay together and the next call tries again.
        cachedManifestInstallEntryList = std::move(entryRows);
        cachedDURefs = std::move(refs);
        cachedDUs = std::move(dus);
        haveInfoCache.clear();
        haveInfoIndex.clear();
        indexLoaded = false;
        lastUpdate = now;
    }

    // Runs once per refresh, on the first `haveInfos` call that misses the cache. One DU held by
    // several install entries gives several index rows under the same key.
    void loadIndex() {
        const auto rows = manifest->GetLatestDu();
        for (const auto& row : *rows) {
            std::wstring resolved = ResolvedID(row.id, row.version, row.locale, row.objmodel).w_str();
            // Must be built before `resolved` is moved into the index. Resolved text `R` and
            // revision `3` give `R,3`, the text `haveInfos` later turns back into a
            // `RevisionedID`.
            std::wstring revisioned = resolved + L"," + row.revision;
            haveInfoIndex.emplace(std::move(resolved), std::make_pair(std::move(revisioned), row.ieid));
        }
        indexLoaded = true;
    }

    std::shared_ptr<IManifestDB> manifest;
    std::wstring cachedDUBaseFolder;
    ManifestList<ManifestDU> cachedDUs;
    ManifestList<ManifestInstallEntry> cachedManifestInstallEntryList;
    ManifestList<ManifestInstallEntryDUHaveInfo> cachedDURefs;
    std::uint64_t lastUpdate = 0;
    std::map<ResolvedID, std::shared_ptr<const DUHaveInfoList>> haveInfoCache;
    /// Resolved DU id text -> (revisioned DU id text, install entry id), in load order.
    std::multimap<std::wstring, std::pair<std::wstring, std::wstring>> haveInfoIndex;
    bool indexLoaded = false;
};

// Both arguments are checked before `Impl` is built, because its constructor already calls the
// manifest. The state keeps a shared hold on the manifest.
std::shared_ptr<IInstallState> CurrentInstallState::GetCurrentInstallState(std::shared_ptr<IManifestDB> manifest,
                                                                           const std::wstring& cachedDUBaseFolder) {
    if (!manifest) AssertionFailed("manifest", __FILE__, __LINE__, L"");
    if (cachedDUBaseFolder.empty()) AssertionFailed("!cachedDUBaseFolder.empty()", __FILE__, __LINE__, L"");
    return std::shared_ptr<IInstallState>(
        new CurrentInstallState(std::make_shared<Impl>(std::move(manifest), cachedDUBaseFolder)));
}

CurrentInstallState::CurrentInstallState(std::shared_ptr<Impl> state) : impl(std::move(state)) {}
CurrentInstallState::~CurrentInstallState() = default;

std::shared_ptr<InstallEntryList> CurrentInstallState::GetEnabledInstallEntries() const { return impl->entries(true); }
std::shared_ptr<InstallEntryList> CurrentInstallState::GetDisabledInstallEntries() const { return impl->entries(false); }
std::shared_ptr<std::vector<std::wstring>> CurrentInstallState::GetInstances(const std::wstring& installEntryId) const {
    return impl->instances(installEntryId);
}
// Although const, this call may reload and replace the cached lists, as constness does not reach
// through the pointer to `Impl`.
std::shared_ptr<const DUHaveInfoList> CurrentInstallState::GetInstallEntryDUHaveInfos(const ResolvedID& du) const {
    return impl->haveInfos(du);
}
std::shared_ptr<std::vector<RevisionedID>> CurrentInstallState::GetDUsForInstallEntry(const std::wstring& installEntryId) const {
    return impl->dusOf(installEntryId);
}
std::wstring CurrentInstallState::GetDUFolder(const RevisionedID& du) const { return impl->folderOf(du); }
std::vector<std::wstring> CurrentInstallState::GetInstalledProducts() const { return impl->installedProducts(); }

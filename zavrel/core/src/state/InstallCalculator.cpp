// InstallCalculator.cpp — set differences between a current and a target processed state.
#include <zavrel/core/state/InstallCalculator.h>

#include <zavrel/core/model/IDUIndex.h>
#include <zavrel/core/model/IFeature.h>
#include <zavrel/core/model/InstallModelHelper.h>
#include <zavrel/core/state/FeatureUtil.h>
#include <zavrel/core/util/ScopedTimer.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <utility>

namespace InstallCalculator {

namespace {

/// The install entries of both states by key text: a holding names its entry by a pointer to
/// the stored key, so that comparing holdings never rebuilds a key.
using EntriesByKey = std::map<std::wstring, InstallEntry>;
/// A holding points at its entry's stored key and at the DU in the state's own list (kept
/// alive for the calculation), so sorting moves pointers, never texts.
using Holding = std::pair<const std::wstring*, const RevisionedID*>;
using DUListsAlive = std::vector<std::shared_ptr<std::vector<RevisionedID>>>;

/// Holdings compare by install entry (key text) first, then by DU.
struct HoldingLess {
    // Equal pointers mean the same stored key, so holdings of one entry skip the text comparison.
    // Different pointers are still compared by text, which keeps the order independent of memory
    // addresses. Without looking through the pointers, the same DU held in both states would never
    // match, as each state has its own list.
    bool operator()(const Holding& a, const Holding& b) const {
        if (a.first != b.first) {
            const int compared = a.first->compare(*b.first);
            if (compared != 0) return compared < 0;
        }
        return *a.second < *b.second;
    }
};

// Compares the DUs and not their addresses, so equal ids from different lists count as one when
// sorting, removing duplicates and taking differences.
struct PointeeLess {
    bool operator()(const RevisionedID* a, const RevisionedID* b) const { return *a < *b; }
};

/// The elements of sorted, duplicate-free `a` that `b` lacks, in one merging walk of both.
template <class Range, class Less = std::less<>>
auto Difference(const Range& a, const Range& b, Less less = {}) {
    using Value = typename Range::value_type;
    // Both ranges must be sorted by the same `less` that is passed here, or the merge misses
    // matches. {1, 2, 3} against {2, 4} gives {1, 3}; the 4 that only `b` has is ignored. Each
    // pair of add and remove lists comes from two calls with the arguments swapped.
    auto result = std::make_shared<std::vector<Value>>();
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(*result), less);
    return std::shared_ptr<const std::vector<Value>>(std::move(result));
}

/// Sorted, with equivalent elements kept once (the first).
template <class Value, class Less = std::less<>>
void SortUnique(std::vector<Value>& values, Less less = {}) {
    // The stable sort keeps equivalent elements in their incoming order, which is what makes the
    // first one survive. Equality is derived from `less`, so no `operator==` is needed and it
    // cannot disagree with the order that `Difference` relies on.
    std::stable_sort(values.begin(), values.end(), less);
    values.erase(std::unique(values.begin(), values.end(),
                             [&](const Value& x, const Value& y) { return !less(x, y) && !less(y, x); }),
                 values.end());
}

template <class Set>
std::shared_ptr<const std::vector<typename Set::value_type>> ToList(const Set& set) {
    return std::make_shared<const std::vector<typename Set::value_type>>(set.begin(), set.end());
}

// The set brings the entries into the sorted, duplicate-free form that `Difference` needs; the
// states give them as plain lists.
std::set<InstallEntry> ToSet(const std::shared_ptr<InstallEntryList>& entries) {
    return std::set<InstallEntry>(entries->begin(), entries->end());
}

std::set<InstanceEntryPair> QualifiedInstanceSet(const IInstallState& state) {
    const auto list = GetQualifiedInstanceIds(state);
    return std::set<InstanceEntryPair>(list->begin(), list->end());
}

void LogIds(const wchar_t* header, const std::set<RevisionedID>& ids) {
    InstallLog::Info(header);
    for (const auto& id : ids) InstallLog::Info(L"  " + id.w_str());
}

void LogList(const wchar_t* header, const RevisionedIDList& ids) {
    InstallLog::Debug(header);
    for (const auto& id : ids) InstallLog::Debug(L"  " + id.w_str());
}

/// Every holding (entry, DU) of the state, enabled entries first.
template <class Visit>
void ForEachHolding(const IInstallState& state, EntriesByKey& entriesByKey, DUListsAlive& alive, Visit&& visit) {
    // Disabled entries still hold their DUs, so they are walked too. An entry that is merely
    // disabled, with its key and DUs unchanged, therefore causes no change among the holdings.
    for (const auto& entries : {state.GetEnabledInstallEntries(), state.GetDisabledInstallEntries()}) {
        for (const auto& entry : *entries) {
            // A map node does not move when others are inserted, so the key's address stays valid
            // while both states are walked. `try_emplace` keeps the entry stored first: when
            // current and target share a key, they share one pointer and the entry taken from the
            // current state.
            const std::wstring* key = &entriesByKey.try_emplace(entry.GetKey(), entry).first->first;
            // Keeping the shared list in `alive` keeps the DUs that `visit` receives by address.
            // When `alive` grows, only the shared pointers move and not the lists behind them, so
            // earlier addresses stay valid.
            const auto& dus = alive.emplace_back(state.GetDUsForInstallEntry(entry.id));
            for (const auto& du : *dus) visit(key, &du);
        }
    }
}

std::shared_ptr<const InstallEntryDUPairList> ToHoldingList(const std::vector<Holding>& holdings,
                                                            const EntriesByKey& entriesByKey) {
    auto list = std::make_shared<InstallEntryDUPairList>();
    list->reserve(holdings.size());
    // Only here are entries and DUs copied, and only for the holdings that differ. `at` finds each
    // key because the holding's pointer leads into this same map, so the map has to outlive the
    // holdings.
    for (const auto& [key, du] : holdings) list->emplace_back(entriesByKey.at(*key), *du);
    return list;
}

std::shared_ptr<const RevisionedIDList> ToIdList(const std::vector<const RevisionedID*>& ids) {
    auto list = std::make_shared<RevisionedIDList>();
    list->reserve(ids.size());
    for (const auto* id : ids) list->push_back(*id);
    return list;
}

void CollectFeatureDUsIn(const std::shared_ptr<InstallModel::IFeature>& feature, const std::set<std::wstring>& ids,
                         const std::shared_ptr<InstallModel::IDUIndex>& index, const std::shared_ptr<DUSet>& result) {
    // Covers a product without a root feature, for which nothing is collected.
    if (!feature) return;
    // `ids` must be lower-cased already. On a match the whole feature is handed to the tree helper
    // and the descent ends, so ids of features below it need no search of their own. Without a
    // match the children are tried.
    if (ids.count(PocoWrapper::toLower(feature->getId())) != 0) {
        InstallModelHelper::CollectRequiredDUsOfFeatureTree(result, feature, index);
        return;
    }
    const auto children = feature->getChildFeatures();
    for (const auto& child : *children) CollectFeatureDUsIn(child, ids, index, result);
}

RevisionedID WithLocale(const RevisionedID& id, const std::wstring& locale) {
    return RevisionedID(id.CoreID(), id.Version(), locale, id.ObjectModel(), id.Revision());
}

}  // namespace

// Compares the two states on four levels, each as target minus current for what to add and current
// minus target for what to remove: entries, instances, DUs, and which entry holds which DU. What
// both sides have appears in neither list, so two equal states give an empty delta. Neither state
// is changed.
std::shared_ptr<InstallDelta> CalculateStateDelta(const std::shared_ptr<IProcessedInstallState>& current,
                                                  const std::shared_ptr<IProcessedInstallState>& target, bool logIds) {
    INSTALL_ASSERT(current);
    INSTALL_ASSERT(target);
    InstallDelta::Fields fields;

    const auto currentEnabled = ToSet(current->GetEnabledInstallEntries());
    const auto targetEnabled = ToSet(target->GetEnabledInstallEntries());
    fields.enabledEntriesToAdd = Difference(targetEnabled, currentEnabled);
    fields.enabledEntriesToRemove = Difference(currentEnabled, targetEnabled);

    // Enabled and disabled entries are compared separately, so an entry that goes from enabled to
    // disabled shows up twice: as an enabled entry to remove and as a disabled entry to add.
    const auto currentDisabled = ToSet(current->GetDisabledInstallEntries());
    const auto targetDisabled = ToSet(target->GetDisabledInstallEntries());
    fields.disabledEntriesToAdd = Difference(targetDisabled, currentDisabled);
    fields.disabledEntriesToRemove = Difference(currentDisabled, targetDisabled);

    const auto currentInstances = QualifiedInstanceSet(*current);
    const auto targetInstances = QualifiedInstanceSet(*target);
    fields.instancesToInstall = Difference(targetInstances, currentInstances);
    fields.instancesToUninstall = Difference(currentInstances, targetInstances);

    const auto currentIds = current->GetRevisionedDUIds();
    const auto targetIds = target->GetRevisionedDUIds();
    if (logIds) {
        LogIds(L"Current state ids: ", *currentIds);
        LogIds(L"Target state ids: ", *targetIds);
    }
    fields.dusToInstall = Difference(*targetIds, *currentIds);
    fields.dusToUninstall = Difference(*currentIds, *targetIds);

    // The current holdings are consumed as the target's are matched: what is left over is
    // what the target drops, without a second pass.
    // Holdings and held DUs of each side as sorted vectors: the two differences are then one
    // merging walk each, which keeps the whole comparison at n log n (the sorts).
    EntriesByKey entriesByKey;
    DUListsAlive alive;
    std::vector<Holding> currentHoldings, targetHoldings;
    std::vector<const RevisionedID*> currentHeld, targetHeld;
    ForEachHolding(*current, entriesByKey, alive, [&](const std::wstring* key, const RevisionedID* du) {
        currentHoldings.emplace_back(key, du);
        currentHeld.push_back(du);
    });
    ForEachHolding(*target, entriesByKey, alive, [&](const std::wstring* key, const RevisionedID* du) {
        targetHoldings.emplace_back(key, du);
        targetHeld.push_back(du);
    });
    // Sorting must come before the differences, and each vector needs the same comparison in both
    // steps. Duplicates have to go as well: a DU held by two entries appears twice in the held
    // lists.
    SortUnique(currentHoldings, HoldingLess{});
    SortUnique(targetHoldings, HoldingLess{});
    SortUnique(currentHeld, PointeeLess{});
    SortUnique(targetHeld, PointeeLess{});
    fields.entryDUsToAdd = ToHoldingList(*Difference(targetHoldings, currentHoldings, HoldingLess{}), entriesByKey);
    fields.entryDUsToRemove = ToHoldingList(*Difference(currentHoldings, targetHoldings, HoldingLess{}), entriesByKey);
    // The same question without regard to the entry. If A holds X now and the target has A and B
    // both holding X, the pair (B, X) is to be added above, but X is not in this list, since some
    // entry already holds it.
    fields.allEntryDUsToAdd = ToIdList(*Difference(targetHeld, currentHeld, PointeeLess{}));
    fields.allEntryDUsToRemove = ToIdList(*Difference(currentHeld, targetHeld, PointeeLess{}));

    return std::make_shared<InstallDelta>(std::move(fields));
}

// Adds the DUs to reinstall to the plain difference. They are unchanged between the two states, so
// the comparison alone would leave them out. With an empty `reinstall` the plain delta is returned
// as it is.
std::shared_ptr<InstallDelta> CalculateDelta(const std::shared_ptr<IProcessedInstallState>& current,
                                             const std::shared_ptr<IProcessedInstallState>& target,
                                             const std::shared_ptr<const std::set<RevisionedID>>& reinstall,
                                             bool logDetails) {
    INSTALL_ASSERT(current);
    INSTALL_ASSERT(target);
    INSTALL_ASSERT(reinstall);
    ScopedTimer timer(L"CalculateDelta");
    InstallLog::Info(L"Calculating changes need to reach target install state...");
    auto delta = CalculateStateDelta(current, target, logDetails);
    if (!reinstall->empty()) {
        // Puts the reinstalled DUs into both lists, so that each is removed and installed again.
        // Install {A} and uninstall {B} with reinstall {C} become {A, C} and {B, C}. The set also
        // avoids a second copy of a DU that the list already has and keeps the result sorted.
        const auto withReinstalls = [&](const std::shared_ptr<const RevisionedIDList>& list) {
            std::set<RevisionedID> ids(list->begin(), list->end());
            ids.insert(reinstall->begin(), reinstall->end());
            return ToList(ids);
        };
        // Only the two DU lists change; the rest is carried over from the first delta. A field
        // added to `InstallDelta::Fields` must be named here too, or its value is lost whenever
        // something is reinstalled. Designated initializers have to follow the order of
        // declaration.
        InstallDelta::Fields fields{
            .dusToInstall = withReinstalls(delta->GetDUsToInstall()),
            .dusToUninstall = withReinstalls(delta->GetDUsToUninstall()),
            .instancesToInstall = delta->GetInstancesToInstall(),
            .instancesToUninstall = delta->GetInstancesToUninstall(),
            .enabledEntriesToAdd = delta->GetEnabledInstallEntriesToAdd(),
            .enabledEntriesToRemove = delta->GetEnabledInstallEntriesToRemove(),
            .disabledEntriesToAdd = delta->GetDisabledInstallEntriesToAdd(),
            .disabledEntriesToRemove = delta->GetDisabledInstallEntriesToRemove(),
            .entryDUsToAdd = delta->GetInstallEntryDUsToAdd(),
            .entryDUsToRemove = delta->GetInstallEntryDUsToRemove(),
            .allEntryDUsToAdd = delta->GetEntryDUsToAdd(),
            .allEntryDUsToRemove = delta->GetEntryDUsToRemove(),
        };
        delta = std::make_shared<InstallDelta>(std::move(fields));
    }
    if (logDetails) {
        LogList(L"Returned from new calculator: DUs to Install:", *delta->GetDUsToInstall());
        LogList(L"Returned from new calculator: DUs to Uninstall:", *delta->GetDUsToUninstall());
    }
    return delta;
}

// Finds out which DUs a repair must reinstall and leaves the rest to `CalculateDelta`. Without a
// feature tree, or with no feature marked Repair, there is nothing to reinstall and the result is
// the plain difference.
std::shared_ptr<InstallDelta> GetInstallDelta(const std::shared_ptr<IProcessedInstallState>& current,
                                              const std::shared_ptr<IProcessedInstallState>& target,
                                              const std::shared_ptr<IFeatureInfo>& rootFeature, bool logDetails,
                                              const std::shared_ptr<InstallModel::IProduct>& product) {
    INSTALL_ASSERT(current);
    INSTALL_ASSERT(target);
    INSTALL_ASSERT(product);
    auto reinstall = std::make_shared<std::set<RevisionedID>>();
    const auto repairIds = rootFeature ? FeatureUtil::GetRepairFeatureIds(rootFeature)
                                       : std::make_shared<std::set<std::wstring>>();
    if (!repairIds->empty()) {
        // The same features are resolved against each state's own index, as one feature can lead
        // to different DUs in the two states.
        const auto inCurrent = CollectFeatureDUs(*repairIds, *current, *product);
        const auto inTarget = CollectFeatureDUs(*repairIds, *target, *product);
        const RevisionedID productId = product->getId();
        const auto locales = GetInstalledLangPackLocales(*current, productId.GetVersionedID());
        const auto index = current->GetDUIndex();
        for (const auto& du : *inCurrent) {
            // A DU that the features no longer use in the target is passed over. Reinstalling it
            // would put it into the install list too and bring back what the target drops. If
            // current has X and Y and the target X and Z, only X is reinstalled; Y and Z are left
            // to the plain difference.
            if (inTarget->count(du) == 0) continue;
            reinstall->insert(du);
            for (const auto& locale : *locales) {
                // Language packs bring localized forms of the same DU, so a repair tries the id
                // with each installed locale in place of its own. The form is added if the current
                // index has it, or if its core id text equals that of the product itself; the
                // second test works without an index.
                const RevisionedID localized = WithLocale(du, locale);
                if ((index && index->hasDU(localized)) ||
                    GetCoreRevisionedID(localized).w_str() == productId.w_str()) {
                    reinstall->insert(localized);
                }
            }
        }
    }
    return CalculateDelta(current, target, reinstall, logDetails);
}

// Lists only the instances of enabled entries. Disabling an entry therefore puts its instances
// among those to uninstall, although the entry still holds its DUs. The entry id is part of the
// pair, so an instance under two entries counts as two and can be removed from one of them alone.
std::shared_ptr<InstanceEntryPairList> GetQualifiedInstanceIds(const IInstallState& state) {
    auto result = std::make_shared<InstanceEntryPairList>();
    const auto entries = state.GetEnabledInstallEntries();
    for (const auto& entry : *entries) {
        const auto instances = state.GetInstances(entry.id);
        for (const auto& instance : *instances) result->emplace_back(instance, entry.id);
    }
    return result;
}

// Lower-cases the ids first, so callers may pass them in whatever case. Ids that match no feature
// add nothing, and the result is an empty set, never null, when none match.
std::shared_ptr<std::set<RevisionedID>> CollectFeatureDUs(const std::set<std::wstring>& featureIds,
                                                          const IProcessedInstallState& state,
                                                          const InstallModel::IProduct& product) {
    auto result = std::make_shared<DUSet>();
    std::set<std::wstring> lowered;
    for (const auto& id : featureIds) lowered.insert(PocoWrapper::toLower(id));
    CollectFeatureDUsIn(product.getRootFeature(), lowered, state.GetDUIndex(), result);
    return result;
}

std::shared_ptr<std::set<std::wstring>> GetInstalledLangPackLocales(const IInstallState& state,
                                                                    const VersionedID& product) {
    auto result = std::make_shared<std::set<std::wstring>>();
    const auto entries = state.GetEnabledInstallEntries();
    for (const auto& entry : *entries) {
        // The versioned ids are compared as text, so entries of another version of the product do
        // not count.
        if (entry.productDU.GetVersionedID().w_str() != product.w_str()) continue;
        const std::wstring locale = entry.productDU.Locale();
        // The entry with the locale `core` is not a language pack and is dropped. If the product
        // has matching entries with the locales `core` and `de-DE`, the result is {de-DE}; with
        // only the `core` entry it is empty, and a repair then adds no localized DUs.
        if (locale != L"core") result->insert(locale);
    }
    return result;
}

}  // namespace InstallCalculator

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
#include <iterator>
#include <utility>

namespace InstallCalculator {

namespace {

/// Holdings compare by install entry first, then by DU.
struct HoldingLess {
    bool operator()(const InstallEntryDUPair& a, const InstallEntryDUPair& b) const {
        if (a.first < b.first) return true;
        if (b.first < a.first) return false;
        return a.second < b.second;
    }
};

template <class Set>
std::shared_ptr<const std::vector<typename Set::value_type>> Difference(const Set& a, const Set& b) {
    auto result = std::make_shared<std::vector<typename Set::value_type>>();
    for (const auto& item : a) {
        if (b.find(item) == b.end()) result->push_back(item);
    }
    return result;
}

template <class Set>
std::shared_ptr<const std::vector<typename Set::value_type>> ToList(const Set& set) {
    return std::make_shared<const std::vector<typename Set::value_type>>(set.begin(), set.end());
}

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
void ForEachHolding(const IInstallState& state, Visit&& visit) {
    for (const auto& entries : {state.GetEnabledInstallEntries(), state.GetDisabledInstallEntries()}) {
        for (const auto& entry : *entries) {
            const auto dus = state.GetDUsForInstallEntry(entry.id);
            for (const auto& du : *dus) visit(entry, du);
        }
    }
}

void CollectFeatureDUsIn(const std::shared_ptr<InstallModel::IFeature>& feature, const std::set<std::wstring>& ids,
                         const std::shared_ptr<InstallModel::IDUIndex>& index, const std::shared_ptr<DUSet>& result) {
    if (!feature) return;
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

std::shared_ptr<InstallDelta> CalculateStateDelta(const std::shared_ptr<IProcessedInstallState>& current,
                                                  const std::shared_ptr<IProcessedInstallState>& target, bool logIds) {
    INSTALL_ASSERT(current);
    INSTALL_ASSERT(target);
    InstallDelta::Fields fields;

    const auto currentEnabled = ToSet(current->GetEnabledInstallEntries());
    const auto targetEnabled = ToSet(target->GetEnabledInstallEntries());
    fields.enabledEntriesToAdd = Difference(targetEnabled, currentEnabled);
    fields.enabledEntriesToRemove = Difference(currentEnabled, targetEnabled);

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
    std::set<InstallEntryDUPair, HoldingLess> currentHoldings;
    std::set<RevisionedID> currentHeld;
    ForEachHolding(*current, [&](const InstallEntry& entry, const RevisionedID& du) {
        currentHoldings.emplace(entry, du);
        currentHeld.insert(du);
    });
    std::set<InstallEntryDUPair, HoldingLess> addedHoldings;
    std::set<RevisionedID> targetHeld;
    ForEachHolding(*target, [&](const InstallEntry& entry, const RevisionedID& du) {
        targetHeld.insert(du);
        InstallEntryDUPair holding(entry, du);
        const auto found = currentHoldings.find(holding);
        if (found != currentHoldings.end()) {
            currentHoldings.erase(found);
        } else {
            addedHoldings.insert(std::move(holding));
        }
    });
    fields.entryDUsToAdd = ToList(addedHoldings);
    fields.entryDUsToRemove = ToList(currentHoldings);
    fields.allEntryDUsToAdd = Difference(targetHeld, currentHeld);
    fields.allEntryDUsToRemove = Difference(currentHeld, targetHeld);

    return std::make_shared<InstallDelta>(std::move(fields));
}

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
        const auto withReinstalls = [&](const std::shared_ptr<const RevisionedIDList>& list) {
            std::set<RevisionedID> ids(list->begin(), list->end());
            ids.insert(reinstall->begin(), reinstall->end());
            return ToList(ids);
        };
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
        const auto inCurrent = CollectFeatureDUs(*repairIds, *current, *product);
        const auto inTarget = CollectFeatureDUs(*repairIds, *target, *product);
        const RevisionedID productId = product->getId();
        const auto locales = GetInstalledLangPackLocales(*current, productId.GetVersionedID());
        const auto index = current->GetDUIndex();
        for (const auto& du : *inCurrent) {
            if (inTarget->count(du) == 0) continue;
            reinstall->insert(du);
            for (const auto& locale : *locales) {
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

std::shared_ptr<InstanceEntryPairList> GetQualifiedInstanceIds(const IInstallState& state) {
    auto result = std::make_shared<InstanceEntryPairList>();
    const auto entries = state.GetEnabledInstallEntries();
    for (const auto& entry : *entries) {
        const auto instances = state.GetInstances(entry.id);
        for (const auto& instance : *instances) result->emplace_back(instance, entry.id);
    }
    return result;
}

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
        if (entry.productDU.GetVersionedID().w_str() != product.w_str()) continue;
        const std::wstring locale = entry.productDU.Locale();
        if (locale != L"core") result->insert(locale);
    }
    return result;
}

}  // namespace InstallCalculator

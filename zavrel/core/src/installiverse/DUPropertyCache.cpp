#include <zavrel/core/installiverse/Nembra.h>

#include <zavrel/core/installiverse/ManifestSavepointScope.h>
#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/properties/PropertyDeclarationLookup.h>
#include <zavrel/core/properties/PropertyId.h>
#include <zavrel/core/state/IProcessedInstallState.h>
#include <zavrel/manifest/IManifestDB.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

#include <set>
#include <tuple>

namespace {

using CachedDUValue = std::tuple<RefID, std::wstring, std::wstring>;  // reference, name, value

struct ByRefAndName {
    bool operator()(const CachedDUValue& a, const CachedDUValue& b) const {
        if (std::get<0>(a) < std::get<0>(b)) return true;
        if (std::get<0>(b) < std::get<0>(a)) return false;
        return std::get<1>(a) < std::get<1>(b);
    }
};

std::set<CachedDUValue, ByRefAndName> CollectCacheableDUProperties(
    IPropertyBank& bank, const std::set<RevisionedID>& declaringDus,
    const std::shared_ptr<IPropertyAttributeProvider>& attributeProvider) {
    std::set<std::wstring> targetCores;
    for (const auto& id : declaringDus) targetCores.insert(id.CoreID());
    std::set<CachedDUValue, ByRefAndName> collected;
    const auto ids = bank.getPropertyIds();
    for (const auto& id : *ids) {
        const auto scope = PropertyId::GetScope(id);
        if (scope.empty()) {
            InstallLog::Debug(L"Skip adding: " + id + L" - not a qualified DU property.");
            continue;
        }
        const RefID ref(scope);
        const auto core = ref.CoreID();
        if (targetCores.count(core) == 0) {
            InstallLog::Debug(L"Skip adding: " + id + L" - in du " + core + L", which is not in target state.");
            continue;
        }
        // Undeclared and secret properties are passed over without a word: a secret's name and
        // value stay out of both the log and the manifest.
        if (!attributeProvider->GetPropertyAttributes(id) || PropertyUtil::IsSecret(id, attributeProvider)) continue;
        const auto value = bank.getValue(id);
        collected.emplace(ref, PropertyId::GetDUPropertyName(id), value);
        InstallLog::Debug(L"Adding property: " + id + L".  Value: " + PropertyUtil::LoggedValue(value));
    }
    return collected;
}

}  // namespace

void Nembra::UpdateDUProperties(const std::shared_ptr<IPropertyBank>& propBank,
                                const std::shared_ptr<const std::vector<RevisionedID>>& dusToUninstall,
                                const std::shared_ptr<IProcessedInstallState>& targetProcessedInstallState,
                                const std::shared_ptr<IPropertyAttributeProvider>& attributeProvider) {
    INSTALL_ASSERT_MSG(propBank != nullptr, L"propBank");
    INSTALL_ASSERT_MSG(dusToUninstall != nullptr, L"dusToUninstall");
    INSTALL_ASSERT_MSG(targetProcessedInstallState != nullptr, L"targetProcessedInstallState");
    INSTALL_ASSERT_MSG(attributeProvider != nullptr, L"attributeProvider");
    InstallLog::Info("** CACHING PROPERTIES...");
    const auto targetIds = targetProcessedInstallState->GetRevisionedDUIds();
    std::set<RefID> targetRefs;
    for (const auto& id : *targetIds) targetRefs.insert(id.GetRefID());

    ManifestSavepointScope savepoint(currentManifest_, L"UpdateDUProperties");
    for (const auto& id : *dusToUninstall) {
        const auto ref = id.GetRefID();
        if (targetRefs.count(ref) != 0) continue;  // another revision of it stays installed
        InstallLog::Debug(L"Removing all properties for du: " + ref.w_str());
        RemoveDUProperties(ref);
    }
    for (const auto& [ref, name, value] : CollectCacheableDUProperties(*propBank, *targetIds, attributeProvider)) {
        const ManifestCachedDUProperty row{ref.w_str(), name, value};
        if (currentManifest_->GetCachedDUProperties(ManifestCachedDUProperty{ref.w_str(), name, L""})->empty())
            currentManifest_->AddCachedDUProperty(row);
        else
            currentManifest_->ModifyCachedDUProperty(ManifestCachedDUProperty{ref.w_str(), name, L""}, row);
    }
    savepoint.Release();  // a write the file refuses is a failure, not done
}

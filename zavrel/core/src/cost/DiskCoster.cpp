// DiskCoster.cpp — per-root-folder disk cost of a feature selection.
#include <zavrel/core/cost/DiskCoster.h>

#include "seed/ExtraDiskCostInfo.h"

#include <zavrel/core/model/IDUIndex.h>
#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/properties/PropertyResolver.h>
#include <zavrel/core/properties/SelectedLangPacks.h>
#include <zavrel/core/state/InstallCalculator.h>
#include <zavrel/core/state/ProcessedInstallStateCalculation.h>
#include <zavrel/core/state/TargetInstallStateCalculator.h>
#include <zavrel/core/util/FileUtil.h>
#include <zavrel/core/util/ScopedTimer.h>
#include <zavrel/shared/InstallLog.h>

#include <algorithm>
#include <limits>
#include <set>

namespace DiskCoster {

namespace {

// Every size gets 15 % on top. The factor is a single-precision constant and the products are
// formed in extended precision, so 1024 KB give 1177 and an extra cost of 1000 gives 1.
constexpr float kOverheadFactor = 1.15f;
constexpr std::int64_t kCoreFolderReserveKB = 20000;

// Costs never wrap: a cost beyond the largest 64-bit number (a damaged or hostile seed) stays
// at that number, which no disk offers, so the space check fails as it must; wrapped, it would
// turn negative and pass.
constexpr std::int64_t kLargestCost = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kSmallestCost = std::numeric_limits<std::int64_t>::min();

std::int64_t withOverhead(std::int64_t size) {
    const long double grown = static_cast<long double>(size) * static_cast<long double>(kOverheadFactor);
    if (grown >= static_cast<long double>(kLargestCost)) return kLargestCost;
    if (grown <= static_cast<long double>(kSmallestCost)) return kSmallestCost;
    return static_cast<std::int64_t>(grown);
}

void addCost(std::int64_t& total, std::int64_t cost) {
    if (cost > 0 && total > kLargestCost - cost) total = kLargestCost;
    else if (cost < 0 && total < kSmallestCost - cost) total = kSmallestCost;
    else total += cost;
}

std::wstring lowered(std::wstring text) {
    ToLowerAscii(text);
    return text;
}

}  // namespace

const std::wstring& DiskCoster::CoreRootKey() {
    static const std::wstring key = lowered(L"setup.core.prime-4.0-core$InstallDir");
    return key;
}

DiskCoster::DiskCoster(std::shared_ptr<IProcessedInstallState> currentState, std::shared_ptr<InstallModel::IProduct> product,
                       std::shared_ptr<IInstallModelManager> modelManager, std::wstring installerDUFolder,
                       std::shared_ptr<InstallData> installData)
    : currentState_(std::move(currentState)), product_(std::move(product)), modelManager_(std::move(modelManager)),
      installerDUFolder_(std::move(installerDUFolder)), installData_(std::move(installData)) {}

std::int32_t DiskCoster::GetDUSizeKB(const std::wstring& folder) const {
    const auto du = modelManager_->GetDUModel(folder, false);
    if (!du) return 0;
    // Signed division truncates toward zero: -1025 bytes give -1. A size beyond 32 bits of
    // kilobytes stays at the largest, never wraps.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(du->getSizeInCache() / 1024,
                                                              std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

void DiskCoster::CalculateCost(const std::shared_ptr<IFeatureInfo>& featureInfo, bool debug) {
    ScopedTimer timer(L"DiskCoster::CalculateCost");
    const auto languagePacks = LangPackUtil::GetSelectedLangPacks(installData_);
    const auto selectedLangPacks = std::make_shared<const std::set<std::wstring>>(languagePacks->begin(), languagePacks->end());
    // The language packs decide the target state as much as the features do, so they are part
    // of the key: a selection costed with other language packs is costed again.
    std::wstring key = TargetInstallStateCalculator::GetInstanceKey(featureInfo) + L"@@@";
    for (const auto& pack : *selectedLangPacks) key += pack + L";";

    if (const auto cached = cache_.find(key); cached != cache_.end()) {
        InstallLog::Info("DiskCoster::CalculateCost() : Using cached value.");
        uninstallCost_ = cached->second.first;
        installCost_ = cached->second.second;
    } else {
        const auto target = TargetInstallStateCalculator::CalculateTargetInstallState(
            currentState_, product_, installerDUFolder_, featureInfo, installData_->GetBootstrapperFolder(),
            selectedLangPacks, modelManager_);
        InstallLog::Info("DiskCoster::CalculateCost() : GetProcessedInstallState (Target state)");
        const auto processedTarget = GetProcessedInstallState(target, modelManager_, debug, -1, L"");
        InstallLog::Info("DiskCoster::CalculateCost() : Calculating Install Delta");
        const auto delta = InstallCalculator::GetInstallDelta(currentState_, processedTarget, featureInfo, debug, product_);
        InstallLog::Info("DiskCoster::CalculateCost() : Calculating Disk Cost");
        ComputeCostMaps(processedTarget, delta);
        cache_[key] = {uninstallCost_, installCost_};
    }
    InstallLog::Info("DiskCoster::CalculateCost() exiting");
}

void DiskCoster::ComputeCostMaps(const std::shared_ptr<IProcessedInstallState>& processedTarget,
                                 const std::shared_ptr<::InstallDelta>& delta) {
    InstallLog::Info("DiskCoster::CalculateCost() : Calculating Cost");
    const auto resolver = std::make_shared<PropertyResolver>(processedTarget->GetDUIndex(), product_);
    const std::vector<RevisionedID> none;
    const auto listOf = [&](const std::shared_ptr<const RevisionedIDList>& list) -> const std::vector<RevisionedID>& {
        return list ? *list : none;
    };
    installCost_ = GetDUsDiskCostByRootDir(listOf(delta->GetDUsToInstall()), listOf(delta->GetEntryDUsToAdd()),
                                           processedTarget, resolver);
    uninstallCost_ = GetDUsDiskCostByRootDir(listOf(delta->GetDUsToUninstall()), listOf(delta->GetEntryDUsToRemove()),
                                             currentState_, installData_->GetBaseStatePropertyResolver());
    addCost(installCost_[CoreRootKey()], kCoreFolderReserveKB);
}

CostMap DiskCoster::GetDUsDiskCostByRootDir(const std::vector<RevisionedID>& duList,
                                            const std::vector<RevisionedID>& cacheList,
                                            const std::shared_ptr<IProcessedInstallState>& state,
                                            const std::shared_ptr<IPropertyResolver>& resolver) const {
    ScopedTimer timer(L"DiskCoster::GetDUsDiskCostByRootDir");
    CostMap result;
    result[CoreRootKey()] = 0;
    const auto duIndex = state->GetDUIndex();

    InstallLog::Info("DiskCoster::GetDUsDiskCostByRootDir() : Summing the size of DU directories for cache");
    for (const auto& du : cacheList) {
        const std::wstring folder = state->GetDUFolder(du);
        if (folder.empty()) continue;
        const std::int64_t add = withOverhead(GetDUSizeKB(folder));
        if (add != 0) {
            addCost(result[CoreRootKey()], add);
        } else {
            InstallLog::Info(L"ProductContext::GetDUsDiskCostByRootDir: du directory: " + folder +
                             L" is empty. Skip to next du!");
        }
    }

    const bool coreIsProductRoot = resolver && lowered(resolver->GetQualifiedId(L"InstallDir", L"$$product")) == CoreRootKey();
    const std::wstring installDirName = lowered(L"InstallDir");
    const auto keyOf = [&](const std::wstring& name, const RevisionedID& du) {
        if (coreIsProductRoot && lowered(name) == installDirName) return CoreRootKey();
        return lowered(resolver ? resolver->GetQualifiedId(name, du.GetResolvedID().w_str()) : name);
    };
    const auto modelOf = [&](const RevisionedID& du) {
        return duIndex ? duIndex->getDeploymentUnit(du) : nullptr;
    };

    InstallLog::Info("DiskCoster::GetDUsDiskCostByRootDir() : Summing the size of would-be installed files");
    for (const auto& du : duList) {
        const auto model = modelOf(du);
        if (!model || !model->getAssemblySizes()) continue;
        for (const auto& [name, sizeKB] : *model->getAssemblySizes()) {
            if (!name.empty()) addCost(result[keyOf(name, du)], withOverhead(sizeKB));  // a nameless folder has no key
        }
    }

    InstallLog::Info("DiskCoster::GetDUsDiskCostByRootDir() : Summing the additional disk cost defined in DU seed files.");
    for (const auto& du : duList) {
        if (const auto model = modelOf(du)) {
            if (!model->getDiskCostInfo()) continue;
            for (const auto& info : *model->getDiskCostInfo()) {
                if (!info || !info->rootFolder || info->rootFolder->empty()) continue;
                const auto cost = static_cast<std::int64_t>(static_cast<long double>(info->extraCost) *
                                                            static_cast<long double>(kOverheadFactor) / 1000);
                addCost(result[keyOf(*info->rootFolder, du)], cost);
            }
        } else {
            const std::wstring folder = duIndex ? duIndex->getDURootFolder(du) : L"";
            if (folder.empty() || !modelManager_->GetProductModel(folder)) {
                InstallLog::Error(L"ProductContext::GetDUsDiskCostByRootDir: fail to retrieve du :  " + du.w_str() +
                                  L" thus no extra cost is read!");
            }
        }
    }
    InstallLog::Info("DiskCoster::GetDUsDiskCostByRootDir() exiting");
    return result;
}

}  // namespace DiskCoster

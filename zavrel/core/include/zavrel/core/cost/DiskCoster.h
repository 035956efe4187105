// DiskCoster.h — the disk space a feature selection needs and frees, per root folder.
//
// For a selection the coster builds the target install state over the current one, processes
// it, takes the install delta, and sums per root folder the files the DUs to install would
// install, the extra disk cost their seeds declare and the DU folders that go into the install
// cache; the same for the DUs to uninstall. Root-folder keys are the lower-cased qualified ids
// of folder properties ("setup.core.prime-4.0-core$installdir" for the core install folder);
// sizes are kilobytes. A selection costed once is answered from a cache kept for the coster's
// life: the key is the feature selection together with the selected language packs, since
// both decide the target state.
//
// Not thread-safe: CalculateCost changes the maps; the caller reads them between calls.
// Failures of the target-state, processing and delta calculations pass to the caller.
#pragma once

#include <zavrel/core/model/IInstallModelManager.h>
#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/model/RevisionedID.h>
#include <zavrel/core/properties/IPropertyResolver.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/state/IFeatureInfo.h>
#include <zavrel/core/state/IProcessedInstallState.h>
#include <zavrel/core/state/InstallDelta.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace DiskCoster {

/// Root-folder key to kilobytes.
using CostMap = std::map<std::wstring, std::int64_t>;

class DiskCoster {
public:
    /// `installerDUFolder` is the DU folder root of the install package.
    DiskCoster(std::shared_ptr<IProcessedInstallState> currentState, std::shared_ptr<InstallModel::IProduct> product,
               std::shared_ptr<IInstallModelManager> modelManager, std::wstring installerDUFolder,
               std::shared_ptr<InstallData> installData);

    /// Costs the selection of the feature tree (from the cache when costed before); the
    /// results are read with GetInstallCost and GetUninstallCost.
    void CalculateCost(const std::shared_ptr<IFeatureInfo>& featureInfo, bool debug);

    /// Kilobytes the last costed selection needs, per root folder; the core install folder
    /// always carries 20000 KB more.
    const CostMap& GetInstallCost() const { return installCost_; }
    /// Kilobytes the last costed selection frees, per root folder.
    const CostMap& GetUninstallCost() const { return uninstallCost_; }

    /// The size in the install cache, in KB (truncated), of the DU whose folder is given; 0
    /// when the folder holds no readable DU.
    std::int32_t GetDUSizeKB(const std::wstring& folder) const;

    /// "setup.core.prime-4.0-core$installdir": the key of the core install folder.
    static const std::wstring& CoreRootKey();

    /// The sums for one side of a delta: cache sizes of `cacheList` (folders from `state`), file
    /// sizes and extra disk costs of `duList` (models from the state's DU index).
    CostMap GetDUsDiskCostByRootDir(const std::vector<RevisionedID>& duList, const std::vector<RevisionedID>& cacheList,
                                    const std::shared_ptr<IProcessedInstallState>& state,
                                    const std::shared_ptr<IPropertyResolver>& resolver) const;

private:
    void ComputeCostMaps(const std::shared_ptr<IProcessedInstallState>& processedTarget,
                         const std::shared_ptr<::InstallDelta>& delta);

    std::shared_ptr<IProcessedInstallState> currentState_;
    std::shared_ptr<InstallModel::IProduct> product_;
    std::shared_ptr<IInstallModelManager> modelManager_;
    std::wstring installerDUFolder_;
    std::shared_ptr<InstallData> installData_;
    CostMap installCost_;
    CostMap uninstallCost_;
    /// Selection key to (uninstall map, install map).
    std::map<std::wstring, std::pair<CostMap, CostMap>> cache_;
};

}  // namespace DiskCoster

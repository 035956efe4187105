// IInstallModelManager.h — the product and DU models of one run, loaded once per folder.
#pragma once

#include <zavrel/core/model/IDeploymentUnit.h>
#include <zavrel/core/model/IProduct.h>

#include <memory>
#include <string>

/// Keeps every model the run has read, keyed by the folder's absolute directory path (ending
/// with "\", compared with case). A folder whose seed could not be read is remembered as such
/// and not read again until `ForgetFolder`. Not thread-safe; the engine's main thread owns it.
class IInstallModelManager {
public:
    virtual ~IInstallModelManager() = default;
    /// The DU of the folder's "seed.xml" (with its "assemblylist.xml" unless
    /// `skipAssemblyList`); null when the seed cannot be read.
    virtual std::shared_ptr<InstallModel::IDeploymentUnit> GetDUModel(const std::wstring& folder,
                                                                      bool skipAssemblyList) = 0;
    /// The product of the folder's "product.seed.xml"; null when the seed cannot be read.
    virtual std::shared_ptr<InstallModel::IProduct> GetProductModel(const std::wstring& folder) = 0;
    /// Drops both kept models of the folder; the next request reads the seeds again.
    virtual void ForgetFolder(const std::wstring& folder) = 0;
};

// InstallModelManager.h — the run's install model manager.
#pragma once

#include <zavrel/core/model/IInstallModelManager.h>

#include <map>

class InstallModelManager final : public IInstallModelManager {
public:
    InstallModelManager() = default;

    /// A cached model (null included) is returned without reading. On a miss the seed is read;
    /// any exception of the reader is caught, and a folder without a readable seed is logged
    /// once ("Error when parsing model from folder: " and the folder) and kept as null.
    std::shared_ptr<InstallModel::IDeploymentUnit> GetDUModel(const std::wstring& folder,
                                                              bool skipAssemblyList) override;
    /// A cached model (null included) is returned without reading. The two version exceptions
    /// of the reader are logged and kept as null; any other exception reaches the caller and
    /// nothing is kept.
    std::shared_ptr<InstallModel::IProduct> GetProductModel(const std::wstring& folder) override;
    void ForgetFolder(const std::wstring& folder) override;

private:
    // Keyed by the folder's absolute directory path; a null model is a kept failure.
    std::map<std::wstring, std::shared_ptr<InstallModel::IDeploymentUnit>> duModels_;
    std::map<std::wstring, std::shared_ptr<InstallModel::IProduct>> productModels_;
};

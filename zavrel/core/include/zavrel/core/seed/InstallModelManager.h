// InstallModelManager.h — the run's install model manager.
#pragma once

#include <zavrel/core/model/IInstallModelManager.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

struct ListedFile;  // a file found by listing its folder (the seed readers' own record)
namespace seedreader {
class SeedStorage;  // the readers' storage that every model read by one manager shares
}

class InstallModelManager final : public IInstallModelManager {
public:
    InstallModelManager();
    ~InstallModelManager() override;
    InstallModelManager(const InstallModelManager&) = delete;
    InstallModelManager& operator=(const InstallModelManager&) = delete;

    /// A cached model (null included) is returned without reading. On a miss the seed is read;
    /// a folder without a readable seed is logged once ("Error when parsing model from folder: "
    /// and the folder) and kept as null, whatever the reader threw, except a seed that breaks
    /// the seed format: its DamagedSeedException reaches the caller (the run ends on a damaged
    /// package) and nothing is kept.
    std::shared_ptr<InstallModel::IDeploymentUnit> GetDUModel(const std::wstring& folder,
                                                              bool skipAssemblyList) override;
    /// A cached model (null included) is returned without reading. The two version exceptions
    /// of the reader are logged and kept as null; any other exception reaches the caller and
    /// nothing is kept.
    std::shared_ptr<InstallModel::IProduct> GetProductModel(const std::wstring& folder) override;
    void ForgetFolder(const std::wstring& folder) override;

    /// GetDUModel with the assembly list, for a folder the package loader has just listed: the
    /// seed and the assembly list are read where the listing found them, without mapping their
    /// paths again. Kept, logged and answered exactly as GetDUModel.
    std::shared_ptr<InstallModel::IDeploymentUnit> GetListedDUModel(const std::wstring& folder, const ListedFile& seed,
                                                                    const ListedFile& assemblyList);

    /// Tells the manager that this run has just made `copy` a whole copy of the DU folder
    /// `source` (the install cache's copy of a DU): the same bytes read again would give no
    /// other model, so the first request for the copy that asks for what the source was read
    /// with (with or without the assembly list) gets the source's model without reading. Any
    /// other request reads the copy as usual. Nothing is taken where the source had no model
    /// or the copy was read already.
    void AdoptCopiedDUFolder(const std::wstring& source, const std::wstring& copy);

private:
    /// The model adopted for a folder key, when a request may take it; erased either way.
    std::shared_ptr<InstallModel::IDeploymentUnit> takeAdopted(const std::wstring& key, bool skipAssemblyList);
    /// Logs a folder without a readable seed and keeps the answer.
    void keepDUModel(const std::wstring& key, const std::shared_ptr<InstallModel::IDeploymentUnit>& model);

    // Keyed by the folder's absolute directory path; a null model is a kept failure.
    std::map<std::wstring, std::shared_ptr<InstallModel::IDeploymentUnit>> duModels_;
    std::map<std::wstring, std::shared_ptr<InstallModel::IProduct>> productModels_;
    // The folders whose DU model was read without its assembly list.
    std::set<std::wstring> withoutAssemblyList_;
    // Copies of DU folders not asked for yet: the source's model, and whether it was read
    // without its assembly list.
    std::map<std::wstring, std::pair<std::shared_ptr<InstallModel::IDeploymentUnit>, bool>> adopted_;
    // The arena and text table of every seed read here: the models of one package share their
    // many equal texts (each model keeps the arena alive; the table goes with the manager).
    std::unique_ptr<seedreader::SeedStorage> storage_;
};

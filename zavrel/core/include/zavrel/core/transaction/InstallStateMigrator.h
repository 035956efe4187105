// InstallStateMigrator.h — install states derived from another without touching the manifest:
// a product added (enabled or disabled), removed, modified, enabled or disabled, a state limited
// to one install entry, and a state whose DU folders lie under another root. Each result wraps
// the given state, which stays unchanged.
//
// A change that the given state or the package contradicts (a product already in the state,
// two instances whose ids differ only in letter case) is logged at Error and thrown as
// InstallStateMigrationException; nothing is changed.
#pragma once

#include <zavrel/core/model/IInstallModelManager.h>
#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/model/ResolvedID.h>
#include <zavrel/core/model/RevisionedID.h>
#include <zavrel/manifest/IInstallState.h>
#include <zavrel/shared/InstallException.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class InstallStateMigrationException : public InstallException {
public:
    static constexpr int Code = 2311;
    InstallStateMigrationException() noexcept : InstallException(Code) {}
};

namespace InstallStateMigrator {

using InstanceIdList = std::vector<std::wstring>;
/// The revisions of each DU that a new install entry holds, in the order they were found.
using DURevisionMap = std::map<ResolvedID, std::vector<RevisionedID>>;
/// The folder of each such revision, with a trailing backslash.
using DUFolderMap = std::map<RevisionedID, std::wstring>;
/// The instance ids that a product's feature tree selects once the listed features (ids joined
/// by ",") are set to install. The feature-tree layer supplies it (this folder does not include
/// it); without one, instance lists are not adjusted to a changed product model.
using InstanceSelection =
    std::function<InstanceIdList(const std::shared_ptr<InstallModel::IProduct>&, const std::wstring&)>;

/// The product enabled with the instances; a disabled entry of it becomes enabled.
std::shared_ptr<IInstallState> AddProduct(const std::shared_ptr<IInstallState>& state,
                                          const std::shared_ptr<InstallModel::IProduct>& product,
                                          const InstanceIdList& instances, const std::wstring& duFolder,
                                          const std::shared_ptr<IInstallModelManager>& modelManager,
                                          const InstanceSelection& select = {});
/// The product as a disabled entry without instances.
std::shared_ptr<IInstallState> AddDisabledProduct(const std::shared_ptr<IInstallState>& state,
                                                  const std::shared_ptr<InstallModel::IProduct>& product,
                                                  const std::wstring& duFolder,
                                                  const std::shared_ptr<IInstallModelManager>& modelManager);
/// Every entry of the product removed; a core product takes its language-pack entries along.
std::shared_ptr<IInstallState> RemoveProduct(const std::shared_ptr<IInstallState>& state, const ResolvedID& product,
                                             const std::shared_ptr<IInstallModelManager>& modelManager,
                                             const InstanceSelection& select = {});
/// The installed product with another instance selection.
std::shared_ptr<IInstallState> ModifyProduct(const std::shared_ptr<IInstallState>& state,
                                             const std::shared_ptr<InstallModel::IProduct>& product,
                                             const InstanceIdList& instances);
/// A disabled entry enabled with the instances (copied).
std::shared_ptr<IInstallState> EnableProduct(const std::shared_ptr<IInstallState>& state, const ResolvedID& product,
                                             const InstanceIdList& instances,
                                             const std::shared_ptr<IInstallModelManager>& modelManager,
                                             const InstanceSelection& select = {});
/// An enabled entry disabled.
std::shared_ptr<IInstallState> DisableProduct(const std::shared_ptr<IInstallState>& state, const ResolvedID& product,
                                              const std::shared_ptr<IInstallModelManager>& modelManager,
                                              const InstanceSelection& select = {});
/// The state seen through one install entry only.
std::shared_ptr<IInstallState> FilterToInstallEntry(const std::shared_ptr<IInstallState>& state,
                                                    const std::wstring& installEntryId);
/// The DU folders moved under `baseFolder` (which ends with a backslash).
std::shared_ptr<IInstallState> MigrateDUFolders(const std::shared_ptr<IInstallState>& state,
                                                const std::wstring& baseFolder);

/// The install entry of a product model (type Patch only for the product type "patch").
InstallEntry MakeProductInstallEntry(const InstallModel::IProduct& product);

/// The DU revisions and folders a new entry brings. In a package folder: one revision per DU
/// folder, read from its seed. In the install cache: the revisions of the entry's own DU list
/// (`ownDUs`), never every revision the cache holds, which belongs to other products as well.
/// `AddProduct` and `AddDisabledProduct` take that list from the state when it holds the entry
/// at the product model's revision, else from the product seed: the product DU at the seed's
/// revision, the DUs the feature tree references and, transitively, what they require, each at
/// the highest revision the cache holds (none: InstallStateMigrationException).
std::pair<std::shared_ptr<DURevisionMap>, std::shared_ptr<DUFolderMap>> GetIEDURevMapAndDUFolders(
    const std::wstring& duFolder, bool inCache, const std::shared_ptr<IInstallModelManager>& modelManager,
    const std::vector<RevisionedID>& ownDUs);

/// The folder of the setup core prime DU under `folder`: its DU folder in a package, the first
/// revision folder holding a seed in the install cache. None is the package's fault (logged,
/// InstallStateMigrationException).
std::wstring GetSetupCorePrimeDUFolder(const std::wstring& folder);

/// The product model that describes the install entry in the state: the highest revision of
/// its product DU held by an enabled entry (a patch entry's revision only when one of the
/// patch model's instances references the DU); null when none is held.
std::shared_ptr<InstallModel::IProduct> GetProductModelForInstallEntry(
    const IInstallState& state, const std::wstring& installEntryId,
    const std::shared_ptr<IInstallModelManager>& modelManager);

/// The instance list of an entry whose product model changes from `oldModel` to `newModel`:
/// the given list itself when the revision is the same or no instance comes or goes; else the
/// instances the new model still has (each dropped one logged), followed by those the new model
/// adds under the features of the kept ones.
std::shared_ptr<std::vector<std::wstring>> GetInstancesAdjustedForNewInstallState(
    const std::shared_ptr<InstallModel::IProduct>& oldModel, const std::shared_ptr<InstallModel::IProduct>& newModel,
    const std::shared_ptr<std::vector<std::wstring>>& instances, const InstanceSelection& select);

/// True when the product has patch instances and none of them references the DU (in its object
/// model; a neutral DU matches any).
bool IsDUOutsidePatchInstances(const std::shared_ptr<InstallModel::IProduct>& product, const ResolvedID& du);

/// True when the folder lies in the install cache ("InstallData\InstallCache\" in its
/// normalised form, without regard to case).
bool IsInstallCacheFolder(const std::wstring& folder);

}  // namespace InstallStateMigrator

// FeatureStatesFromDelta.h — feature functions that join a feature tree with install states and
// DUs: the installed features of a product, feature states that follow an install delta (a
// resumed transaction), the DUs an install entry always needs, and the fully selected target
// states of a product.
#pragma once

#include <zavrel/core/model/DUMapIndex.h>
#include <zavrel/core/model/IDUIndex.h>
#include <zavrel/core/model/IFeature.h>
#include <zavrel/core/model/IInstallModelManager.h>
#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/model/ResolvedID.h>
#include <zavrel/core/model/RevisionedID.h>
#include <zavrel/core/state/IFeatureInfo.h>
#include <zavrel/core/state/IProcessedInstallState.h>
#include <zavrel/core/state/InstallDelta.h>
#include <zavrel/manifest/IInstallState.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace FeatureUtil {

/// Each string of the list once.
std::shared_ptr<std::set<std::wstring>> ToStringSet(const std::vector<std::wstring>& list);

/// The ids of the product's installed features (a feature without an instance counts when a
/// feature below it does); null when no enabled entry with a name has the product DU.
std::shared_ptr<std::set<std::wstring>> GetInstalledFeatureIds(const ResolvedID& productDU,
                                                               const std::shared_ptr<InstallModel::IFeature>& root,
                                                               const std::shared_ptr<IInstallState>& state);

/// Leaf features follow the delta for the install entry: Install for an added instance,
/// Uninstall for a removed one, Repair when every DU the instance requires is reinstalled;
/// every other leaf selected for install goes back to NoChange.
void AdjustFeatureStatesToDelta(const std::shared_ptr<IFeatureInfo>& root, const std::wstring& installEntryId,
                                const std::shared_ptr<const IInstallDelta>& delta,
                                const std::shared_ptr<InstallModel::IDUIndex>& index);

/// The DUs the root feature's instance and the hidden, default-installed features without
/// prerequisite DUs reached from it need (patch instances left out). A "*" locale under an
/// instance that is no patch is the package's fault: logged, ProcessedInstallStateException.
std::set<ResolvedID> GetAlwaysRequiredDUs(const std::shared_ptr<InstallModel::IProduct>& product,
                                          const std::shared_ptr<InstallModel::IDUIndex>& index);

/// The revisions of the always-required DUs and their root folders.
std::pair<std::set<RevisionedID>, std::map<ResolvedID, std::wstring>> GetRequiredDUsOfInstallEntries(
    const std::shared_ptr<InstallModel::IProduct>& product, const std::shared_ptr<InstallModel::IDUIndex>& index);

/// The target state of the product with every feature selected.
std::shared_ptr<IInstallState> CalculateTargetInstallState(const std::shared_ptr<InstallModel::IProduct>& product,
                                                           const std::shared_ptr<IInstallState>& current,
                                                           const std::wstring& bootstrapperFolder,
                                                           const std::shared_ptr<IInstallModelManager>& modelManager,
                                                           bool includeLangPacks);

/// Its processed form (no finalisation cache).
std::shared_ptr<IProcessedInstallState> CalculateTargetProcessedInstallState(
    const std::shared_ptr<InstallModel::IProduct>& product, const std::shared_ptr<IInstallState>& current,
    const std::wstring& bootstrapperFolder, const std::shared_ptr<IInstallModelManager>& modelManager,
    bool includeLangPacks, bool logDetails);

/// A DU index holding only the installer's setup core prime DU (empty when its model cannot be
/// read), with that DU's folder.
std::pair<std::shared_ptr<InstallModel::DUMapIndex>, std::wstring> CreateDUMapIndex(
    const std::wstring& installerFolder, const std::shared_ptr<IInstallModelManager>& modelManager);

/// The folder as an absolute directory path (relative to the current folder of the machine),
/// with a trailing backslash; the install model manager keys its folders this way.
std::wstring GetAbsoluteFolderPath(const std::wstring& folder);

}  // namespace FeatureUtil

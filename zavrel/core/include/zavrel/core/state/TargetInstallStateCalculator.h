// TargetInstallStateCalculator.h — the install state a run aims at: the current state with the
// product added, removed, repaired, modified or upgraded, and its language packs enabled,
// disabled or added as selected; a stack of migration states over the current one.
#pragma once

#include <zavrel/core/model/IInstallModelManager.h>
#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/state/IFeatureInfo.h>
#include <zavrel/core/transaction/InstallStateMigrator.h>
#include <zavrel/manifest/IInstallState.h>

#include <memory>
#include <set>
#include <string>

namespace TargetInstallStateCalculator {

/// The target state of the root feature's installing state. `selectedLangPacks` null: the run
/// does not handle language packs. Bad input from the package (a duplicate instance id, a
/// product already in the state) and a selected language pack that neither the state nor the
/// package holds end in InstallStateMigrationException.
std::shared_ptr<IInstallState> CalculateTargetInstallState(
    const std::shared_ptr<IInstallState>& current, const std::shared_ptr<InstallModel::IProduct>& product,
    const std::wstring& duFolderRoot, const std::shared_ptr<IFeatureInfo>& rootFeature,
    const std::wstring& installerFolder, const std::shared_ptr<const std::set<std::wstring>>& selectedLangPacks,
    const std::shared_ptr<IInstallModelManager>& modelManager);

/// The instances a fresh feature tree of the product (everything enabled) selects once the
/// listed features are set to install: what the migration states adjust instance lists with.
InstallStateMigrator::InstanceIdList SelectInstancesOfFeatureList(const std::shared_ptr<InstallModel::IProduct>& product,
                                                                  const std::wstring& featureList);

/// The feature list of the tree, "@@@", then the lower-cased ids of the features marked for
/// repair joined by ", ": equal for two equal selections.
std::wstring GetInstanceKey(const std::shared_ptr<IFeatureInfo>& rootFeature);

}  // namespace TargetInstallStateCalculator

// InstallCalculator.h — the install delta between a current and a target processed install
// state: DUs, instances, install entries and holdings that the run adds and removes, with the
// DUs of repaired features reinstalled.
//
// Instances compare as (instance id, install entry id) pairs, part by part: two different
// instances never count as one, however their texts would join.
#pragma once

#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/model/RevisionedID.h>
#include <zavrel/core/model/VersionedID.h>
#include <zavrel/core/state/IFeatureInfo.h>
#include <zavrel/core/state/IProcessedInstallState.h>
#include <zavrel/core/state/InstallDelta.h>

#include <memory>
#include <set>
#include <string>

namespace InstallCalculator {

/// The twelve lists of the delta from `current` to `target`; every list sorted, without
/// duplicates. With `logIds` the DU ids of both states are logged at Info.
std::shared_ptr<InstallDelta> CalculateStateDelta(const std::shared_ptr<IProcessedInstallState>& current,
                                                  const std::shared_ptr<IProcessedInstallState>& target, bool logIds);

/// The state delta with every DU of `reinstall` added to both DU lists (once each).
std::shared_ptr<InstallDelta> CalculateDelta(const std::shared_ptr<IProcessedInstallState>& current,
                                             const std::shared_ptr<IProcessedInstallState>& target,
                                             const std::shared_ptr<const std::set<RevisionedID>>& reinstall,
                                             bool logDetails);

/// The delta of the run: the DUs of features marked for repair that both states hold at the
/// same revision are reinstalled, with the product's installed language-pack variants.
std::shared_ptr<InstallDelta> GetInstallDelta(const std::shared_ptr<IProcessedInstallState>& current,
                                              const std::shared_ptr<IProcessedInstallState>& target,
                                              const std::shared_ptr<IFeatureInfo>& rootFeature, bool logDetails,
                                              const std::shared_ptr<InstallModel::IProduct>& product);

/// (instance id, install entry id) for every instance of every enabled entry, in state order.
std::shared_ptr<InstanceEntryPairList> GetQualifiedInstanceIds(const IInstallState& state);

/// The DUs required by the subtrees of the product's features whose lower-cased id is given,
/// resolved against the state's DU index.
std::shared_ptr<std::set<RevisionedID>> CollectFeatureDUs(const std::set<std::wstring>& featureIds,
                                                          const IProcessedInstallState& state,
                                                          const InstallModel::IProduct& product);

/// The locales (other than "core") of the enabled entries whose product DU has the versioned id.
std::shared_ptr<std::set<std::wstring>> GetInstalledLangPackLocales(const IInstallState& state,
                                                                    const VersionedID& product);

}  // namespace InstallCalculator

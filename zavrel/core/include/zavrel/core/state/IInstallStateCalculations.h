// IInstallStateCalculations.h — the calculations of the processed install state and of the
// DU sequencing that the product-information bank asks for: target states, install deltas,
// the selection key, and the properties that a planned transaction's actions name.
//
// The processed-install-state subsystem implements it; the bank only calls it and caches
// the answers per feature selection.
#pragma once

#include <zavrel/core/model/ObjectModel.h>
#include <zavrel/core/state/IProcessedInstallState.h>
#include <zavrel/core/state/InstallDelta.h>

#include <memory>
#include <set>
#include <string>

class IFeatureInfo;
class IInstallModelManager;
class InstallData;
namespace InstallModel {
class IProduct;
}

class IInstallStateCalculations {
public:
    virtual ~IInstallStateCalculations() = default;

    /// A text that identifies the feature selection of the tree (changes with it).
    virtual std::wstring GetInstanceKey(const std::shared_ptr<IFeatureInfo>& rootFeatureInfo) = 0;

    /// The delta between the current and the target state of the run.
    virtual std::shared_ptr<InstallDelta> GetInstallDelta(const std::shared_ptr<IProcessedInstallState>& current,
                                                          const std::shared_ptr<IProcessedInstallState>& target,
                                                          const std::shared_ptr<IFeatureInfo>& rootFeatureInfo,
                                                          bool debug,
                                                          const std::shared_ptr<InstallModel::IProduct>& product) = 0;

    /// The ASCII-lower-cased qualified ids of every property that an argument of a result
    /// action of the transaction's two root sequences names between "[" and "]", resolved in
    /// the action's DU scope (the first sequence with the install data's base-state resolver,
    /// the second with a resolver over the product and the target state's DU index).
    virtual std::set<std::wstring> CollectRequiredPropertyIds(
        const std::shared_ptr<InstallDelta>& delta, const std::shared_ptr<IProcessedInstallState>& current,
        const std::shared_ptr<IProcessedInstallState>& target, ObjectModel objectModel,
        const std::shared_ptr<IInstallModelManager>& modelManager, const std::shared_ptr<InstallData>& installData,
        const std::shared_ptr<InstallModel::IProduct>& product) = 0;

    /// The selected language packs of the run.
    virtual std::shared_ptr<std::set<std::wstring>> GetSelectedLangPacks(const std::shared_ptr<InstallData>& installData) = 0;

    /// The target install state of the feature selection.
    virtual std::shared_ptr<IInstallState> CalculateTargetInstallState(
        const std::shared_ptr<IInstallState>& current, const std::shared_ptr<InstallModel::IProduct>& product,
        const std::wstring& duSourceFolder, const std::shared_ptr<IFeatureInfo>& rootFeatureInfo,
        const std::wstring& bootstrapperFolder, const std::shared_ptr<std::set<std::wstring>>& langPacks,
        const std::shared_ptr<IInstallModelManager>& modelManager) = 0;

    /// The processed form of an install state (one finalised revision per DU).
    virtual std::shared_ptr<IProcessedInstallState> GetProcessedInstallState(
        const std::shared_ptr<IInstallState>& state, const std::shared_ptr<IInstallModelManager>& modelManager,
        bool debug) = 0;
};

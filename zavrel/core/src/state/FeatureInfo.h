// FeatureInfo.h — one node of the feature info tree: a model feature with its installed and
// installing states, changed by the tree's spreading rules.
#pragma once

#include "state/FeatureStateTracker.h"

#include <zavrel/core/model/IFeature.h>
#include <zavrel/core/state/IFeatureInfo.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

/// Nodes own their children; a child reaches its parent through a weak link, so the tree has
/// no ownership cycle and a node whose root was released reports no parent.
class FeatureInfo final : public IFeatureInfo, public std::enable_shared_from_this<FeatureInfo> {
public:
    struct Shared {
        bool applyDefaultStates = false;
        bool logStateChanges = false;
        std::shared_ptr<IFeatureStateTracker> tracker;
        std::shared_ptr<IFeatureInfoFromEngineProvider> provider;
    };

    FeatureInfo(std::shared_ptr<InstallModel::IFeature> feature, std::weak_ptr<FeatureInfo> parent,
                std::shared_ptr<const Shared> shared);

    static std::shared_ptr<IFeatureInfo> CreateFeatureInfoTree(
        const std::shared_ptr<InstallModel::IFeature>& rootFeature,
        const std::shared_ptr<const std::set<std::wstring>>& installedFeatureIds,
        const std::shared_ptr<IFeatureInfoFromEngineProvider>& provider, bool applyDefaultStates,
        bool logStateChanges);

    std::shared_ptr<std::wstring> GetId() override;
    std::shared_ptr<std::wstring> GetName() override;
    std::shared_ptr<std::wstring> GetDescription() override;
    std::shared_ptr<IFeatureInfo> GetParent() override;
    std::shared_ptr<FeatureInfoList> GetChildren() override;
    bool IsEnabled() override;
    InstalledState GetInstalledState() override;
    InstallingState GetInstallingState(bool respectEnabled) override;
    void SetInstallingState(const InstallingState& state) override;
    InstallModel::FeatureDisplay GetDisplay() override;
    InstallModel::FeatureDefaultState GetDefaultState() override;
    std::shared_ptr<IInstance> GetInstance() override;

private:
    // Per call of SetInstallingState: the provider's answer per feature id (asked at most once
    // per id), and per node whether it and all its ancestors passed, so that spreading over a
    // subtree does not walk up to the root for every node.
    struct PrereqCache {
        std::unordered_map<std::wstring, bool> passedById;
        std::unordered_map<const FeatureInfo*, bool> pathPassed;
    };

    bool PathPassed(PrereqCache& cache);

    const std::vector<std::shared_ptr<FeatureInfo>>& GetChildInfos();
    void ApplyInstallingState(InstallingState requested, PrereqCache& cache, bool spreadDown);
    void SetTrackedStateIfEnabled(InstallingState state, PrereqCache& cache);

    std::shared_ptr<InstallModel::IFeature> feature_;
    std::wstring id_;
    std::weak_ptr<FeatureInfo> parent_;
    std::shared_ptr<std::vector<std::shared_ptr<FeatureInfo>>> children_;
    // The hidden, install-by-default children, in child order; made with children_.
    std::vector<FeatureInfo*> hiddenDefaultChildren_;
    std::shared_ptr<const Shared> shared_;
};

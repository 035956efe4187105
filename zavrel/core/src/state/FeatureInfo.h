// FeatureInfo.h — one node of the feature info tree: a model feature with its installed and
// installing states, changed by the tree's spreading rules.
#pragma once

#include "state/FeatureStateTracker.h"

#include <zavrel/core/model/IFeature.h>
#include <zavrel/core/state/IFeatureInfo.h>

#include <map>
#include <memory>
#include <set>
#include <cstdint>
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
        std::shared_ptr<FeatureStateTracker> tracker;
        std::shared_ptr<IFeatureInfoFromEngineProvider> provider;
        std::uint64_t changeCount = 0;  // numbers the calls of SetInstallingState
    };

    FeatureInfo(std::shared_ptr<InstallModel::IFeature> feature, std::weak_ptr<FeatureInfo> parent,
                std::shared_ptr<Shared> shared);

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
    // Numbers one call of SetInstallingState. Within it the provider's answer is kept per id
    // in the tracker's entry (asked at most once per id), and per node whether it and all its
    // ancestors passed, so that spreading over a subtree does not walk to the root per node.
    struct PrereqCache {
        std::uint64_t change = 0;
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
    std::shared_ptr<Shared> shared_;
    FeatureStateTracker::Entry* entry_;  // this id's place in the tracker
    bool installed_;          // installed ids are fixed when the tree is made
    std::uint64_t pathChange_ = 0;  // the change for which pathPassed_ holds
    bool pathPassed_ = false;
};

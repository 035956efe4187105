// IFeatureInfo.h — a feature of the run's feature info tree (what the user selected and what
// is installed), and the provider through which the tree asks whether a feature may be
// selected because its prerequisites passed.
//
// Ownership: the caller holds the root; every node owns its children and points to its
// parent without owning it, so nodes are used only while the root is held.
#pragma once

#include <zavrel/core/model/ModelTypes.h>
#include <zavrel/core/state/InstallStates.h>

#include <memory>
#include <string>
#include <vector>

class IInstance;
class IFeatureInfo;

using FeatureInfoList = std::vector<std::shared_ptr<IFeatureInfo>>;

class IFeatureInfo {
public:
    virtual ~IFeatureInfo() = default;
    /// The model feature's id, name and description (new strings).
    virtual std::shared_ptr<std::wstring> GetId() = 0;
    virtual std::shared_ptr<std::wstring> GetName() = 0;
    virtual std::shared_ptr<std::wstring> GetDescription() = 0;
    /// The parent (not owning); empty for the root.
    virtual std::shared_ptr<IFeatureInfo> GetParent() = 0;
    /// A new list of the child nodes in model order (the same nodes on every call).
    virtual std::shared_ptr<FeatureInfoList> GetChildren() = 0;
    /// The feature's prerequisites passed, its ancestors' included.
    virtual bool IsEnabled() = 0;
    virtual InstalledState GetInstalledState() = 0;
    /// The installing state; with `respectEnabled`, `NoChange` for a feature that is not
    /// enabled.
    virtual InstallingState GetInstallingState(bool respectEnabled) = 0;
    /// Changes states by the feature tree's rules (subtree, ancestors, enablement).
    virtual void SetInstallingState(const InstallingState& state) = 0;
    virtual InstallModel::FeatureDisplay GetDisplay() = 0;
    virtual InstallModel::FeatureDefaultState GetDefaultState() = 0;
    /// The model feature's instance; null on features without one.
    virtual std::shared_ptr<IInstance> GetInstance() = 0;
};

/// Says whether a feature's prerequisites passed, so the tree can refuse selecting it.
class IFeatureInfoFromEngineProvider {
public:
    virtual ~IFeatureInfoFromEngineProvider() = default;
    /// True when the named feature's prerequisites passed; with `checkParents`, its
    /// ancestors' too.
    virtual bool FeaturePrereqsPassed(const std::wstring& featureName, bool checkParents) = 0;
};

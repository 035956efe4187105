// FeatureStateTracker.h — the installing state per feature id and the installed feature ids
// shared by all nodes of one feature info tree.
#pragma once

#include <zavrel/core/state/InstallStates.h>

#include <unordered_map>
#include <unordered_set>
#include <memory>
#include <set>
#include <string>

class IFeatureStateTracker {
public:
    virtual ~IFeatureStateTracker() = default;
    /// `Installed` when the id is one of the installed ids (exact match), else `Absent`.
    virtual InstalledState GetInstalledState(const std::wstring& featureId) = 0;
    /// The stored state; `NoChange` when none is stored.
    virtual InstallingState GetInstallingState(const std::wstring& featureId) = 0;
    virtual void SetInstallingState(const std::wstring& featureId, const InstallingState& state) = 0;
};

/// Ids are matched case-sensitively; two features with one id share one state.
class FeatureStateTracker final : public IFeatureStateTracker {
public:
    /// Copies the set, so later changes of the caller's set do not reach the tracker.
    explicit FeatureStateTracker(const std::shared_ptr<const std::set<std::wstring>>& installedFeatureIds);

    InstalledState GetInstalledState(const std::wstring& featureId) override;
    InstallingState GetInstallingState(const std::wstring& featureId) override;
    void SetInstallingState(const std::wstring& featureId, const InstallingState& state) override;

    /// What the tracker keeps per id: the stored state and, for the change numbered
    /// `passedChange`, the provider's answer for the id (so it is asked once per id and change).
    struct Entry {
        InstallingState state;
        std::uint64_t passedChange = 0;
        bool passed = false;
    };

    /// The entry of an id, a place that stays valid for the tracker's life (made with `NoChange`
    /// when none is stored, which reads the same). Nodes keep it so that a change spreading over
    /// a subtree costs no lookup per node.
    Entry* Slot(const std::wstring& featureId) { return &states_.try_emplace(featureId).first->second; }

private:
    // Never iterated, so hashed: a state change over a large subtree stays linear.
    std::unordered_map<std::wstring, Entry> states_;
    std::unordered_set<std::wstring> installedFeatureIds_;
};

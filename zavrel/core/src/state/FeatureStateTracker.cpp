// FeatureStateTracker.cpp — installing states by feature id.
#include "state/FeatureStateTracker.h"

#include <zavrel/shared/InstallException.h>

FeatureStateTracker::FeatureStateTracker(const std::shared_ptr<const std::set<std::wstring>>& installedFeatureIds) {
    INSTALL_ASSERT(installedFeatureIds);
    // The ids are copied, so later changes to the caller's set do not affect the tracker.
    installedFeatureIds_.insert(installedFeatureIds->begin(), installedFeatureIds->end());
}

InstalledState FeatureStateTracker::GetInstalledState(const std::wstring& featureId) {
    return installedFeatureIds_.count(featureId) != 0 ? InstalledState::Installed : InstalledState::Absent;
}

InstallingState FeatureStateTracker::GetInstallingState(const std::wstring& featureId) {
    // Looked up with find, so that asking about an unknown id adds no entry.
    const auto found = states_.find(featureId);
    return found == states_.end() ? InstallingState(InstallingState::NoChange) : found->second.state;
}

void FeatureStateTracker::SetInstallingState(const std::wstring& featureId, const InstallingState& state) {
    // An unknown id gets its entry here; for a known one only the state is replaced.
    states_[featureId].state = state;
}

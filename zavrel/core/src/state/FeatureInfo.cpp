// FeatureInfo.cpp — the feature info tree's nodes and their state rules.
#include "state/FeatureInfo.h"

#include <zavrel/core/state/FeatureInfoTree.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

namespace {

// Such a child cannot be judged by what is displayed, so ApplyInstallingState installs it along
// with its parent, even where the change does not spread to the other children.
bool IsHiddenDefaultInstall(InstallModel::IFeature& feature) {
    return feature.getDisplay() == InstallModel::FeatureDisplay::Hidden &&
           feature.getDefaultState() == InstallModel::FeatureDefaultState::Install;
}

// The saved installing-state text separates ids from states with '^' and items with '|'; an
// id holding either could not be read back, so the whole model is checked before any use.
void RefuseReservedCharacters(const std::shared_ptr<InstallModel::IFeature>& feature) {
    const std::wstring id = feature->getId();
    if (id.find_first_of(L"^|") != std::wstring::npos) {
        InstallLog::Error(L"Feature id contains '^' or '|', which the saved feature states use as separators.  Feature id: " + id);
        throw InstallException(1);
    }
    const auto children = feature->getChildFeatures();
    for (const auto& child : *children) {
        RefuseReservedCharacters(child);
    }
}

}  // namespace

std::shared_ptr<IFeatureInfo> CreateFeatureInfoTree(const std::shared_ptr<InstallModel::IFeature>& rootFeature,
                                                    const std::shared_ptr<const std::set<std::wstring>>& installedFeatureIds,
                                                    const std::shared_ptr<IFeatureInfoFromEngineProvider>& provider,
                                                    bool applyDefaultStates, bool logStateChanges) {
    return FeatureInfo::CreateFeatureInfoTree(rootFeature, installedFeatureIds, provider, applyDefaultStates,
                                              logStateChanges);
}

std::shared_ptr<IFeatureInfo> FeatureInfo::CreateFeatureInfoTree(
    const std::shared_ptr<InstallModel::IFeature>& rootFeature,
    const std::shared_ptr<const std::set<std::wstring>>& installedFeatureIds,
    const std::shared_ptr<IFeatureInfoFromEngineProvider>& provider, bool applyDefaultStates, bool logStateChanges) {
    INSTALL_ASSERT(rootFeature);
    INSTALL_ASSERT(installedFeatureIds);
    INSTALL_ASSERT(provider);
    RefuseReservedCharacters(rootFeature);
    auto shared = std::make_shared<Shared>();
    shared->applyDefaultStates = applyDefaultStates;
    shared->logStateChanges = logStateChanges;
    shared->tracker = std::make_shared<FeatureStateTracker>(installedFeatureIds);
    shared->provider = provider;
    // Only the root is made here; deeper nodes appear when their parent is first asked for
    // children. Nodes must be owned by a shared_ptr, because GetChildInfos hands weak_from_this()
    // to the children as their parent link.
    return std::make_shared<FeatureInfo>(rootFeature, std::weak_ptr<FeatureInfo>(), std::move(shared));
}

// Members are initialised in the order the class declares them: feature_ must precede id_, and
// shared_ must precede entry_ and installed_. The parameters are already moved from, so the later
// initialisers read the members instead.
FeatureInfo::FeatureInfo(std::shared_ptr<InstallModel::IFeature> feature, std::weak_ptr<FeatureInfo> parent,
                         std::shared_ptr<Shared> shared)
    : feature_(std::move(feature)),
      id_(feature_->getId()),
      parent_(std::move(parent)),
      shared_(std::move(shared)),
      entry_(shared_->tracker->Slot(id_)),
      installed_(shared_->tracker->GetInstalledState(id_) == InstalledState::Installed) {
    if (shared_->applyDefaultStates) {
        // A default goes straight to the tracker: no enabled check, no spreading, no log line.
        entry_->state = feature_->getDefaultState() == InstallModel::FeatureDefaultState::Install ? InstallingState::Install
                                                                                             : InstallingState::NoChange;
    }
}

std::shared_ptr<std::wstring> FeatureInfo::GetId() { return std::make_shared<std::wstring>(id_); }
std::shared_ptr<std::wstring> FeatureInfo::GetName() { return std::make_shared<std::wstring>(feature_->getName()); }
std::shared_ptr<std::wstring> FeatureInfo::GetDescription() {
    return std::make_shared<std::wstring>(feature_->getDescription());
}

std::shared_ptr<IFeatureInfo> FeatureInfo::GetParent() { return parent_.lock(); }

std::shared_ptr<FeatureInfoList> FeatureInfo::GetChildren() {
    const auto& children = GetChildInfos();
    // A new list on each call, so a caller that changes it does not alter the tree.
    return std::make_shared<FeatureInfoList>(children.begin(), children.end());
}

// Builds the children once, on first use. With default states on, making a node also writes its
// default to the tracker, so the callers that spread a state fetch the children first and set them
// afterwards.
const std::vector<std::shared_ptr<FeatureInfo>>& FeatureInfo::GetChildInfos() {
    if (!children_) {
        auto children = std::make_shared<std::vector<std::shared_ptr<FeatureInfo>>>();
        const auto modelChildren = feature_->getChildFeatures();
        children->reserve(modelChildren->size());
        for (const auto& child : *modelChildren) {
            children->push_back(std::make_shared<FeatureInfo>(child, weak_from_this(), shared_));
            // The raw pointers stay valid because children_ owns the nodes and is not changed once
            // built.
            if (IsHiddenDefaultInstall(*child)) hiddenDefaultChildren_.push_back(children->back().get());
        }
        children_ = std::move(children);
    }
    return *children_;
}

// Asks the provider afresh about this id alone; neither the ancestors nor the answers kept for a
// change play a part.
bool FeatureInfo::IsEnabled() { return shared_->provider->FeaturePrereqsPassed(id_, true); }

InstalledState FeatureInfo::GetInstalledState() {
    return installed_ ? InstalledState::Installed : InstalledState::Absent;
}

InstallingState FeatureInfo::GetInstallingState(bool respectEnabled) {
    const InstallingState state = entry_->state;
    // NoChange would be the answer either way, so the provider is not asked.
    if (state == InstallingState::NoChange) {
        return state;
    }
    if (respectEnabled && !IsEnabled()) {
        // Only the answer is masked. The tracker keeps the stored state, which shows again once
        // the feature is enabled.
        return InstallingState::NoChange;
    }
    return state;
}

void FeatureInfo::SetInstallingState(const InstallingState& state) {
    if (shared_->logStateChanges) {
        InstallLog::Info(L"Changing state of feature " + id_ + L" to: " + InstallingState::ToString(state));
    }
    PrereqCache cache;
    // A new number makes all answers kept from earlier changes stale, so each call sees the
    // provider's current view. The first number is 1, which cannot match a node's initial
    // pathChange_ of 0.
    cache.change = ++shared_->changeCount;
    ApplyInstallingState(state, cache, true);
    const auto parent = parent_.lock();
    // Only an install reaches upwards, since the ancestors must come along with the feature.
    // Passing false keeps it from spreading to the siblings, apart from hidden ones installed by
    // default.
    if (parent && state == InstallingState::Install) {
        parent->ApplyInstallingState(InstallingState::Install, cache, false);
    }
}

// Turns the request into what makes sense for this node: installing an installed feature, or
// uninstalling or repairing an absent one, becomes NoChange. That NoChange is stored too,
// replacing an earlier state.
void FeatureInfo::ApplyInstallingState(InstallingState requested, PrereqCache& cache, bool spreadDown) {
    const bool installed = installed_;
    InstallingState effective = requested;
    if (requested == InstallingState::Install && installed) {
        effective = InstallingState::NoChange;
    } else if ((requested == InstallingState::Uninstall || requested == InstallingState::Repair) && !installed) {
        effective = InstallingState::NoChange;
    }
    SetTrackedStateIfEnabled(effective, cache);

    if (spreadDown) {
        for (const auto& child : GetChildInfos()) {
            // The request is passed on, not the effective state. With an installed parent and an
            // absent child, Install gives the parent NoChange but still gives the child Install.
            child->ApplyInstallingState(requested, cache, true);
        }
    } else if (requested == InstallingState::Install) {
        // Climbs to the root before this node's hidden children are handled. Those spread only
        // downwards, so the recursion ends.
        if (const auto parent = parent_.lock()) {
            parent->ApplyInstallingState(InstallingState::Install, cache, false);
        }
        // Called for its side effect: hiddenDefaultChildren_ is filled only when the children are
        // made.
        GetChildInfos();
        for (FeatureInfo* child : hiddenDefaultChildren_) {
            child->ApplyInstallingState(InstallingState::Install, cache, true);
        }
    }
}

// Two results are kept per change: the provider's answer by id, and the outcome for the whole path
// by node. When a change spreads from a parent to its children, each child finds the parent's
// outcome ready and needs no walk to the root. A failed node ends the check without asking about
// its ancestors.
bool FeatureInfo::PathPassed(PrereqCache& cache) {
    if (pathChange_ == cache.change) return pathPassed_;
    if (entry_->passedChange != cache.change) {
        entry_->passed = shared_->provider->FeaturePrereqsPassed(id_, false);
        entry_->passedChange = cache.change;
    }
    bool passed = entry_->passed;
    if (passed) {
        // The parent stays alive while the caller holds the root.
        if (const auto parent = parent_.lock()) passed = parent->PathPassed(cache);
    }
    pathChange_ = cache.change;
    pathPassed_ = passed;
    return passed;
}

void FeatureInfo::SetTrackedStateIfEnabled(InstallingState state, PrereqCache& cache) {
    // On a disabled path the stored state stays as it was, even if the request was NoChange; only
    // a real change is worth a log line.
    if (PathPassed(cache)) {
        entry_->state = state;
    } else if (shared_->logStateChanges && state != InstallingState::NoChange) {
        InstallLog::Info(L"Attempt to change installing state on a disabled feature.  Feature id: " + id_);
    }
}

InstallModel::FeatureDisplay FeatureInfo::GetDisplay() { return feature_->getDisplay(); }
InstallModel::FeatureDefaultState FeatureInfo::GetDefaultState() { return feature_->getDefaultState(); }
std::shared_ptr<IInstance> FeatureInfo::GetInstance() { return feature_->getInstance(); }

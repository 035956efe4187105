// RequiredDUCollection.cpp — DU requirements of instances and preorder feature lists.
#include <zavrel/core/model/RequiredDUCollection.h>

#include <zavrel/core/model/ObjectModel.h>
#include <zavrel/core/model/IRequiredDUData.h>

#include <utility>

namespace {

/// (DU reference id, object model) pairs already expanded; ends requirement cycles.
using Expanded = std::set<std::pair<RefID, int>>;
using Pending = std::vector<std::pair<RefID, ObjectModel>>;

/// Pushes the DU's required references under `objectModel`, last first, so that they are
/// taken in their recorded order.
void pushRequired(const std::shared_ptr<InstallModel::IDeploymentUnit>& du, ObjectModel objectModel, Pending& pending) {
    const auto required = du->getRequiredDUs();
    if (!required) return;
    for (auto it = required->rbegin(); it != required->rend(); ++it) pending.emplace_back((*it)->getRefId(), objectModel);
}

/// Adds every DU that a pending reference resolves to, and then what it requires, until no
/// reference is left. Depth first without recursion: a long chain of requirements cannot
/// exhaust the stack.
void expandPending(DUSet& dus, Pending& pending, Expanded& expanded, const InstallModel::IDUIndex& index) {
    while (!pending.empty()) {
        const auto [ref, objectModel] = pending.back();
        pending.pop_back();
        const auto du = index.getDeploymentUnit(ref, objectModel);
        if (!du) continue;
        dus.insert(du->getId());
        if (!expanded.emplace(du->getId().GetRefID(), static_cast<int>(objectModel)).second) continue;
        pushRequired(du, objectModel, pending);
    }
}

}  // namespace

void CollectRequiredDUsByObjectModel(const std::shared_ptr<DUSet>& dus, const std::shared_ptr<InstanceList>& instances,
                                     const std::shared_ptr<InstallModel::IDUIndex>& index) {
    if (!dus || !instances || !index) return;
    Pending pending;
    for (const auto& instance : *instances) {
        if (!instance) continue;
        for (const RefID& ref : *instance->getDeploymentUnitRefs()) {
            const auto objectModels = instance->getDeploymentUnitRefObjectModel(ref);
            if (!objectModels) continue;
            for (const std::wstring& text : *objectModels) pending.emplace_back(ref, ObjectModel::FromString(text));
        }
    }
    Expanded expanded;
    expandPending(*dus, pending, expanded, *index);
}

void CollectRequiredDUIds(const std::shared_ptr<InstallModel::IDUIndex>& index, const RefID& ref, DUSet& dus,
                          ObjectModel objectModel) {
    if (!index) return;
    const auto du = index->getDeploymentUnit(ref, objectModel);
    if (!du) return;
    Expanded expanded{{du->getId().GetRefID(), static_cast<int>(objectModel)}};
    Pending pending;
    pushRequired(du, objectModel, pending);
    expandPending(dus, pending, expanded, *index);
}

RequiredDUIdCollector::RequiredDUIdCollector(std::shared_ptr<InstallModel::IDUIndex> index, DUSet& dus)
    : index_(std::move(index)), dus_(dus) {}

void RequiredDUIdCollector::Add(const RefID& ref, ObjectModel objectModel) {
    if (!index_) return;
    const auto du = index_->getDeploymentUnit(ref, objectModel);
    if (!du) return;
    dus_.insert(du->getId());
    // Expanded before, in this call or an earlier one: everything it requires is in the set.
    if (!expanded_.emplace(du->getId().GetRefID(), static_cast<int>(objectModel)).second) return;
    Pending pending;
    pushRequired(du, objectModel, pending);
    expandPending(dus_, pending, expanded_, *index_);
}

std::shared_ptr<InstallModel::IDeploymentUnit> SelectHighestRevisions(
    const RefID& ref, const std::shared_ptr<InstallModel::IDUIndex>& index) {
    std::shared_ptr<InstallModel::IDeploymentUnit> highest;
    if (!index) return highest;
    for (const ObjectModel model : ObjectModel::GetAll()) {
        const auto du = index->getDeploymentUnit(ref, model);
        // Strictly higher only: on equal revisions the first object model found stays.
        if (du && (!highest || CompareRevisions(du->getRevision(), highest->getRevision()) > 0)) highest = du;
    }
    return highest;
}

void CollectDescendantFeatures(const std::shared_ptr<InstallModel::IFeature>& feature,
                               InstallModel::FeatureList& features) {
    if (!feature) return;
    features.push_back(feature);
    for (const auto& child : *feature->getChildFeatures()) CollectDescendantFeatures(child, features);
}

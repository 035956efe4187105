// RequiredDUCollection.cpp — DU requirements of instances and preorder feature lists.
#include <zavrel/core/model/RequiredDUCollection.h>

#include <zavrel/core/model/ObjectModel.h>
#include <zavrel/core/seed/IRequiredDUData.h>

#include <utility>

void CollectRequiredDUsByObjectModel(const std::shared_ptr<DUSet>& dus, const std::shared_ptr<InstanceList>& instances,
                                     const std::shared_ptr<InstallModel::IDUIndex>& index) {
    if (!dus || !instances || !index) return;
    // Pairs of found DU (by reference id) and object model already expanded; ends cycles.
    std::set<std::pair<RefID, int>> expanded;
    std::vector<std::pair<RefID, ObjectModel>> pending;

    for (const auto& instance : *instances) {
        if (!instance) continue;
        for (const RefID& ref : *instance->getDeploymentUnitRefs()) {
            const auto objectModels = instance->getDeploymentUnitRefObjectModel(ref);
            if (!objectModels) continue;
            for (const std::wstring& text : *objectModels) pending.emplace_back(ref, ObjectModel::FromString(text));
        }
    }
    // Depth first without recursion: a long chain of requirements cannot exhaust the stack.
    while (!pending.empty()) {
        const auto [ref, objectModel] = pending.back();
        pending.pop_back();
        const auto du = index->getDeploymentUnit(ref, objectModel);
        if (!du) continue;
        dus->insert(du->getId());
        if (!expanded.emplace(du->getId().GetRefID(), static_cast<int>(objectModel)).second) continue;
        const auto required = du->getRequiredDUs();
        if (!required) continue;
        for (auto it = required->rbegin(); it != required->rend(); ++it) pending.emplace_back((*it)->getRefId(), objectModel);
    }
}

void CollectDescendantFeatures(const std::shared_ptr<InstallModel::IFeature>& feature,
                               InstallModel::FeatureList& features) {
    if (!feature) return;
    features.push_back(feature);
    for (const auto& child : *feature->getChildFeatures()) CollectDescendantFeatures(child, features);
}

// DeclaringScopeWalk.cpp — model walks for property resolution and declaration lookups.
#include <zavrel/core/properties/DeclaringScopeWalk.h>

#include <zavrel/core/seed/IAFData.h>
#include <zavrel/core/seed/IRequiredDUData.h>
#include <zavrel/core/model/IDUIndex.h>
#include <zavrel/core/model/IDeploymentUnit.h>
#include <zavrel/core/model/IFeature.h>
#include <zavrel/core/model/IInstance.h>

#include <utility>

namespace PropertyModelWalk {
namespace {

using Expanded = std::set<std::pair<std::wstring, int>>;  // (ref id text, object model)

// Adds the DU found for `ref` under `objectModel` and, recursively, the DUs it requires.
void addWithRequired(const std::shared_ptr<InstallModel::IDUIndex>& index, const RefID& ref, ObjectModel objectModel,
                     DUSet& dus, Expanded& expanded, bool addSelf) {
    // A ref with no DU under this object model ends the branch, and nothing it might require is
    // followed.
    const auto du = index->getDeploymentUnit(ref, objectModel);
    if (!du) return;
    // Entered before the recursion, so a cycle such as A requires B requires A comes to an end.
    // The object model is part of the key because the same ref can lead to a different DU under
    // another one.
    if (!expanded.insert({ref.w_str(), static_cast<int>(objectModel)}).second) return;
    // Checked after the entry above: a starting DU that is left out stays out even when one of its
    // requirements leads back to it.
    if (addSelf) dus.insert(du->getId());
    if (const auto required = du->getRequiredDUs()) {
        for (const auto& requiredDU : *required) {
            addWithRequired(index, requiredDU->getRefId(), objectModel, dus, expanded, true);
        }
    }
}

void collectFeatures(const std::shared_ptr<InstallModel::IFeature>& feature,
                     std::vector<std::shared_ptr<InstallModel::IFeature>>& features) {
    // Parents are listed before their children. Nothing remembers visited features, so the child
    // features must form a tree.
    if (!feature) return;
    features.push_back(feature);
    if (const auto children = feature->getChildFeatures()) {
        for (const auto& child : *children) collectFeatures(child, features);
    }
}

}  // namespace

void CollectRequiredDUsOfFeature(DUSet& dus, const std::shared_ptr<InstallModel::IFeature>& rootFeature,
                                 const std::shared_ptr<InstallModel::IDUIndex>& index) {
    std::vector<std::shared_ptr<InstallModel::IFeature>> features;
    collectFeatures(rootFeature, features);
    // Shared by all features, so a DU that several of them need is expanded only once.
    Expanded expanded;
    for (const auto& feature : features) {
        const auto instance = feature->getInstance();
        // Only this feature's own refs are skipped; its child features are already in the list and
        // get their turn.
        if (!instance || instance->getInstallType() == InstanceInstallType::Patch) continue;
        const auto refs = instance->getDeploymentUnitRefs();
        if (!refs) continue;
        for (const RefID& ref : *refs) {
            const auto models = instance->getDeploymentUnitRefObjectModel(ref);
            if (!models) continue;
            for (const std::wstring& model : *models) {
                // A ref listed under two object models is walked once for each, and what it
                // requires is looked up under the same model.
                addWithRequired(index, ref, ObjectModel::FromString(model), dus, expanded, true);
            }
        }
    }
}

void CollectRequiredDUIds(const std::shared_ptr<InstallModel::IDUIndex>& index, const RefID& ref, DUSet& dus,
                          ObjectModel objectModel) {
    Expanded expanded;
    // The DU of ref itself is not added, but dus is not cleared either, so entries from earlier
    // calls remain.
    addWithRequired(index, ref, objectModel, dus, expanded, false);
}

std::shared_ptr<InstallModel::IDeploymentUnit> SelectHighestRevisions(const RefID& ref,
                                                                      const std::shared_ptr<InstallModel::IDUIndex>& index) {
    std::shared_ptr<InstallModel::IDeploymentUnit> highest;
    for (const ObjectModel model : ObjectModel::GetAll()) {
        const auto du = index->getDeploymentUnit(ref, model);
        // Strictly greater, so on equal revisions the model that GetAll lists first wins:
        // revisions 1, 2, 2 select the second DU. The result is null when no model has one.
        if (du && (!highest || CompareRevisions(du->getRevision(), highest->getRevision()) > 0)) highest = du;
    }
    return highest;
}

std::vector<std::shared_ptr<InstallModel::IPropertyDeclaration>> DeclarationsOf(
    const std::shared_ptr<InstallModel::IDeploymentUnit>& du) {
    // A null DU or one without this data gives an empty list, so callers can loop over the result
    // unchecked.
    const auto data = du ? du->getIAFData() : nullptr;
    if (!data) return {};
    return data->propertyDeclarations;
}

}  // namespace PropertyModelWalk

// Instance.cpp — the DU references of an instance and the object models recorded for them.
#include "model/Instance.h"

namespace InstallModel {

namespace {

// Keeps an instance's DU references and the object models recorded for them, with separate lists
// and maps for the general and the product references. The setters append to the lists, while the
// two add methods share one helper that fills the map they pass. This lookup serves both getters
// and returns null when nothing was recorded for the reference.
std::shared_ptr<const ObjectModelTextSet> FindObjectModels(
    const std::map<RefID, std::shared_ptr<ObjectModelTextSet>>& map, const RefID& ref) {
    auto found = map.find(ref);
    return found == map.end() ? nullptr : found->second;
}

void RecordObjectModel(std::map<RefID, std::shared_ptr<ObjectModelTextSet>>& map, const RefID& ref,
                       const std::wstring& objectModel, const std::wstring& defaultObjectModel) {
    // The index operator creates a null entry for a new reference; the next line gives it a set
    // before it is used.
    auto& models = map[ref];
    if (!models) models = std::make_shared<ObjectModelTextSet>();
    // With an empty `objectModel` and a default of "64", the set receives "64". If both are empty,
    // the empty text itself is recorded.
    models->insert(objectModel.empty() ? defaultObjectModel : objectModel);
}

}  // namespace

Instance::Instance()
    : deploymentUnitRefs_(std::make_shared<std::vector<RefID>>()),
      productDeploymentUnitRefs_(std::make_shared<std::vector<RefID>>()) {}

std::shared_ptr<const ObjectModelTextSet> Instance::getDeploymentUnitRefObjectModel(const RefID& ref) const {
    // The set is shared, not copied: models recorded later for this reference show through a
    // pointer already handed out.
    return FindObjectModels(deploymentUnitRefObjectModels_, ref);
}

std::shared_ptr<const ObjectModelTextSet> Instance::getProductDeploymentUnitRefObjectModel(const RefID& ref) const {
    return FindObjectModels(productDeploymentUnitRefObjectModels_, ref);
}

// The references are copied before they are appended: a caller may pass the instance's own
// list, whose iterators the append would invalidate.
void Instance::setDeploymentUnitRefs(const std::vector<RefID>& refs) {
    const std::vector<RefID> added(refs);
    // Duplicates are kept: passing the instance's own list [A, B] leaves [A, B, A, B].
    deploymentUnitRefs_->insert(deploymentUnitRefs_->end(), added.begin(), added.end());
}

void Instance::setProductDeploymentUnitRefs(const std::vector<RefID>& refs) {
    const std::vector<RefID> added(refs);
    productDeploymentUnitRefs_->insert(productDeploymentUnitRefs_->end(), added.begin(), added.end());
}

void Instance::addDeploymentUnitRefObjectModel(const RefID& ref, const std::wstring& objectModel,
                                               const std::wstring& defaultObjectModel) {
    // The reference is not checked against the list, so models can be recorded before or without
    // it.
    RecordObjectModel(deploymentUnitRefObjectModels_, ref, objectModel, defaultObjectModel);
}

void Instance::addProductDeploymentUnitRefObjectModel(const RefID& ref, const std::wstring& objectModel,
                                                      const std::wstring& defaultObjectModel) {
    RecordObjectModel(productDeploymentUnitRefObjectModels_, ref, objectModel, defaultObjectModel);
}

}  // namespace InstallModel

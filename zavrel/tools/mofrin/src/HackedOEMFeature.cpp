// HackedOEMFeature.cpp — the feature view without the DU references an OEM description removes.
#include <zavrel/tools/mofrin/HackedOEMFeature.h>

#include <zavrel/shared/InstallException.h>

#include <utility>
#include <vector>

namespace InstallModel {
namespace {

// The filtered instance. The model's own instance class is private to the engine core; this one
// holds exactly what the view hands out.
class FilteredInstance final : public IInstance {
public:
    explicit FilteredInstance(std::wstring id) : id_(std::move(id)) {}

    std::wstring getId() const override { return id_; }
    std::shared_ptr<const std::vector<RefID>> getDeploymentUnitRefs() const override { return refs_; }
    // Null means either an unknown reference or one that was added without object models, because
    // addRef stores no entry for the latter.
    std::shared_ptr<const ObjectModelTextSet> getDeploymentUnitRefObjectModel(const RefID& ref) const override {
        const auto found = objectModels_.find(ref);
        return found == objectModels_.end() ? nullptr : found->second;
    }
    // An empty list rather than null, so a caller can loop over it without a check.
    std::shared_ptr<const std::vector<RefID>> getProductDeploymentUnitRefs() const override { return productRefs_; }
    std::shared_ptr<const ObjectModelTextSet> getProductDeploymentUnitRefObjectModel(const RefID&) const override {
        return nullptr;
    }
    InstanceInstallType getInstallType() const override { return InstanceInstallType::Product; }

    // Keeps the order in which references are added. If one is added twice, the list holds it
    // twice while the map keeps the first set of object models.
    void addRef(const RefID& ref, std::shared_ptr<const ObjectModelTextSet> objectModels) {
        refs_->push_back(ref);
        if (objectModels) objectModels_.emplace(ref, std::move(objectModels));
    }

private:
    std::wstring id_;
    std::shared_ptr<std::vector<RefID>> refs_ = std::make_shared<std::vector<RefID>>();
    std::shared_ptr<std::vector<RefID>> productRefs_ = std::make_shared<std::vector<RefID>>();
    std::map<RefID, std::shared_ptr<const ObjectModelTextSet>> objectModels_;
};

}  // namespace

HackedOEMFeature::HackedOEMFeature(std::shared_ptr<IFeature> feature, RemovedDURefMap removedRefs)
    : feature_(std::move(feature)), removedRefs_(std::move(removedRefs)) {
    // Checks the member, since the parameter has already been moved from.
    INSTALL_ASSERT_MSG(feature_ != nullptr, L"HackedOEMFeature needs a feature");
}

// Builds a new filtered copy on each call and leaves the wrapped instance unchanged. A feature
// without an instance yields null.
std::shared_ptr<IInstance> HackedOEMFeature::getInstance() const {
    const auto wrapped = feature_->getInstance();
    if (!wrapped) return nullptr;
    auto instance = std::make_shared<FilteredInstance>(wrapped->getId());
    const auto refs = wrapped->getDeploymentUnitRefs();
    for (const auto& ref : *refs) {
        const auto objectModels = wrapped->getDeploymentUnitRefObjectModel(ref);
        const auto removal = removedRefs_.find(ref.w_str());
        bool drop = false;
        if (removal != removedRefs_.end()) {
            // The word "all" drops the reference whatever its object models are. Otherwise one
            // shared word is enough: removing {x64} drops a reference with {x86, x64} but keeps
            // one with {x86}. A reference without object models goes only through "all".
            if (removal->second.count(L"all") != 0) {
                drop = true;
            } else if (objectModels) {
                for (const auto& word : removal->second) drop = drop || objectModels->count(word) != 0;
            }
        }
        if (!drop) instance->addRef(ref, objectModels);
    }
    return instance;
}

}  // namespace InstallModel

// HackedOEMFeature.h — a feature of the product model seen as the OEM product will have it: it
// answers like the feature it wraps, except that its instance leaves out the DU references the
// OEM description removes.
#pragma once

#include <zavrel/core/model/IFeature.h>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace InstallModel {

/// DU reference id text → object-model words whose references go ("all": every object model).
using RemovedDURefMap = std::map<std::wstring, std::set<std::wstring>>;

class HackedOEMFeature final : public IFeature {
public:
    /// `feature` may not be null; the map is copied.
    HackedOEMFeature(std::shared_ptr<IFeature> feature, RemovedDURefMap removedRefs);

    std::wstring getId() const override { return feature_->getId(); }
    std::wstring getName() const override { return feature_->getName(); }
    std::wstring getDescription() const override { return feature_->getDescription(); }
    FeatureDisplay getDisplay() const override { return feature_->getDisplay(); }
    FeatureDefaultState getDefaultState() const override { return feature_->getDefaultState(); }
    /// The wrapped feature's children, not wrapped.
    std::shared_ptr<const FeatureList> getChildFeatures() const override { return feature_->getChildFeatures(); }
    /// A new instance on every call: the wrapped instance's id and the references that stay
    /// (ids looked up exactly), each with its object models; no product DU references and the
    /// install type of a new instance. Null when the wrapped feature has none.
    std::shared_ptr<IInstance> getInstance() const override;
    std::shared_ptr<const PrerequisiteList> getPrerequisites() const override { return feature_->getPrerequisites(); }

private:
    std::shared_ptr<IFeature> feature_;
    RemovedDURefMap removedRefs_;
};

}  // namespace InstallModel

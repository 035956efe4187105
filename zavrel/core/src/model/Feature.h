// Feature.h — a feature of the product model, filled by the feature reader.
#pragma once

#include <zavrel/core/model/IFeature.h>

namespace InstallModel {

/// Filled once through its setters right after construction, read through `IFeature`
/// afterwards. The child list exists from construction on, so a leaf reports an empty list.
class Feature final : public IFeature {
public:
    Feature() = default;

    std::wstring getId() const override { return id_; }
    std::wstring getName() const override { return name_; }
    std::wstring getDescription() const override { return description_; }
    FeatureDisplay getDisplay() const override { return display_; }
    FeatureDefaultState getDefaultState() const override { return defaultState_; }
    std::shared_ptr<const FeatureList> getChildFeatures() const override { return childFeatures_; }
    std::shared_ptr<IInstance> getInstance() const override { return instance_; }
    std::shared_ptr<const PrerequisiteList> getPrerequisites() const override { return prerequisites_; }

    void setId(const std::wstring& value) { id_ = value; }
    void setName(const std::wstring& value) { name_ = value; }
    void setDescription(const std::wstring& value) { description_ = value; }
    void setDisplay(FeatureDisplay value) { display_ = value; }
    void setDefaultState(FeatureDefaultState value) { defaultState_ = value; }
    void setInstance(std::shared_ptr<IInstance> value) { instance_ = std::move(value); }
    void setPrerequisites(std::shared_ptr<const PrerequisiteList> value) { prerequisites_ = std::move(value); }
    /// Appends one child to the child list.
    void addChildFeature(std::shared_ptr<IFeature> child) { childFeatures_->push_back(std::move(child)); }

private:
    std::wstring id_;
    std::wstring name_;
    std::wstring description_;
    FeatureDisplay display_ = FeatureDisplay::Collapse;
    FeatureDefaultState defaultState_ = FeatureDefaultState::Install;
    std::shared_ptr<FeatureList> childFeatures_ = std::make_shared<FeatureList>();
    std::shared_ptr<IInstance> instance_;
    std::shared_ptr<const PrerequisiteList> prerequisites_;
};

}  // namespace InstallModel

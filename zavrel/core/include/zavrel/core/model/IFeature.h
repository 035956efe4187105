// IFeature.h — a feature of a product's feature tree.
#pragma once

#include <zavrel/core/model/IInstance.h>
#include <zavrel/core/model/IPrerequisite.h>
#include <zavrel/core/model/ModelTypes.h>

namespace InstallModel {

class IFeature;
using FeatureList = std::vector<std::shared_ptr<IFeature>>;

class IFeature {
public:
    virtual std::wstring getId() const = 0;
    virtual std::wstring getName() const = 0;
    virtual std::wstring getDescription() const = 0;
    virtual FeatureDisplay getDisplay() const = 0;
    virtual FeatureDefaultState getDefaultState() const = 0;
    /// The child features in document order; never null, empty for a leaf.
    virtual std::shared_ptr<const FeatureList> getChildFeatures() const = 0;
    /// The instance of a leaf feature; null when the feature has none.
    virtual std::shared_ptr<IInstance> getInstance() const = 0;
    /// The feature's prerequisites; null when the reader set none.
    virtual std::shared_ptr<const PrerequisiteList> getPrerequisites() const = 0;
    virtual ~IFeature() = default;
};

}  // namespace InstallModel

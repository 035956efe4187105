// IInstance.h — an instance of a product: the DUs that a leaf feature installs.
#pragma once

#include <zavrel/core/model/ModelTypes.h>
#include <zavrel/core/model/RefID.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

/// The object model texts ("32", "64", "nu") recorded for one DU reference.
using ObjectModelTextSet = std::set<std::wstring>;

class IInstance {
public:
    /// The instance id.
    virtual std::wstring getId() const = 0;
    /// The DU references, in document order; never null.
    virtual std::shared_ptr<const std::vector<RefID>> getDeploymentUnitRefs() const = 0;
    /// The object models recorded for a DU reference; null when none was recorded.
    virtual std::shared_ptr<const ObjectModelTextSet> getDeploymentUnitRefObjectModel(const RefID& ref) const = 0;
    /// The product DU references of a patch instance, in document order; never null.
    virtual std::shared_ptr<const std::vector<RefID>> getProductDeploymentUnitRefs() const = 0;
    /// As `getDeploymentUnitRefObjectModel`, for the product DU references.
    virtual std::shared_ptr<const ObjectModelTextSet> getProductDeploymentUnitRefObjectModel(
        const RefID& ref) const = 0;
    virtual InstanceInstallType getInstallType() const = 0;
    virtual ~IInstance() = default;
};

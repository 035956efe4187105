// Instance.h — an instance of the product model, filled by the instance reader.
#pragma once

#include <zavrel/core/model/IInstance.h>
#include <zavrel/core/model/RevisionedID.h>

namespace InstallModel {

/// Filled once through its setters right after construction, read through `IInstance`
/// afterwards. Both reference lists exist from construction on.
class Instance final : public IInstance {
public:
    Instance();

    std::wstring getId() const override { return id_; }
    std::shared_ptr<const std::vector<RefID>> getDeploymentUnitRefs() const override { return deploymentUnitRefs_; }
    std::shared_ptr<const ObjectModelTextSet> getDeploymentUnitRefObjectModel(const RefID& ref) const override;
    std::shared_ptr<const std::vector<RefID>> getProductDeploymentUnitRefs() const override {
        return productDeploymentUnitRefs_;
    }
    std::shared_ptr<const ObjectModelTextSet> getProductDeploymentUnitRefObjectModel(const RefID& ref) const override;
    InstanceInstallType getInstallType() const override { return installType_; }

    void setId(const std::wstring& value) { id_ = value; }
    void setInstallType(InstanceInstallType value) { installType_ = value; }
    /// Append every reference of `refs`, in order, to the respective list.
    void setDeploymentUnitRefs(const std::vector<RefID>& refs);
    void setProductDeploymentUnitRefs(const std::vector<RefID>& refs);
    /// Records an object model for a DU reference: `objectModel`, or `defaultObjectModel`
    /// (the product's) when it is empty. A reference may carry several object models; a text
    /// already recorded is not added again.
    void addDeploymentUnitRefObjectModel(const RefID& ref, const std::wstring& objectModel,
                                         const std::wstring& defaultObjectModel);
    /// As `addDeploymentUnitRefObjectModel`, for the product DU references.
    void addProductDeploymentUnitRefObjectModel(const RefID& ref, const std::wstring& objectModel,
                                                const std::wstring& defaultObjectModel);

private:
    using ObjectModelMap = std::map<RefID, std::shared_ptr<ObjectModelTextSet>>;

    std::wstring id_;
    InstanceInstallType installType_ = InstanceInstallType::Product;
    std::shared_ptr<std::vector<RefID>> deploymentUnitRefs_;
    ObjectModelMap deploymentUnitRefObjectModels_;
    std::shared_ptr<std::vector<RefID>> productDeploymentUnitRefs_;
    ObjectModelMap productDeploymentUnitRefObjectModels_;
};

}  // namespace InstallModel

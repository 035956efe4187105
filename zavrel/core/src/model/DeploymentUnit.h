// DeploymentUnit.h — the DU model that the DU seed reader fills.
#pragma once

#include <zavrel/core/model/IDeploymentUnit.h>
#include <zavrel/core/model/RevisionedID.h>

namespace InstallModel {

/// Filled once through its setters right after construction, read through
/// `IDeploymentUnit` afterwards. Each setter replaces its field.
class DeploymentUnit final : public IDeploymentUnit {
public:
    DeploymentUnit() = default;

    RevisionedID getId() const override { return id_ ? *id_ : RevisionedID(); }
    std::wstring getVariant() const override { return variant_; }
    std::shared_ptr<const RequiredDUList> getRequiredDUs() const override { return requiredDUs_; }
    std::shared_ptr<const IAFData> getIAFData() const override { return iafData_; }
    std::wstring getRevision() const override { return revision_; }
    std::wstring getSchemaVersion() const override { return schemaVersion_; }
    ActivationType getActivationType() const override { return activationType_; }
    std::shared_ptr<const AssemblySizeMap> getAssemblySizes() const override { return assemblySizes_; }
    std::shared_ptr<const DiskCostInfoList> getDiskCostInfo() const override { return diskCostInfo_; }
    std::int64_t getSizeInCache() const override { return sizeInCache_; }

    void setId(const RevisionedID& value) { id_ = std::make_shared<const RevisionedID>(value); }
    /// Sets the id as one shared object, which the DU's seed elements name as their source DU
    /// (the DU keeps one copy of its id, not two).
    void setId(std::shared_ptr<const RevisionedID> value) { id_ = std::move(value); }
    /// The id object set last; null before any.
    const std::shared_ptr<const RevisionedID>& sharedId() const { return id_; }
    void setVariant(const std::wstring& value) { variant_ = value; }
    void setRevision(const std::wstring& value) { revision_ = value; }
    void setSchemaVersion(const std::wstring& value) { schemaVersion_ = value; }
    void setActivationType(ActivationType value) { activationType_ = value; }
    void setSizeInCache(std::int64_t value) { sizeInCache_ = value; }
    void setRequiredDUs(std::shared_ptr<const RequiredDUList> value) { requiredDUs_ = std::move(value); }
    void setIAFData(std::shared_ptr<const IAFData> value) { iafData_ = std::move(value); }
    void setAssemblySizes(std::shared_ptr<const AssemblySizeMap> value) { assemblySizes_ = std::move(value); }
    void setDiskCostInfo(std::shared_ptr<const DiskCostInfoList> value) { diskCostInfo_ = std::move(value); }

private:
    std::shared_ptr<const RevisionedID> id_;
    std::wstring variant_ = L"0";
    std::shared_ptr<const RequiredDUList> requiredDUs_;
    std::shared_ptr<const IAFData> iafData_;
    std::wstring revision_;
    std::wstring schemaVersion_;
    ActivationType activationType_ = ActivationType::Default;
    std::shared_ptr<const AssemblySizeMap> assemblySizes_;
    std::shared_ptr<const DiskCostInfoList> diskCostInfo_;
    std::int64_t sizeInCache_ = -1;
};

}  // namespace InstallModel

// Product.h — the product model that the product seed reader fills.
#pragma once

#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/model/RevisionedID.h>

namespace InstallModel {

/// Filled once through its setters right after construction, read through `IProduct`
/// afterwards. Each setter replaces its field.
class Product final : public IProduct {
public:
    Product() = default;

    RevisionedID getId() const override { return id; }
    std::wstring getType() const override { return type; }
    std::wstring getRevision() const override { return revision; }
    std::wstring getVariant() const override { return variant; }
    std::wstring getProductShortName() const override { return productShortName; }
    std::wstring getProductType() const override { return productType; }
    std::wstring getDefaultObjectModel() const override { return defaultObjectModel; }
    std::wstring getInstalliverseId() const override { return installiverseId; }
    std::wstring getSchemaVersion() const override { return schemaVersion; }
    std::wstring getMinimumZavrelVersion() const override { return minimumZavrelVersion; }
    std::int64_t getSizeInCache() const override { return sizeInCache; }
    bool getIsTrue64BitProduct() const override { return isTrue64BitProduct; }
    std::shared_ptr<const DialogDeclarationMap> getDialogDeclarations() const override { return dialogDeclarations; }
    std::shared_ptr<const DialogDeclaration2Map> getDialogDeclarations2() const override { return dialogDeclarations2; }
    std::shared_ptr<const ValidatorDeclarationMap> getValidatorDeclarations() const override {
        return validatorDeclarations;
    }
    std::shared_ptr<const ActionDeclarationList> getActionDeclarations() const override { return actionDeclarations; }
    std::shared_ptr<const PropertyDeclarationList> getPropertyDeclarations() const override {
        return propertyDeclarationList;
    }
    std::shared_ptr<const PropertyDeclarationRefList> getPropertyDeclarationRefs() const override {
        return propertyDeclarationRefList;
    }
    std::shared_ptr<const PrerequisiteList> getPrerequisites() const override { return prerequisites; }
    std::shared_ptr<const ProductSequenceList> getRootProductSequences() const override { return rootProductSequences; }
    std::shared_ptr<IFeature> getRootFeature() const override { return rootFeature; }

    void setId(const RevisionedID& value) { id = value; }
    void setType(const std::wstring& value) { type = value; }
    void setRevision(const std::wstring& value) { revision = value; }
    void setVariant(const std::wstring& value) { variant = value; }
    void setProductShortName(const std::wstring& value) { productShortName = value; }
    void setProductType(const std::wstring& value) { productType = value; }
    void setInstalliverseId(const std::wstring& value) { installiverseId = value; }
    void setSchemaVersion(const std::wstring& value) { schemaVersion = value; }
    void setMinimumZavrelVersion(const std::wstring& value) { minimumZavrelVersion = value; }
    void setDefaultObjectModel(const std::wstring& value) { defaultObjectModel = value; }
    void setIsTrue64BitProduct(bool value) { isTrue64BitProduct = value; }
    void setSizeInCache(std::int64_t value) { sizeInCache = value; }
    void setDialogDeclarations(std::shared_ptr<const DialogDeclarationMap> value) {
        dialogDeclarations = std::move(value);
    }
    void setDialogDeclarations2(std::shared_ptr<const DialogDeclaration2Map> value) {
        dialogDeclarations2 = std::move(value);
    }
    void setValidatorDeclarations(std::shared_ptr<const ValidatorDeclarationMap> value) {
        validatorDeclarations = std::move(value);
    }
    void setActionDeclarations(std::shared_ptr<const ActionDeclarationList> value) {
        actionDeclarations = std::move(value);
    }
    void setPropertyDeclarations(std::shared_ptr<const PropertyDeclarationList> value) {
        propertyDeclarationList = std::move(value);
    }
    void setPropertyDeclarationRefs(std::shared_ptr<const PropertyDeclarationRefList> value) {
        propertyDeclarationRefList = std::move(value);
    }
    void setPrerequisites(std::shared_ptr<const PrerequisiteList> value) { prerequisites = std::move(value); }
    void setRootProductSequences(std::shared_ptr<const ProductSequenceList> value) {
        rootProductSequences = std::move(value);
    }
    void setRootFeature(std::shared_ptr<IFeature> value) { rootFeature = std::move(value); }

    /// The completeness check the product seed reader runs once the product is filled. Each
    /// failing check is an assertion whose text is the checked expression: the id is not
    /// empty; type, revision, short name, installiverse id, schema version and minimum
    /// engine version are not empty; the default object model is "32", "64" or "nu"; every
    /// declaration collection, the prerequisites, the root sequences and the root feature are
    /// set (an empty container passes). Variant, product type, size and the 64-bit flag are
    /// not checked.
    void checkInvariants() const;

private:
    // Field names are those of the completeness check's assertion texts.
    RevisionedID id;
    std::wstring type;
    std::wstring revision;
    std::wstring variant = L"0";
    std::wstring defaultObjectModel;
    std::wstring productShortName;
    std::wstring productType;
    std::wstring installiverseId;
    std::int64_t sizeInCache = -1;
    std::wstring schemaVersion;
    std::wstring minimumZavrelVersion;
    bool isTrue64BitProduct = false;
    std::shared_ptr<const DialogDeclarationMap> dialogDeclarations;
    std::shared_ptr<const DialogDeclaration2Map> dialogDeclarations2;
    std::shared_ptr<const ValidatorDeclarationMap> validatorDeclarations;
    std::shared_ptr<const ActionDeclarationList> actionDeclarations;
    std::shared_ptr<const PropertyDeclarationList> propertyDeclarationList;
    std::shared_ptr<const PropertyDeclarationRefList> propertyDeclarationRefList;
    std::shared_ptr<const PrerequisiteList> prerequisites;
    std::shared_ptr<const ProductSequenceList> rootProductSequences;
    std::shared_ptr<IFeature> rootFeature;
};

}  // namespace InstallModel

// IPropertyDeclarationRef.h — product-level attributes for a property that a DU declares
// ("propertyDeclarationRef" under "properties" of product.seed.xml). Not a seed element.
#pragma once

#include <zavrel/core/model/ISeedElement.h>

namespace InstallModel {

class IPropertyDeclarationRef {
public:
    virtual ~IPropertyDeclarationRef() = default;
    /// The property id in its DU-scoped form; never null, not empty.
    virtual SeedText getId() const = 0;
    /// The attribute texts as written; each null when absent.
    virtual SeedText getHidden() const = 0;
    virtual SeedText getIsMutable() const = 0;
    virtual SeedText getDescription() const = 0;
    virtual SeedText getDefaultValue() const = 0;
};

/// The implementation the product seed reader builds.
class PropertyDeclarationRef final : public IPropertyDeclarationRef {
public:
    /// The reference's texts by name, so that no two can change places; one left out is
    /// null (absent).
    struct Fields {
        SeedText id{};
        SeedText hidden{};
        SeedText isMutable{};
        SeedText description{};
        SeedText defaultValue{};
    };

    /// Asserts that `id` is not null.
    explicit PropertyDeclarationRef(Fields fields);
    SeedText getId() const override { return id_; }
    SeedText getHidden() const override { return hidden_; }
    SeedText getIsMutable() const override { return isMutable_; }
    SeedText getDescription() const override { return description_; }
    SeedText getDefaultValue() const override { return defaultValue_; }

private:
    SeedText id_;
    SeedText hidden_;
    SeedText isMutable_;
    SeedText description_;
    SeedText defaultValue_;
};

}  // namespace InstallModel
